/*
 * Judges a request by precedence: a missing status first, then a script error or failed test, then
 * passed tests, and the status code last.
 */
#include "common/run/request_outcome.h"

namespace tolvo::common {

RequestOutcome requestOutcome(std::optional<int> statusCode, ScriptVerdict scripts, bool neverLeft) {
    if (!statusCode) return neverLeft ? RequestOutcome::notSent : RequestOutcome::failed;
    if (scripts.scriptFailed || scripts.anyTestFailed) return RequestOutcome::failed;
    if (scripts.hasTests) return RequestOutcome::passed;
    return isSuccessStatus(*statusCode) ? RequestOutcome::passed : RequestOutcome::failed;
}

}  // namespace tolvo::common
