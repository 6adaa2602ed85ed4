#pragma once

#include <optional>
#include <string>

namespace tolvo {

// The redirect of a browser authorization as it comes back to the app: the
// sign-in of the account and the OAuth 2.0 authorization of a request read it
// alike.
struct OAuthCallbackResult {
    std::optional<std::string> code, state, error, errorDescription;
    bool isCancelled() const { return error == "access_denied" || error == "user_cancelled"; }
    bool isError() const { return error.has_value() && !isCancelled(); }
    // For logs: never the code, only the start of the state.
    std::string toString() const;
};

}  // namespace tolvo
