/*
 * Gives environment tests a workspace database, the real repositories and an environment list
 * holder, with TabsWorld's clock handed to the parts that take a clock or timers. A test selects a
 * workspace first, acts through the repositories or widgets, then calls settle so that delayed
 * work finishes before it checks anything.
 */
#pragma once

#include <QTest>

#include "core/encryption/encryption_manager.h"
#include "presentation/bloc/environments/environment_bloc.h"
#include "presentation/widgets/dialogs.h"
#include "repository/environments/environment_offline_repository.h"
#include "repository/environments/environment_repository.h"
#include "services/environment_sync/environment_sync_repository.h"
#include "tests/presentation_common_bloc_tabs/tabs_fixture.h"

namespace tolvo::testing {

// The environments of a real workspace database (workspace 1 owned, 2 viewed), with the real
// tabs holder, the environment list holder and the repositories the screens write through.
struct EnvironmentWorld : ::testing::Test {
    // Declared first because the members below borrow its clock, database and event bus; it is
    // therefore also destroyed after them.
    TabsWorld world;
    EnvironmentRepository::VariableCache variableCache{world.clock, world.clock};
    WorkspaceDatabaseGetter getter = [this] { return world.db; };
    std::shared_ptr<EnvironmentRepository> repository = std::make_shared<EnvironmentRepository>(
        getter,
        EnvironmentRepositoryOptions{.variableCache = &variableCache, .clock = &world.clock, .timers = &world.clock});
    std::shared_ptr<EnvironmentOfflineRepository> offline =
        std::make_shared<EnvironmentOfflineRepository>(getter, world.clock);
    EncryptionManager keys{world.clock};
    std::shared_ptr<EnvironmentSyncRepository> syncRepository = std::make_shared<EnvironmentSyncRepository>(
        getter, nullptr, repository,
        EnvironmentSyncRepository::Options{
            .encryption = &keys, .keys = {}, .clock = &world.clock, .events = &world.environmentBus});
    std::unique_ptr<EnvironmentBloc> environments = std::make_unique<EnvironmentBloc>(EnvironmentBlocDependencies{
        .environments = repository,
        .offline = offline,
        .events = &world.environmentBus,
        .clock = &world.clock,
        .timers = &world.clock,
    });

    // A driver may capture the fixture or a test's locals, so it must not outlive the test.
    void TearDown() override { ModalDialogs::setDriver({}); }
    // The destructor body runs before members are destroyed, so the holder closes while its
    // repositories, bus and clock still exist.
    ~EnvironmentWorld() override { environments->close(); }

    // The workspace must be loaded before the environment holder hears of the change. A failed
    // ASSERT returns from this method alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void selectWorkspace(std::int64_t id) {
        world.workspace->add(SelectWorkspace{id});
        ASSERT_TRUE(world.waitUntil([&] {
            const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&world.workspace->state());
            return loaded && loaded->workspace.id == id;
        }));
        environments->add(EnvironmentWorkspaceChangedEvent{id});
        ASSERT_TRUE(settle());
    }
    // Lets debounced work run and everything it started deliver.
    bool settle(const std::function<bool()>& done = [] { return true; }) {
        // Each poll moves the clock 50 ms, so a 200 ms debounce would come due on the fourth poll.
        const bool ok = world.waitUntil([&] {
            world.clock.advance(std::chrono::milliseconds(50));
            return environments->idle() && world.bloc->idle() && done();
        });
        drainEvents();
        return ok;
    }
    template <class W = QWidget>
    static W* find(QWidget* root, const QString& name) {
        // findChild searches descendants only, so the root is checked by hand.
        if (root->objectName() == name) return dynamic_cast<W*>(root);
        return root->findChild<W*>(name);
    }
};

}  // namespace tolvo::testing
