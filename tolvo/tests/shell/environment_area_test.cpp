/*
 * Checks that an environment sync, whether it succeeds or fails, makes the environment list read
 * its repository again. The sync and list blocs are joined by the subscription under test. The
 * test changes the active environment straight in the repository, runs a sync and compares the id
 * the list then shows; the stored token decides how the run ends.
 */
#include "app/environment_area.h"

#include <gtest/gtest.h>

#include "core/credential_store.h"
#include "core/events/session_expiration_event_bus.h"
#include "repository/auth/auth_token_repository.h"
#include "testing/bloc_probe.h"
#include "tests/services_environment_sync/env_sync_fixture.h"

namespace tolvo {
namespace {

using testing::BlocProbe;

// Shares an object without owning it: the deleter does nothing, so the object must outlive every
// copy of the pointer.
template <class T>
std::shared_ptr<T> borrowed(T& value) {
    return std::shared_ptr<T>(&value, [](T*) {});
}

// The environment list and the environment sync of workspace 7, tied together as the shell ties them.
struct EnvironmentReloadTest : testing::EnvSyncTest {
    InMemoryCredentialStore credentials;
    SessionExpirationEventBus sessionBus{clock};
    std::shared_ptr<AuthTokenRepository> tokens =
        std::make_shared<AuthTokenRepository>(credentials, sessionBus, clock, [](std::chrono::milliseconds) {});
    EnvironmentSyncBloc sync{{.sync = borrowed(repo), .tokens = tokens}};
    EnvironmentBloc environmentsBloc{{.environments = environments,
                                      .offline = borrowed(offline),
                                      .events = &environmentEvents,
                                      .clock = &clock,
                                      .timers = &clock}};
    BlocProbe<EnvironmentSyncBloc> syncProbe{sync};
    BlocProbe<EnvironmentBloc> listProbe{environmentsBloc};
    // Declared last, so it is destroyed first, while both blocs it links still exist.
    Subscription reload = reloadEnvironmentsAfterSync(sync, environmentsBloc);

    // Settles the list first so that a pending reload is counted. Nullopt means no active
    // environment or a state other than LoadEnvironment.
    std::optional<std::int64_t> shownActive() {
        EXPECT_TRUE(listProbe.settle());
        const auto* loaded = std::get_if<LoadEnvironment>(&environmentsBloc.state());
        return loaded ? loaded->activeEnvironmentId : std::nullopt;
    }
};

TEST_F(EnvironmentReloadTest, AFinishedOrFailedSyncReloadsTheListPastItsCache) {
    encryptionRequired = false;
    const auto dev = offline.createEnvironmentOffline("Dev", ws).id;
    environmentsBloc.add(GetEnvironments{ws, false});
    EXPECT_EQ(shownActive(), std::nullopt);

    // Written behind the list's back: only a reload shows it.
    environments->setActiveEnvironmentForWorkspace(ws, dev);
    sync.add(SyncEnvironmentsEvent{ws, true});  // no token: the run fails
    ASSERT_NE(syncProbe.waitFor<EnvironmentSyncErrorState>(), nullptr);
    ASSERT_TRUE(syncProbe.settle());
    EXPECT_EQ(shownActive(), dev);

    ASSERT_TRUE(tokens->saveTokens(AuthTokenModel::fromApiResponse(fx.token, "refresh", 3600, fx.user.id, clock)));
    // Moves the stored value from dev back to none, so a list that did not reload after the
    // successful run would still show dev and fail the last check.
    environments->setActiveEnvironmentForWorkspace(ws, std::nullopt);
    sync.add(SyncEnvironmentsEvent{ws, true});
    ASSERT_NE(syncProbe.waitFor<EnvironmentSyncedState>(), nullptr);
    ASSERT_TRUE(syncProbe.settle());
    EXPECT_EQ(shownActive(), std::nullopt);
}

}  // namespace
}  // namespace tolvo
