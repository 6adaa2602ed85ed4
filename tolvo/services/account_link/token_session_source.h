/*
 * Answers the initialisation's token and user id lookups by asking the shared token store at each
 * call, keeping no copy that could go stale.
 */
#pragma once

#include <memory>

#include "repository/auth/auth_token_repository.h"
#include "services/context/post_auth_initialization_service.h"

namespace tolvo {

// The initialisation's view of the token store.
class TokenSessionSource : public SessionTokenSource {
public:
    explicit TokenSessionSource(std::shared_ptr<AuthTokenRepository> tokens) : tokens_(std::move(tokens)) {}

    std::optional<std::string> getAccessToken() override { return tokens_->getAccessToken(); }
    std::optional<std::int64_t> getUserId() override { return tokens_->getUserId(); }

private:
    // Shared ownership keeps the store alive for as long as this source exists.
    std::shared_ptr<AuthTokenRepository> tokens_;
};

}  // namespace tolvo
