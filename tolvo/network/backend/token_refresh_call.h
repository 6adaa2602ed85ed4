#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "network/backend/app_token_interceptor.h"

namespace tolvo {

// The refresh call of the token interceptor: POST {"refresh_token"} to
// "/api/v0/auth/refresh" through `retryClient`. The answer's "expires_in"
// (86400 when missing) is kept in `expiresIn` for the save that follows.
// Every failure reads "Token refresh failed: " and why.
std::function<std::expected<RefreshedTokens, std::string>(const std::string&)> makeRefreshTokensCall(
    std::shared_ptr<AppDioClient> retryClient, std::shared_ptr<std::atomic<std::int64_t>> expiresIn);

}  // namespace tolvo
