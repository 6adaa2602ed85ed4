#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/auth/token_expiry_manager.h"
#include "core/auth/user_session_manager.h"
#include "core/clock.h"
#include "core/platform_info.h"
#include "core/timer.h"
#include "core/validation/auth_error_types.h"
#include "core/validation/rate_limiter.h"
#include "data/auth_database.h"
#include "data/database_manager.h"
#include "model/auth/auth_records.h"
#include "presentation/bloc/bloc.h"
#include "repository/auth/auth_token_repository.h"
#include "repository/auth/auth_user_profile_repository.h"
#include "repository/devices/device_repository.h"
#include "services/auth/auth_api_service.h"
#include "services/auth/retry_helper.h"
#include "services/context/post_auth_initialization_service.h"
#include "services/context/workspace_context_manager.h"
#include "services/local_mode/local_mode_preferences.h"
#include "services/local_mode/local_mode_service.h"

namespace tolvo {

class WorkspaceKeyService;
class EncryptionManager;
class TransportKeyService;
class ClientSecretService;

// The steps of the work after a sign-in, in the order the initialization screen compares them.
enum class InitializationPhase {
    starting,
    loadingOrganizations,
    loadingWorkspaces,
    syncingCollections,
    finalizing,
    completed
};

// ---- events ----

struct AppStarted {};
struct CheckAuthStatus {};
struct InitializeLocalMode {};
struct LoginRequested {
    std::string email;
    std::string password;
};
struct RegisterRequested {
    std::string email;
    std::string password;
    std::string fullName;
};
struct ExternalAuthCompleted {
    User user;
    std::string accessToken;
    Clock::TimePoint expiresAt;
    std::optional<std::int64_t> workspaceId;
    std::optional<RegistrationPendingInvitation> pendingInvitation;
};
struct WorkspaceCreatedForNewUser {
    std::int64_t workspaceId = 0;
};
struct LogoutRequested {};
struct TokenRefreshRequested {};
struct SessionExpired {};
struct ProfileUpdated {
    std::string fullName;
};
struct PasswordChanged {};
struct ClearAuthError {};
struct LoginFromLocalMode {};
// Answers to a damaged local database (LocalModeFailed): move it aside and start a new one, or,
// when only its write-ahead log is damaged, open what the file itself holds.
struct StartNewLocalWorkspace {};
struct OpenLocalWorkspaceWithoutLog {};

using AuthEvent = std::variant<AppStarted, CheckAuthStatus, InitializeLocalMode, LoginRequested, RegisterRequested,
                               ExternalAuthCompleted, WorkspaceCreatedForNewUser, LogoutRequested,
                               TokenRefreshRequested, SessionExpired, ProfileUpdated, PasswordChanged, ClearAuthError,
                               LoginFromLocalMode, StartNewLocalWorkspace, OpenLocalWorkspaceWithoutLog>;

// ---- states ----

struct AuthInitial {
    bool operator==(const AuthInitial&) const = default;
};
struct Authenticating {
    bool operator==(const Authenticating&) const = default;
};
struct AuthenticatedInitializing {
    User user;
    std::string accessToken;
    Clock::TimePoint expiresAt;
    InitializationPhase phase = InitializationPhase::starting;
    std::string message;
    std::optional<std::int64_t> workspaceId;  // only while syncing collections
    bool operator==(const AuthenticatedInitializing&) const = default;
};
struct Authenticated {
    User user;
    std::string accessToken;
    Clock::TimePoint expiresAt;
    std::optional<std::int64_t> selectedWorkspaceId;
    std::vector<std::int64_t> workspaceIds;

    // The selection and the id list are always carried over.
    Authenticated copyWith(std::optional<User> user, std::optional<std::string> accessToken = std::nullopt,
                           std::optional<Clock::TimePoint> expiresAt = std::nullopt) const;
    bool operator==(const Authenticated&) const = default;
};
struct AuthenticatedNeedsWorkspace {
    User user;
    std::string accessToken;
    Clock::TimePoint expiresAt;
    bool operator==(const AuthenticatedNeedsWorkspace&) const = default;
};
struct EmailVerificationPending {
    User user;
    std::string accessToken;
    Clock::TimePoint expiresAt;
    std::optional<std::int64_t> personalWorkspaceId;
    bool operator==(const EmailVerificationPending&) const = default;
};
struct PendingInvitationAvailable {
    User user;
    std::string accessToken;
    Clock::TimePoint expiresAt;
    RegistrationPendingInvitation invitation;
    std::optional<std::int64_t> workspaceId;
    bool operator==(const PendingInvitationAvailable&) const;
};
struct TokenRefreshing {
    User user;
    bool operator==(const TokenRefreshing&) const = default;
};
struct LoggingOut {
    bool operator==(const LoggingOut&) const = default;
};
struct Unauthenticated {
    bool operator==(const Unauthenticated&) const = default;
};
struct LocalModeInitializing {
    bool operator==(const LocalModeInitializing&) const = default;
};
struct LocalModeActive {
    bool operator==(const LocalModeActive&) const = default;
};
// What keeps the local workspace from opening.
enum class LocalModeProblem {
    damaged,            // the database file is there but does not open as it is
    damagedLog,         // only its write-ahead log is damaged: the file itself opens
    folderNotWritable,  // the data folder cannot be written
    fileNotWritable,    // the database file (or a side file) can be read but not written
    busy,               // another program holds the file (locked or busy)
    diskFull,           // no space is left on its disk
    unreadable,         // the system refuses to open or read it
    failed,             // anything else
};

// The local workspace could not be opened: nothing was opened or written. The files stay as
// they are until the user answers (StartNewLocalWorkspace, OpenLocalWorkspaceWithoutLog, or
// InitializeLocalMode to try again).
struct LocalModeFailed {
    std::string file{};    // the database file, or the folder or file that cannot be written
    std::string reason{};  // what is wrong, as a clause
    LocalModeProblem problem = LocalModeProblem::damaged;
    std::string keptLog{};  // the copy of a damaged log
    bool onlyLog() const { return problem == LocalModeProblem::damagedLog; }
    bool operator==(const LocalModeFailed&) const = default;
};
struct AuthError {
    std::string message;
    AuthErrorType errorType = AuthErrorType::unknown;
    AuthOperation operation = AuthOperation::login;
    bool operator==(const AuthError&) const = default;
};

using AuthState =
    std::variant<AuthInitial, Authenticating, AuthenticatedInitializing, Authenticated, AuthenticatedNeedsWorkspace,
                 EmailVerificationPending, PendingInvitationAvailable, TokenRefreshing, LoggingOut, Unauthenticated,
                 LocalModeInitializing, LocalModeActive, AuthError, LocalModeFailed>;

// The name of a state's type ("AuthenticatedInitializing").
std::string authStateName(const AuthState& state);

// Everything the session state holder works with; the composition root passes each one.
struct AuthBlocDependencies {
    std::shared_ptr<AuthApiService> api;
    std::shared_ptr<AuthDatabase> accountDatabase;
    WorkspaceContextManager* contexts = nullptr;
    std::shared_ptr<DeviceRepository> devices;
    std::shared_ptr<PostAuthInitializationService> postAuth;
    LocalModeService* localMode = nullptr;
    std::shared_ptr<AuthUserProfileRepository> profiles;
    std::shared_ptr<AuthTokenRepository> tokens;
    DatabaseManager* databases = nullptr;  // its logout empties the account database's user data
    UserSessionManager* session = nullptr;
    RateLimiter* rateLimiter = nullptr;
    LocalModePreferences* localModePreferences = nullptr;
    // Sign-out: every workspace key, the transport keys and the client secret leave (see
    // encryptionKeyCleanup).
    std::function<void()> clearEncryptionKeys;
    const PlatformInfo* platform = nullptr;  // the device description sent with a sign-in
    const Clock* clock = nullptr;
    TimerFactory* timers = nullptr;
    RetryHelper::Sleeper retrySleeper;  // the pauses between attempts; empty: real sleeps
};

// The application's session: decides at start whether the app runs signed in or in local mode,
// carries the signed-in user and token to every screen, runs the work after a sign-in, refreshes
// the token before it expires and signs out.
//
// A sign-out starts a new session generation: whatever an earlier sign-in, restore or refresh
// answers after it is dropped (nothing stored, nothing emitted), so the newer state wins.
class AuthBloc : public Bloc<AuthBloc, AuthEvent, AuthState> {
public:
    explicit AuthBloc(AuthBlocDependencies deps, QObject* parent = nullptr);
    ~AuthBloc() override;

    // Called by the initialization screen once the selected workspace has loaded.
    void completeInitialization();
    // Cancels the refresh timer (shut-down).
    void close();

    static constexpr std::chrono::milliseconds kFinalizingPause{300};
    static constexpr std::chrono::seconds kLogoutCallLimit{10};

private:
    friend Bloc;
    struct Session {
        User user;
        std::string accessToken;
        Clock::TimePoint expiresAt;
    };
    struct Deferred {
        Session session;
        std::vector<std::int64_t> workspaceIds;
        std::optional<std::int64_t> selectedWorkspaceId;
    };
    struct SignInAnswer;

    void on(const AppStarted&);
    void on(const CheckAuthStatus&);
    void on(const InitializeLocalMode&);
    void on(const StartNewLocalWorkspace&);
    void on(const OpenLocalWorkspaceWithoutLog&);
    void on(const LoginRequested& e);
    void on(const RegisterRequested& e);
    void on(const ExternalAuthCompleted& e);
    void on(const WorkspaceCreatedForNewUser& e);
    void on(const LogoutRequested&);
    void on(const TokenRefreshRequested&);
    void on(const SessionExpired&);
    void on(const ProfileUpdated& e);
    void on(const PasswordChanged&);
    void on(const ClearAuthError&);
    void on(const LoginFromLocalMode&);

    void restoreSession();
    void restoreExpired(const Session& session, std::uint64_t generation);
    void restoreValid(const Session& session, std::uint64_t generation);
    // `prepare` runs on the worker before the database opens (setting a damaged one aside).
    void startLocalMode(std::function<void(LocalModeService&)> prepare = {});
    void clearSessionThenLocalMode(bool deleteProfile);
    void signIn(bool registration, std::string email, std::string password, std::string fullName);
    void finishSignIn(bool registration, const std::string& email, std::shared_ptr<SignInAnswer> answer,
                      std::uint64_t generation);
    void failSignIn(bool registration, const std::string& email, std::exception_ptr failure);
    void proceedToAuthenticatedState(Session session, std::optional<std::int64_t> preloadedWorkspaceId,
                                     std::uint64_t generation);
    void refreshFailed(std::exception_ptr failure, const char* cleanupOperation);
    void emitIfCurrent(std::uint64_t generation, AuthState state);
    // Removes the tokens and profile a late answer stored, unless another user's session is there now.
    void dropLateSession(std::int64_t userId);
    bool isLocalContext() const;

    AuthBlocDependencies deps_;
    const Clock& clock_;
    TimerFactory& timers_;
    std::unique_ptr<TokenExpiryManager> expiry_;
    std::optional<Deferred> deferred_;
    std::vector<std::unique_ptr<Timer>> finalizing_;  // each delayed Authenticated runs out
    std::uint64_t generation_ = 0;
};

// The key clean-up of a sign-out, in this order: the workspace key service's keys, the encryption
// manager's keys, the transport key cache, the client secret.
std::function<void()> encryptionKeyCleanup(WorkspaceKeyService& keys, EncryptionManager& encryption,
                                           TransportKeyService& transport, ClientSecretService& secrets);

}  // namespace tolvo
