/*
 * Fills an Environment from process variables, read afresh at each call.
 */
#include "internal/ci/detect.h"

#include <cstdlib>
#include <string_view>

namespace tolvo::cli::ci {

namespace {

bool isTrue(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && std::string_view(v) == "true";
}

}  // namespace

Environment Detect() {
    Environment e;
    e.githubActions = isTrue("GITHUB_ACTIONS");
    e.gitlabCI = isTrue("GITLAB_CI");
    // A provider's variable is enough: GITLAB_CI=true with CI unset still sets inCI.
    e.inCI = isTrue("CI") || e.githubActions || e.gitlabCI;
    return e;
}

}  // namespace tolvo::cli::ci
