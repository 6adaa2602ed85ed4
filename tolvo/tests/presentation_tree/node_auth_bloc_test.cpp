/*
 * Checks how the auth state holders of collections and folders load and save a node's auth against
 * a workspace database. The fixture writes a small node tree, builds a bloc over it on request and
 * gathers the NodeAuthChanged notices of the collection bus in a list. A test adds an event, lets
 * a BlocProbe settle the bloc, and then compares the emitted states, the auth text in the row and
 * the gathered notices. A notice may arrive after the bloc has settled, so tests wait for it or
 * drain the event queue before they count.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "presentation/tree/node_auth_bloc.h"
#include "testing/bloc_probe.h"
#include "tests/presentation_common_bloc_tabs/tabs_fixture.h"

namespace tolvo::testing {
namespace {

// Collection "API" (10, Basic auth) with folder "Users" (11, no stored auth) holding folder
// "Admins" (12, stored auth that is not JSON) and request 13; collection "Odd" (14) whose
// stored auth has a number where a text belongs.
struct NodeAuthBlocTest : ::testing::Test {
    // Stays the first member: the resolver and the subscription below are built from it, and
    // members are destroyed in reverse order, so the world outlives both.
    TabsWorld world;
    std::shared_ptr<AuthResolver> resolver =
        std::make_shared<AuthResolver>(repositoryAuthNodeLookup(world.collections));
    // Declared before `listening`, whose callback appends to it; in that order the subscription is
    // gone before the list is.
    std::vector<NodeAuthChanged> notices;
    Subscription listening =
        world.collectionBus.listenTo<NodeAuthChanged>([this](const NodeAuthChanged& n) { notices.push_back(n); });

    void SetUp() override {
        // Parents come before their children. The first element spells out the tuple type because
        // the loop deduces its element type from it; the bare braces after it then convert.
        for (auto [id, type, parent, name, auth] :
             {std::tuple<std::int64_t, const char*, std::optional<std::int64_t>, const char*, const char*>{
                  10, "collection", std::nullopt, "API",
                  R"({"type":"AuthType.basic","username":"ann","password":"pw"})"},
              {11, "folder", 10, "Users", nullptr},
              {12, "folder", 11, "Admins", "not json"},
              {13, "request", 12, "List", nullptr},
              {14, "collection", std::nullopt, "Odd", R"({"type":"AuthType.basic","username":5})"}}) {
            auto row = nodeRow(id, 1, type, parent);
            row.name = name;
            // A null auth leaves the column unset, which is a different case from a text that
            // cannot be read.
            if (auth) row.authData = std::optional<std::string>(auth);
            world.db->nodes().insert(row);
        }
    }
    template <class B>
    std::unique_ptr<B> holder() {
        // Each call gives a fresh bloc over the shared resolver and bus, so whatever it announces
        // reaches `notices`.
        return std::make_unique<B>(resolver, world.collections, &world.collectionBus);
    }
    // Gives the raw text of the column. The id has to be one of the rows from SetUp, since the
    // lookup result is dereferenced directly.
    std::optional<std::string> storedAuth(std::int64_t id) { return world.db->getNodeIncludingDeleted(id)->authData; }
};

TEST_F(NodeAuthBlocTest, ALoadGivesTheStoredAuthOrTheNodesDefaultThenItsChain) {
    auto collections = holder<CollectionAuthBloc>();
    BlocProbe probe(*collections);
    collections->add(LoadCollectionAuth{10});
    ASSERT_TRUE(probe.settle());
    // At least three states: loading, the node's own auth with an empty chain, then the same auth
    // once its chain is known. The auth is thus on show before the chain has been worked out.
    ASSERT_GE(probe.states().size(), 3u);
    EXPECT_EQ(std::get<CollectionAuthLoading>(probe.states()[0]).operation, "Loading authentication configuration");
    const auto& first = std::get<CollectionAuthLoaded>(probe.states()[1]);
    EXPECT_EQ(first.auth.type, AuthType::basic);
    EXPECT_EQ(first.auth.username, "ann");
    EXPECT_TRUE(first.inheritanceChain.empty());
    const auto& chained = std::get<CollectionAuthLoaded>(collections->state());
    // A root collection has no parent, so its chain holds one entry, the collection itself, and
    // that entry is the effective one.
    ASSERT_EQ(chained.inheritanceChain.size(), 1u);
    EXPECT_EQ(chained.inheritanceChain[0].label, "Collection \"API\"");
    EXPECT_TRUE(chained.inheritanceChain[0].isEffective);

    // Unreadable stored text is the default, not an error.
    collections->add(LoadCollectionAuth{14});
    ASSERT_TRUE(probe.settle());
    // Node 14 is valid JSON and names the basic type, yet the number 5 as username makes the whole
    // auth fall back to none, rather than to basic with a blank name.
    EXPECT_EQ(std::get<CollectionAuthLoaded>(collections->state()).auth.type, AuthType::none);

    auto folders = holder<FolderAuthBloc>();
    BlocProbe folderProbe(*folders);
    // Folder 11 has no text and folder 12 has text that is not JSON. Both end at the folder's
    // default, which is to inherit, where a collection's default is none.
    for (const std::int64_t id : {11, 12}) {
        folders->add(LoadFolderAuth{id});
        ASSERT_TRUE(folderProbe.settle());
        const auto* loaded = std::get_if<FolderAuthLoaded>(&folders->state());
        ASSERT_NE(loaded, nullptr) << id;
        EXPECT_EQ(loaded->auth.type, AuthType::inheritFromParent) << id;
    }
}

TEST_F(NodeAuthBlocTest, AMissingOrWrongNodeIsALoadError) {
    struct Case {
        bool collection;
        std::int64_t id;
        const char* message;
    };
    // Id 99 is in no row, while 10, 11 and 13 exist with another type than the one asked for. The
    // two failures carry different messages, so a caller can tell them apart.
    for (const auto& c : {Case{true, 99, "Collection not found"}, Case{true, 11, "Node is not a collection"},
                          Case{false, 99, "Folder not found"}, Case{false, 10, "Node is not a folder"},
                          Case{false, 13, "Node is not a folder"}}) {
        // Copied out of the state because the bloc that owns the state is destroyed at the end of
        // its branch.
        std::string message, operation;
        if (c.collection) {
            auto b = holder<CollectionAuthBloc>();
            BlocProbe probe(*b);
            b->add(LoadCollectionAuth{c.id});
            ASSERT_TRUE(probe.settle());
            const auto& e = std::get<CollectionAuthError>(b->state());
            message = e.message;
            operation = e.operation;
        } else {
            auto b = holder<FolderAuthBloc>();
            BlocProbe probe(*b);
            b->add(LoadFolderAuth{c.id});
            ASSERT_TRUE(probe.settle());
            const auto& e = std::get<FolderAuthError>(b->state());
            message = e.message;
            operation = e.operation;
        }
        EXPECT_EQ(message, c.message) << c.id;
        EXPECT_EQ(operation, "load");
    }
}

TEST_F(NodeAuthBlocTest, ASilentSaveIsStoredAndAnnouncedAndOnlyItsOwnNodesStateFollows) {
    auto folders = holder<FolderAuthBloc>();
    BlocProbe probe(*folders);
    // The load ties the bloc to node 11. Without it there would be no loaded state for the save to
    // update.
    folders->add(LoadFolderAuth{11});
    ASSERT_TRUE(probe.settle());

    Auth bearer;
    bearer.type = AuthType::bearer;
    bearer.token = "t0k";
    folders->add(SaveFolderAuthSilently{11, bearer});
    ASSERT_TRUE(probe.settle());
    EXPECT_EQ(std::get<FolderAuthLoaded>(folders->state()).auth, bearer);
    // Compared as parsed auth rather than as text, so the order of keys in the stored JSON does
    // not matter.
    EXPECT_EQ(Auth::fromMap(Json::parse(*storedAuth(11))), bearer);
    ASSERT_TRUE(world.waitUntil([&] { return notices.size() == 1; }));
    EXPECT_EQ(notices[0].nodeId, 11);
    EXPECT_EQ(notices[0].nodeType, "folder");
    // The save must also mark the row as having something to sync; "none" would mean the change is
    // not queued.
    EXPECT_NE(world.db->getNodeIncludingDeleted(11)->pendingSyncOperation, "none");

    // Another node: stored and announced, the state stays.
    const auto before = probe.states().size();
    folders->add(SaveFolderAuthSilently{12, bearer});
    ASSERT_TRUE(probe.settle());
    EXPECT_EQ(probe.states().size(), before);
    EXPECT_EQ(Auth::fromMap(Json::parse(*storedAuth(12))), bearer);
    ASSERT_TRUE(world.waitUntil([&] { return notices.size() == 2; }));

    // A write that fails changes nothing and says nothing.
    world.db->database().execute(
        "CREATE TRIGGER refuse BEFORE UPDATE ON nodes WHEN NEW.id = 11 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    Auth basic;
    // Differs from the stored bearer, so a state or row that followed the refused write would show
    // it.
    basic.type = AuthType::basic;
    folders->add(SaveFolderAuthSilently{11, basic});
    ASSERT_TRUE(probe.settle());
    EXPECT_EQ(std::get<FolderAuthLoaded>(folders->state()).auth, bearer);
    EXPECT_EQ(Auth::fromMap(Json::parse(*storedAuth(11))), bearer);
    // Gives a wrongly sent third notice the chance to arrive; counting without this could pass too
    // early.
    drainEvents();
    EXPECT_EQ(notices.size(), 2u);
}

// The node tab loads its auth as it opens, and a scheme picked at once is saved while that load
// is out: what the load read before the write must not come back over the saved scheme.
TEST_F(NodeAuthBlocTest, ALoadThatASaveOvertookNeverShowsTheAuthFromBeforeTheSave) {
    auto collections = holder<CollectionAuthBloc>();
    BlocProbe probe(*collections);
    Auth bearer;
    bearer.type = AuthType::bearer;
    bearer.token = "abc";
    collections->add(LoadCollectionAuth{10});
    // Added without settling in between, so the save comes in while the load is still under way.
    collections->add(SaveCollectionAuthSilently{10, bearer});
    ASSERT_TRUE(probe.settle());
    // Waiting for idle and draining lets a late load result land among the probed states before
    // they are examined.
    ASSERT_TRUE(world.waitUntil([&] { return collections->idle(); }));
    drainEvents();
    // Goes through the whole history, not just the final state: a brief return to "ann" with basic
    // auth would be a failure even if bearer came back afterwards.
    for (const auto& state : probe.states())
        if (const auto* loaded = std::get_if<CollectionAuthLoaded>(&state)) {
            EXPECT_EQ(loaded->auth, bearer) << "shown: " << loaded->auth.toMap().dump();
        }
    ASSERT_TRUE(std::holds_alternative<CollectionAuthLoaded>(collections->state()));
    EXPECT_EQ(std::get<CollectionAuthLoaded>(collections->state()).auth, bearer);
}

TEST_F(NodeAuthBlocTest, ASaveStartedAsTheHolderClosesIsStillStoredAndAnnounced) {
    auto collections = holder<CollectionAuthBloc>();
    Auth key;
    key.type = AuthType::apiKey;
    key.apiKey = "X-Key";
    key.apiValue = "v";
    // Called directly instead of through `add`, so the save has been started by the time the next
    // line destroys the bloc.
    collections->saveSilentlyNow(10, key);
    collections.reset();
    // The row is read after the notice has come, so this also relies on the notice being sent once
    // the write is done.
    ASSERT_TRUE(world.waitUntil([&] { return !notices.empty(); }));
    EXPECT_EQ(notices[0].nodeType, "collection");
    EXPECT_EQ(Auth::fromMap(Json::parse(*storedAuth(10))), key);
}

}  // namespace
}  // namespace tolvo::testing
