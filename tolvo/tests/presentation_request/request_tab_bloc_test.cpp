/*
 * Sends events to the tab bloc and follows an edit from the draft in memory, through a delayed or
 * immediate write, to the stored node and back as a change notice. Delays run on the world's fake
 * clock, so tests step to the millisecond before and after a deadline, while database work and
 * events run for real and have to be waited for. The draft, the persisted copy in the state and
 * the row in the database are three separate things, and tests check them separately. Further
 * tests cover changes made elsewhere, closing a tab, placing unsaved requests in a collection, and
 * pasted cURL commands.
 */
#include <algorithm>
#include <atomic>
#include <thread>

#include "core/validation/url_param_utils.h"
#include "tests/presentation_request/request_fixture.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

struct RequestTabBlocTest : ::testing::Test {
    RequestWorld w;
    // Opens request 2, which the world has stored in collection 1. Nothing is read until a
    // LoadRequest is added.
    std::unique_ptr<RequestTabBloc> bloc = w.tab();
    BlocProbe<RequestTabBloc> probe{*bloc};

    // Waits for both the content and the save status, as either can be missing while the tab is
    // loading, then lets the remaining events run so that tests start from a quiet tab.
    void load() {
        bloc->add(LoadRequest{2});
        ASSERT_TRUE(probe.waitUntil([&] { return !bloc->state().needsLoading && bloc->state().saveStatus; }));
        probe.settle();
    }
    // Imitates one change in the URL field: the text is split into the base URL and its pairs, and
    // `previous` is what the field held before. Settling does not move the fake clock, so the
    // delayed write stays pending.
    void typeUrl(const std::string& text, const std::string& previous) {
        bloc->add(UpdateUrlSilent{UrlParamUtils::extractBaseUrl(text),
                                  UrlParamUtils::extractParamsFromUrlIncludingPartial(text), previous});
        probe.settle();
    }
    // Waits until the node holds a request for which `done` holds.
    bool nodeBecomes(const std::function<bool(const RequestData&)>& done) {
        // Reads the database afresh on every check. Fake time stands still meanwhile, so a delayed
        // write is seen only if the clock was advanced before.
        return probe.waitUntil([&] { return done(w.persisted()); });
    }

    // A second tab, of request 5: stored outside every collection, never placed by the user.
    std::unique_ptr<RequestTabBloc> orphan;
    // Declared after the tab it watches, so that it is destroyed first.
    std::unique_ptr<BlocProbe<RequestTabBloc>> orphanProbe;
    // Stores request 5, opens its tab and waits until the tab knows where it can be saved.
    void openUnplacedRequest() {
        // No parent is given, which is what leaves the request outside every collection. A failed
        // ASSERT leaves only this method, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        w.db->nodes().insert(nodeRow(5, 1, "request"));
        orphan = w.tab(5, TabType::orphanedRequest);
        orphanProbe = std::make_unique<BlocProbe<RequestTabBloc>>(*orphan);
        orphan->add(LoadRequest{5});
        ASSERT_TRUE(orphanProbe->waitUntil([&] { return orphan->state().saveStatus.has_value(); }));
    }
};

TEST_F(RequestTabBlocTest, ATabOutsideTheCacheLoadsTheStoredRequestAndCanSaveWhereItIs) {
    EXPECT_TRUE(bloc->state().needsLoading);
    EXPECT_EQ(bloc->state().draft.method, "GET");
    load();
    EXPECT_EQ(bloc->state().draft, w.stored());
    EXPECT_EQ(bloc->state().persisted, w.stored());
    // The status tells where a save would go; canSave() also needs something to save, and here the
    // draft still equals the stored request.
    EXPECT_EQ(bloc->state().saveStatus, RequestSaveStatus::canSaveExisting);
    EXPECT_FALSE(bloc->state().canSave());
    // A second tab of the same request starts from the cache, without a skeleton.
    auto again = w.tab();
    // No LoadRequest was added to this tab: the content is there from construction, through the
    // cache that the first tab filled.
    EXPECT_FALSE(again->state().needsLoading);
    EXPECT_EQ(again->state().draft, w.stored());
}

TEST_F(RequestTabBlocTest, TypingInTheUrlIsWrittenOnce300msAfterTheLastKeyWithItsParams) {
    load();
    // "?a" already makes a row without a value. Typing "=1" fills that same row, so there is one
    // param afterwards and not two.
    typeUrl("https://api.test/users?a", "https://api.test/users");
    typeUrl("https://api.test/users?a=1", "https://api.test/users?a");
    EXPECT_EQ(bloc->state().draft.url, "https://api.test/users");
    ASSERT_EQ(bloc->state().draft.params.size(), 1u);
    EXPECT_TRUE(bloc->state().isUrlFieldUpdate);
    EXPECT_TRUE(bloc->state().canSave());
    // Both keys were typed at the same fake time, so the write is due at 300 ms: at 299 it is
    // still pending and the node has no params, and 1 ms later it runs.
    w.clock.advance(299ms);
    drainEvents();
    EXPECT_TRUE(bloc->hasPendingEdits());
    EXPECT_TRUE(w.persisted().params.empty());
    w.clock.advance(1ms);
    ASSERT_TRUE(nodeBecomes([](const RequestData& r) { return r.params.size() == 1; }));
    EXPECT_EQ(w.persisted().params[0].value, "1");
    // The rows that are on are the text's pairs: deleting the query, or replacing the whole URL
    // with one that has none, empties them; a row that is off stays.
    typeUrl("https://api.test/users?a=1&b=2", "https://api.test/users?a=1");
    auto params = bloc->state().draft.params;
    ASSERT_EQ(params.size(), 2u);
    // Switches b off. An inactive row is not part of the URL text, which is why the next call
    // gives "?a=1" as the previous text.
    params[1].active = false;
    bloc->add(UpdateRequestParam{1, params[1]});
    probe.settle();
    // The new URL has no query: a, which was on, goes, and b, which is off, stays.
    typeUrl("https://api.test/other", "https://api.test/users?a=1");
    ASSERT_EQ(bloc->state().draft.params.size(), 1u);
    EXPECT_EQ(bloc->state().draft.params[0].key, "b");
    EXPECT_FALSE(bloc->state().draft.params[0].active);
    typeUrl("https://api.test/users?c=3", "https://api.test/other");
    ASSERT_EQ(bloc->state().draft.params.size(), 2u);
    EXPECT_EQ(bloc->state().draft.params[0].key, "b");
    EXPECT_EQ(bloc->state().draft.params[1].key, "c");
    // The new row must sort after the one that was kept, so its order has to be larger and not
    // restart from the beginning.
    EXPECT_GT(bloc->state().draft.params[1].order, bloc->state().draft.params[0].order);
}

TEST_F(RequestTabBlocTest, TheEchoOfItsOwnWriteKeepsTheEditsTypedSince) {
    load();
    typeUrl("https://api.test/first", "https://api.test/users");
    // Makes the first write due. The next edit is added before the event loop runs again, so it is
    // queued ahead of whatever that write reports back.
    w.clock.advance(300ms);
    // Typed while the first write is on its way, so its echo comes back after this edit.
    bloc->add(UpdateUrlSilent{"https://api.test/second", {}, "https://api.test/first"});
    ASSERT_TRUE(nodeBecomes([](const RequestData& r) { return r.url == "https://api.test/first"; }));
    probe.settle();
    // Taking the echo as an outside change would put "first" back here and lose the second edit.
    EXPECT_EQ(bloc->state().draft.url, "https://api.test/second");
    EXPECT_TRUE(bloc->hasPendingEdits());
    // The second edit has a delay of its own: the first write fell due at 300 ms, this one at 600.
    w.clock.advance(300ms);
    EXPECT_TRUE(nodeBecomes([](const RequestData& r) { return r.url == "https://api.test/second"; }));
    probe.settle();
    EXPECT_EQ(bloc->state().draft.url, "https://api.test/second");
}

TEST_F(RequestTabBlocTest, AChangeMadeElsewhereReplacesTheDraftAndDropsPendingEdits) {
    load();
    const int revision = bloc->state().syncRevision;
    // This edit stays pending, because the clock is not moved before the outside change arrives.
    typeUrl("https://api.test/typed", "https://api.test/users");
    RequestData outside = w.stored();
    outside.url = "https://api.test/from-sync";
    // Goes straight to the repository, past the bloc, as another window or a sync would.
    w.requests->persistToNode(2, outside);
    ASSERT_TRUE(probe.waitUntil([&] { return bloc->state().draft.url == "https://api.test/from-sync"; }));
    EXPECT_EQ(bloc->state().persisted.url, "https://api.test/from-sync");
    // One outside change raises the revision by exactly one.
    EXPECT_EQ(bloc->state().syncRevision, revision + 1);
    EXPECT_FALSE(bloc->hasPendingEdits());
    // Far beyond the 300 ms delay: had the dropped edit kept its timer, it would now overwrite the
    // synced URL.
    w.clock.advance(1s);
    probe.settle();
    EXPECT_EQ(w.persisted().url, "https://api.test/from-sync");
}

// The watch of the stored row reads it once as it starts; on a loaded machine that read can come
// after the load and after the first keys.
TEST_F(RequestTabBlocTest, TheWatchsFirstReadComingAfterTheFirstKeysKeepsThem) {
    load();
    typeUrl("https://api.test/typed?x=1", "https://api.test/users");
    // Plays that late first read by hand. It carries the request as stored before typing, and
    // `true` marks it as the first read; an unmarked change with other content replaces the draft,
    // as in the test above.
    bloc->add(PersistedChanged{w.stored(), true});
    probe.settle();
    EXPECT_EQ(bloc->state().draft.url, "https://api.test/typed");
    ASSERT_EQ(bloc->state().draft.params.size(), 1u);
    EXPECT_TRUE(bloc->hasPendingEdits());
    w.clock.advance(300ms);
    EXPECT_TRUE(nodeBecomes([](const RequestData& r) { return r.url == "https://api.test/typed"; }));
}

TEST_F(RequestTabBlocTest, AChangeMadeElsewhereRightAfterItsOwnWriteIsTakenOnceTheWriteEnds) {
    load();
    RequestData outside = w.stored();
    outside.url = "https://api.test/landed-after";
    // The hook is static and would stay in place for later tests, so it is cleared on every way
    // out, a failed ASSERT included.
    struct Hold {
        ~Hold() { RequestTabBloc::holdDraftWritesForTesting({}); }
    } hold;
    std::atomic<bool> held{false};
    // Another change lands just after the tab's write, while the tab's writer is slow to report
    // that its write ended.
    RequestTabBloc::holdDraftWritesForTesting([&] {
        // Only the first call makes the outside change; later writes pass straight through. The
        // flag also proves at the end that the hook ran at all.
        if (held.exchange(true)) return;
        w.requests->persistToNode(2, outside);
        std::this_thread::sleep_for(300ms);
    });
    typeUrl("https://api.test/typed", "https://api.test/users");
    w.clock.advance(300ms);
    // The change arrives while the tab still counts its own write as running. It must not be
    // mistaken for that write's echo, but taken once the write has ended.
    ASSERT_TRUE(probe.waitUntil([&] { return bloc->state().draft.url == "https://api.test/landed-after"; }));
    probe.settle();
    EXPECT_TRUE(held);
    EXPECT_EQ(bloc->state().persisted.url, "https://api.test/landed-after");
    EXPECT_FALSE(bloc->hasPendingEdits());
    EXPECT_EQ(w.persisted().url, "https://api.test/landed-after");
}

TEST_F(RequestTabBlocTest, ClosingWritesEditsNotYetWrittenEvenAfterTheTabWasSignalledClosed) {
    load();
    // From this signal on the tab ignores changes from the store but still accepts edits: below,
    // the body is taken and the outside URL is not.
    RequestTabBloc::signalTabClosure(2);
    bloc->add(UpdateRawBodyContent{"{\"late\":true}"});
    RequestData outside = w.stored();
    outside.url = "https://api.test/ignored";
    bloc->add(PersistedChanged{outside});
    probe.settle();
    EXPECT_EQ(bloc->state().draft.body.rawContent, "{\"late\":true}");
    EXPECT_EQ(bloc->state().draft.url, "https://api.test/users");
    // No fake time has passed since the edit, so no delay has run out; destroying the tab has to
    // bring the edit to the node.
    bloc.reset();
    EXPECT_TRUE(nodeBecomes([](const RequestData& r) { return r.body.rawContent == "{\"late\":true}"; }));
}

TEST_F(RequestTabBlocTest, TheBodyTypeAndRawModeKeepOneManualContentTypeHeader) {
    load();
    bloc->add(UpdateBodyType{BodyType::raw});
    probe.settle();
    const auto& draft = bloc->state().draft;
    EXPECT_EQ(draft.body.rawMode, "JSON");
    ASSERT_EQ(draft.headers.size(), 1u);
    EXPECT_EQ(draft.headers[0].key, "Content-Type");
    EXPECT_EQ(draft.headers[0].value, "application/json");
    // The mode change rewrites the existing header from application/json to application/xml
    // without adding a second one. Switching the body to none then leaves that header in place.
    bloc->add(UpdateRawBodyMode{"XML"});
    bloc->add(UpdateBodyType{BodyType::none});
    probe.settle();
    ASSERT_EQ(bloc->state().draft.headers.size(), 1u);
    EXPECT_EQ(bloc->state().draft.headers[0].value, "application/xml");
    // Structural edits are written at once.
    EXPECT_TRUE(
        nodeBecomes([](const RequestData& r) { return r.body.type == BodyType::none && r.headers.size() == 1; }));
}

TEST_F(RequestTabBlocTest, RowsAreAppendedAndMovedWithOrdersThatKeepTheirSequence) {
    load();
    for (int i = 0; i < 3; ++i) bloc->add(AddRequestHeader{});
    probe.settle();
    // A copy, so that the ids and their old sequence are still at hand after the move.
    auto headers = bloc->state().draft.headers;
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_LT(headers[0].order, headers[1].order);
    EXPECT_LT(headers[1].order, headers[2].order);
    // Adding rows writes nothing: they reach the node with the next write.
    EXPECT_TRUE(w.persisted().headers.empty());
    // The target counts positions before the row is taken out, so 3 means behind the last of three
    // rows: h0, h1, h2 becomes h1, h2, h0. The moved row also needs the largest order.
    bloc->add(ReorderRequestHeaders{0, 3});
    probe.settle();
    const auto& moved = bloc->state().draft.headers;
    EXPECT_EQ(moved[2].id, headers[0].id);
    EXPECT_GT(moved[2].order, moved[1].order);
    EXPECT_TRUE(
        nodeBecomes([&](const RequestData& r) { return r.headers.size() == 3 && r.headers[2].id == headers[0].id; }));
}

// A header name written twice is a request HTTP allows (both rows go out); a variable name
// twice is not: it has no one value.
TEST_F(RequestTabBlocTest, SavingMarksTheDraftSavedRepeatedHeadersToAndDuplicateVariablesBlockIt) {
    load();
    // Changes only the draft's method, which is enough to make it differ from the persisted copy
    // and so allow a save.
    bloc->add(UpdateRequestType{2, "POST"});
    probe.settle();
    EXPECT_TRUE(bloc->state().canSave());
    bloc->add(PersistRequest{2});
    probe.settle();
    EXPECT_EQ(bloc->state().persisted.method, "POST");
    EXPECT_FALSE(bloc->state().canSave());

    bloc->add(AddRequestHeader{});
    bloc->add(AddRequestHeader{});
    probe.settle();
    // Whole rows are sent back, so each is copied first to keep its id and order, and only key and
    // value are changed.
    auto a = bloc->state().draft.headers[0];
    auto b = bloc->state().draft.headers[1];
    a.key = b.key = "X-Same";
    a.value = "one";
    b.value = "two";
    bloc->add(UpdateRequestHeader{0, a});
    bloc->add(UpdateRequestHeader{1, b});
    probe.settle();
    EXPECT_TRUE(bloc->state().canSave());
    bloc->add(PersistRequest{2});
    probe.settle();
    std::vector<std::string> saved;
    for (const auto& h : bloc->state().persisted.headers) saved.push_back(h.key + ": " + h.value);
    EXPECT_EQ(saved, (std::vector<std::string>{"X-Same: one", "X-Same: two"}));

    const std::string savedVariables = bloc->state().persisted.variablesData;
    // "v" has two values, 1 and 2. The save is still requested below to show that the handler
    // refuses it too, and not only canSave().
    bloc->add(UpdateVariablesData{R"([{"key":"v","value":"1"},{"key":"v","value":"2"}])"});
    probe.settle();
    EXPECT_FALSE(bloc->state().canSave());
    bloc->add(PersistRequest{2});
    probe.settle();
    EXPECT_EQ(bloc->state().persisted.variablesData, savedVariables);
}

TEST_F(RequestTabBlocTest, ARequestWithoutACollectionMustBePlacedFirst) {
    ASSERT_NO_FATAL_FAILURE(openUnplacedRequest());
    EXPECT_EQ(orphan->state().saveStatus, RequestSaveStatus::requiresCollection);
    // Saving is offered although nothing was edited, because the request still has to be given a
    // place.
    EXPECT_TRUE(orphan->state().canSave());
    // A direct save cannot go ahead without a collection; it only raises the flag checked below,
    // which stays up until ResetSaveError clears it.
    orphan->add(PersistRequest{99});
    orphanProbe->settle();
    EXPECT_TRUE(orphan->state().blocPersistentSave);
    orphan->add(ResetSaveError{});
    orphanProbe->settle();
    EXPECT_FALSE(orphan->state().blocPersistentSave);
}

TEST_F(RequestTabBlocTest, AnUnsavedRequestPlacedInAFolderIsRenamedAndMovedAndKeepsItsId) {
    w.db->nodes().insert(nodeRow(3, 1, "folder", 1));
    ASSERT_NO_FATAL_FAILURE(openUnplacedRequest());
    std::vector<std::int64_t> created;
    // The subscription has to be held in a variable for as long as events should be heard.
    auto heard = w.events.listen([&](const CollectionEvent& event) {
        if (const auto* c = std::get_if<RequestCreated>(&event)) created.push_back(c->nodeId);
    });
    orphan->add(SaveRequestToCollection{5, {.selectedParentId = 3, .requestName = "List users"}});
    ASSERT_TRUE(orphanProbe->waitUntil([&] { return orphan->state().effectiveSourceId.has_value(); }));
    orphanProbe->settle();

    // The save result shows up only in a passing state and is empty again in the final one, so it
    // is looked up among the recorded states.
    const auto& states = orphanProbe->states();
    const auto result = std::ranges::find_if(states, [](const RequestTabState& s) { return s.saveResult.has_value(); });
    ASSERT_NE(result, states.end());
    EXPECT_EQ(result->saveResult,
              (RequestSavedToCollection{
                  .nodeId = 5, .name = "List users", .breadcrumb = "collection 1 / folder 3 / List users"}));
    const auto& done = orphan->state();
    EXPECT_EQ(done.effectiveSourceId, 5);
    EXPECT_FALSE(done.saveResult.has_value());
    EXPECT_FALSE(done.isSavingToCollection);
    EXPECT_EQ(done.saveStatus, RequestSaveStatus::canSaveExisting);
    EXPECT_FALSE(done.canSave());
    // The tab stays on id 5 but turns from an orphaned request into an ordinary one, so later
    // edits belong to the placed node.
    EXPECT_EQ(orphan->tabContentId(), 5);
    EXPECT_EQ(orphan->tabType(), TabType::apiRequest);
    const auto node = w.requests->collections().getNodeById(5);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->parentId, 3);
    EXPECT_EQ(node->name, "List users");
    // Exactly one creation is announced, although the node existed before and was only renamed and
    // moved.
    EXPECT_EQ(created, std::vector<std::int64_t>{5});
}

TEST_F(RequestTabBlocTest, ASaveIntoARequestWhoseNodeWentStoresANewRequestWithTheTabsContent) {
    w.db->nodes().insert(nodeRow(3, 1, "folder", 1));
    ASSERT_NO_FATAL_FAILURE(openUnplacedRequest());
    // Edited before the node is deleted, so the PUT found in the new node at the end can have come
    // only from the tab's draft.
    orphan->add(UpdateRequestType{5, "PUT"});
    orphanProbe->settle();
    // Discarded elsewhere (its tab closed with "Don't Save" in another window, or synced away).
    w.requests->collections().deleteNode(5);
    ASSERT_FALSE(w.requests->collections().nodeExists(5));

    orphan->add(SaveRequestToCollection{5, {.selectedParentId = 3, .requestName = "Kept"}});
    ASSERT_TRUE(orphanProbe->waitUntil([&] { return orphan->state().effectiveSourceId.has_value(); }));
    orphanProbe->settle();
    const auto saved = *orphan->state().effectiveSourceId;
    // The deleted id is not used again: the content gets a new node, and node 5 stays gone.
    EXPECT_NE(saved, 5);
    EXPECT_FALSE(orphan->state().saveError.has_value());
    const auto node = w.requests->collections().getNodeById(saved);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->name, "Kept");
    EXPECT_EQ(node->parentId, 3);
    EXPECT_EQ(w.persisted(saved).method, "PUT");
    EXPECT_FALSE(w.requests->collections().nodeExists(5));
}

TEST_F(RequestTabBlocTest, AHistoryItemSavedIntoACollectionBecomesANewNodeThatTheTabThenFollows) {
    // No node has the id 77, so there is nothing to rename or move and the save has to create a
    // node.
    auto history = w.tab(77, TabType::historyItem);
    BlocProbe<RequestTabBloc> historyProbe(*history);
    history->add(LoadRequest{77});
    ASSERT_TRUE(historyProbe.waitUntil([&] { return history->state().saveStatus.has_value(); }));
    history->add(UpdateRequestType{77, "DELETE"});
    historyProbe.settle();
    history->add(SaveRequestToCollection{77, {.selectedParentId = 1, .requestName = "Remove"}});
    ASSERT_TRUE(historyProbe.waitUntil([&] { return history->state().effectiveSourceId.has_value(); }));
    historyProbe.settle();

    const auto saved = *history->state().effectiveSourceId;
    EXPECT_NE(saved, 77);
    EXPECT_EQ(history->tabContentId(), saved);
    EXPECT_EQ(w.persisted(saved).method, "DELETE");
    EXPECT_EQ(w.requests->collections().getNodeById(saved)->parentId, 1);
    // From now on the tab writes into the new node and checks it, whatever id it is asked about.
    history->add(UpdateRequestType{saved, "PATCH"});
    EXPECT_TRUE(historyProbe.waitUntil([&] { return w.persisted(saved).method == "PATCH"; }));
    // Asks with the old id on purpose. Looking up 77 would find no node, while the tab now answers
    // for the one it created.
    history->add(CheckRequestSaveStatus{77});
    historyProbe.settle();
    EXPECT_EQ(history->state().saveStatus, RequestSaveStatus::canSaveExisting);
    EXPECT_FALSE(history->state().saveError.has_value());
}

TEST_F(RequestTabBlocTest, AFailedPlacementReportsWhyAndKeepsTheDraft) {
    auto history = w.tab(78, TabType::historyItem);
    BlocProbe<RequestTabBloc> historyProbe(*history);
    history->add(LoadRequest{78});
    ASSERT_TRUE(historyProbe.waitUntil([&] { return history->state().saveStatus.has_value(); }));
    history->add(UpdateRequestType{78, "PUT"});
    historyProbe.settle();
    // Without the table the insert must fail, which sets off the error path with a real database
    // error.
    w.db->database().execute("DROP TABLE nodes");
    history->add(SaveRequestToCollection{78, {.selectedParentId = 1, .requestName = "Lost"}});
    ASSERT_TRUE(historyProbe.waitUntil([&] { return history->state().saveError.has_value(); }));
    historyProbe.settle();
    EXPECT_TRUE(history->state().saveError->message.starts_with("Failed to save request to collection: "))
        << history->state().saveError->message;
    // The flag has to drop on failure too, or the tab would look as if it were saving forever. The
    // draft and the id 78 stay, so nothing typed is lost.
    EXPECT_FALSE(history->state().isSavingToCollection);
    EXPECT_EQ(history->state().draft.method, "PUT");
    EXPECT_EQ(history->tabContentId(), 78);
}

TEST_F(RequestTabBlocTest, AHistoryItemNeverWritesToANode) {
    load();
    auto history = w.tab(77, TabType::historyItem);
    history->add(UpdateRequestType{77, "DELETE"});
    history->add(UpdateRawBodyContent{"x"});
    drainEvents();
    // Closing is the moment when a request tab writes what is still pending, so the history tab is
    // destroyed here to show that it writes nothing even then.
    history.reset();
    probe.settle();
    EXPECT_EQ(w.persisted(), w.stored());
}

TEST_F(RequestTabBlocTest, TheAutomaticHeadersFollowTheDraft500msAfterTheLastEdit) {
    load();
    // Brings in the first set of automatic headers. There is no body yet, so Content-Length is not
    // among them.
    w.clock.advance(500ms);
    probe.settle();
    ASSERT_FALSE(bloc->state().autoHeaders.empty());
    const auto hasLength = [&] {
        return std::ranges::any_of(bloc->state().autoHeaders,
                                   [](const Header& h) { return h.key == "Content-Length"; });
    };
    EXPECT_FALSE(hasLength());
    bloc->add(UpdateBodyType{BodyType::raw});
    bloc->add(UpdateRawBodyContent{"{\"a\":1}"});
    // All edits happen at the same fake time, so the headers are due 500 ms from here, and the
    // URL's own 300 ms write falls due on the way. If that write coming back restarted the delay,
    // the last check would fail.
    for (int i = 0; i < 5; ++i) typeUrl("https://api.test/u" + std::to_string(i), "");
    w.clock.advance(499ms);
    probe.settle();
    EXPECT_FALSE(hasLength());
    w.clock.advance(1ms);
    probe.settle();
    EXPECT_TRUE(hasLength());
}

// A pasted command replaces the request at once in the node, keeps the scripts, and can be undone
// for 20 seconds; the undo puts the old request back in the draft and the node.
TEST_F(RequestTabBlocTest, AnAppliedCurlPasteIsWrittenAtOnceAndCanBeUndoneForTwentySeconds) {
    load();
    bloc->add(UpdatePreScript{"lumo.test('kept', () => {});"});
    probe.settle();
    RequestData pasted{.url = "https://pasted.test/items", .method = "POST"};
    pasted.headers = {Header{.key = "X-Trace", .value = "1"}};
    // A pasted request brings no scripts of its own into the tab: the draft must keep the one set
    // above.
    pasted.prescript = "// not taken";
    bloc->add(ApplyCurlToRequest{pasted});
    probe.settle();
    const auto& applied = bloc->state();
    EXPECT_EQ(applied.draft.url, "https://pasted.test/items");
    EXPECT_EQ(applied.draft.method, "POST");
    EXPECT_EQ(applied.draft.prescript, "lumo.test('kept', () => {});");
    ASSERT_TRUE(applied.curlPasteSnapshot);
    // The snapshot holds the request as it was before the paste, which is what the undo restores.
    EXPECT_EQ(applied.curlPasteSnapshot->url, "https://api.test/users");
    ASSERT_TRUE(nodeBecomes([](const RequestData& r) { return r.url == "https://pasted.test/items"; }));
    EXPECT_EQ(w.persisted().headers.size(), 1u);

    bloc->add(UndoCurlPaste{});
    probe.settle();
    EXPECT_FALSE(bloc->state().curlPasteSnapshot);
    EXPECT_EQ(bloc->state().draft.url, "https://api.test/users");
    // The undo resets the persisted copy together with the draft, so the tab does not show the
    // restored request as an unsaved change.
    EXPECT_EQ(bloc->state().persisted, bloc->state().draft);
    ASSERT_TRUE(nodeBecomes([](const RequestData& r) { return r.url == "https://api.test/users"; }));
    EXPECT_TRUE(w.persisted().headers.empty());

    // Past 20 seconds the offer is gone and an undo changes nothing.
    bloc->add(ApplyCurlToRequest{pasted});
    probe.settle();
    // One millisecond short of the period the offer must still stand; the next step reaches the
    // period exactly and ends it.
    w.clock.advance(RequestTabBloc::kCurlUndoPeriod - 1ms);
    drainEvents();
    EXPECT_TRUE(bloc->state().curlPasteSnapshot);
    w.clock.advance(1ms);
    probe.settle();
    EXPECT_FALSE(bloc->state().curlPasteSnapshot);
    // With the snapshot gone there is nothing to restore, so the pasted request stays in the
    // draft.
    bloc->add(UndoCurlPaste{});
    probe.settle();
    EXPECT_EQ(bloc->state().draft.url, "https://pasted.test/items");
}

TEST_F(RequestTabBlocTest, ACurlErrorShowsForEightSecondsAndAHistoryItemKeepsNoUndo) {
    load();
    bloc->add(ShowCurlPasteError{"cURL command is missing a URL"});
    probe.settle();
    EXPECT_EQ(bloc->state().curlPasteError, "cURL command is missing a URL");
    w.clock.advance(RequestTabBloc::kCurlErrorPeriod);
    probe.settle();
    EXPECT_FALSE(bloc->state().curlPasteError);

    // Uses the id of the stored request on purpose: if a history tab did write, node 2 would
    // change and the last check would catch it.
    auto history = w.tab(2, TabType::historyItem);
    BlocProbe<RequestTabBloc> historyProbe{*history};
    history->add(LoadRequest{2});
    historyProbe.settle();
    history->add(ApplyCurlToRequest{RequestData{.url = "https://pasted.test/", .method = "GET"}});
    historyProbe.settle();
    EXPECT_EQ(history->state().draft.url, "https://pasted.test/");
    EXPECT_FALSE(history->state().curlPasteSnapshot);
    EXPECT_EQ(w.persisted().url, "https://api.test/users");
}

}  // namespace
}  // namespace tolvo::testing
