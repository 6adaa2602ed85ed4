#pragma once

#include "model/request_data.h"

namespace tolvo {

// Gives a request whose OAuth 2 access token is about to expire a fresh one before it is sent.
class OAuth2TokenRefresher {
public:
    virtual ~OAuth2TokenRefresher() = default;
    // The request unchanged, or with a fresh access token, refresh token and expiry; never fails.
    virtual RequestData refreshIfNeeded(const RequestData& request) = 0;
};

}  // namespace tolvo
