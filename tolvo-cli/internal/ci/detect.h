#pragma once

namespace tolvo::cli::ci {

struct Environment {
    bool inCI = false;
    bool githubActions = false;
    bool gitlabCI = false;
};

// Reads GITHUB_ACTIONS, GITLAB_CI and CI from the process environment: each
// counts only when it is exactly "true".
Environment Detect();

}  // namespace tolvo::cli::ci
