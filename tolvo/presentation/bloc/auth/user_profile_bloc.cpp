#include "presentation/bloc/auth/user_profile_bloc.h"

#include "core/logging/auth_logger.h"
#include "presentation/bloc/failures/backend_failure.h"

namespace tolvo {

namespace {

const AuthLogger& logger() {
    return AuthLogger::shared();
}

std::string requireToken(AuthTokenRepository& tokens) {
    auto token = tokens.getAccessToken();
    if (!token) throw std::runtime_error("No access token available");
    return *token;
}

}  // namespace

bool SessionsLoaded::operator==(const SessionsLoaded& o) const {
    if (total != o.total || sessions.size() != o.sessions.size()) return false;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const auto& a = sessions[i];
        const auto& b = o.sessions[i];
        if (a.id != b.id || a.userId != b.userId || a.isCurrent != b.isCurrent || a.ipAddress != b.ipAddress ||
            a.userAgent != b.userAgent || a.createdAt != b.createdAt || a.lastActive != b.lastActive)
            return false;
    }
    return true;
}

UserProfileBloc::UserProfileBloc(std::shared_ptr<AuthApiService> api,
                                 std::shared_ptr<AuthUserProfileRepository> profiles,
                                 std::shared_ptr<AuthTokenRepository> tokens, QObject* parent)
    : Bloc(UserProfileInitial{}, parent),
      api_(std::move(api)),
      profiles_(std::move(profiles)),
      tokens_(std::move(tokens)) {}

UserProfileBloc::~UserProfileBloc() {
    LogMetadata m = LogMetadata::object();
    m["bloc"] = "UserProfileBloc";
    logger().debug("BLoC closing", "close", m);
}

void UserProfileBloc::on(const LoadProfile&) {
    emitState(ProfileLoading{});
    logger().info("Loading user profile from API", "_onLoadProfile");
    struct Loaded {
        std::optional<User> user;
        bool isOffline = false;
    };
    work(
        [api = api_, profiles = profiles_, tokens = tokens_] {
            try {
                const auto user = valueOrThrow(api->getProfile(requireToken(*tokens))).data;
                profiles->saveProfile(user);
                return Loaded{user, false};
            } catch (const std::exception& e) {
                logger().logProfileLoadError(LogError(e));
                logger().info("Attempting to load from local database", "_onLoadProfile");
            }
            const auto row = profiles->getProfile();
            if (!row) {
                logger().warning("No local profile data found", "_onLoadProfile");
                return Loaded{std::nullopt, true};
            }
            return Loaded{User{row->id, row->email, row->fullName, row->emailVerified, row->isActive, row->createdAt,
                               std::nullopt},
                          true};
        },
        [this](Loaded loaded) {
            if (!loaded.user)
                return emitState(ProfileError{"Unable to load profile. Please check your internet connection.",
                                              ProfileErrorType::loadFailed, std::nullopt});
            logger().logProfileLoaded(loaded.isOffline);
            emitState(ProfileLoaded{*loaded.user, loaded.isOffline});
        },
        [this](std::exception_ptr failure) {
            logger().logProfileLoadError(LogError(errorDetail(failure)));
            emitState(ProfileError{"Unable to load profile. Please check your internet connection.",
                                   ProfileErrorType::loadFailed, std::nullopt});
        });
}

void UserProfileBloc::on(const UpdateProfileRequested& e) {
    // The profile on show: a loaded one, or the one a failed step kept.
    std::optional<User> shown;
    if (const auto* loaded = std::get_if<ProfileLoaded>(&state())) shown = loaded->user;
    if (const auto* failed = std::get_if<ProfileError>(&state())) shown = failed->user;
    if (!shown)
        return emitState(
            ProfileError{"Profile not loaded. Please reload the page.", ProfileErrorType::updateFailed, std::nullopt});
    const auto previous = *shown;
    logger().info("Updating profile", "_onUpdateProfileRequested");
    work(
        [api = api_, profiles = profiles_, tokens = tokens_, name = e.fullName] {
            const auto user = valueOrThrow(api->updateProfile(requireToken(*tokens), {name})).data;
            profiles->saveProfile(user);
            return user;
        },
        [this](User user) {
            logger().logProfileUpdated();
            emitState(ProfileLoaded{user, false});
        },
        [this, previous](std::exception_ptr failure) {
            const auto e = backendFailureOf(failure);
            std::string kind = "unknown";
            auto type = ProfileErrorType::unknown;
            std::string message = "Failed to update profile. Please try again.";
            if (e && e->type != BackendExceptionType::notFound) {
                kind = backendKindText(e->type);
                message = e->message;
                type = e->type == BackendExceptionType::auth         ? ProfileErrorType::updateFailed
                       : e->type == BackendExceptionType::validation ? ProfileErrorType::validationError
                       : e->type == BackendExceptionType::network    ? ProfileErrorType::networkError
                                                                     : ProfileErrorType::serverError;
            }
            logger().logProfileUpdateError(kind, LogError(errorDetail(failure)));
            emitState(ProfileError{message, type, previous});
        });
}

void UserProfileBloc::on(const LoadSessions&) {
    emitState(SessionsLoading{});
    logger().info("Loading user sessions", "_onLoadSessions");
    work([api = api_, tokens = tokens_] { return valueOrThrow(api->getSessions(requireToken(*tokens))).data; },
         [this](SessionsData data) {
             logger().logSessionsLoaded(data.total);
             emitState(SessionsLoaded{data.sessions, data.total});
         },
         [this](std::exception_ptr failure) {
             const auto e = backendFailureOf(failure);
             std::string kind = "unknown";
             auto type = ProfileErrorType::unknown;
             std::string message = "Failed to load sessions. Please try again.";
             if (e && (e->type == BackendExceptionType::auth || e->type == BackendExceptionType::network ||
                       e->type == BackendExceptionType::server)) {
                 kind = backendKindText(e->type);
                 message = e->message;
                 type = e->type == BackendExceptionType::auth      ? ProfileErrorType::sessionsLoadFailed
                        : e->type == BackendExceptionType::network ? ProfileErrorType::networkError
                                                                   : ProfileErrorType::serverError;
             }
             logger().logSessionsLoadError(kind, LogError(errorDetail(failure)));
             emitState(ProfileError{message, type, std::nullopt});
         });
}

void UserProfileBloc::on(const ClearProfileError&) {
    emitState(UserProfileInitial{});
}

}  // namespace tolvo
