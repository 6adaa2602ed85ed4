/*
 * Moves the app between signed out, signed in and local mode. Handlers pass blocking work to
 * work(), whose first callable runs on a worker and whose other two receive the result or the
 * failure. Sign-out, session expiry and the explicit starts of local mode raise generation_;
 * continuations that captured an older value drop their answer. A restored or new session
 * schedules its token refresh, which returns as a TokenRefreshRequested event. After a sign-in,
 * the final Authenticated state is parked in deferred_ until completeInitialization releases it.
 */
#include "presentation/bloc/auth/auth_bloc.h"

#include "core/encryption/client_secret_service.h"
#include "core/encryption/encryption_manager.h"
#include "core/logging/auth_logger.h"
#include "core/validation/input_sanitizer.h"
#include "data/database_damage.h"
#include "log_shipping/logging_context.h"
#include "network/workspace/workspace_api_service.h"
#include "presentation/bloc/auth/account_session_snapshot.h"
#include "presentation/bloc/auth/auth_error_mapper.h"
#include "presentation/bloc/failures/backend_failure.h"
#include "repository/auth/auth_token_model.h"
#include "repository/devices/auth_database_node_ids.h"
#include "services/auth/auth_error_messages.h"
#include "services/sync_keys/transport_key_service.h"
#include "services/sync_keys/workspace_key_service.h"
#include "utils/device_info_collector.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo {

namespace {

const AuthLogger& logger() {
    return AuthLogger::shared();
}

void logState(const std::string& marker, std::optional<LogMetadata> metadata = std::nullopt) {
    logger().logAuthStateChange(marker, metadata);
}

void logFailure(const std::string& operation, std::exception_ptr failure) {
    logger().logOperationError(operation, LogError(errorDetail(failure)));
}

LogMetadata meta(std::initializer_list<std::pair<const char*, std::string>> entries) {
    LogMetadata m = LogMetadata::object();
    for (const auto& [key, value] : entries) m[key] = value;
    return m;
}

User userFromRow(const db::auth::User& row) {
    return userFromProfileRow(row);
}

// A failure thrown where the Part names an authentication or validation error of its own.
[[noreturn]] void throwBackend(BackendException e) {
    // Wrapped in BackendCallError so that the failure handlers can get the type and the message
    // back through backendFailureOf.
    throw BackendCallError(std::move(e));
}

template <class T>
T valueOf(AttemptOutcome<T> outcome) {
    // Unwraps what the retry helper returns. A value is moved out, a BackendException is thrown as
    // it is, and a raw BackendError is first translated, with "Request failed" as the text passed
    // along. Callers inside a worker job therefore see either a value or an exception.
    if (outcome) return std::move(*outcome);
    if (const auto* e = std::get_if<BackendException>(&outcome.error())) throwBackend(*e);
    throwBackend(AuthApiService::handleDioError(std::get<BackendError>(outcome.error()), "Request failed"));
}

// The user text for a failure of `operation`: the message of a backend failure, else the
// failure's printed form.
std::string failureText(std::exception_ptr failure) {
    if (const auto e = backendFailureOf(failure)) return e->message;
    return errorDetail(failure);
}

std::string friendly(std::exception_ptr failure, AuthOperation operation) {
    return AuthErrorMessages::getUserFriendlyMessage(failureText(failure), operation);
}

// Turns an error result into an exception, so that a failed store write ends the job and reaches
// its failure callback. Calls that cast the result to void instead carry on after a failure.
void requireValue(const Result<void>& result) {
    if (!result) throw std::runtime_error(result.error().message);
}

}  // namespace

// An argument without a value keeps the current field, so this cannot clear one. A token refresh
// passes no user, a token and an expiry: the user stays, and so do the selected workspace and the
// workspace ids, which have no parameter here.
Authenticated Authenticated::copyWith(std::optional<User> u, std::optional<std::string> token,
                                      std::optional<Clock::TimePoint> expiry) const {
    Authenticated next = *this;
    if (u) next.user = std::move(*u);
    if (token) next.accessToken = std::move(*token);
    if (expiry) next.expiresAt = *expiry;
    return next;
}

// Written out by hand because the invitation is compared field by field. A field added to the
// state or to the invitation takes part only once it is named here.
bool PendingInvitationAvailable::operator==(const PendingInvitationAvailable& o) const {
    const auto sameInvitation = [](const RegistrationPendingInvitation& a, const RegistrationPendingInvitation& b) {
        return a.id == b.id && a.orgId == b.orgId && a.orgName == b.orgName && a.role == b.role && a.code == b.code &&
               a.expiresAt == b.expiresAt;
    };
    return user == o.user && accessToken == o.accessToken && expiresAt == o.expiresAt &&
           sameInvitation(invitation, o.invitation) && workspaceId == o.workspaceId;
}

// The variant index picks the name, so the table must keep the order of the alternatives in
// AuthState and grow with it. Index 0 gives "AuthInitial" and index 3 gives "Authenticated".
std::string authStateName(const AuthState& state) {
    static const char* const names[] = {"AuthInitial",
                                        "Authenticating",
                                        "AuthenticatedInitializing",
                                        "Authenticated",
                                        "AuthenticatedNeedsWorkspace",
                                        "EmailVerificationPending",
                                        "PendingInvitationAvailable",
                                        "TokenRefreshing",
                                        "LoggingOut",
                                        "Unauthenticated",
                                        "LocalModeInitializing",
                                        "LocalModeActive",
                                        "AuthError",
                                        "LocalModeFailed"};
    return names[state.index()];
}

// The returned function holds references, so the four services must outlive it. Sign-out calls it
// inside its worker job, which suits the blocking wait at its end.
std::function<void()> encryptionKeyCleanup(WorkspaceKeyService& keys, EncryptionManager& encryption,
                                           TransportKeyService& transport, ClientSecretService& secrets) {
    return [&keys, &encryption, &transport, &secrets] {
        keys.clearAllKeys();
        encryption.clearAllKeys();
        transport.clearCache();
        // Waits for the answer, so the clean-up does not return while the secret is still being
        // cleared.
        secrets.clearSecret().wait();
    };
}

// Both pointers are dereferenced at once, so the clock and the timer factory must be set, and they
// must outlive the bloc.
AuthBloc::AuthBloc(AuthBlocDependencies deps, QObject* parent)
    : Bloc(AuthInitial{}, parent), deps_(std::move(deps)), clock_(*deps_.clock), timers_(*deps_.timers) {
    expiry_ = std::make_unique<TokenExpiryManager>(
        [this]() -> Future<Result<void>> {
            // Only queues the event and reports success straight away. The real outcome is decided
            // in the TokenRefreshRequested handler, which schedules the next refresh itself once
            // new tokens are stored.
            add(TokenRefreshRequested{});
            Promise<Result<void>> done;
            done.resolve(Result<void>{});
            return done.future();
        },
        clock_, timers_);
}

AuthBloc::~AuthBloc() = default;

void AuthBloc::close() {
    logState("bloc_closing");
    // Cancels the pending refresh, so that it does not queue another event for a bloc that is
    // closing.
    expiry_->cancelRefresh();
}

bool AuthBloc::isLocalContext() const {
    return deps_.contexts->currentContextType() == WorkspaceContextManager::kLocal;
}

void AuthBloc::emitIfCurrent(std::uint64_t generation, AuthState state) {
    // Example: a restore that starts at generation 4 and answers after a sign-out has raised it to
    // 5 is logged and dropped, so the signed-in state does not come back.
    if (generation != generation_) {
        logState("late_answer_dropped", meta({{"state", authStateName(state)}}));
        return;
    }
    emitState(std::move(state));
}

// For a job that wrote tokens to the store after the session it belonged to had ended. Checking
// the generation again only keeps the state right; the stored tokens must be taken out as well, or
// the next start would restore them.
void AuthBloc::dropLateSession(std::int64_t userId) {
    work(
        [tokens = deps_.tokens, profiles = deps_.profiles, userId] {
            // The store may meanwhile belong to somebody else. If the late answer was for user 7
            // and the tokens are now those of user 9, nothing is deleted.
            if (tokens->getUserId() != userId) return;
            (void)tokens->clearTokens();
            profiles->deleteProfile();
        },
        [] {}, [](std::exception_ptr failure) { logFailure("drop_late_session", failure); });
}

// ---- start-up ----

void AuthBloc::on(const AppStarted&) {
    restoreSession();
}

void AuthBloc::on(const CheckAuthStatus&) {
    restoreSession();
}

// Reads what is stored and picks one of three ways on: local mode when the session is absent or
// incomplete, a token refresh when it has expired, or a direct restore. The generation is
// captured, not raised, so a sign-out during the restore can outdate it.
void AuthBloc::restoreSession() {
    logState("app_started");
    // Filled from top to bottom, stopping at the first gap. With hasTokens true and no profile,
    // the last two fields were not read at all.
    struct Stored {
        bool hasTokens = false;
        std::optional<db::auth::User> profile;
        std::optional<std::string> accessToken;
        std::optional<Clock::TimePoint> expiresAt;
    };
    const auto generation = generation_;
    work(
        [tokens = deps_.tokens, profiles = deps_.profiles] {
            Stored s;
            s.hasTokens = tokens->hasTokens();
            if (!s.hasTokens) return s;
            s.profile = profiles->getProfile();
            if (!s.profile) return s;
            s.accessToken = tokens->getAccessToken();
            s.expiresAt = tokens->getTokenExpiryDate();
            return s;
        },
        [this, generation](Stored s) {
            if (!s.hasTokens) {
                logState("no_tokens_initializing_local_mode");
                return startLocalMode();
            }
            if (!s.profile) {
                logState("no_profile_clearing_session");
                // The profile row is already absent, so clearing the tokens is enough. If that
                // fails, the wider clean-up below takes over; it ignores the result of the clear
                // and goes on to local mode.
                return work([tokens = deps_.tokens] { requireValue(tokens->clearTokens()); },
                            [this] { startLocalMode(); },
                            [this](std::exception_ptr f) {
                                logFailure("session_restore", f);
                                clearSessionThenLocalMode(true);
                            });
            }
            // Tokens are recorded, but the access token or its expiry cannot be read, so no
            // session can be built from them. The profile is removed along with them.
            if (!s.accessToken || !s.expiresAt) {
                logState("invalid_token_data");
                return clearSessionThenLocalMode(true);
            }
            Session session{userFromRow(*s.profile), *s.accessToken, *s.expiresAt};
            logger().logSessionRestore(std::to_string(session.user.id));
            // Set before either way of restoring asks for the workspace database.
            deps_.session->setCurrentUserId(session.user.id);
            // The comparison is strict: at the exact expiry time the token still counts as valid,
            // and one tick later it is refreshed.
            if (clock_.now() > session.expiresAt) return restoreExpired(session, generation);
            restoreValid(session, generation);
        },
        [this](std::exception_ptr failure) {
            logFailure("session_restore", failure);
            clearSessionThenLocalMode(true);
        });
}

// Local mode starts whether or not the clean-up worked. A failure is only logged, so a damaged
// store cannot leave the start without a next state.
void AuthBloc::clearSessionThenLocalMode(bool deleteProfile) {
    work(
        [tokens = deps_.tokens, profiles = deps_.profiles, deleteProfile] {
            (void)tokens->clearTokens();
            if (deleteProfile) profiles->deleteProfile();
        },
        [this] { startLocalMode(); },
        [this](std::exception_ptr failure) {
            logFailure("session_restore", failure);
            startLocalMode();
        });
}

namespace {

// The id generator of a signed-in user: the node id stored in the account database, else 0.
void setUpIdGenerator(const std::shared_ptr<AuthDatabase>& database) {
    // A generator that is already running keeps its node id. Otherwise the stored node id is tried
    // first, and node 0 is the fallback that still lets ids be made.
    if (SnowflakeIDGenerator::isInitialized()) return;
    AuthDatabaseNodeIds nodeIds(database);
    if (!SnowflakeIDGenerator::initializeFromAuthDB(nodeIds)) SnowflakeIDGenerator::initialize(nodeIds, 0);
}

}  // namespace

// Opens the workspace database, refreshes the token, stores the new one, and only then reports
// Authenticated. Each step is a job started from the continuation of the one before, with the
// generation compared in between because a sign-out may come at any of these points.
void AuthBloc::restoreExpired(const Session& session, std::uint64_t generation) {
    logState("token_expired_refreshing");
    logState("loading_workspace_db", meta({{"user_id", std::to_string(session.user.id)}}));
    work(
        [contexts = deps_.contexts, database = deps_.accountDatabase] {
            contexts->getCurrentWorkspaceDb();
            setUpIdGenerator(database);
        },
        [this, session, generation] {
            logState("workspace_db_loaded");
            if (generation != generation_) return;
            emitState(TokenRefreshing{session.user});
            logState("refreshing_token_startup");
            work(
                [tokens = deps_.tokens, api = deps_.api, sleeper = deps_.retrySleeper] {
                    const auto refresh = tokens->getRefreshToken();
                    if (!refresh) throw std::runtime_error("No refresh token available");
                    // retry finishes before this scope ends, so the attempt may borrow the refresh
                    // token by reference. An attempt returns its error rather than throwing it,
                    // and valueOf throws whatever is left after the last one.
                    return valueOf(RetryHelper::retry<RefreshTokenResponse>(
                        [&]() -> AttemptOutcome<RefreshTokenResponse> {
                            auto answer = api->refreshToken({*refresh});
                            if (!answer) return std::unexpected(AttemptFailure(answer.error()));
                            return *answer;
                        },
                        [](int, std::chrono::milliseconds, const BackendException&) {}, sleeper));
                },
                [this, session, generation](RefreshTokenResponse answer) {
                    if (generation != generation_) return;
                    const auto& data = answer.data;
                    work(
                        [tokens = deps_.tokens, data] {
                            // The new tokens are stored before any state tells of them, so a
                            // failed write is handled as a failed refresh.
                            requireValue(tokens->updateTokens(data.accessToken, data.expiresIn, data.refreshToken));
                        },
                        [this, session, generation, data] {
                            // The write above has just put valid tokens back into the store,
                            // perhaps after a sign-out had emptied it, so they are removed again.
                            if (generation != generation_) return dropLateSession(session.user.id);
                            logger().logTokenRefreshSuccess();
                            // expiresIn is a number of seconds counted from now: 3600 gives an
                            // expiry one hour ahead.
                            const auto expiresAt = clock_.now() + std::chrono::seconds(data.expiresIn);
                            expiry_->scheduleRefresh(expiresAt);
                            // Carries no selected workspace and no workspace ids, because the
                            // post-sign-in initialization does not run on this path.
                            emitState(Authenticated{session.user, data.accessToken, expiresAt, std::nullopt, {}});
                        },
                        [this, generation](std::exception_ptr f) {
                            if (generation == generation_) refreshFailed(f, "workspace_cleanup_startup");
                        });
                },
                [this, generation](std::exception_ptr failure) {
                    if (generation == generation_) refreshFailed(failure, "workspace_cleanup_startup");
                });
        },
        [this](std::exception_ptr failure) {
            logFailure("load_workspace_db_startup", failure);
            clearSessionThenLocalMode(true);
        });
}

// The token is still good, so the database is opened and the initialization runs with the stored
// session. Its result decides between Authenticated and AuthenticatedNeedsWorkspace; the refresh
// is scheduled for the stored expiry either way.
void AuthBloc::restoreValid(const Session& session, std::uint64_t generation) {
    logState("loading_workspace_db", meta({{"user_id", std::to_string(session.user.id)}}));
    work(
        [contexts = deps_.contexts, database = deps_.accountDatabase] {
            contexts->getCurrentWorkspaceDb();
            setUpIdGenerator(database);
        },
        [this, session, generation] {
            logState("workspace_db_loaded");
            logState("post_auth_init_session_restore");
            work([postAuth = deps_.postAuth] { return postAuth->initialize(/*isSessionRestore=*/true); },
                 [this, session, generation](InitializationResult result) {
                     logState("post_auth_init_complete");
                     if (result.needsWorkspaceCreation) {
                         logState("needs_workspace_creation");
                         emitIfCurrent(generation, AuthenticatedNeedsWorkspace{session.user, session.accessToken,
                                                                               session.expiresAt});
                     } else {
                         std::vector<std::int64_t> ids;
                         for (const auto& w : result.workspaces) ids.push_back(w.id);
                         emitIfCurrent(generation, Authenticated{session.user, session.accessToken, session.expiresAt,
                                                                 result.selectedWorkspaceId, std::move(ids)});
                     }
                     // Checked separately from emitIfCurrent, which drops only the state: after a
                     // sign-out the refresh must not be scheduled anew.
                     if (generation == generation_) expiry_->scheduleRefresh(session.expiresAt);
                 },
                 [this, session, generation](std::exception_ptr failure) {
                     // A failed initialization does not end the session, since the token is still
                     // valid. The user is signed in with no workspace selected and an empty list.
                     logFailure("post_auth_init_restore", failure);
                     emitIfCurrent(
                         generation,
                         Authenticated{session.user, session.accessToken, session.expiresAt, std::nullopt, {}});
                     if (generation == generation_) expiry_->scheduleRefresh(session.expiresAt);
                 });
        },
        [this](std::exception_ptr failure) {
            logFailure("load_workspace_db_restore", failure);
            clearSessionThenLocalMode(true);
        });
}

// ---- local mode ----

void AuthBloc::on(const InitializeLocalMode&) {
    // Raised first, so that the answer of a sign-in or refresh still running is not taken for the
    // current one once local mode starts.
    ++generation_;
    startLocalMode();
}

void AuthBloc::on(const StartNewLocalWorkspace&) {
    ++generation_;
    // The step is handed over rather than run here, because it touches files: it runs on the
    // worker, right before the database is opened.
    startLocalMode([](LocalModeService& localMode) { localMode.setAsideDamagedDatabase(); });
}

void AuthBloc::on(const OpenLocalWorkspaceWithoutLog&) {
    ++generation_;
    // The milder way out: it deals with the log and leaves the database file to the normal opening
    // that follows.
    startLocalMode([](LocalModeService& localMode) { localMode.discardDamagedLog(); });
}

// An ordinary start passes no prepare step. When there is one, it shares the job with the opening,
// so an exception from it ends in LocalModeFailed just like a failed opening.
void AuthBloc::startLocalMode(std::function<void(LocalModeService&)> prepare) {
    emitState(LocalModeInitializing{});
    work(
        [localMode = deps_.localMode, prepare = std::move(prepare)] {
            if (prepare) prepare(*localMode);
            auto database = localMode->initializeLocalMode();
            // Runs only after the database has opened, and leaves alone a generator that a
            // signed-in session set up earlier.
            if (!SnowflakeIDGenerator::isInitialized()) SnowflakeIDGenerator::initializeOffline();
            return database;
        },
        [this](std::shared_ptr<WorkspaceDatabase> database) {
            try {
                // Handing the open database to the context manager can fail by itself. That case
                // ends in Unauthenticated, whereas a failed opening ends in LocalModeFailed with a
                // reason.
                deps_.contexts->initializeLocalMode(std::move(database));
            } catch (...) {
                logFailure("initialize_local_mode", std::current_exception());
                return emitState(Unauthenticated{});
            }
            logState("local_mode_active");
            emitState(LocalModeActive{});
        },
        [this](std::exception_ptr failure) {
            logFailure("initialize_local_mode", failure);
            // Whatever kept the workspace from opening is told: a start never waits without end.
            try {
                // Thrown again only to sort the failure by type. The handlers for particular types
                // must stay ahead of the one for std::exception, which would otherwise catch those
                // derived from it and lose the file and the problem kind.
                std::rethrow_exception(failure);
            } catch (const db::DatabaseDamagedError& damage) {
                // Damage to the log is told apart from damage to the database itself, since each
                // has its own way out: opening without the log, or starting a new workspace.
                const bool log = damage.part() == db::DatabaseDamagedError::Part::log;
                return emitState(
                    LocalModeFailed{.file = damage.file().string(),
                                    .reason = damage.reason(),
                                    .problem = log ? LocalModeProblem::damagedLog : LocalModeProblem::damaged,
                                    .keptLog = damage.keptLog().string()});
            } catch (const db::DatabaseUnavailableError& unavailable) {
                using Cause = db::DatabaseUnavailableError::Cause;
                // Busy and disk full are named as such; any other cause is reported as unreadable.
                const auto problem = unavailable.cause() == Cause::busy       ? LocalModeProblem::busy
                                     : unavailable.cause() == Cause::diskFull ? LocalModeProblem::diskFull
                                                                              : LocalModeProblem::unreadable;
                return emitState(LocalModeFailed{
                    .file = unavailable.file().string(), .reason = unavailable.reason(), .problem = problem});
            } catch (const db::DatabaseNotWritableError& unwritable) {
                return emitState(LocalModeFailed{.file = unwritable.path().string(),
                                                 .reason = unwritable.reason(),
                                                 .problem = unwritable.folder() ? LocalModeProblem::folderNotWritable
                                                                                : LocalModeProblem::fileNotWritable});
            } catch (const std::exception& e) {
                return emitState(LocalModeFailed{.reason = e.what(), .problem = LocalModeProblem::failed});
            } catch (...) {
            }
            // Reached only when the thrown object matched none of the typed handlers, as each of
            // those returns.
            emitState(LocalModeFailed{.reason = "an unknown error occurred", .problem = LocalModeProblem::failed});
        });
}

// ---- sign-in and registration ----

struct AuthBloc::SignInAnswer {
    // Kept behind a shared_ptr, so that the chained jobs and callbacks of one sign-in share a
    // single answer.
    LoginData data;
};

void AuthBloc::on(const LoginRequested& e) {
    signIn(false, e.email, e.password, {});
}

void AuthBloc::on(const RegisterRequested& e) {
    signIn(true, e.email, e.password, e.fullName);
}

// The password and the e-mail address travel to the backend as JSON values and are never put
// into SQL or markup, so they are not screened for injection patterns: a password may hold ";"
// or "--". The display name is.
void AuthBloc::signIn(bool registration, std::string email, std::string password, std::string fullName) {
    // Emitted before the checks below, so input refused on the spot still goes through
    // Authenticating and then AuthError.
    emitState(Authenticating{});
    const auto cleanEmail = InputSanitizer::sanitizeEmail(email);
    const auto cleanName = InputSanitizer::sanitizeName(fullName);
    // A login passes an empty name, so this check concerns registration alone.
    if (registration && InputSanitizer::containsMaliciousPatterns(cleanName)) {
        return failSignIn(registration, cleanEmail,
                          std::make_exception_ptr(BackendCallError(ValidationException("Invalid input detected"))));
    }
    // The sanitized address is the key. Failed attempts are recorded and reset under the same
    // form, so one address in different spellings shares a count wherever sanitizing makes them
    // equal.
    const auto allowed = deps_.rateLimiter->checkAllowed(cleanEmail);
    if (!allowed.allowed) {
        return failSignIn(registration, cleanEmail,
                          std::make_exception_ptr(BackendCallError(AuthException(allowed.getMessage()))));
    }
    logState(registration ? "registration_attempt" : "login_attempt");
    const auto generation = generation_;
    work(
        [tokens = deps_.tokens, api = deps_.api, platform = deps_.platform, sleeper = deps_.retrySleeper, registration,
         cleanEmail, password, cleanName] {
            const auto uuid = tokens->getOrCreateDeviceUuid().value_or("");
            const auto device = DeviceInfo::fromMap(DeviceInfoCollector::getDeviceInfo(*platform, uuid));
            auto answer = std::make_shared<SignInAnswer>();
            // Runs once per try within the retry helper below. The device data is gathered once,
            // outside it, so every try sends the same device.
            const auto attempt = [&]() -> AttemptOutcome<LoginData> {
                auto outcome = registration ? api->registerUser({cleanEmail, password, cleanName, device})
                                            : api->login({cleanEmail, password, device});
                if (!outcome) return std::unexpected(AttemptFailure(outcome.error()));
                return outcome->data;
            };
            answer->data = valueOf(RetryHelper::retry<LoginData>(
                attempt, [](int, std::chrono::milliseconds, const BackendException&) {}, sleeper));
            return answer;
        },
        [this, registration, cleanEmail, generation](std::shared_ptr<SignInAnswer> answer) {
            // Nothing has been written to the store yet at this point, so dropping the answer is
            // enough and no stored session has to be removed.
            if (generation != generation_) return logState("late_answer_dropped");
            finishSignIn(registration, cleanEmail, std::move(answer), generation);
        },
        [this, registration, cleanEmail, generation](std::exception_ptr failure) {
            if (generation == generation_) failSignIn(registration, cleanEmail, failure);
        });
}

// Completes a login or registration in two jobs: the first stores the session, the second opens
// the workspace database. Success then leads to the invitation state, the e-mail verification
// state or the post-sign-in initialization. Any failure ends in failSignIn, unless the generation
// has moved on.
void AuthBloc::finishSignIn(bool registration, const std::string& email, std::shared_ptr<SignInAnswer> answer,
                            std::uint64_t generation) {
    const auto& data = answer->data;
    const auto userId = data.user.id;
    // Tokens, profile, active context, id generator and device: one job on a worker.
    work(
        [tokens = deps_.tokens, profiles = deps_.profiles, database = deps_.accountDatabase, devices = deps_.devices,
         session = deps_.session, clock = &clock_, answer, registration] {
            const auto& d = answer->data;
            // Comes first and throws on failure, so no profile or context is written for a session
            // whose tokens could not be saved.
            requireValue(tokens->saveTokens(
                AuthTokenModel::fromApiResponse(d.accessToken, d.refreshToken, d.expiresIn, d.user.id, *clock)));
            profiles->saveProfile(d.user);
            if (registration) {
                // A new account must not inherit the context of whoever used the device before.
                // The old one is removed even when the answer holds no personal workspace to put
                // in its place.
                database->activeContext().remove();
                if (d.personalWorkspace)
                    database->updateActiveContext(WorkspaceContextManager::kPersonal, d.user.id, std::nullopt,
                                                  d.personalWorkspace->id);
            } else {
                // For a registration the id is not set in this job; proceedToAuthenticatedState
                // sets it on both routes.
                session->setCurrentUserId(d.user.id);
            }
            AuthDatabaseNodeIds nodeIds(database);
            // Node 0 is set up first, so ids can be made even if the device registration below
            // fails. A registered node then replaces it; a result that is empty or 0 leaves the
            // generator as it is.
            if (!SnowflakeIDGenerator::isInitialized()) SnowflakeIDGenerator::initialize(nodeIds, 0);
            try {
                const auto node = devices->ensureDeviceRegistered();
                if (node && *node != 0) SnowflakeIDGenerator::initialize(nodeIds, *node);
            } catch (...) {
                // The device registration is best effort.
            }
        },
        [this, registration, email, answer, generation, userId] {
            // The job above has already stored the tokens and the profile, so a late answer has to
            // be taken out of the store again.
            if (generation != generation_) return dropLateSession(userId);
            // Coming from local mode, the context is reset before the next job asks for the
            // current workspace database, so that the job does not carry on with the local one.
            if (isLocalContext()) deps_.contexts->resetWorkspaceDatabase();
            work([contexts = deps_.contexts] { contexts->getCurrentWorkspaceDb(); },
                 [this, registration, email, answer, generation] {
                     if (generation != generation_) return dropLateSession(answer->data.user.id);
                     const auto& d = answer->data;
                     // The count is reset only once the database has opened too, so a sign-in that
                     // fails at that step leaves earlier failures counted.
                     deps_.rateLimiter->resetAttempts(email);
                     if (LoggingContext::exists()) LoggingContext::instance().setUser(std::to_string(d.user.id));
                     logger().logLoginSuccess(std::to_string(d.user.id));
                     const auto expiresAt = clock_.now() + std::chrono::seconds(d.expiresIn);
                     expiry_->scheduleRefresh(expiresAt);
                     const std::optional<std::int64_t> personal =
                         d.personalWorkspace ? std::optional(d.personalWorkspace->id) : std::nullopt;
                     // Tested before the e-mail check, so an unverified new account with an open
                     // invitation gets the invitation state first. An expired invitation is passed
                     // over as if there were none.
                     if (d.pendingInvitation && !d.pendingInvitation->isExpired(clock_.now())) {
                         logState("pending_invitation", meta({{"org_name", d.pendingInvitation->orgName}}));
                         return emitState(PendingInvitationAvailable{d.user, d.accessToken, expiresAt,
                                                                     *d.pendingInvitation,
                                                                     registration ? personal : std::nullopt});
                     }
                     // A login goes on whether or not the address is verified; a registration goes
                     // on only when it is. The personal workspace is handed along as preloaded for
                     // a registration, while a login leaves the choice to the initialization.
                     if (!registration || d.user.emailVerified)
                         return proceedToAuthenticatedState({d.user, d.accessToken, expiresAt},
                                                            registration ? personal : std::nullopt, generation);
                     logState("email_verification_pending");
                     emitState(EmailVerificationPending{d.user, d.accessToken, expiresAt, personal});
                 },
                 [this, registration, email, generation](std::exception_ptr failure) {
                     if (generation != generation_) return;
                     logFailure(registration ? "load_workspace_db_register" : "load_workspace_db_login", failure);
                     // The session is already in the store although the sign-in is about to be
                     // reported as failed. Without this removal, the next start would restore it.
                     work(
                         [tokens = deps_.tokens, profiles = deps_.profiles] {
                             (void)tokens->clearTokens();
                             profiles->deleteProfile();
                         },
                         [this, registration, email] {
                             failSignIn(registration, email,
                                        std::make_exception_ptr(BackendCallError(
                                            AuthException("Failed to initialize workspace. Please try again."))));
                         },
                         [this, registration, email](std::exception_ptr f) { failSignIn(registration, email, f); });
                 });
        },
        [this, registration, email, generation](std::exception_ptr failure) {
            if (generation == generation_) failSignIn(registration, email, failure);
        });
}

// The single end of every failed sign-in. It logs the failure, sorts it into an AuthErrorType,
// counts it against the address where that applies, and emits AuthError with a text for the user.
void AuthBloc::failSignIn(bool registration, const std::string& email, std::exception_ptr failure) {
    const auto operation = registration ? AuthOperation::signup : AuthOperation::login;
    logger().logLoginFailure(LogError(failureText(failure)));
    const auto backend = backendFailureOf(failure);
    AuthErrorType type = AuthErrorType::unknown;
    if (backend) {
        switch (backend->type) {
            case BackendExceptionType::auth:
                // Authentication failures count against the address unless the message contains
                // "wait". "Invalid credentials" is counted; "Please wait 30 seconds" is not. The
                // match is a plain, case-sensitive search, so the wording of these messages
                // affects the limiter.
                if (backend->message.find("wait") == std::string::npos) deps_.rateLimiter->recordFailedAttempt(email);
                type = AuthErrorMapper::getErrorType(backend->message);
                break;
            case BackendExceptionType::validation:
                type = AuthErrorType::validationError;
                break;
            case BackendExceptionType::network:
                type = AuthErrorType::networkError;
                break;
            case BackendExceptionType::server:
                type = AuthErrorType::serverError;
                break;
            // Keeps the unknown type, and the text below uses the printed form of the failure
            // instead of the backend message.
            case BackendExceptionType::notFound:
                type = AuthErrorType::unknown;
                break;
        }
    }
    const auto text =
        backend && backend->type != BackendExceptionType::notFound ? backend->message : errorDetail(failure);
    emitState(AuthError{AuthErrorMessages::getUserFriendlyMessage(text, operation), type, operation});
}

// ---- a sign-in finished elsewhere ----

void AuthBloc::on(const ExternalAuthCompleted& e) {
    logState("external_auth_completed");
    // The session comes ready-made in the event: nothing is written to the token store here, only
    // the refresh is scheduled.
    expiry_->scheduleRefresh(e.expiresAt);
    if (e.pendingInvitation && !e.pendingInvitation->isExpired(clock_.now())) {
        logState("pending_invitation", meta({{"org_name", e.pendingInvitation->orgName}}));
        return emitState(
            PendingInvitationAvailable{e.user, e.accessToken, e.expiresAt, *e.pendingInvitation, e.workspaceId});
    }
    // Passes the current generation, since this handler has waited for nothing and cannot be late
    // itself.
    proceedToAuthenticatedState({e.user, e.accessToken, e.expiresAt}, e.workspaceId, generation_);
}

// Takes a stored session through the initialization phases. Success does not emit Authenticated:
// the result is put into deferred_, and completeInitialization emits the last two states. A
// failure skips that wait and emits Authenticated directly, without workspaces.
void AuthBloc::proceedToAuthenticatedState(Session session, std::optional<std::int64_t> preloadedWorkspaceId,
                                           std::uint64_t generation) {
    try {
        // Does nothing more for a login or registration that has already left local mode; a
        // sign-in finished elsewhere may still arrive in it.
        if (isLocalContext()) deps_.contexts->resetWorkspaceDatabase();
        deps_.session->setCurrentUserId(session.user.id);
    } catch (...) {
        logFailure("post_auth_init", std::current_exception());
        return emitState(Authenticated{session.user, session.accessToken, session.expiresAt, std::nullopt, {}});
    }
    // Captures the session by value, because the callback below still builds states with it after
    // this method has returned.
    const auto phase = [session](InitializationPhase p, std::string message,
                                 std::optional<std::int64_t> workspaceId = std::nullopt) {
        return AuthenticatedInitializing{session.user,       session.accessToken, session.expiresAt, p,
                                         std::move(message), workspaceId};
    };
    // Both phases go out back to back, before the job starts. The later ones are emitted once its
    // result is in.
    emitState(phase(InitializationPhase::starting, "Preparing your workspace..."));
    emitState(phase(InitializationPhase::loadingOrganizations, "Loading your organizations..."));
    logState("post_auth_init_start");
    work(
        [postAuth = deps_.postAuth, preloadedWorkspaceId] { return postAuth->initialize(false, preloadedWorkspaceId); },
        [this, session, phase, generation](InitializationResult result) {
            logState("post_auth_init_complete");
            if (generation != generation_) return logState("late_answer_dropped");
            emitState(phase(InitializationPhase::loadingWorkspaces, "Loading your workspaces..."));
            // Returns before anything is parked, so completeInitialization has nothing to finish
            // here. WorkspaceCreatedForNewUser leads on from this state instead.
            if (result.needsWorkspaceCreation) {
                logState("needs_workspace_creation");
                return emitState(AuthenticatedNeedsWorkspace{session.user, session.accessToken, session.expiresAt});
            }
            emitState(phase(InitializationPhase::syncingCollections, "Syncing your API collections...",
                            result.selectedWorkspaceId));
            std::vector<std::int64_t> ids;
            for (const auto& w : result.workspaces) ids.push_back(w.id);
            // Holds everything the final state needs. The generation is not kept with it; a
            // sign-out clears deferred_ instead.
            deferred_ = Deferred{session, std::move(ids), result.selectedWorkspaceId};
            logState("awaiting_workspace_sync");
        },
        [this, session, generation](std::exception_ptr failure) {
            logFailure("post_auth_init", failure);
            emitIfCurrent(generation,
                          Authenticated{session.user, session.accessToken, session.expiresAt, std::nullopt, {}});
        });
}

// Releases the parked sign-in. Without one it does nothing, so calling it early or twice does no
// harm.
void AuthBloc::completeInitialization() {
    if (!deferred_) return;
    auto taken = std::move(*deferred_);
    // Emptied before the next state goes out, so a call made in response to that state finds
    // nothing left to finish.
    deferred_.reset();
    logState("completing_initialization");
    emitState(AuthenticatedInitializing{taken.session.user, taken.session.accessToken, taken.session.expiresAt,
                                        InitializationPhase::finalizing, "Almost ready...", std::nullopt});
    const auto generation = generation_;
    // Drops the timers that have already fired, so the list holds only pauses still running and
    // does not grow with each sign-in.
    std::erase_if(finalizing_, [](const auto& timer) { return !timer->isActive(); });
    finalizing_.push_back(timers_.startSingleShot(kFinalizingPause, [this, taken = std::move(taken), generation] {
        // Checked again after the pause, since a sign-out may fall within it. The generation was
        // read when the pause began, not when the sign-in did.
        emitIfCurrent(generation, Authenticated{taken.session.user, taken.session.accessToken, taken.session.expiresAt,
                                                taken.selectedWorkspaceId, taken.workspaceIds});
    }));
}

void AuthBloc::on(const WorkspaceCreatedForNewUser& e) {
    // Points into the current state. The new state below is built from copies of these fields
    // before it replaces the old one.
    const auto* needs = std::get_if<AuthenticatedNeedsWorkspace>(&state());
    if (!needs) return;
    logState("workspace_created_transition");
    emitState(Authenticated{needs->user, needs->accessToken, needs->expiresAt, e.workspaceId, {e.workspaceId}});
}

// ---- token refresh ----

void AuthBloc::on(const TokenRefreshRequested&) {
    // A copy, because TokenRefreshing is about to replace the state. After the refresh, the
    // session is rebuilt from it, with its workspace selection.
    const auto remembered = state();
    const auto* authenticated = std::get_if<Authenticated>(&remembered);
    const auto* needs = std::get_if<AuthenticatedNeedsWorkspace>(&remembered);
    // A refresh makes sense only for a settled session. While one is running, the state is
    // TokenRefreshing, so a second request is skipped and the refresh token is not sent twice.
    if (!authenticated && !needs) {
        return logState("token_refresh_skipped", meta({{"reason", authStateName(remembered)}}));
    }
    const auto user = authenticated ? authenticated->user : needs->user;
    emitState(TokenRefreshing{user});
    logState("refreshing_access_token");
    const auto generation = generation_;
    work(
        [tokens = deps_.tokens, api = deps_.api, sleeper = deps_.retrySleeper] {
            const auto refresh = tokens->getRefreshToken();
            if (!refresh) throwBackend(AuthException("No refresh token available"));
            return valueOf(RetryHelper::retry<RefreshTokenResponse>(
                [&]() -> AttemptOutcome<RefreshTokenResponse> {
                    auto answer = api->refreshToken({*refresh});
                    if (!answer) return std::unexpected(AttemptFailure(answer.error()));
                    return *answer;
                },
                [](int, std::chrono::milliseconds, const BackendException&) {}, sleeper));
        },
        [this, remembered, user, generation](RefreshTokenResponse answer) {
            if (generation != generation_) return logState("late_answer_dropped");
            const auto data = answer.data;
            work([tokens = deps_.tokens,
                  data] { requireValue(tokens->updateTokens(data.accessToken, data.expiresIn, data.refreshToken)); },
                 [this, remembered, user, generation, data] {
                     // The session ended while the tokens were being written, so the fresh ones
                     // are removed if they still belong to this user.
                     if (generation != generation_) return dropLateSession(user.id);
                     logger().logTokenRefreshSuccess();
                     const auto expiresAt = clock_.now() + std::chrono::seconds(data.expiresIn);
                     expiry_->scheduleRefresh(expiresAt);
                     // Goes back to the kind of state the refresh started from, so a user who
                     // still needs a workspace is not moved past that step.
                     if (const auto* a = std::get_if<Authenticated>(&remembered))
                         return emitState(a->copyWith(std::nullopt, data.accessToken, expiresAt));
                     emitState(AuthenticatedNeedsWorkspace{user, data.accessToken, expiresAt});
                 },
                 [this, generation](std::exception_ptr f) {
                     if (generation == generation_) refreshFailed(f, "workspace_cleanup_refresh");
                 });
        },
        [this, generation](std::exception_ptr failure) {
            if (generation == generation_) refreshFailed(failure, "workspace_cleanup_refresh");
        });
}

// Ends the session after a refresh that could not be completed. The user text is worked out first,
// then the tokens are cleared and the databases closed, and AuthError follows whether or not the
// clean-up worked.
void AuthBloc::refreshFailed(std::exception_ptr failure, const char* cleanupOperation) {
    logger().logTokenRefreshFailure(LogError(failureText(failure)));
    const auto message = friendly(failure, AuthOperation::tokenRefresh);
    const std::string operation = cleanupOperation;
    work(
        [tokens = deps_.tokens, databases = deps_.databases] {
            (void)tokens->clearTokens();
            databases->logout();
        },
        [this, message, operation] {
            try {
                // Comes after the databases have been logged out in the job above. A failure is
                // only logged, so the error state still goes out.
                deps_.contexts->dispose();
            } catch (...) {
                logFailure(operation, std::current_exception());
            }
            emitState(AuthError{message, AuthErrorType::tokenRefreshFailed, AuthOperation::tokenRefresh});
        },
        [this, message, operation](std::exception_ptr f) {
            logFailure(operation, f);
            emitState(AuthError{message, AuthErrorType::tokenRefreshFailed, AuthOperation::tokenRefresh});
        });
}

// ---- sign-out ----

void AuthBloc::on(const LogoutRequested&) {
    // Raised before anything else, so that a sign-in, refresh or restore still running counts as
    // late from here on.
    ++generation_;
    // Without this, a later completeInitialization would bring back the session that is being
    // signed out.
    deferred_.reset();
    emitState(LoggingOut{});
    work(
        [d = deps_] {
            // Read before the clean-ups, because the backend call needs the token that they are
            // about to delete. If it cannot be read, only that call is left out.
            std::optional<std::string> token;
            try {
                token = d.tokens->getAccessToken();
            } catch (...) {
                logFailure("logout_read_token", std::current_exception());
            }
            if (token) {
                // Best effort and never awaited: the client gives up on its own, and nothing waits
                // longer than the clean-ups below.
                startOnThreadPool([api = d.api, token = *token] {
                    const auto answer = api->logout(token);
                    if (!answer)
                        logFailure("logout_api_best_effort",
                                   std::make_exception_ptr(std::runtime_error(answer.error().toString())));
                });
            }
            WorkspaceApiService::clearHierarchyCache();
            // Runs each clean-up on its own: if clearing the tokens throws, the failure is logged
            // and the profile, the databases, the keys and the preferences are still dealt with.
            const auto guarded = [](const char* operation, const std::function<void()>& step) {
                try {
                    step();
                } catch (...) {
                    logFailure(operation, std::current_exception());
                }
            };
            guarded("logout_clear_tokens", [&] { requireValue(d.tokens->clearTokens()); });
            guarded("logout_delete_profile", [&] { d.profiles->deleteProfile(); });
            guarded("workspace_cleanup_logout", [&] { d.databases->logout(); });
            guarded("clear_encryption_keys", [&] {
                // The hook may be unset, and calling an empty std::function would throw.
                if (d.clearEncryptionKeys) d.clearEncryptionKeys();
            });
            guarded("logout_clear_local_prefs", [&] {
                if (d.localModePreferences) d.localModePreferences->clearAll();
            });
        },
        [this] {
            try {
                deps_.contexts->dispose();
            } catch (...) {
                logFailure("workspace_cleanup_logout", std::current_exception());
            }
            deps_.session->clear();
            // A refresh that comes due before this point is harmless: in the LoggingOut state its
            // event is skipped.
            expiry_->cancelRefresh();
            try {
                if (LoggingContext::exists()) LoggingContext::instance().clearUser();
            } catch (...) {
            }
            logger().logLogoutComplete();
            startLocalMode();
        },
        [this](std::exception_ptr failure) {
            // Even a sign-out that fails as a whole ends in local mode, so the app does not stay
            // in LoggingOut.
            logFailure("logout", failure);
            startLocalMode();
        });
}

void AuthBloc::on(const SessionExpired&) {
    logger().logSessionExpired();
    ++generation_;
    // Not waited for: the states below go out at once, and a failure to clear is only logged.
    work([tokens = deps_.tokens] { (void)tokens->clearTokens(); }, [] {},
         [](std::exception_ptr f) { logFailure("session_expired_clear_tokens", f); });
    // Two states in a row: listeners get the reason from AuthError, and the bloc then rests in
    // Unauthenticated.
    emitState(AuthError{AuthErrorMessages::getUserFriendlyMessage("session expired", AuthOperation::tokenRefresh),
                        AuthErrorType::sessionExpired, AuthOperation::tokenRefresh});
    emitState(Unauthenticated{});
}

// ---- small events ----

void AuthBloc::on(const ProfileUpdated& e) {
    // Applies to Authenticated alone; in any other state the event is ignored and nothing is
    // stored.
    const auto* current = std::get_if<Authenticated>(&state());
    if (!current) return;
    User user = current->user;
    user.fullName = e.fullName;
    user.updatedAt = localExpiryText(clock_.now());
    const auto next = current->copyWith(user);
    work([profiles = deps_.profiles, id = user.id, name = e.fullName] { profiles->updateProfile(id, name); },
         [this, next] {
             // The write may finish after a sign-out, and the updated profile must not turn that
             // state back into Authenticated.
             if (std::holds_alternative<Authenticated>(state())) emitState(next);
             logState("profile_updated");
         },
         [this, next](std::exception_ptr f) {
             logFailure("profile_update", f);
             if (std::holds_alternative<Authenticated>(state())) emitState(next);
         });
}

void AuthBloc::on(const PasswordChanged&) {
    // Leaves the state and the tokens as they are; the event is only logged.
    logState("password_changed");
}

void AuthBloc::on(const ClearAuthError&) {
    emitState(AuthInitial{});
}

void AuthBloc::on(const LoginFromLocalMode&) {
    // Only a log entry: local mode stays active until a sign-in event arrives.
    logState("login_from_local_mode");
}

}  // namespace tolvo
