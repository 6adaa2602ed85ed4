/*
 * Runs the sign-in flows as handlers that emit a progress state, pass a use case call to work()
 * and turn its result or exception into the next state. Use case errors travel as SignInFailure
 * exceptions, and the handlers turn them back into error states. Sign-ins by password, mailed code
 * or verified address end in handleResult, which runs initializePostAuth before it announces a
 * session. The browser flow calls initializePostAuth itself, because its invitation and ownership
 * data come from the callback link. Jobs capture copies of the dependencies and inputs they need,
 * while the callbacks use the bloc itself.
 */
#include "presentation/bloc/auth/workos_auth_bloc.h"

#include <QUrlQuery>

#include "core/logging/auth_logger.h"
#include "core/validation/input_sanitizer.h"
#include "presentation/bloc/failures/backend_failure.h"
#include "repository/auth/auth_token_model.h"
#include "repository/devices/auth_database_node_ids.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo {

namespace {

const AuthLogger& logger() {
    return AuthLogger::shared();
}

// A failure of a sign-in use case, thrown out of a worker job.
struct SignInFailure : std::runtime_error {
    // The base class is built first and copies the message, so moving the whole error into the
    // member afterwards loses nothing.
    explicit SignInFailure(WorkOSAuthError e) : std::runtime_error(e.message), error(std::move(e)) {}
    WorkOSAuthError error;
};

// Turns a use case's returned error into an exception, so that a job has one failure path whether
// the call reports an error or throws. For a void outcome the return is compiled out, which lets
// resendVerificationEmail and forgotPassword use the same helper.
template <class T>
T valueOf(SignInOutcome<T> outcome) {
    if (!outcome) throw SignInFailure(std::move(outcome.error()));
    if constexpr (!std::is_void_v<T>) return std::move(*outcome);
}

// The use case's own failure, else one of type unknown with the handler's fixed text.
WorkOSAuthError errorOf(std::exception_ptr failure, const std::string& fixedText) {
    // Rethrowing is the way to look inside an exception_ptr. A null pointer skips the throw and,
    // like an exception of another type, falls through to the fixed text. A BackendCallError from
    // initializePostAuth therefore shows up as the handler's own sentence with type unknown.
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const SignInFailure& e) {
        return e.error;
    } catch (...) {
    }
    return WorkOSAuthError{WorkOSAuthErrorType::unknown, fixedText, std::nullopt, std::nullopt};
}

LogError logErrorOf(std::exception_ptr failure) {
    return LogError(errorDetail(failure));
}

// Keeps a missing item apart from an empty one: without the key the result is nullopt, with "key="
// it is an empty string. Percent escapes are decoded, so "a%20b" comes back as "a b".
std::optional<std::string> queryValue(const QUrlQuery& query, const char* key) {
    const auto name = QString::fromUtf8(key);
    if (!query.hasQueryItem(name)) return std::nullopt;
    return query.queryItemValue(name, QUrl::FullyDecoded).toStdString();
}

// The whole text has to be a number that fits 64 bits. "42" gives 42, while "42x", an empty text,
// an overflowing number and a missing value all give 0.
std::int64_t integerOr0(const std::optional<std::string>& text) {
    if (!text) return 0;
    bool ok = false;
    const auto value = QString::fromStdString(*text).toLongLong(&ok);
    return ok ? value : 0;
}

}  // namespace

// Reads the link without judging it: missing tokens become empty strings, and the optional items
// stay nullopt. Whether the link belongs to a sign-in of this app is decided later, by
// completeSignIn, from the copy kept in callback.
OAuthTokensReceived OAuthTokensReceived::fromCallback(const QUrl& link) {
    const QUrlQuery query(link);
    OAuthTokensReceived e;
    e.accessToken = queryValue(query, "access_token").value_or("");
    e.refreshToken = queryValue(query, "refresh_token").value_or("");
    bool ok = false;
    const auto seconds = query.queryItemValue(QStringLiteral("expires_in")).toLongLong(&ok);
    // A missing or unreadable lifetime falls back to 86400 seconds, which is 24 hours. "3600"
    // gives 3600, "soon" gives 86400.
    e.expiresIn = ok ? seconds : 86400;
    // Just the exact text "true" counts; "True", "1" or a missing item give false.
    e.isNewUser = queryValue(query, "is_new_user") == std::optional<std::string>("true");
    e.pendingInvitationId = queryValue(query, "pending_invitation_id");
    e.pendingInvitationOrgId = queryValue(query, "pending_invitation_org_id");
    e.pendingInvitationOrgName = queryValue(query, "pending_invitation_org_name");
    e.pendingInvitationRole = queryValue(query, "pending_invitation_role");
    e.pendingInvitationCode = queryValue(query, "pending_invitation_code");
    e.pendingOwnershipId = queryValue(query, "pending_ownership_id");
    e.pendingOwnershipOrgId = queryValue(query, "pending_ownership_org_id");
    e.callback = link;
    return e;
}

bool OAuthTokensReceived::operator==(const OAuthTokensReceived& o) const {
    return accessToken == o.accessToken && refreshToken == o.refreshToken && expiresIn == o.expiresIn &&
           isNewUser == o.isNewUser && pendingInvitationId == o.pendingInvitationId &&
           pendingOwnershipId == o.pendingOwnershipId;
}

// The invitation is compared field by field, so a field added to it has no effect on equality
// until it is listed here.
bool WorkOSPendingInvitation::operator==(const WorkOSPendingInvitation& o) const {
    return user == o.user && accessToken == o.accessToken && expiresAt == o.expiresAt &&
           invitation.id == o.invitation.id && invitation.orgId == o.invitation.orgId &&
           invitation.orgName == o.invitation.orgName && invitation.role == o.invitation.role &&
           invitation.code == o.invitation.code && invitation.expiresAt == o.invitation.expiresAt &&
           workspaceId == o.workspaceId;
}

// clock_ is bound through deps_ after the move, which works because deps_ is declared before
// clock_ in the class. The clock pointer must not be null and must outlive the bloc.
WorkOSAuthBloc::WorkOSAuthBloc(WorkOSAuthBlocDependencies deps, QObject* parent)
    : Bloc(WorkOSAuthInitial{}, parent), deps_(std::move(deps)), clock_(*deps_.clock) {}

// ---- local side of a sign-in ----

void WorkOSAuthBloc::initializePostAuth(std::function<void()> then, Fail fail) {
    // Two jobs run in sequence: ids and device first, then the workspace database. The context
    // reset sits in the callback between them, and then is called after the second job succeeds,
    // so a success state is not emitted before the database has loaded.
    work(
        [database = deps_.accountDatabase, devices = deps_.devices] {
            AuthDatabaseNodeIds nodeIds(database);
            // Node 0 is a provisional number that makes ids available even if the registration
            // below fails. A generator that is already running is left alone here, since starting
            // it again with 0 would drop the node it was given earlier.
            if (!SnowflakeIDGenerator::isInitialized()) {
                SnowflakeIDGenerator::initialize(nodeIds, 0);
                logger().logInitializationStep("Snowflake ID generator initialized");
            }
            // A failed registration is logged and swallowed, so it does not stop the sign-in; the
            // generator then keeps the node it has. Failures outside this block, such as in the
            // first initialize, do end in fail.
            try {
                const auto node = devices->ensureDeviceRegistered();
                if (!node) throw std::runtime_error(failureText(node.error()));
                // Zero means no number to adopt. With a node of 7, for example, the generator is
                // initialized again and makes its later ids for node 7.
                if (*node != 0) {
                    SnowflakeIDGenerator::initialize(nodeIds, *node);
                    logger().logDeviceRegistration(*node);
                }
            } catch (const std::exception& e) {
                logger().logDeviceRegistrationError(LogError(e));
            }
        },
        [this, then, fail] {
            // The reset has to come before the load below. With any other context type the
            // workspace database is left as it is.
            if (deps_.contexts->currentContextType() == WorkspaceContextManager::kLocal)
                deps_.contexts->resetWorkspaceDatabase();
            work(
                [contexts = deps_.contexts] {
                    logger().logInitializationStep("Loading workspace database");
                    contexts->getCurrentWorkspaceDb();
                    logger().logInitializationStep("Workspace database loaded");
                },
                then,
                [fail](std::exception_ptr failure) {
                    logger().logInitializationError(logErrorOf(failure));
                    // The real cause goes to the log, and the caller gets a general message in its
                    // place.
                    fail(std::make_exception_ptr(
                        BackendCallError(AuthException("Failed to initialize workspace. Please try again."))));
                });
        },
        fail);
}

void WorkOSAuthBloc::handleResult(WorkOSAuthResult result, Fail fail) {
    // No session exists yet in this case, so the local preparation is skipped and the state goes
    // out at once. The token and address it carries belong to the verification step that follows.
    if (const auto* pending = std::get_if<PendingVerificationResult>(&result)) {
        logger().logAuthResult("email verification required");
        return emitState(WorkOSEmailVerificationPending{pending->pendingAuthToken, pending->email});
    }
    // Holds the final state as a function to be called after initializePostAuth. Each branch
    // copies its result into the closure, because the result itself is gone by the time the
    // preparation ends.
    std::function<WorkOSAuthState()> outcome;
    std::visit(
        [&](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, PendingInvitationResult>) {
                logger().logAuthResult("pending invitation");
                // The expiry is fixed before the preparation starts, so slow local work does not
                // lengthen the session. With 3600 seconds received at 10:00:00 and 5 seconds of
                // preparation, it stays 11:00:00.
                const auto expiresAt = clock_.now() + std::chrono::seconds(r.expiresIn);
                outcome = [r, expiresAt] {
                    return WorkOSPendingInvitation{r.user, r.accessToken, expiresAt, r.invitation,
                                                   r.personalWorkspaceId};
                };
            } else if constexpr (std::is_same_v<R, PendingOwnershipResult>) {
                logger().logAuthResult("pending ownership transfer");
                const auto expiresAt = clock_.now() + std::chrono::seconds(r.expiresIn);
                // An ownership transfer ends in the ordinary success state, but without a
                // workspace id.
                outcome = [r, expiresAt] { return WorkOSAuthSuccess{r.user, r.accessToken, expiresAt, std::nullopt}; };
            } else if constexpr (std::is_same_v<R, AuthenticatedResult>) {
                logger().logAuthResult("authenticated");
                const auto expiresAt = clock_.now() + std::chrono::seconds(r.expiresIn);
                outcome = [r, expiresAt] {
                    return WorkOSAuthSuccess{r.user, r.accessToken, expiresAt, r.personalWorkspaceId};
                };
            }
        },
        result);
    // A result type without a branch above leaves the function empty; the current state then stays
    // and no preparation runs.
    if (!outcome) return;
    initializePostAuth([this, outcome] { emitState(outcome()); }, std::move(fail));
}

// ---- e-mail and password ----

void WorkOSAuthBloc::on(const WorkOSSignInRequested& e) {
    logger().logSignInStarted();
    emitState(WorkOSAuthenticating{});
    // The limiter is checked, charged and reset under this cleaned address, and the use case gets
    // the same one. Error states carry the address as it was typed.
    const auto email = InputSanitizer::sanitizeEmail(e.email);
    const auto fail = [this, typed = e.email, email](std::exception_ptr failure) {
        auto error = errorOf(failure, "Sign in failed. Please try again.");
        // Refusals of type rateLimited are not counted, whether they come from the check below or
        // from the use case. Otherwise each try during a block would add another failed attempt.
        if (error.type != WorkOSAuthErrorType::rateLimited) deps_.rateLimiter->recordFailedAttempt(email);
        logger().logSignInError(LogError(error.message));
        emitState(WorkOSEmailError{error.type, error.message, typed, AuthOperation::login});
    };
    // Checked before any job starts, so a blocked address causes no call to the use case. The
    // refusal is wrapped as a SignInFailure to take the same path as other errors.
    const auto allowed = deps_.rateLimiter->checkAllowed(email);
    if (!allowed.allowed) {
        return fail(std::make_exception_ptr(SignInFailure(
            WorkOSAuthError{WorkOSAuthErrorType::rateLimited, allowed.getMessage(), std::nullopt, std::nullopt})));
    }
    work([useCase = deps_.email, email, password = e.password] { return valueOf(useCase->signIn(email, password)); },
         [this, email, fail](WorkOSAuthResult result) {
             // The count is cleared as soon as the use case succeeds, even when the result still
             // asks for e-mail verification.
             deps_.rateLimiter->resetAttempts(email);
             handleResult(std::move(result), fail);
         },
         fail);
}

// The address and the password go to the hosted service as JSON values and are never put into
// SQL or markup, so only the display name is screened for injection patterns.
void WorkOSAuthBloc::on(const WorkOSSignUpRequested& e) {
    logger().logSignUpStarted();
    emitState(WorkOSAuthenticating{});
    const auto email = InputSanitizer::sanitizeEmail(e.email);
    const auto name = InputSanitizer::sanitizeName(e.fullName);
    const auto fail = [this, typed = e.email](std::exception_ptr failure) {
        const auto error = errorOf(failure, "Sign up failed. Please try again.");
        logger().logSignUpError(LogError(error.message));
        emitState(WorkOSEmailError{error.type, error.message, typed, AuthOperation::signup});
    };
    // The check runs on the cleaned name, which is also the one sent on. A match ends the sign-up
    // through fail before a job is started.
    if (InputSanitizer::containsMaliciousPatterns(name)) {
        return fail(std::make_exception_ptr(SignInFailure(
            WorkOSAuthError{WorkOSAuthErrorType::unknown, "Invalid input detected", std::nullopt, std::nullopt})));
    }
    work([useCase = deps_.email, email, name,
          password = e.password] { return valueOf(useCase->signUp(email, name, password)); },
         [this, fail](WorkOSAuthResult result) { handleResult(std::move(result), fail); }, fail);
}

void WorkOSAuthBloc::on(const WorkOSVerifyEmailRequested& e) {
    logger().logEmailVerificationStarted();
    emitState(WorkOSEmailVerifying{});
    const auto fail = [this](std::exception_ptr failure) {
        const auto error = errorOf(failure, "Verification failed. Please try again.");
        logger().logEmailVerificationError(LogError(error.message));
        emitState(
            WorkOSEmailError{error.type, error.message, deps_.email->pendingEmail(), AuthOperation::emailVerification});
    };
    work([useCase = deps_.email, code = e.code] { return valueOf(useCase->verifyEmail(code)); },
         [this, fail](WorkOSAuthResult result) { handleResult(std::move(result), fail); }, fail);
}

void WorkOSAuthBloc::on(const WorkOSResendVerificationRequested&) {
    logger().info("Resend verification requested", "_onWorkOSResendVerificationRequested");
    // No progress state is emitted and success is merely logged, so the current state stays in
    // place while the mail is sent again. A failure does replace it with an error state.
    work([useCase = deps_.email] { valueOf(useCase->resendVerificationEmail()); },
         [] { logger().logVerificationEmailResent(); },
         [this](std::exception_ptr failure) {
             const auto error = errorOf(failure, "Failed to resend verification email. Please try again.");
             logger().logVerificationEmailResendError(LogError(error.message));
             emitState(WorkOSEmailError{error.type, error.message, deps_.email->pendingEmail(),
                                        AuthOperation::emailVerification});
         });
}

void WorkOSAuthBloc::on(const WorkOSVerificationCancelled&) {
    logger().logVerificationCancelled();
    // The use case drops its pending verification before the initial state goes out, so whoever
    // reacts to that state finds the cancellation already done.
    deps_.email->cancelPendingVerification();
    emitState(WorkOSAuthInitial{});
}

// ---- mailed sign-in code ----

void WorkOSAuthBloc::on(const MagicLinkRequested& e) {
    logger().info("Magic link requested", "_onMagicLinkRequested");
    emitState(MagicLinkSending{});
    work([useCase = deps_.magicLink,
          email = InputSanitizer::sanitizeEmail(e.email)] { return valueOf(useCase->sendMagicLink(email)); },
         [this](MagicLinkFlowState flow) {
             // The state repeats the address from the returned flow, which is the cleaned one,
             // while the error state below keeps the typed one.
             logger().logMagicLinkSent(flow.expiresInSeconds);
             emitState(MagicLinkSent{flow.email, flow.sentAt, flow.expiresInSeconds});
         },
         [this, typed = e.email](std::exception_ptr failure) {
             const auto error = errorOf(failure, "Failed to send magic link. Please try again.");
             logger().logMagicLinkSendError(LogError(error.message));
             emitState(MagicLinkError{error.type, error.message, typed});
         });
}

void WorkOSAuthBloc::on(const MagicLinkCodeSubmitted& e) {
    logger().logMagicLinkVerifyStarted();
    emitState(MagicLinkVerifying{});
    const auto fail = [this](std::exception_ptr failure) {
        const auto error = errorOf(failure, "Failed to verify code. Please try again.");
        logger().logMagicLinkVerifyError(LogError(error.message));
        // The flow may be gone by the time the failure arrives. The error state then has no
        // address, so its reader must handle nullopt.
        const auto flow = deps_.magicLink->currentFlow();
        emitState(MagicLinkError{error.type, error.message, flow ? std::optional(flow->email) : std::nullopt});
    };
    work([useCase = deps_.magicLink, code = e.code] { return valueOf(useCase->verifyCode(code)); },
         [this, fail](WorkOSAuthResult result) { handleResult(std::move(result), fail); }, fail);
}

void WorkOSAuthBloc::on(const MagicLinkResendRequested&) {
    logger().info("Magic link resend requested", "_onMagicLinkResendRequested");
    emitState(MagicLinkSending{});
    // The event brings no address; the use case works from the flow it holds. On success the state
    // is filled from the returned flow, just as after the first send.
    work([useCase = deps_.magicLink] { return valueOf(useCase->resendMagicLink()); },
         [this](MagicLinkFlowState flow) {
             logger().logMagicLinkResent();
             emitState(MagicLinkSent{flow.email, flow.sentAt, flow.expiresInSeconds});
         },
         [this](std::exception_ptr failure) {
             const auto error = errorOf(failure, "Failed to resend magic link. Please try again.");
             logger().logMagicLinkResendError(LogError(error.message));
             const auto flow = deps_.magicLink->currentFlow();
             emitState(MagicLinkError{error.type, error.message, flow ? std::optional(flow->email) : std::nullopt});
         });
}

void WorkOSAuthBloc::on(const MagicLinkCancelled&) {
    logger().logMagicLinkCancelled();
    deps_.magicLink->cancel();
    emitState(WorkOSAuthInitial{});
}

// ---- browser sign-in ----

void WorkOSAuthBloc::on(const OAuthLoginRequested& e) {
    logger().logOAuthFlowStarted(oauthProviderLogName(e.provider));
    // Must be emitted before the flow starts: the handler of the callback link accepts a link only
    // in this state.
    emitState(OAuthInProgress{e.provider});
    work([oauth = deps_.oauth, provider = e.provider] { return oauth->startOAuthFlow(provider); },
         [this, provider = e.provider](std::optional<WorkOSAuthError> error) {
             // No error means the flow has started, not that the user is signed in. The state
             // stays OAuthInProgress until the callback link, a cancellation or another event
             // changes it.
             if (!error) return;
             logger().logOAuthError(LogError(error->message));
             emitState(OAuthError{error->type, error->message, provider});
         },
         [this, provider = e.provider](std::exception_ptr failure) {
             logger().logOAuthError(logErrorOf(failure));
             emitState(
                 OAuthError{WorkOSAuthErrorType::oauthFailed, "Failed to start sign in. Please try again.", provider});
         });
}

void WorkOSAuthBloc::on(const OAuthTokensReceived& e) {
    // A link that arrives when no browser sign-in is in progress is ignored. The next state change
    // also closes this gate, so a second delivery of the same link is dropped while the first is
    // being completed.
    if (!std::holds_alternative<OAuthInProgress>(state())) return;
    logger().logOAuthTokensReceived();
    emitState(WorkOSAuthenticating{});
    const auto fail = [this](std::exception_ptr failure) {
        logger().logOAuthError(logErrorOf(failure));
        // A use case error supplies its own message, other exceptions go through
        // typedFailureDetail. The text is appended to the fixed sentence, and the state's type is
        // unknown in both cases.
        std::string detail;
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const SignInFailure& s) {
            detail = s.error.message;
        } catch (...) {
            detail = typedFailureDetail(failure);
        }
        // The failure may come after the use case has stored the tokens, for example during
        // initializePostAuth, and leaving them would keep a session for a sign-in reported as
        // failed. The outcome of the clearing is dropped, so it cannot replace the error emitted
        // next.
        work([tokens = deps_.tokens] { (void)tokens->clearTokens(); }, [] {}, [](std::exception_ptr) {});
        emitState(WorkOSEmailError{WorkOSAuthErrorType::unknown, "Failed to complete sign in: " + detail, std::nullopt,
                                   AuthOperation::login});
    };
    // The use case checks the link's state value, stores the tokens, reads the profile and stores it.
    work(
        [oauth = deps_.oauth, link = e.callback] { return valueOf(oauth->completeSignIn(link)); },
        [this, e, fail](WorkOSAuthResult result) {
            const auto* signedIn = std::get_if<AuthenticatedResult>(&result);
            // Completion has to yield a full session here; any other kind of result is treated as
            // a failure.
            if (!signedIn) return fail(std::make_exception_ptr(std::runtime_error("no session")));
            const auto user = signedIn->user;
            const auto token = signedIn->accessToken;
            // User and token come from the completed sign-in, but the lifetime comes from the
            // link. It is counted from this moment: 3600 seconds at 10:00:00 gives 11:00:00.
            const auto expiresAt = clock_.now() + std::chrono::seconds(e.expiresIn);
            initializePostAuth(
                [this, e, user, token, expiresAt] {
                    // Both ids must be present, otherwise the invitation is passed over. An id
                    // that is present but not a number still enters this branch and becomes 0.
                    if (e.pendingInvitationId && e.pendingInvitationOrgId) {
                        logger().logAuthResult("pending invitation");
                        RegistrationPendingInvitation invitation;
                        invitation.id = integerOr0(e.pendingInvitationId);
                        invitation.orgId = integerOr0(e.pendingInvitationOrgId);
                        invitation.orgName = e.pendingInvitationOrgName.value_or("");
                        invitation.role = e.pendingInvitationRole.value_or("member");
                        invitation.code = e.pendingInvitationCode;
                        // The event has no expiry for the invitation, so one is set 604800
                        // seconds, or seven days, ahead. An invitation that counts as expired
                        // falls through to the plain success state.
                        invitation.expiresAt = localExpiryText(clock_.now() + std::chrono::seconds(604800));
                        if (!invitation.isExpired(clock_.now()))
                            return emitState(WorkOSPendingInvitation{user, token, expiresAt, invitation, std::nullopt});
                    }
                    // A pending transfer is logged and changes nothing in the state. It is reached
                    // after the invitation, so an accepted invitation takes precedence.
                    if (e.pendingOwnershipId && e.pendingOwnershipOrgId)
                        logger().logAuthResult("pending ownership transfer");
                    emitState(WorkOSAuthSuccess{user, token, expiresAt, std::nullopt});
                },
                fail);
        },
        fail);
}

void WorkOSAuthBloc::on(const OAuthCancelled&) {
    logger().logOAuthCancelled();
    // Once the initial state is out, a callback link that still arrives is dropped by the check
    // for OAuthInProgress.
    deps_.oauth->cancel();
    emitState(WorkOSAuthInitial{});
}

// ---- password ----

void WorkOSAuthBloc::on(const WorkOSForgotPasswordRequested& e) {
    logger().logForgotPasswordRequested();
    emitState(WorkOSPasswordResetting{});
    const auto email = InputSanitizer::sanitizeEmail(e.email);
    work([useCase = deps_.email, email] { valueOf(useCase->forgotPassword(email)); },
         [this, email] {
             logger().logForgotPasswordSuccess();
             // Reports the cleaned address the request was made for, while a failure reports the
             // typed one.
             emitState(WorkOSForgotPasswordSent{email});
         },
         [this, typed = e.email](std::exception_ptr failure) {
             const auto error = errorOf(failure, "Failed to send password reset email. Please try again.");
             logger().logForgotPasswordError(LogError(error.message));
             emitState(WorkOSEmailError{error.type, error.message, typed, AuthOperation::forgotPassword});
         });
}

void WorkOSAuthBloc::on(const WorkOSResetPasswordRequested& e) {
    logger().logPasswordResetStarted();
    emitState(WorkOSPasswordResetting{});
    work([useCase = deps_.email, token = e.token,
          password = e.newPassword] { valueOf(useCase->resetPassword(token, password)); },
         [this] {
             logger().logPasswordResetSuccess();
             emitState(WorkOSPasswordResetSuccess{});
         },
         [this](std::exception_ptr failure) {
             const auto error = errorOf(failure, "Password reset failed. Please try again.");
             logger().logPasswordResetError(LogError(error.message));
             // The request holds a token and a new password but no address, so the error state has
             // none to offer.
             emitState(WorkOSEmailError{error.type, error.message, std::nullopt, AuthOperation::resetPassword});
         });
}

}  // namespace tolvo
