#pragma once

#include <expected>
#include <string>

#include "model/request_data.h"

namespace tolvo {

// Gives a request whose OAuth 2 access token is about to expire a fresh one before it is sent.
class OAuth2TokenRefresher {
public:
    virtual ~OAuth2TokenRefresher() = default;
    // The request unchanged, or with a fresh access token, refresh token and expiry; or, for a
    // token that has expired and could not be renewed, why the request must not be sent (it
    // would carry a token known to be expired).
    virtual std::expected<RequestData, std::string> refreshIfNeeded(const RequestData& request) = 0;
};

}  // namespace tolvo
