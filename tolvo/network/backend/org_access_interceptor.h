#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/events/org_access_event_bus.h"
#include "core/logging/app_logger.h"
#include "network/backend/backend_types.h"

namespace tolvo {

// Watches backend answers for a suspended account (403 "ACCOUNT_SUSPENDED"),
// a lost membership of the current organization (other 403s) and a deleted
// organization (410), raising notices; every answer is passed on unchanged.
class OrgAccessInterceptor : public BackendInterceptor {
public:
    OrgAccessInterceptor(OrgAccessEventBus& bus, AccountSuspensionEventBus& suspension, std::string supportEmail);

    BackendResult onResponse(BackendResponse response) override;
    BackendResult onError(BackendError error) override;

    struct ParsedError {
        std::string code;
        std::string message;
    };
    // Code and message of an error body; nothing when it is no JSON object.
    std::optional<ParsedError> parseErrorResponse(const BackendResponse& response) const;
    static bool isWorkspaceScopedRequest(const BackendRequest& request);
    static bool isMemberAccessError(const std::string& code, const std::string& message);
    static std::optional<std::int64_t> extractOrgIdFromRequest(const BackendRequest& request);

private:
    void inspect(const BackendResponse& response);
    void handleAccountSuspended(const ParsedError& parsed);
    void handleForbiddenResponse(const BackendResponse& response);
    void handleGoneResponse(const BackendRequest& request);
    static bool isExpiredCursorAnswer(const BackendRequest& request);

    AppLogger logger_;
    OrgAccessEventBus& bus_;
    AccountSuspensionEventBus& suspension_;
    std::string supportEmail_;
};

}  // namespace tolvo
