/*
 * Defines the messages and the class behind a profile dialog. Requests come in as alternatives of
 * the event variant, each with its own private handler, and results go out as alternatives of the
 * state variant. Profile and session results are separate states, so while one is current the
 * other is not held in it. The handlers share the API service and two repositories.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/auth/auth_records.h"
#include "presentation/bloc/bloc.h"
#include "repository/auth/auth_token_repository.h"
#include "repository/auth/auth_user_profile_repository.h"
#include "services/auth/auth_api_service.h"

namespace tolvo {

struct LoadProfile {};
struct UpdateProfileRequested {
    std::string fullName;
};
struct LoadSessions {};
struct ClearProfileError {};
using UserProfileEvent = std::variant<LoadProfile, UpdateProfileRequested, LoadSessions, ClearProfileError>;

enum class ProfileErrorType {
    loadFailed,
    updateFailed,
    passwordChangeFailed,
    sessionsLoadFailed,
    validationError,
    networkError,
    serverError,
    unknown
};

struct UserProfileInitial {
    bool operator==(const UserProfileInitial&) const = default;
};
struct ProfileLoading {
    bool operator==(const ProfileLoading&) const = default;
};
struct ProfileLoaded {
    User user;
    // Takes part in the comparison, so the same user loaded online and offline makes two different
    // states.
    bool isOffline = false;
    bool operator==(const ProfileLoaded&) const = default;
};
struct ProfileError {
    std::string message;
    ProfileErrorType errorType = ProfileErrorType::unknown;
    // May be empty, so a reader has to test it before showing a user beside the message.
    std::optional<User> user;
    bool operator==(const ProfileError&) const = default;
};
struct SessionsLoading {
    bool operator==(const SessionsLoading&) const = default;
};
struct SessionsLoaded {
    std::vector<Session> sessions;
    std::int64_t total = 0;
    // Declared here rather than defaulted like the others: a new field counts only once the
    // separate definition compares it.
    bool operator==(const SessionsLoaded& o) const;
};
using UserProfileState =
    std::variant<UserProfileInitial, ProfileLoading, ProfileLoaded, ProfileError, SessionsLoading, SessionsLoaded>;

// The signed-in user's profile for the profile dialog: loaded from the backend (the account
// database's copy when it cannot be reached), a new full name saved, and the sign-in sessions.
class UserProfileBloc : public Bloc<UserProfileBloc, UserProfileEvent, UserProfileState> {
public:
    UserProfileBloc(std::shared_ptr<AuthApiService> api, std::shared_ptr<AuthUserProfileRepository> profiles,
                    std::shared_ptr<AuthTokenRepository> tokens, QObject* parent = nullptr);
    ~UserProfileBloc() override;

private:
    // The handlers are private, and this friendship lets the base class reach them. There is one
    // overload for each alternative of UserProfileEvent.
    friend Bloc;
    void on(const LoadProfile&);
    void on(const UpdateProfileRequested& e);
    void on(const LoadSessions&);
    void on(const ClearProfileError&);

    std::shared_ptr<AuthApiService> api_;
    std::shared_ptr<AuthUserProfileRepository> profiles_;
    std::shared_ptr<AuthTokenRepository> tokens_;
};

}  // namespace tolvo
