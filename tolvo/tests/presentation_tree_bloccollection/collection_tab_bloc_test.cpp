#include <gtest/gtest.h>

#include "presentation/tree/bloccollection/collection_tab_bloc.h"
#include "tree_world.h"

namespace tolvo::testing {
namespace {

using CollectionTabBlocTest = TreeWorld;

// Nothing drives the collection-tab holder: over its own repository on a real workspace, it stays
// in its first state while the tree is loaded and changed through the tree's holder.
TEST_F(CollectionTabBlocTest, StaysInitialWhileTheTreeChangesAndNamesItsStates) {
    add(1, "collection", std::nullopt, "API", 1, true);
    CollectionTabBloc tab(makeAutoCommittingCollectionRepository(
        fixedWorkspaceDatabase(db),
        CollectionRepositoryOptions{
            .userId = [] { return std::int64_t{0}; }, .tabContent = &tabContent, .clock = &clock, .timers = &clock}));
    BlocProbe<CollectionTabBloc> seen(tab);
    load();
    send(RenameNode{1, "Public API"});
    ASSERT_EQ(stored(1).name, "Public API");
    drainEvents();
    EXPECT_TRUE(seen.states().empty());
    EXPECT_TRUE(std::holds_alternative<CollectionTabInitial>(tab.state()));
    EXPECT_EQ(describe(tab.state()), "CollectionTabInitial{}");
    EXPECT_EQ(describe(CollectionTabLoading{"Deleting collection"}),
              "CollectionTabLoading{operation: Deleting collection}");
    EXPECT_THROW(CollectionTabBloc(nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace tolvo::testing
