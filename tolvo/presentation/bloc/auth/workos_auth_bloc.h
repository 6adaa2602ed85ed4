/*
 * Defines the events, states and dependencies of the hosted sign-in flows. An event is one
 * alternative of WorkOSAuthEvent and goes to the handler overload for its type; the handler
 * answers with alternatives of WorkOSAuthState. The usual path is a progress state, then a
 * waiting, success or error state. Some states also steer later events: a callback link is
 * accepted only while OAuthInProgress is current. Success states carry the user, the access token
 * and its expiry, and they are emitted after the local preparation has finished.
 */
#pragma once

#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/clock.h"
#include "core/validation/auth_error_types.h"
#include "core/validation/rate_limiter.h"
#include "data/auth_database.h"
#include "domain/auth/magic_link_use_case.h"
#include "domain/auth/oauth_use_case.h"
#include "domain/auth/workos_email_auth_use_case.h"
#include "presentation/bloc/bloc.h"
#include "repository/devices/device_repository.h"
#include "services/context/workspace_context_manager.h"

namespace tolvo {

// ---- events ----

struct WorkOSSignInRequested {
    // Holds the address as typed. The handler cleans it before use and puts this original into the
    // error state.
    std::string email;
    std::string password;
};
struct WorkOSSignUpRequested {
    std::string email;
    std::string password;
    std::string fullName;
};
struct WorkOSVerifyEmailRequested {
    std::string code;
};
struct WorkOSResendVerificationRequested {};
struct WorkOSVerificationCancelled {};
struct MagicLinkRequested {
    std::string email;
};
struct MagicLinkCodeSubmitted {
    std::string code;
};
struct MagicLinkResendRequested {};
struct MagicLinkCancelled {};
struct OAuthLoginRequested {
    OAuthProvider provider = OAuthProvider::google;
};
// What the browser's sign-in callback link brought. The link itself travels along: the sign-in
// is completed only when it carries the state value of the sign-in this app started.
struct OAuthTokensReceived {
    std::string accessToken;
    std::string refreshToken;
    // The same 24-hour fallback that fromCallback uses when the link gives no readable lifetime.
    std::int64_t expiresIn = 86400;
    bool isNewUser = false;
    // Ids stay text as they came in the link and are converted when the invitation is built. The
    // invitation counts only if the organization id is present too.
    std::optional<std::string> pendingInvitationId;
    std::optional<std::string> pendingInvitationOrgId;
    std::optional<std::string> pendingInvitationOrgName;
    std::optional<std::string> pendingInvitationRole;
    std::optional<std::string> pendingInvitationCode;
    std::optional<std::string> pendingOwnershipId;
    std::optional<std::string> pendingOwnershipOrgId;
    // This link is what completes the sign-in. The session's token is taken from that result, not
    // from accessToken above.
    QUrl callback;

    // Filled from the callback link's query ("access_token", "expires_in", ...).
    static OAuthTokensReceived fromCallback(const QUrl& link);
    bool operator==(const OAuthTokensReceived& o) const;
};
struct OAuthCancelled {};
struct WorkOSForgotPasswordRequested {
    std::string email;
};
struct WorkOSResetPasswordRequested {
    std::string token;
    std::string newPassword;
};

using WorkOSAuthEvent =
    std::variant<WorkOSSignInRequested, WorkOSSignUpRequested, WorkOSVerifyEmailRequested,
                 WorkOSResendVerificationRequested, WorkOSVerificationCancelled, MagicLinkRequested,
                 MagicLinkCodeSubmitted, MagicLinkResendRequested, MagicLinkCancelled, OAuthLoginRequested,
                 OAuthTokensReceived, OAuthCancelled, WorkOSForgotPasswordRequested, WorkOSResetPasswordRequested>;

// ---- states ----

struct WorkOSAuthInitial {
    bool operator==(const WorkOSAuthInitial&) const = default;
};
struct WorkOSAuthenticating {
    bool operator==(const WorkOSAuthenticating&) const = default;
};
struct WorkOSEmailVerifying {
    bool operator==(const WorkOSEmailVerifying&) const = default;
};
// The account still needs its mailed code: there is no access token here, and the local
// preparation has not run for this result.
struct WorkOSEmailVerificationPending {
    std::string pendingAuthToken;
    std::string email;
    bool operator==(const WorkOSEmailVerificationPending&) const = default;
};
struct WorkOSPasswordResetting {
    bool operator==(const WorkOSPasswordResetting&) const = default;
};
struct WorkOSForgotPasswordSent {
    std::string email;
    // The default text lets the handler fill in just the address. It takes part in the comparison
    // like any other field.
    std::string message = "Password reset email sent. Please check your inbox.";
    bool operator==(const WorkOSForgotPasswordSent&) const = default;
};
struct WorkOSPasswordResetSuccess {
    std::string message = "Password reset successfully. You can now sign in.";
    bool operator==(const WorkOSPasswordResetSuccess&) const = default;
};
struct WorkOSEmailError {
    WorkOSAuthErrorType type = WorkOSAuthErrorType::unknown;
    std::string message;
    // Which address this is depends on the flow: the typed one for sign-in, sign-up and a
    // forgotten password, the pending one for verification. It is empty after a failed password
    // reset or browser sign-in.
    std::optional<std::string> email;
    AuthOperation operation = AuthOperation::login;
    bool operator==(const WorkOSEmailError&) const = default;
};
struct MagicLinkSending {
    bool operator==(const MagicLinkSending&) const = default;
};
// Filled from the flow that the use case returns, after a first send and after a resend alike.
struct MagicLinkSent {
    std::string email;
    Clock::TimePoint sentAt;
    std::int64_t expiresInSeconds = 0;
    bool operator==(const MagicLinkSent&) const = default;
};
struct MagicLinkVerifying {
    bool operator==(const MagicLinkVerifying&) const = default;
};
struct MagicLinkError {
    WorkOSAuthErrorType type = WorkOSAuthErrorType::unknown;
    std::string message;
    // The typed address when the first send fails. For a failed code or resend it is the running
    // flow's address, or empty if there is no flow.
    std::optional<std::string> email;
    bool operator==(const MagicLinkError&) const = default;
};
// Works as the gate for the callback link: on(OAuthTokensReceived) returns at once in any other
// state.
struct OAuthInProgress {
    OAuthProvider provider = OAuthProvider::google;
    bool operator==(const OAuthInProgress&) const = default;
};
// Covers failures to start the browser flow. Once the link has arrived, failures are reported as
// WorkOSEmailError with the login operation.
struct OAuthError {
    WorkOSAuthErrorType type = WorkOSAuthErrorType::oauthFailed;
    std::string message;
    OAuthProvider provider = OAuthProvider::google;
    bool operator==(const OAuthError&) const = default;
};
struct WorkOSAuthSuccess {
    User user;
    std::string accessToken;
    Clock::TimePoint expiresAt;
    // Set from the personal workspace of an authenticated result that passes through handleResult.
    // Browser sign-ins and ownership transfers leave it empty, so readers must not count on it.
    std::optional<std::int64_t> workspaceId;
    bool operator==(const WorkOSAuthSuccess&) const = default;
};
// A completed sign-in as well: user, token and expiry are valid in the same way as in
// WorkOSAuthSuccess, with an invitation still to be answered.
struct WorkOSPendingInvitation {
    User user;
    std::string accessToken;
    Clock::TimePoint expiresAt;
    RegistrationPendingInvitation invitation;
    std::optional<std::int64_t> workspaceId;
    bool operator==(const WorkOSPendingInvitation& o) const;
};

using WorkOSAuthState =
    std::variant<WorkOSAuthInitial, WorkOSAuthenticating, WorkOSEmailVerifying, WorkOSEmailVerificationPending,
                 WorkOSPasswordResetting, WorkOSForgotPasswordSent, WorkOSPasswordResetSuccess, WorkOSEmailError,
                 MagicLinkSending, MagicLinkSent, MagicLinkVerifying, MagicLinkError, OAuthInProgress, OAuthError,
                 WorkOSAuthSuccess, WorkOSPendingInvitation>;

// The shared pointers keep their objects alive together with the bloc and its running jobs. The
// three raw pointers are not owned; their null defaults must be replaced, because the code uses
// them without a check, and their objects must outlive the bloc.
struct WorkOSAuthBlocDependencies {
    std::shared_ptr<AuthDatabase> accountDatabase;
    WorkspaceContextManager* contexts = nullptr;
    std::shared_ptr<DeviceRepository> devices;
    std::shared_ptr<MagicLinkUseCase> magicLink;
    std::shared_ptr<OAuthUseCase> oauth;
    std::shared_ptr<AuthTokenRepository> tokens;
    std::shared_ptr<WorkOSEmailAuthUseCase> email;
    RateLimiter* rateLimiter = nullptr;
    const Clock* clock = nullptr;
};

// Every sign-in screen that goes through the hosted sign-in service: e-mail and password,
// sign-up with its mailed code, the mailed sign-in code, Google and GitHub in the browser, and the
// password reset. Prepares the local side after a sign-in (id generator, device, workspace
// database) and hands the session on through its success states; the shell forwards those to
// AuthBloc as ExternalAuthCompleted.
class WorkOSAuthBloc : public Bloc<WorkOSAuthBloc, WorkOSAuthEvent, WorkOSAuthState> {
public:
    explicit WorkOSAuthBloc(WorkOSAuthBlocDependencies deps, QObject* parent = nullptr);

private:
    // Lets the base class call the private handlers. A new event type needs both an entry in
    // WorkOSAuthEvent and an overload of on().
    friend Bloc;
    void on(const WorkOSSignInRequested& e);
    void on(const WorkOSSignUpRequested& e);
    void on(const WorkOSVerifyEmailRequested& e);
    void on(const WorkOSResendVerificationRequested&);
    void on(const WorkOSVerificationCancelled&);
    void on(const MagicLinkRequested& e);
    void on(const MagicLinkCodeSubmitted& e);
    void on(const MagicLinkResendRequested&);
    void on(const MagicLinkCancelled&);
    void on(const OAuthLoginRequested& e);
    void on(const OAuthTokensReceived& e);
    void on(const OAuthCancelled&);
    void on(const WorkOSForgotPasswordRequested& e);
    void on(const WorkOSResetPasswordRequested& e);

    using Fail = std::function<void(std::exception_ptr)>;
    // The result of a sign-in step: the local side is prepared, then the state is emitted.
    void handleResult(WorkOSAuthResult result, Fail fail);
    // Id generator, device registration and the workspace database of the signed-in user.
    void initializePostAuth(std::function<void()> then, Fail fail);

    // Must stay declared before clock_, since members are initialized in this order and clock_ is
    // bound to the clock that deps_ points to.
    WorkOSAuthBlocDependencies deps_;
    const Clock& clock_;
};

}  // namespace tolvo
