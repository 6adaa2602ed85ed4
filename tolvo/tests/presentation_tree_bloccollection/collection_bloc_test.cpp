/*
 * Drives the collection bloc with events against a seeded node tree and checks the outcome in up
 * to three places: the emitted state, the tree held in that state, and the database rows. Most
 * tests load the tree, send an event, and then compare `loaded()`, `node()` or `outline()` with
 * `stored()`, since a change can reach one side and not the other. Timing is part of what is
 * tested: `pass` and `clock` move the time that debounced work waits on, while `gate` holds a
 * database call so that a second event can land in the middle of it. Rows changed directly through
 * `db` stand for edits made outside the bloc, which it has to pick up by a reload, a refresh or a
 * bus notice.
 */
#include <gmock/gmock.h>

#include "tree_world.h"

namespace tolvo::testing {
namespace {

using ::testing::ElementsAre;

// Collection "API" (1) holding folder "Users" (2) with request "List" (3) and folder "Admin"
// (4) with request "Ban" (5); collection "Other" (6) holds request "Ping" (7).
struct CollectionBlocTest : TreeWorld {
    void SetUp() override {
        // The base set-up runs before the rows are added. Parents are added ahead of their
        // children, and both collections start expanded while the two folders start collapsed,
        // which the outlines below rely on.
        TreeWorld::SetUp();
        add(1, "collection", std::nullopt, "API", 1, true);
        add(2, "folder", 1, "Users", 1);
        add(3, "request", 2, "List", 1);
        add(4, "folder", 2, "Admin", 2);
        add(5, "request", 4, "Ban", 1);
        add(6, "collection", std::nullopt, "Other", 1, true);
        add(7, "request", 6, "Ping", 1);
    }
};

TEST_F(CollectionBlocTest, LoadingShowsTheStoredTreeAndSelection) {
    repo->addNewSelectedNode(1, 3, "request");
    load();
    const auto& states = probe->states();
    // Guards the index below: with fewer than two states, the unsigned `size() - 2` would wrap
    // round to a huge number.
    ASSERT_GE(states.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<CollectionLoading>(states[states.size() - 2]));
    EXPECT_EQ(loaded()->selectedId, 3);
    // In an outline, two spaces stand for a level of depth and "+" marks an expanded node;
    // children of collapsed nodes are listed too. Folders come before requests whatever their sort
    // order: Admin (2) stands above List (1). Loading a selection leaves its ancestors as stored,
    // so Users stays collapsed although it holds the selected request 3.
    EXPECT_THAT(outline(loaded()->collectionModelList),
                ElementsAre("API +", "  Users", "    Admin", "      Ban", "    List", "Other +", "  Ping"));
}

TEST_F(CollectionBlocTest, ANewRequestIsStoredWithDefaultsSelectedAndReportedAfterItsState) {
    load();
    std::optional<std::int64_t> created;
    // Taken inside the callback, not after it, because the order is what matters: a caller that
    // reacts to the new id must already find it selected in the current state.
    std::optional<std::int64_t> selectedWhenCalled;
    send(AddNodeEvent{.name = "Fresh",
                      .nodeType = NodeType::request,
                      .parentId = 2,
                      .workspaceId = 1,
                      .requestData = std::nullopt,
                      .onCreated = [&](std::int64_t id) {
                          created = id;
                          selectedWhenCalled = loaded()->selectedId;
                      }});
    ASSERT_TRUE(created);
    EXPECT_EQ(selectedWhenCalled, created);
    EXPECT_TRUE(loaded()->isTabUpdateRequired);
    const auto row = stored(*created);
    const auto request = RequestData::fromJson(*row.requestJson);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, CollectionBloc::kNewRequestUrl);
    EXPECT_EQ(request.auth.type, AuthType::inheritFromParent);
    EXPECT_EQ(row.syncStatus, "pending_push");
    EXPECT_EQ(row.pendingSyncOperation, "create");
    // The parent opens, in memory and in the database.
    EXPECT_TRUE(stored(2).isExpanded);
    ASSERT_NE(node(2), nullptr);
    EXPECT_TRUE(node(2)->isExpand);
    ASSERT_NE(node(*created), nullptr);
    EXPECT_EQ(node(*created)->requestData->method, "GET");
}

// A reload or a refresh of the tree that read the tree before a collection was added never hides
// it afterwards: the read is held half-way while "Fresh" is added (and shown), then lets go.
TEST_F(CollectionBlocTest, ANodeAddedWhileAnOlderReadOfTheTreeIsInFlightStaysInTheTree) {
    // A row describes an older read and the database call at which it is stopped. Call 2 leaves
    // the read with a tree that already lacks "Fresh"; call 1 is enough for the cached reload,
    // whose tree needs no database call.
    struct Case {
        const char* read;
        CollectionBlocEvent event;
        int heldCall;  // of the read's calls for the database, the first one that waits
    };
    const std::vector<Case> cases{
        // The tree's rows are read, then the read waits before its look-up of the selection.
        {"a reload that has read the tree", GetCollectionDataEvent{1, true}, 2},
        // The tree comes from the cache at once; the reload waits reading the stored selection.
        {"a reload of the cached tree", GetCollectionDataEvent{1, false}, 1},
        {"a refresh of the tree shown that has read the tree", RefreshTreeSilently{}, 2},
    };
    for (const auto& [read, event, heldCall] : cases) {
        SCOPED_TRACE(read);
        load();
        // The gate has to be closed before the read is queued, otherwise the read could finish
        // before the add and nothing would overlap. Each case adds one more "Fresh" collection, so
        // the checks go by the id from the callback and not by the name.
        gate.close(heldCall);
        bloc->add(event);
        ASSERT_TRUE(probe->waitUntil([&] { return gate.holding(); }));
        std::optional<std::int64_t> created;
        bloc->add(AddNodeEvent{.name = "Fresh",
                               .nodeType = NodeType::collection,
                               .parentId = std::nullopt,
                               .workspaceId = 1,
                               .requestData = std::nullopt,
                               .onCreated = [&](std::int64_t id) { created = id; }});
        // Waits for the callback and for the node in the shown tree while the read is still held.
        // Opening the gate sooner would let the read end first, and the stale result would have
        // nothing to overwrite.
        ASSERT_TRUE(probe->waitUntil([&] { return created && node(*created); }));
        gate.open();
        settle();
        // The late read must neither drop the node from the shown tree nor leave the bloc in a
        // state other than loaded.
        ASSERT_NE(loaded(), nullptr);
        EXPECT_NE(node(*created), nullptr);
        EXPECT_TRUE(exists(*created));
    }
}

TEST_F(CollectionBlocTest, AFolderNeedsAParent) {
    load();
    bool called = false;
    send(AddNodeEvent{.name = "Loose",
                      .nodeType = NodeType::folder,
                      .parentId = std::nullopt,
                      .workspaceId = 1,
                      .requestData = std::nullopt,
                      .onCreated = [&](std::int64_t) { called = true; }});
    // A refused add replaces the loaded state by an error state, so the state is read from the
    // bloc itself. The assertion comes first because `std::get` throws when the variant holds
    // another type.
    ASSERT_TRUE(std::holds_alternative<CollectionError>(bloc->state()));
    EXPECT_EQ(std::get<CollectionError>(bloc->state()).message, "Unable to add Folder/Request.");
    EXPECT_FALSE(called);
}

TEST_F(CollectionBlocTest, RenameStoresMarksAndRenamesTheOverviewToo) {
    load();
    // Opens the overview on the folder first, so that the state holds a second copy of the node.
    // The rename has to reach that copy as well as the tree and the row.
    send(LoadNodeForOverview{2, "folder"});
    send(RenameNode{2, "People"});
    EXPECT_EQ(stored(2).name, "People");
    EXPECT_EQ(stored(2).syncStatus, "pending_push");
    EXPECT_EQ(node(2)->name, "People");
    ASSERT_TRUE(loaded()->overviewNode);
    EXPECT_EQ(loaded()->overviewNode->name, "People");
    EXPECT_FALSE(loaded()->isOperationInProgress);
}

TEST_F(CollectionBlocTest, ANodeIsNeverMovedIntoItselfOrItsDescendants) {
    load();
    // Target 2 is the node itself and 4 is its child; accepting either would make a cycle cut off
    // from collection 1. The in-progress flag must be down after a refusal too, or the page would
    // look busy for good.
    for (std::int64_t target : {2, 4}) {
        send(UpdateNodeParent{2, target});
        EXPECT_EQ(stored(2).parentId, 1) << "into " << target;
        EXPECT_FALSE(loaded()->isOperationInProgress);
    }
    // A reorder that names a different parent is a move as well, so the same refusal has to hold
    // on this second path: 4 lies inside 2.
    send(ReorderNode{.nodeId = 2, .newSortOrder = 3, .newParentId = 4, .oldParentId = 1, .siblingSortOrders = {}});
    EXPECT_EQ(stored(2).parentId, 1);
    EXPECT_EQ(node(2)->parentId, 1);
    // Nor under a request.
    send(UpdateNodeParent{4, 7});
    EXPECT_EQ(stored(4).parentId, 2);
}

TEST_F(CollectionBlocTest, AMoveIntoAnotherCollectionIsStoredMarkedAndShown) {
    load();
    send(UpdateNodeParent{4, 6});
    EXPECT_EQ(stored(4).parentId, 6);
    EXPECT_EQ(stored(4).syncStatus, "pending_push");
    // Ban comes along although the event names just its folder, and it stays one level below
    // Admin. Admin lands above Ping despite its higher sort order (2 against 1), because folders
    // are listed first.
    EXPECT_THAT(outline(loaded()->collectionModelList),
                ElementsAre("API +", "  Users", "    List", "Other +", "  Admin", "    Ban", "  Ping"));
}

TEST_F(CollectionBlocTest, AReorderWritesTheNodeAndItsRenumberedSiblingsInOneTransaction) {
    add(8, "request", 6, "Pong", 2);
    load();
    // Ping starts at 1 and Pong at 2. Pong gets 0.5 and Ping is renumbered to 10, so Ping ends up
    // as the last row of the outline. The renumbered sibling is marked for sync like a node the
    // user edited.
    send(ReorderNode{.nodeId = 8,
                     .newSortOrder = 0.5,
                     .newParentId = 6,
                     .oldParentId = 6,
                     .siblingSortOrders = std::map<std::int64_t, double>{{7, 10}}});
    EXPECT_DOUBLE_EQ(stored(8).sortOrder, 0.5);
    EXPECT_DOUBLE_EQ(stored(7).sortOrder, 10);
    EXPECT_EQ(stored(7).syncStatus, "pending_push");
    EXPECT_THAT(outline(loaded()->collectionModelList).back(), "  Ping");

    // A sibling that is gone fails the whole reorder: nothing of it stays stored.
    send(ReorderNode{.nodeId = 8,
                     .newSortOrder = 20,
                     .newParentId = 6,
                     .oldParentId = 6,
                     .siblingSortOrders = std::map<std::int64_t, double>{{7, 30}, {999, 40}}});
    EXPECT_DOUBLE_EQ(stored(7).sortOrder, 10);
    EXPECT_DOUBLE_EQ(stored(8).sortOrder, 0.5);
    EXPECT_FALSE(loaded()->isOperationInProgress);

    // Between parents it is a move.
    send(ReorderNode{.nodeId = 8, .newSortOrder = 5, .newParentId = 2, .oldParentId = 6, .siblingSortOrders = {}});
    EXPECT_EQ(stored(8).parentId, 2);
    EXPECT_EQ(node(8)->parentId, 2);
}

TEST_F(CollectionBlocTest, DeletingAFolderWithTheSelectionClearsItAndReportsItsOwnOutcome) {
    // Selects request 5, which lies inside the folder to be deleted: the selection must clear even
    // though the deleted node is its parent and not the selected node.
    repo->addNewSelectedNode(1, 5, "request");
    load();
    std::vector<std::vector<std::int64_t>> deleted;
    auto listening = bus.listenTo<NodesDeleted>([&](const NodesDeleted& n) { deleted.push_back(n.nodeIds); });
    // An optional tells three results apart: never called, called with false, and called with
    // true.
    std::optional<bool> outcome;
    send(DeleteNode{4, [&](bool ok) { outcome = ok; }});
    drainEvents();
    EXPECT_EQ(outcome, true);
    EXPECT_FALSE(exists(4));
    EXPECT_FALSE(exists(5));
    EXPECT_EQ(loaded()->selectedId, std::nullopt);
    EXPECT_EQ(node(4), nullptr);
    // One notice carries the whole subtree, the folder and its request together, instead of one
    // notice per node. The order of the ids is left open.
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_THAT(deleted[0], ::testing::UnorderedElementsAre(4, 5));
}

TEST_F(CollectionBlocTest, CutAndPasteMovesTheNodeUnlessTheTargetLiesInsideIt) {
    load();
    send(CutNodeEvent{2});
    EXPECT_EQ(loaded()->cutNodeId, 2);
    send(PasteNodeEvent{4});  // inside the cut folder: ignored
    // A refused paste keeps the cut, so the user can still paste elsewhere; the paste into 6 below
    // depends on it. A paste that succeeds empties the clipboard, as the node has already been
    // moved.
    EXPECT_EQ(loaded()->cutNodeId, 2);
    EXPECT_EQ(stored(2).parentId, 1);
    send(PasteNodeEvent{6});
    EXPECT_EQ(stored(2).parentId, 6);
    EXPECT_EQ(loaded()->cutNodeId, std::nullopt);
    EXPECT_FALSE(bloc->hasClipboard());
}

TEST_F(CollectionBlocTest, CopyAndPasteCopiesTheWholeSubtreeUnderNewIdsWithItsContent) {
    // The script, variables and request body are written before the load so that the copies have
    // content to carry over; a copy made from names and structure alone would fail the checks
    // below.
    db->database().execute("UPDATE nodes SET prescript = 'pre()', variables_data = '[{\"key\":\"k\"}]' WHERE id = 4");
    db->database().execute(
        "UPDATE nodes SET request_json = ? WHERE id = 5",
        {std::string(R"({"url":"https://x.test","method":"POST","body":{"type":"raw","raw":"{\"a\":1}"}})")});
    load();
    send(CopyNodeEvent{4});
    send(PasteNodeEvent{6});
    // The second paste needs no new copy event: unlike a cut, a copy stays on the clipboard. Both
    // results are named "Copy of Admin", without a number to tell them apart.
    send(PasteNodeEvent{6});
    const auto* other = node(6);
    ASSERT_NE(other, nullptr);
    // These pointers lead into the tree of the current state, so no event that replaces that state
    // may be sent while they are in use.
    std::vector<const CollectionItemModel*> copies;
    for (const auto& child : other->collectionItemList)
        if (child.name == "Copy of Admin") copies.push_back(&child);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_TRUE(other->isExpand);
    // Each copy must have its own row, marked as a creation for the next sync, and its own child
    // row. Ids 4 and 5 reappearing here would mean that the copy shares rows with its source.
    for (const auto* copy : copies) {
        EXPECT_NE(copy->id, 4);
        const auto row = stored(copy->id);
        EXPECT_EQ(row.prescript, "pre()");
        EXPECT_EQ(row.variablesData, R"([{"key":"k"}])");
        EXPECT_EQ(row.pendingSyncOperation, "create");
        ASSERT_EQ(copy->collectionItemList.size(), 1u);
        const auto& child = copy->collectionItemList.front();
        EXPECT_EQ(child.name, "Ban");
        EXPECT_NE(child.id, 5);
        const auto request = RequestData::fromJson(*stored(child.id).requestJson);
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.url, "https://x.test");
    }
    EXPECT_EQ(loaded()->selectedId, copies.back()->id);
    EXPECT_EQ(stored(4).parentId, 2);  // the source stays
}

TEST_F(CollectionBlocTest, OfTwoQuickSelectionsOnlyTheLastIsProcessedAndItsAncestorsOpen) {
    load();
    send(SelectNode{1, 3, NodeType::request});
    send(SelectNode{1, 5, NodeType::request});
    // Both selections wait on the same debounce. Until it has passed nothing is checked;
    // afterwards 5 is selected, stored as the workspace's selection, and its ancestors 4 and 2 are
    // open.
    pass(CollectionBloc::kSelectionDebounce);
    EXPECT_EQ(loaded()->selectedId, 5);
    EXPECT_EQ(repo->getSelectedNode(1)->nodeId, 5);
    EXPECT_TRUE(node(2)->isExpand);
    EXPECT_TRUE(node(4)->isExpand);
    EXPECT_TRUE(stored(4).isExpanded);
}

// The ancestors of a selection open in a copy of the tree made on a worker; a change that lands
// meanwhile is not lost with it.
TEST_F(CollectionBlocTest, SelectingKeepsAChangeMadeWhileItsAncestorsAreOpened) {
    db->database().execute(R"(UPDATE nodes SET request_json = '{"method":"GET"}' WHERE id = 3)");
    load();
    send(SelectNode{1, 5, NodeType::request});
    // Lets the debounce end and queues the method change right behind it, without settling in
    // between, so that the change can arrive while the ancestors are being opened. Node 3 lies
    // under Users, one of the nodes being opened, so putting back an older copy of that branch
    // would return GET.
    clock.advance(CollectionBloc::kSelectionDebounce);
    bloc->add(UpdateNodeRequestMethod{3, "PUT", RequestData{.method = "PUT"}});
    settle();
    EXPECT_EQ(loaded()->selectedId, 5);
    EXPECT_THAT(outline(loaded()->collectionModelList),
                ElementsAre("API +", "  Users +", "    Admin +", "      Ban", "    List", "Other +", "  Ping"));
    ASSERT_TRUE(node(3)->requestData);
    EXPECT_EQ(node(3)->requestData->method, "PUT");
    EXPECT_TRUE(stored(2).isExpanded);
    // Selecting it again changes nothing.
    const auto states = probe->states().size();
    send(SelectNode{1, 5, NodeType::request});
    pass(CollectionBloc::kSelectionDebounce);
    EXPECT_EQ(probe->states().size(), states);
}

TEST_F(CollectionBlocTest, SelectingADeletedNodeClearsTheSelection) {
    repo->addNewSelectedNode(1, 3, "request");
    load();
    // The row goes behind the bloc's back, so the tree it loaded still contains node 7. The
    // selection therefore has to be checked against the database, and the earlier selection of 3
    // must not survive the attempt.
    db->database().execute("DELETE FROM nodes WHERE id = 7");
    send(SelectNode{1, 7, NodeType::request});
    EXPECT_EQ(loaded()->selectedId, std::nullopt);
}

TEST_F(CollectionBlocTest, EndingASearchRestoresTheExpansionBeforeItPlusTheSelectionsAncestors) {
    repo->addNewSelectedNode(1, 5, "request");
    load();  // API and Other open
    // The query is trimmed and matched without regard to case, so "  pin " finds Ping. A query of
    // blanks counts as empty and ends the search.
    send(SearchNode{"  pin "});
    EXPECT_TRUE(loaded()->isSearchActive);
    EXPECT_EQ(loaded()->searchQuery, "pin");
    EXPECT_THAT(outline(loaded()->collectionModelList), ElementsAre("Other +", "  Ping"));
    send(SearchNode{"   "});
    EXPECT_FALSE(loaded()->isSearchActive);
    // Users and Admin were collapsed before the search, yet they come back open, because the
    // selected request 5 would otherwise be hidden inside them.
    EXPECT_THAT(outline(loaded()->collectionModelList),
                ElementsAre("API +", "  Users +", "    Admin +", "      Ban", "    List", "Other +", "  Ping"));
}

TEST_F(CollectionBlocTest, CollapseAllStoresEveryNodeCollapsedAndStillEmitsOnAnUnchangedTree) {
    load();
    send(CollapseAllNodes{});
    EXPECT_FALSE(stored(1).isExpanded);
    EXPECT_FALSE(node(1)->isExpand);
    // The tree is already collapsed here, so a comparison of trees would find no difference. The
    // revision must still go up by one, as that is what tells listeners that the command ran.
    const auto revision = loaded()->treeRevision;
    send(CollapseAllNodes{});
    EXPECT_EQ(loaded()->treeRevision, revision + 1);
    // Expanding a single subtree changes the shown tree and leaves the rows alone; expanding the
    // whole tree, in the next test, does store it.
    send(ExpandAllNodes{4});  // one subtree: nothing stored
    EXPECT_TRUE(node(4)->isExpand);
    EXPECT_FALSE(stored(4).isExpanded);
}

// The expanded tree is built on a worker; a change that lands meanwhile is not lost with it.
TEST_F(CollectionBlocTest, ExpandAllKeepsAChangeMadeWhileTheExpandedTreeIsBuilt) {
    db->database().execute(R"(UPDATE nodes SET request_json = '{"method":"GET"}' WHERE id = 3)");
    load();
    const auto revision = loaded()->treeRevision;
    // Both events are queued without settling between them, so the method change can land while
    // the expansion is still being built. The revision rises by one in total, for the expansion
    // and not for the method change.
    bloc->add(ExpandAllNodes{});
    bloc->add(UpdateNodeRequestMethod{3, "PUT", RequestData{.method = "PUT"}});
    settle();
    EXPECT_THAT(outline(loaded()->collectionModelList),
                ElementsAre("API +", "  Users +", "    Admin +", "      Ban", "    List", "Other +", "  Ping"));
    ASSERT_TRUE(node(3)->requestData);
    EXPECT_EQ(node(3)->requestData->method, "PUT");
    EXPECT_EQ(loaded()->treeRevision, revision + 1);
    EXPECT_TRUE(stored(4).isExpanded);
}

TEST_F(CollectionBlocTest, ABurstOfPulledDeletionsRefreshesOnceAfterItsLastNotice) {
    load();
    const auto before = probe->states().size();
    // The row is deleted first, since the refresh reads the database: a notice without the
    // deletion would leave node 7 in the tree.
    db->database().execute("DELETE FROM nodes WHERE id = 7");
    bus.emitEvent(NodesDeleted{.nodeIds = {7}, .source = std::string("batch_pull")});
    bus.emitEvent(NodeSyncDataUpdated{.nodeId = 7, .nodeType = "request", .source = "batch_pull"});
    drainEvents();
    pass(std::chrono::milliseconds(400));
    EXPECT_EQ(probe->states().size(), before);
    // Restarts the wait. Counted from the first notices, this one comes at 400 ms and the check
    // below at 800 ms still sees no new state, though a wait that was not restarted would have
    // ended at 500 ms. The refresh shows at 900 ms, 500 ms after the last notice, as exactly one
    // state.
    bus.emitEvent(NodesDeleted{.nodeIds = {7}, .source = std::string("discard")});
    drainEvents();
    pass(std::chrono::milliseconds(400));
    EXPECT_EQ(probe->states().size(), before);
    pass(std::chrono::milliseconds(100));
    EXPECT_EQ(probe->states().size(), before + 1);
    EXPECT_EQ(node(7), nullptr);
}

TEST_F(CollectionBlocTest, ASyncThatAppliedChangesRefreshesTheTree) {
    load();
    add(8, "request", 6, "Pulled", 2);
    WorkspaceSyncResult result;
    result.success = true;
    // Row 8 is already stored, but this result reports no applied changes, so the tree is left as
    // it is. The same result with three applied changes brings the row in.
    sync.publish(SyncCoordinatorEvent::syncCompleted(result, 1));
    drainEvents();
    settle();
    EXPECT_EQ(node(8), nullptr);
    result.appliedChanges = 3;
    sync.publish(SyncCoordinatorEvent::syncCompleted(result, 1));
    drainEvents();
    settle();
    EXPECT_NE(node(8), nullptr);
}

TEST_F(CollectionBlocTest, AFailedOverviewSaveIsAnErrorNotASuccess) {
    load();
    send(UpdateNodeFromOverview{1, "Renamed"});
    EXPECT_TRUE(loaded()->overviewUpdated);
    EXPECT_EQ(stored(1).name, "Renamed");
    // A write the database refuses.
    db->database().execute(
        "CREATE TRIGGER refuse BEFORE UPDATE ON nodes WHEN NEW.name = 'Nowhere' BEGIN SELECT RAISE(ABORT, 'refused'); "
        "END");
    send(UpdateNodeFromOverview{1, "Nowhere"});
    EXPECT_FALSE(loaded()->overviewUpdated);
    ASSERT_TRUE(loaded()->overviewError);
    EXPECT_THAT(*loaded()->overviewError, ::testing::StartsWith("Failed to update: "));
    EXPECT_EQ(stored(1).name, "Renamed");
}

TEST_F(CollectionBlocTest, ScriptEditsAreStoredOnceTheTypingRests) {
    load();
    send(LoadNodeScriptsAndVariables{2, false});
    send(UpdateNodePreScript{2, "a"});
    send(UpdateNodePreScript{2, "ab"});
    EXPECT_EQ(loaded()->scriptsPreScript, "ab");
    // The state follows the typing at once while the row stays empty until 500 ms have passed
    // without a further edit.
    EXPECT_EQ(stored(2).prescript, "");
    pass(std::chrono::milliseconds(500));
    EXPECT_EQ(stored(2).prescript, "ab");
    EXPECT_EQ(loaded()->scriptsSaveError, std::nullopt);

    // A save that cannot be written is shown.
    db->database().execute(
        "CREATE TRIGGER refuse BEFORE UPDATE ON nodes WHEN NEW.postscript = 'post' BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
    send(UpdateNodePostScript{2, "post"});
    pass(std::chrono::milliseconds(500));
    ASSERT_TRUE(loaded()->scriptsSaveError);
    EXPECT_THAT(*loaded()->scriptsSaveError, ::testing::StartsWith("Failed to save the post-response script"));
}

// A reload of the page's node (a send's script stored a variable of it) while an edit of the page
// is not stored yet: the edit stays what the page shows, the rest comes from the row, and what
// the page shows is what ends up stored. A held edit waits half-way through its write.
TEST_F(CollectionBlocTest, AReloadKeepsThePagesEditsThatAreNotStoredYet) {
    const std::string outsideList = R"([{"key":"token","value":"tok-1"}])";
    const std::string pageList = R"([{"key":"mine","value":"1"}])";
    // The expected texts mix two sources: the field with an unstored edit keeps the page's text
    // and the other takes the row's. With a pending script the variables come from the row and
    // their editor has to be rebuilt; with a pending variables list the script becomes "outside()"
    // and the editor stays, so the user's typing is not disturbed.
    struct Case {
        const char* edit;
        CollectionBlocEvent event;
        bool held;  // the edit's write waits while the page reloads
        std::string preScript;
        std::string variables;
        bool freshVariablesEditor;
    };
    const std::vector<Case> cases{
        {"a script edit that rests", UpdateNodePreScript{2, "typed()"}, false, "typed()", outsideList, true},
        {"a script edit being written", UpdateNodePreScript{2, "typed()"}, true, "typed()", outsideList, true},
        {"a variables list being written", UpdateNodeVariables{2, pageList}, true, "outside()", pageList, false},
    };
    for (const auto& [edit, event, held, preScript, variables, freshVariablesEditor] : cases) {
        SCOPED_TRACE(edit);
        // Resets the row, because the case before has left its own script and variables in it.
        db->database().execute("UPDATE nodes SET prescript = '', variables_data = '[]' WHERE id = 2");
        load();
        send(LoadNodeScriptsAndVariables{2, false});
        if (held) gate.close(1);
        bloc->add(event);
        if (held) {
            // A script is written once its typing rests.
            clock.advance(std::chrono::milliseconds(500));
            ASSERT_TRUE(probe->waitUntil([&] { return gate.holding(); }));
        }
        // Read after the edit and before the reload, so that a change of the revision can be put
        // down to the reload alone.
        const int revision = loaded()->syncRevision;
        db->database().execute("UPDATE nodes SET prescript = 'outside()', variables_data = ? WHERE id = 2",
                               {outsideList});
        bloc->add(LoadNodeScriptsAndVariables{2, false});
        // Waits for the shown values instead of settling, because in the held cases the write is
        // still stopped at the gate and cannot finish yet.
        EXPECT_TRUE(probe->waitUntil([&] {
            return loaded()->scriptsPreScript == preScript && loaded()->scriptsVariablesData == variables;
        })) << "shown: "
            << loaded()->scriptsPreScript.value_or("") << " " << loaded()->scriptsVariablesData.value_or("");
        EXPECT_EQ(loaded()->syncRevision != revision, freshVariablesEditor);
        gate.open();
        // Lets the resting script edit reach its write as well. The row must then match the page
        // in both fields, so storing one field may not put an older value back into the other.
        pass(std::chrono::milliseconds(500));
        EXPECT_EQ(stored(2).prescript, preScript);
        EXPECT_EQ(stored(2).variablesData, variables);
        EXPECT_EQ(loaded()->scriptsPreScript, preScript);
        EXPECT_EQ(loaded()->scriptsVariablesData, variables);
    }
}

// A page's scripts, variables and console are no part of the tree: a reload of the tree keeps them,
// also one that ends after the page asked for them (a page that asked would wait for ever), and
// only another workspace's tree leaves them out.
TEST_F(CollectionBlocTest, AReloadOfTheTreeKeepsTheNodeDataAPageShows) {
    db->database().execute("UPDATE nodes SET prescript = 'folder()', variables_data = '[]' WHERE id = 2");
    // Tests `loaded()` first, as the lambda is also polled while the state may not be a loaded
    // one.
    const auto shown = [&] {
        return loaded() && loaded()->scriptsLoaded && loaded()->scriptsNodeId == 2 &&
               loaded()->scriptsPreScript == "folder()" && loaded()->nodeConsoleEntries.contains(2);
    };
    for (const bool askedWhileReading : {false, true}) {
        SCOPED_TRACE(askedWhileReading ? "asked while the tree was read" : "asked before the reload");
        load();
        if (!askedWhileReading) send(LoadNodeScriptsAndVariables{2, false});
        send(AddNodeConsoleEntries{2, {ConsoleEntry(ConsoleLevel::log, "from the folder's script")}});
        // The reload waits after reading the tree's rows, before the stored selection.
        gate.close(2);
        bloc->add(GetCollectionDataEvent{1, true});
        ASSERT_TRUE(probe->waitUntil([&] { return gate.holding(); }));
        if (askedWhileReading) {
            bloc->add(LoadNodeScriptsAndVariables{2, false});
            ASSERT_TRUE(probe->waitUntil(shown));
        }
        gate.open();
        settle();
        EXPECT_TRUE(shown());
        EXPECT_NE(node(5), nullptr) << "the reload's tree is shown";
    }
    // Loads another workspace, where node 2's scripts and console would belong to no node of the
    // tree on show.
    load(2);
    ASSERT_NE(loaded(), nullptr);
    EXPECT_FALSE(loaded()->scriptsLoaded);
    EXPECT_FALSE(loaded()->scriptsNodeId);
    EXPECT_TRUE(loaded()->nodeConsoleEntries.empty());
}

TEST_F(CollectionBlocTest, AVariablesEditOfAnotherNodeTakesTheSlotWithThatNodesScripts) {
    db->database().execute("UPDATE nodes SET prescript = 'col()', postscript = 'colPost()' WHERE id = 1");
    db->database().execute("UPDATE nodes SET prescript = 'folder()' WHERE id = 2");
    load();
    send(LoadNodeScriptsAndVariables{2, false});
    EXPECT_EQ(loaded()->scriptsPreScript, "folder()");
    // The state has room for one node's scripts and variables at a time. Editing node 1 while it
    // holds node 2 must swap the scripts too, or the collection would appear with "folder()" as
    // its script and could be saved that way.
    send(UpdateNodeVariables{1, "[]"});
    EXPECT_EQ(loaded()->scriptsNodeId, 1);
    EXPECT_EQ(loaded()->scriptsPreScript, "col()");
    EXPECT_EQ(loaded()->scriptsPostScript, "colPost()");
    EXPECT_EQ(loaded()->scriptsVariablesData, "[]");
}

TEST_F(CollectionBlocTest, ARequestCreatedElsewhereShowsInItsOpenedFolder) {
    load();
    add(8, "request", 4, "Made by a tool", 3);
    db->database().execute("UPDATE nodes SET request_json = ? WHERE id = 8",
                           {std::string(R"({"method":"PUT","auth":{"type":"AuthType.bearer"}})")});
    // The row and its request are complete before the notice goes out, because the notice carries
    // ids and a name but neither method nor auth; those have to be read from the database.
    bus.emitEvent(RequestCreated{.nodeId = 8, .parentId = 4, .requestName = "Made by a tool"});
    drainEvents();
    settle();
    const auto* made = node(8);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->requestData->method, "PUT");
    EXPECT_EQ(made->requestData->auth.type, AuthType::bearer);
    EXPECT_TRUE(node(4)->isExpand);
    // The folder opens in the tree first and its row may follow later, so the stored flag is
    // waited for and not read straight away.
    EXPECT_TRUE(probe->waitUntil([&] { return stored(4).isExpanded; }));
}

}  // namespace
}  // namespace tolvo::testing
