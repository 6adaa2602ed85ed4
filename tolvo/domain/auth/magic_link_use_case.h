#pragma once

#include <mutex>
#include <optional>

#include "domain/auth/workos_email_auth_use_case.h"

namespace tolvo {

// One mailed sign-in code: where it went, when, and how long it lives.
struct MagicLinkFlowState {
    std::string email;
    Clock::TimePoint sentAt;
    std::int64_t expiresInSeconds = 600;

    std::int64_t elapsedSeconds(const Clock& clock) const;
    bool isExpired(const Clock& clock = Clock::system()) const { return elapsedSeconds(clock) >= expiresInSeconds; }
    bool canResend(const Clock& clock = Clock::system()) const { return elapsedSeconds(clock) >= 60; }
    std::int64_t resendCooldownSeconds(const Clock& clock = Clock::system()) const;
    bool operator==(const MagicLinkFlowState& o) const { return email == o.email && sentAt == o.sentAt; }
};

// Sign-in with a one-time code mailed by the hosted sign-in service. Blocking: call from a worker.
class MagicLinkUseCase {
public:
    MagicLinkUseCase(WorkOSAuthService& service, AuthTokenRepository& tokens, AuthUserProfileRepository& profiles,
                     const PlatformInfo& platform, const Clock& clock = Clock::system());

    SignInOutcome<MagicLinkFlowState> sendMagicLink(const std::string& email);
    SignInOutcome<MagicLinkFlowState> resendMagicLink();
    SignInOutcome<WorkOSAuthResult> verifyCode(const std::string& code);
    void cancel();
    std::optional<MagicLinkFlowState> currentFlow() const;

private:
    WorkOSAuthService& service_;
    AuthTokenRepository& tokens_;
    SessionStore sessions_;
    const PlatformInfo& platform_;
    const Clock& clock_;
    mutable std::mutex mutex_;
    std::optional<MagicLinkFlowState> currentFlow_;
};

}  // namespace tolvo
