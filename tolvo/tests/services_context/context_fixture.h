#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "services/context/workspace_context_manager.h"
#include "testing/fake_account_context_store.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo::testing {

// A context manager over real encrypted databases in a temporary directory, a fake account
// store, its own database holder and local-mode service, and a fake clock for the pauses.
struct ContextFixture {
    WorkspaceFixture files;
    FakeClock clock;
    std::shared_ptr<testkit::FakeAccountContextStore> accounts = std::make_shared<testkit::FakeAccountContextStore>();
    DatabaseManager holder{[] { return std::shared_ptr<AccountDatabase>(); }, DatabaseLog::shared()};
    LocalModeService localMode{files.options(), clock};
    WorkspaceContextManager manager{WorkspaceContextManager::Options{.accounts = accounts,
                                                                     .databases = files.options(),
                                                                     .holder = &holder,
                                                                     .localMode = &localMode,
                                                                     .timers = &clock}};

    std::vector<ContextSwitchingState> states;
    Subscription listening = manager.progressStream().subscribe([this](const auto& s) { states.push_back(s); });

    // Lets the pauses of a switch run out and answers its result.
    template <class T>
    const T& finish(const Future<T>& future) {
        for (int i = 0; i < 50 && !future.isReady(); ++i) clock.advance(std::chrono::milliseconds(100));
        drainEvents();
        EXPECT_TRUE(future.isReady());
        return future.value();
    }
};

}  // namespace tolvo::testing
