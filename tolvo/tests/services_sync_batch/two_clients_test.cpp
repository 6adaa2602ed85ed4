/*
 * Runs two devices of one user against the same fake backend and checks that their node trees end
 * up equal. A local change is marked pending_push, push() sends it, and pull() fetches what lies
 * past the device's cursor and applies it to that device's database. The devices share the API
 * object, token and clock, but each has its own database and cursor. A change reaches the other
 * device only after a push on one side and then a pull on the other.
 */
#include "services/sync_apply/entity_batch_applier.h"
#include "services/sync_batch/batch_push_use_case.h"
#include "sync_batch_fixture.h"

namespace tolvo::testing {
namespace {

// One device of the user: its own workspace database, push step and applier.
struct Device {
    std::shared_ptr<WorkspaceDatabase> db;
    BatchPushUseCase push;
    EntityBatchApplier applier;
    // Server timestamp of the last batch applied here; 0 makes the first pull start from the
    // beginning.
    std::int64_t cursor = 0;

    Device(std::shared_ptr<BatchSyncApiService> api, std::shared_ptr<WorkspaceDatabase> database, const Clock& clock)
        : db(database),
          push(api, fixedWorkspaceDatabase(database)),
          applier(fixedWorkspaceDatabase(database), {.clock = &clock}) {}
};

struct TwoClientsTest : SyncBatchTest {
    // Initialized after the base fixture is built, so the client, crypto and clock that makeApi
    // uses already exist.
    std::shared_ptr<BatchSyncApiService> api = makeApi(plainHooks());
    std::unique_ptr<Device> a, b;

    BatchPullKeyHooks plainHooks() {
        auto h = hooks();
        h.decryptBatchPull = nullptr;  // nothing here is encrypted
        return h;
    }

    void SetUp() override {
        SyncBatchTest::SetUp();
        api->setEncryptionRequired(kWorkspace, false);  // as the preflight of a plain workspace says
        auto other = f.open(WorkspaceType::personal, "device-b");
        addWorkspace(*other, kWorkspace);
        // Device a works on the fixture's own database, so rows added with pending() belong to it.
        a = std::make_unique<Device>(api, db, clock);
        b = std::make_unique<Device>(api, other, clock);
    }

    // A failed ASSERT leaves only this helper; the calling test goes on.
    void push(Device& d) { ASSERT_TRUE(settle(d.push.call(token, {}, kWorkspace), clock).has_value()); }
    void pull(Device& d) {
        const auto pulled = settle(api->batchPull(token, d.cursor, kWorkspace), clock);
        ASSERT_TRUE(pulled.has_value()) << pulled.error().message;
        // The wait keeps the captured references valid while the worker runs. The cursor moves
        // only after the batch is applied; moved earlier, a batch that never reached the database
        // would not be fetched again.
        runInBackground([&] { d.applier.applyBatch(*pulled, kWorkspace); }).wait();
        d.cursor = pulled->serverTimestamp;
    }
    void edit(Device& d, std::int64_t id, const std::string& name) { rename(*d.db, id, name); }
    // Gives one line per node in id order, such as "2 folder folder 2 <1> synced", with "-" for no
    // parent. The sync status is included, so a node still waiting for its push makes the trees
    // differ.
    static std::vector<std::string> tree(Device& d) {
        std::vector<std::string> out;
        for (const auto& n : d.db->nodes().select({.where = "work_space_id = 1", .orderBy = "id"}))
            out.push_back(std::to_string(n.id) + " " + n.type + " " + n.name + " <" +
                          (n.parentId ? std::to_string(*n.parentId) : "-") + "> " + n.syncStatus);
        return out;
    }
};

TEST_F(TwoClientsTest, EditsOnEitherDeviceConvergeThroughPushAndPull) {
    const std::string json = nlohmann::json{{"url", "https://api.example/login"}, {"method", "POST"}}.dump();
    pending(1, "collection", std::nullopt);
    pending(2, "folder", 1);
    pending(3, "request", 2, "create", kWorkspace, json);
    push(*a);
    pull(*b);
    EXPECT_EQ(tree(*b), tree(*a));
    EXPECT_EQ(tree(*b), (std::vector<std::string>{"1 collection collection 1 <-> synced",
                                                  "2 folder folder 2 <1> synced", "3 request request 3 <2> synced"}));
    EXPECT_NE(b->db->getNodeIncludingDeleted(3)->requestJson->find("https://api.example/login"), std::string::npos);

    // The edits touch different nodes, so neither overwrites the other and both names must survive
    // on both devices.
    edit(*b, 3, "Login");
    edit(*a, 2, "Auth");
    push(*b);
    push(*a);
    pull(*a);
    pull(*b);
    EXPECT_EQ(tree(*a), tree(*b));
    EXPECT_EQ(a->db->getNodeIncludingDeleted(3)->name, "Login");
    EXPECT_EQ(b->db->getNodeIncludingDeleted(2)->name, "Auth");

    b->db->database().execute(
        "UPDATE nodes SET sync_status = 'pending_push', pending_sync_operation = 'delete' WHERE id = 3", {});
    push(*b);
    pull(*a);
    // The lookup includes deleted rows, so an empty answer means the row is gone, not just
    // flagged.
    EXPECT_FALSE(a->db->getNodeIncludingDeleted(3).has_value());
    EXPECT_EQ(tree(*a), tree(*b));
}

}  // namespace
}  // namespace tolvo::testing
