/*
 * Runs sign-in with a mailed code as one flow held in memory. Sending asks the service for a code
 * and keeps the address, send time and lifetime; resending and verifying start from a copy of that
 * flow and refuse when there is none. A verified code leads to a stored session, and the flow is
 * then dropped. The mutex guards the flow alone and is not held during service calls, so other
 * threads can read or cancel meanwhile.
 */
#include "domain/auth/magic_link_use_case.h"

#include "core/logging/auth_logger.h"

namespace tolvo {

namespace {

WorkOSAuthError fixed(WorkOSAuthErrorType type, std::string message) {
    return WorkOSAuthError{type, std::move(message), {}, {}};
}

}  // namespace

// The cast drops fractions: 59.9 seconds count as 59, so a resend is still refused then.
std::int64_t MagicLinkFlowState::elapsedSeconds(const Clock& clock) const {
    return std::chrono::duration_cast<std::chrono::seconds>(clock.now() - sentAt).count();
}

std::int64_t MagicLinkFlowState::resendCooldownSeconds(const Clock& clock) const {
    // With 42 seconds gone this gives 18; from 60 seconds on it stays at 0 and does not go
    // negative.
    const auto left = 60 - elapsedSeconds(clock);
    return left > 0 ? left : 0;
}

MagicLinkUseCase::MagicLinkUseCase(WorkOSAuthService& service, AuthTokenRepository& tokens,
                                   AuthUserProfileRepository& profiles, const PlatformInfo& platform,
                                   const Clock& clock)
    : service_(service), tokens_(tokens), sessions_(tokens, profiles, clock), platform_(platform), clock_(clock) {}

SignInOutcome<MagicLinkFlowState> MagicLinkUseCase::sendMagicLink(const std::string& email) {
    AuthLogger::shared().info("Sending magic link", "sendMagicLink");
    const auto answer = service_.sendMagicLink({email, std::nullopt});
    if (!answer) {
        const auto e = WorkOSAuthError::fromException(answer.error(), email);
        AuthLogger::shared().logMagicLinkSendError(LogError(e.toString()));
        return std::unexpected(e);
    }
    // The address comes from the service's answer rather than the argument, and later resend and
    // verify calls use it.
    MagicLinkFlowState flow{answer->data.email, clock_.now(), answer->data.expiresInSeconds};
    {
        std::lock_guard lock(mutex_);
        // Replaces any earlier flow, which restarts both the expiry and the resend wait. A failed
        // send returns before this, so the earlier flow stays usable.
        currentFlow_ = flow;
    }
    AuthLogger::shared().logMagicLinkSent(flow.expiresInSeconds);
    return flow;
}

SignInOutcome<MagicLinkFlowState> MagicLinkUseCase::resendMagicLink() {
    const auto flow = currentFlow();
    if (!flow) return std::unexpected(fixed(WorkOSAuthErrorType::magicLinkInvalid, "No active magic link session."));
    if (!flow->canResend(clock_))
        return std::unexpected(fixed(WorkOSAuthErrorType::magicLinkRateLimited,
                                     "Please wait " + std::to_string(flow->resendCooldownSeconds(clock_)) +
                                         " seconds before requesting another code."));
    AuthLogger::shared().info("Resending magic link", "resendMagicLink");
    return sendMagicLink(flow->email);
}

SignInOutcome<WorkOSAuthResult> MagicLinkUseCase::verifyCode(const std::string& code) {
    const auto flow = currentFlow();
    if (!flow)
        return std::unexpected(
            fixed(WorkOSAuthErrorType::magicLinkInvalid, "No active magic link session. Please request a new code."));
    // Expiry is judged by the local clock before any request. With a lifetime of 600, second 599
    // passes and second 600 is refused.
    if (flow->isExpired(clock_))
        return std::unexpected(
            fixed(WorkOSAuthErrorType::magicLinkExpired, "Magic link has expired. Please request a new code."));
    AuthLogger::shared().logMagicLinkVerifyStarted();
    const auto fail = [&](const WorkOSAuthError& e) -> SignInOutcome<WorkOSAuthResult> {
        AuthLogger::shared().logMagicLinkVerifyError(LogError(e.toString()));
        return std::unexpected(e);
    };
    const auto answer = service_.verifyMagicLink({flow->email, code, collectDeviceInfo(tokens_, platform_)});
    if (!answer) return fail(WorkOSAuthError::fromException(answer.error(), flow->email));
    const auto& data = answer->data;
    // An answer that arrives without a user or one of the two tokens is treated as a wrong code.
    // The flow stays, so another code can be tried.
    if (!data.user || !data.accessToken || !data.refreshToken)
        return fail(fixed(WorkOSAuthErrorType::magicLinkInvalid, "Invalid code. Please try again."));
    if (auto stored = sessions_.store(*data.user, *data.accessToken, *data.refreshToken, data.expiresIn); !stored)
        return fail(WorkOSAuthError::fromMessage(stored.error(), stored.error(), flow->email));
    {
        std::lock_guard lock(mutex_);
        // Cleared only after the session is stored: a failed store returns earlier and leaves the
        // flow in place.
        currentFlow_.reset();
    }
    AuthLogger::shared().logMagicLinkVerified();
    try {
        // Choosing a result may throw, and callers expect failures as values, so the exception is
        // turned into one here.
        return SessionStore::chooseResult(data, true, data.isNewUser.value_or(false), clock_);
    } catch (const std::exception& e) {
        return fail(WorkOSAuthError::fromMessage(e.what(), e.what(), flow->email));
    }
}

void MagicLinkUseCase::cancel() {
    AuthLogger::shared().logMagicLinkCancelled();
    std::lock_guard lock(mutex_);
    currentFlow_.reset();
}

std::optional<MagicLinkFlowState> MagicLinkUseCase::currentFlow() const {
    std::lock_guard lock(mutex_);
    return currentFlow_;
}

}  // namespace tolvo
