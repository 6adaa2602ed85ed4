#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "core/platform_info.h"
#include "domain/auth/session_store.h"
#include "services/auth/workos_auth_service.h"

namespace tolvo {

// The device description sent with sign-in requests: the install's device UUID and this computer.
DeviceInfo collectDeviceInfo(AuthTokenRepository& tokens, const PlatformInfo& platform);

// Sign-in with e-mail and password, sign-up with a mailed verification code, and the forgotten
// password. Blocking: call from a worker. Every failure is a WorkOSAuthError.
class WorkOSEmailAuthUseCase {
public:
    WorkOSEmailAuthUseCase(WorkOSAuthService& service, AuthTokenRepository& tokens, AuthUserProfileRepository& profiles,
                           const PlatformInfo& platform, const Clock& clock = Clock::system());

    SignInOutcome<WorkOSAuthResult> signIn(const std::string& email, const std::string& password);
    SignInOutcome<WorkOSAuthResult> signUp(const std::string& email, const std::string& fullName,
                                           const std::string& password);
    SignInOutcome<WorkOSAuthResult> verifyEmail(const std::string& code);
    SignInOutcome<void> resendVerificationEmail();
    SignInOutcome<void> forgotPassword(const std::string& email);
    SignInOutcome<void> resetPassword(const std::string& token, const std::string& newPassword);
    void cancelPendingVerification();

    std::optional<std::string> pendingEmail() const;
    std::optional<std::string> pendingAuthToken() const;

    // "Ada Lovelace King" -> ("Ada", "Lovelace King"): split at each blank after trimming.
    static std::pair<std::string, std::string> splitFullName(const std::string& fullName);

private:
    WorkOSAuthService& service_;
    AuthTokenRepository& tokens_;
    SessionStore sessions_;
    const PlatformInfo& platform_;
    const Clock& clock_;
    mutable std::mutex mutex_;
    std::optional<std::string> pendingAuthToken_;
    std::optional<std::string> pendingEmail_;
};

}  // namespace tolvo
