/*
 * Follows the auth bloc through its whole life: start, sign-in, registration, token refresh,
 * sign-out and sessions finished elsewhere. The fixture joins the bloc to the shared stack, and
 * the probe records its states, which the tests compare as a sequence of kinds as well as by
 * content. What a state promises is checked against the credential store, the profile store and
 * the requests the backend received. The shared clock stands still until it is advanced, so expiry
 * times, delays and refresh timers can be hit exactly.
 */
#include "presentation/bloc/auth/auth_bloc.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include "repository/auth/auth_token_model.h"
#include "testing/event_loop_wait.h"
#include "tests/presentation_bloc_auth/auth_fixture.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;
using testing::BlocProbe;

// Gives the position of a state type within AuthState, so that whole sequences can be compared
// without regard to the fields. It builds an empty S for this, so each state type used here must
// be default constructible.
template <class S>
std::size_t kind() {
    return AuthState(S{}).index();
}

struct AuthBlocTest : ::testing::Test, testing::AuthStack {
    // The bloc and the probe already exist when this body runs. Clearing the record here lets a
    // test state that the backend was asked nothing at all.
    AuthBlocTest() { backend.clearReceived(); }
    // Work still under way uses the stack: let it finish before the stack goes.
    ~AuthBlocTest() override {
        probe.settle();
        postAuth->waitForBackgroundWork();
    }

    // Declared before the probe, which refers to it, and so destroyed after it.
    std::unique_ptr<AuthBloc> bloc = std::make_unique<AuthBloc>(authDependencies());
    BlocProbe<AuthBloc> probe{*bloc};

    // Returns the kinds recorded from the given position on, for tests that run several rounds on
    // one probe. The position is capped at the size: asking from 5 with 3 states gives an empty
    // list, not an invalid range.
    std::vector<std::size_t> kindsSince(std::size_t first) const {
        const auto all = probe.kinds();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())), all.end()};
    }
    // Repeated phases are kept and order is preserved, so a comparison with the result also
    // notices a phase that ran twice.
    std::vector<InitializationPhase> phases() const {
        std::vector<InitializationPhase> out;
        for (const auto& s : probe.states())
            if (const auto* i = std::get_if<AuthenticatedInitializing>(&s)) out.push_back(i->phase);
        return out;
    }
    // Counts POST requests only; reads of the same path do not show here.
    int requestsTo(const std::string& path) const { return static_cast<int>(backend.requestsTo("POST", path).size()); }
};

TEST_F(AuthBlocTest, WithoutAStoredSessionTheAppStartsInLocalModeWithoutAskingTheBackend) {
    bloc->add(AppStarted{});
    ASSERT_TRUE(probe.waitFor<LocalModeActive>());
    EXPECT_EQ(probe.kinds(), (std::vector{kind<LocalModeInitializing>(), kind<LocalModeActive>()}));
    EXPECT_TRUE(manager.isLocalMode());
    EXPECT_EQ(manager.currentWorkspaceDbSync()->workspaces().count(), 1);  // the built-in local workspace
    EXPECT_TRUE(backend.received().empty());
    // Local mode also needs ids for new records, so the generator must be ready without the
    // backend having assigned anything.
    EXPECT_TRUE(SnowflakeIDGenerator::isInitialized());
}

// A stored session is usable only with both tokens, the profile and the expiry time. With any of
// these missing the app starts locally and reports no error. What remains differs: a lone access
// token stays where it is, while tokens without a profile or an expiry are cleared away.
TEST_F(AuthBlocTest, IncompleteStoredSessionsEndInLocalMode) {
    struct Case {
        const char* name;
        std::function<void(AuthBlocTest&)> store;
        std::vector<std::string> left;  // credential keys still stored afterwards
        bool profileLeft;
    };
    const std::vector<Case> cases = {
        {"access token without refresh token",
         [](AuthBlocTest& t) { (void)t.credentials.write(AuthTokenRepository::kAccessTokenKey, "a").wait(); },
         {AuthTokenRepository::kAccessTokenKey},
         false},
        {"tokens without profile",
         [](AuthBlocTest& t) {
             t.signIn();
             t.profileStore->deleteProfile();
         },
         {},
         false},
        {"tokens and profile without expiry",
         [](AuthBlocTest& t) {
             t.signIn();
             (void)t.credentials.remove(AuthTokenRepository::kTokenExpiresAtKey).wait();
         },
         {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)tokens.clearTokens();
        // The first case leaves its access token behind, so every round begins by emptying both
        // stores. Otherwise the next case would start from the leftovers.
        profileStore->deleteProfile();
        c.store(*this);
        const auto first = probe.states().size();
        bloc->add(AppStarted{});
        // The probe still holds the states of earlier rounds, so the wait also asks for something
        // recorded after this round began.
        ASSERT_TRUE(probe.waitUntil([&] { return probe.states().size() > first && probe.holds<LocalModeActive>(); }));
        probe.settle();
        EXPECT_EQ(kindsSince(first), (std::vector{kind<LocalModeInitializing>(), kind<LocalModeActive>()}));
        EXPECT_EQ(storedSecrets(), c.left);
        EXPECT_EQ(profileStore->getProfile().has_value(), c.profileLeft);
        // Brings the bloc back to AuthInitial, so the next start runs from the same state as the
        // first.
        bloc->add(ClearAuthError{});
        probe.waitFor<AuthInitial>();
    }
}

TEST_F(AuthBlocTest, AValidSessionIsRestoredWithItsWorkspacesAndRefreshedBeforeItExpires) {
    const auto alpha = orgs.addWorkspace("Alpha", std::nullopt, user.id);
    signIn();  // expires in 3600 s
    bloc->add(AppStarted{});
    const auto* restored = probe.waitFor<Authenticated>();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->user.email, user.email);
    EXPECT_EQ(restored->selectedWorkspaceId, alpha);
    EXPECT_EQ(restored->workspaceIds, std::vector<std::int64_t>{alpha});
    EXPECT_EQ(session.currentUserId(), user.id);
    EXPECT_EQ(backend.refreshCount(), 0);
    // Kept as a copy because the refreshed state is again an Authenticated, and only the changed
    // token tells the two apart.
    const auto oldToken = restored->accessToken;

    // That is 3300 s after the sign-in. The token is still valid at this moment, so the user
    // notices no break.
    clock.advance(3600s - 300s);  // the refresh timer fires 300 s before the expiry
    ASSERT_TRUE(probe.waitUntil([&] {
        const auto* a = std::get_if<Authenticated>(&probe.last());
        return a && a->accessToken != oldToken;
    }));
    EXPECT_EQ(probe.kinds().end()[-2], kind<TokenRefreshing>());
    // The refresh replaces the token and must carry the workspaces over, since it does not load
    // them again.
    EXPECT_EQ(std::get<Authenticated>(probe.last()).workspaceIds, std::vector<std::int64_t>{alpha});
    EXPECT_EQ(backend.refreshCount(), 1);
    EXPECT_EQ(tokens.getAccessToken(), std::get<Authenticated>(probe.last()).accessToken);
}

TEST_F(AuthBlocTest, AnExpiredTokenIsRefreshedAtStartWithoutThePostSignInWork) {
    orgs.addWorkspace("Alpha", std::nullopt, user.id);
    signIn();
    // Two hours are well past the 3600 s the token lives, so the start finds an expired one.
    clock.advance(2h);
    bloc->add(AppStarted{});
    const auto* signedIn = probe.waitFor<Authenticated>();
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(probe.kinds(), (std::vector{kind<TokenRefreshing>(), kind<Authenticated>()}));
    // A workspace exists on the backend, but this path only renews the token. The list therefore
    // stays empty, and the last check shows that it was never requested.
    EXPECT_TRUE(signedIn->workspaceIds.empty());
    EXPECT_FALSE(signedIn->selectedWorkspaceId);
    // The new lifetime counts from the moment of the refresh, not from the old expiry.
    EXPECT_EQ(signedIn->expiresAt, clock.now() + 3600s);
    EXPECT_EQ(backend.refreshCount(), 1);
    EXPECT_TRUE(backend.requestsTo("GET", "/api/v0/workspaces").empty());
}

// A refused token is final and is tried once, while a server error is worth repeating and is tried
// four times. Both end the same way: tokens and profile are gone and the error names the refresh,
// not local mode.
TEST_F(AuthBlocTest, ARefreshThatFailsAtStartClearsTheSessionAndReportsTheEndedSession) {
    struct Case {
        const char* name;
        std::function<void(AuthBlocTest&)> breakRefresh;
        int attempts;
    };
    const std::vector<Case> cases = {
        {"refused refresh token", [](AuthBlocTest& t) { t.backend.revokeRefreshTokens(); }, 1},
        {"server error on every attempt",
         [](AuthBlocTest& t) {
             t.backend.respondWith("POST", "/api/v0/auth/refresh", 500, {{"success", false}, {"error", "down"}}, 4);
         },
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round cleared the session, so each one signs in anew and lets the token
        // expire again.
        signIn();
        clock.advance(2h);
        c.breakRefresh(*this);
        // Leaves only this round's requests in the record, so the number of refresh attempts can
        // be compared directly.
        backend.clearReceived();
        const auto first = probe.states().size();
        bloc->add(AppStarted{});
        const auto* error = probe.waitFor<AuthError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorType, AuthErrorType::tokenRefreshFailed);
        EXPECT_EQ(error->operation, AuthOperation::tokenRefresh);
        EXPECT_EQ(kindsSince(first), (std::vector{kind<TokenRefreshing>(), kind<AuthError>()}));
        EXPECT_EQ(requestsTo("/api/v0/auth/refresh"), c.attempts);
        EXPECT_TRUE(storedSecrets().empty());
        EXPECT_FALSE(profileStore->getProfile());  // the account database's user data went with it
        // Leaves the error state, so that the wait for AuthError in the next round cannot be met
        // by this one.
        bloc->add(ClearAuthError{});
        probe.waitFor<AuthInitial>();
    }
}

TEST_F(AuthBlocTest, SignInNormalisesTheAddressRunsThePhasesAndFinishesAfterTheWorkspaceLoaded) {
    const auto alpha = orgs.addWorkspace("Alpha", std::nullopt, user.id);
    // Starts in local mode first, so the later check that it is off shows a real change.
    bloc->add(AppStarted{});
    ASSERT_TRUE(probe.waitFor<LocalModeActive>());

    bloc->add(LoginRequested{" ADA@Example.com ", "pw-123456"});
    // Waits for the number of phases, because the same state type appears four times and waiting
    // for the type would stop at the first.
    ASSERT_TRUE(probe.waitUntil([&] { return phases().size() == 4; }));
    probe.settle();
    EXPECT_EQ(nlohmann::json::parse(backend.requestsTo("POST", "/api/v0/auth/login").at(0).body).at("email"),
              "ada@example.com");
    EXPECT_EQ(phases(), (std::vector{InitializationPhase::starting, InitializationPhase::loadingOrganizations,
                                     InitializationPhase::loadingWorkspaces, InitializationPhase::syncingCollections}));
    // The bloc stays in the last phase until it is told that the workspace has loaded. It does not
    // reach Authenticated by itself.
    EXPECT_EQ(std::get<AuthenticatedInitializing>(probe.last()).workspaceId, alpha);
    EXPECT_FALSE(manager.isLocalMode());  // the local-mode database was closed for the account's
    EXPECT_EQ(deviceRoutes.registrationCount(), 1);
    EXPECT_EQ(SnowflakeIDGenerator::instance()->nodeId(), 1);
    EXPECT_TRUE(tokens.hasTokens());

    // Takes effect before the call returns, which is why the phase is read without waiting.
    bloc->completeInitialization();
    EXPECT_EQ(std::get<AuthenticatedInitializing>(probe.last()).phase, InitializationPhase::finalizing);
    bloc->completeInitialization();  // a second call does nothing
    // The finishing phase lasts 300 ms: at 299 ms the user is not yet let in, and one more
    // millisecond completes it.
    clock.advance(299ms);
    EXPECT_FALSE(probe.holds<Authenticated>());
    clock.advance(1ms);
    const auto* done = probe.waitFor<Authenticated>();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->selectedWorkspaceId, alpha);
    EXPECT_EQ(done->workspaceIds, std::vector<std::int64_t>{alpha});
}

TEST_F(AuthBlocTest, AWrongPasswordCountsAsAFailedAttemptAndTheLimiterThenRefusesWithoutTheBackend) {
    bloc->add(LoginRequested{"ada@example.com", "wrong"});
    ASSERT_TRUE(probe.waitFor<AuthError>());
    // Copied, because its message is compared below with that of the next error.
    const auto refused = std::get<AuthError>(probe.last());
    EXPECT_EQ(refused.operation, AuthOperation::login);
    EXPECT_EQ(requestsTo("/api/v0/auth/login"), 1);
    EXPECT_FALSE(tokens.hasTokens());

    // The password is right this time and the address is written with capitals. It is still
    // refused, so the limiter counts by the normalised address and acts before the password is
    // looked at.
    bloc->add(LoginRequested{"Ada@Example.com", "pw-123456"});  // within the 2-second delay
    // The bloc may still be in the first error, so the wait is for a different message and not for
    // the type.
    ASSERT_TRUE(probe.waitUntil([&] {
        const auto* e = std::get_if<AuthError>(&probe.last());
        return e && e->message != refused.message;
    }));
    EXPECT_EQ(std::get<AuthError>(probe.last()).message, "Please wait before trying again.");
    EXPECT_EQ(requestsTo("/api/v0/auth/login"), 1);

    // Exactly the length of the delay, counted from the failed attempt, is enough to be let
    // through.
    clock.advance(2s);
    bloc->add(LoginRequested{"ada@example.com", "pw-123456"});
    EXPECT_TRUE(probe.waitFor<AuthenticatedInitializing>());
}

// Passwords are JSON values for the backend: ";" or "--" in one is no reason to refuse a sign-in.
TEST_F(AuthBlocTest, APasswordWithSqlLikeCharactersSignsIn) {
    backend.addUser("semi@example.com", "a;b--c/*d*/'or'", "Semi");
    bloc->add(LoginRequested{"semi@example.com", "a;b--c/*d*/'or'"});
    EXPECT_TRUE(probe.waitFor<AuthenticatedInitializing>());
    EXPECT_EQ(requestsTo("/api/v0/auth/login"), 1);
}

TEST_F(AuthBlocTest, ARegistrationWithAnUnverifiedAddressWaitsForTheCodeWithItsPersonalWorkspace) {
    bloc->add(RegisterRequested{"New.User@Example.com", "Secret-12345", "  José   Müller  "});
    const auto* pending = probe.waitFor<EmailVerificationPending>();
    ASSERT_TRUE(pending);
    const auto body = nlohmann::json::parse(backend.requestsTo("POST", "/api/v0/auth/register").at(0).body);
    EXPECT_EQ(body.at("email"), "new.user@example.com");
    // Outer spaces go and the run of spaces between the names becomes one, while the accented
    // letters stay as typed.
    EXPECT_EQ(body.at("full_name"), "José Müller");
    EXPECT_EQ(pending->personalWorkspaceId, 5000 + pending->user.id);
    const auto context = db->getActiveContext();
    ASSERT_TRUE(context);
    // The personal workspace is already saved as the active one in the account database although
    // the address is not yet confirmed.
    EXPECT_EQ(context->activeWorkspaceId, 5000 + pending->user.id);
    // The tokens are stored as well, so the step with the code can run as a signed-in user.
    EXPECT_TRUE(tokens.hasTokens());
}

TEST_F(AuthBlocTest, SignOutStopsTheSessionAndLeavesNothingInTheCredentialStore) {
    orgs.addWorkspace("Alpha", std::nullopt, user.id);
    signIn();
    bloc->add(AppStarted{});
    ASSERT_TRUE(probe.waitFor<Authenticated>());
    // Makes sure that there is a client secret to remove. Without it, the empty store after the
    // sign-out would prove less.
    ASSERT_TRUE(credentials.peek(ClientSecretService::storageKey));  // the workspace calls made one
    const auto first = probe.states().size();

    bloc->add(LogoutRequested{});
    ASSERT_TRUE(probe.waitFor<LocalModeActive>());
    EXPECT_EQ(kindsSince(first),
              (std::vector{kind<LoggingOut>(), kind<LocalModeInitializing>(), kind<LocalModeActive>()}));
    EXPECT_TRUE(storedSecrets().empty());
    EXPECT_FALSE(profileStore->getProfile());
    EXPECT_FALSE(session.currentUserId());
    EXPECT_TRUE(manager.isLocalMode());
    // Waited for and not checked at once, because local mode can be reached before the backend has
    // heard of the sign-out.
    EXPECT_TRUE(probe.waitUntil([&] { return requestsTo("/api/v0/auth/logout") == 1; }));

    // Nothing of the old session is refreshed any more.
    clock.advance(2h);
    // A refresh timer left over from the old session would have fired within these two hours and
    // shown up in the refresh count.
    probe.settle();
    EXPECT_TRUE(probe.holds<LocalModeActive>());
    EXPECT_EQ(backend.refreshCount(), 0);
}

TEST_F(AuthBlocTest, ASignInThatAnswersAfterASignOutIsDroppedAndStoresNothing) {
    // Holds the answer back long enough for the sign-out to overtake it.
    backend.stallNext("POST", "/api/v0/auth/login", 400ms);
    bloc->add(LoginRequested{"ada@example.com", "pw-123456"});
    // The sign-out must come while the sign-in is under way; sent earlier, it would not test the
    // late answer.
    ASSERT_TRUE(probe.waitFor<Authenticating>());
    bloc->add(LogoutRequested{});
    ASSERT_TRUE(probe.waitFor<LocalModeActive>());
    ASSERT_TRUE(probe.waitUntil([&] { return requestsTo("/api/v0/auth/login") == 1; }));
    probe.settle();
    EXPECT_TRUE(probe.holds<LocalModeActive>());
    // Looks through all recorded states, since a signed-in state that appeared only briefly would
    // not be seen in the last one.
    for (const auto& s : probe.states()) {
        EXPECT_FALSE(std::holds_alternative<AuthenticatedInitializing>(s));
        EXPECT_FALSE(std::holds_alternative<Authenticated>(s));
    }
    EXPECT_TRUE(storedSecrets().empty());
    EXPECT_FALSE(profileStore->getProfile());
}

TEST_F(AuthBlocTest, ConcurrentCallsWithAnExpiredTokenShareOneRefresh) {
    orgs.addWorkspace("Alpha", std::nullopt, user.id);
    signIn();
    bloc->add(AppStarted{});
    ASSERT_TRUE(probe.waitFor<Authenticated>());
    // Only the backend regards the tokens as expired. The client's clock has not moved, so it
    // sends the old one and learns of it from the refusal.
    backend.expireAccessTokens();
    // The refresh is held until both calls were refused, so they overlap however slow the machine is.
    const auto listed = backend.requestsTo("GET", "/api/v0/org").size();
    backend.holdNext("POST", "/api/v0/auth/refresh");
    // Runs on worker threads while the test's own thread keeps the event loop going.
    const auto list = [this] { return links.organizationRepository->listOrganizations(true).has_value(); };
    auto first = runInBackground(list);
    auto second = runInBackground(list);
    ASSERT_TRUE(
        runEventLoopUntil([&] { return backend.requestsTo("GET", "/api/v0/org").size() >= listed + 2; }, 10000));
    backend.releaseHeld();
    EXPECT_TRUE(first.wait());
    EXPECT_TRUE(second.wait());
    // Both calls succeeded with one refresh between them: the one that came second used the result
    // of the first.
    EXPECT_EQ(backend.refreshCount(), 1);
}

TEST_F(AuthBlocTest, AnEndedSessionAndTheFirstWorkspaceOfANewUser) {
    bloc->add(SessionExpired{});
    ASSERT_TRUE(probe.waitFor<Unauthenticated>());
    ASSERT_EQ(probe.kinds(), (std::vector{kind<AuthError>(), kind<Unauthenticated>()}));
    EXPECT_EQ(std::get<AuthError>(probe.states()[0]).errorType, AuthErrorType::sessionExpired);
    // Without this wait, the clearing could run after the next sign-in and wipe the new tokens.
    probe.settle();  // the tokens are cleared on a worker

    signIn();  // a user without any workspace
    bloc->add(AppStarted{});
    const auto* needs = probe.waitFor<AuthenticatedNeedsWorkspace>();
    ASSERT_TRUE(needs);
    bloc->add(WorkspaceCreatedForNewUser{77});
    const auto* created = probe.waitFor<Authenticated>();
    ASSERT_TRUE(created);
    // The workspace from the event becomes both the selected one and the only entry in the list,
    // without loading the list from the backend.
    EXPECT_EQ(created->selectedWorkspaceId, 77);
    EXPECT_EQ(created->workspaceIds, std::vector<std::int64_t>{77});
    bloc->add(WorkspaceCreatedForNewUser{78});  // ignored outside AuthenticatedNeedsWorkspace
    probe.settle();
    EXPECT_EQ(std::get<Authenticated>(probe.last()).selectedWorkspaceId, 77);
}

// The session arrives complete in the event, as after a sign-in outside this bloc. An invitation
// that is still valid comes before everything else, and the workspace 12 is kept for continuing
// after it.
TEST_F(AuthBlocTest, ASignInFinishedElsewhereWithALiveInvitationWaitsForTheJoin) {
    signIn();
    RegistrationPendingInvitation invitation;
    invitation.id = 9;
    invitation.orgName = "Acme";
    invitation.role = "member";
    invitation.expiresAt = localExpiryText(clock.now() + 1h);
    const User u{user.id, user.email, user.fullName, true, true, user.createdAt, std::nullopt};
    bloc->add(ExternalAuthCompleted{u, "token", clock.now() + 1h, 12, invitation});
    const auto* pending = probe.waitFor<PendingInvitationAvailable>();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->workspaceId, 12);

    // One second past the expiry is enough for the invitation to be ignored. As this event also
    // names no workspace, the user is asked for one.
    invitation.expiresAt = localExpiryText(clock.now() - 1s);  // an expired invitation is ignored
    bloc->add(ExternalAuthCompleted{u, "token", clock.now() + 1h, std::nullopt, invitation});
    EXPECT_TRUE(probe.waitFor<AuthenticatedNeedsWorkspace>());
}

}  // namespace
}  // namespace tolvo
