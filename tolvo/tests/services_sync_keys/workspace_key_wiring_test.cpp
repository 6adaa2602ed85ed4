/*
 * Checks the adapter and the functions that connect the key services to the rest of the
 * application. One test follows a sealed key from a workspace list into memory and the database,
 * and back from the database after memory is cleared. The other runs the key steps of a batch pull
 * as futures: open the bundle, decrypt the payload, check that the keys are complete.
 */
#include <gtest/gtest.h>

#include "common/json/ordered_json.h"
#include "services/sync_keys/workspace_key_wiring.h"
#include "testing/fake_backend_org_routes.h"
#include "tests/services_sync_keys/key_path_fixture.h"

namespace tolvo {
namespace {

using testing::KeyPathFixture;

TEST(WorkspaceKeyWiring, KeysDeliveredWithWorkspaceListsAreOpenedAndStoredAfterSignIn) {
    KeyPathFixture f;
    testkit::FakeOrganizations orgs{f.backend};
    const auto ws = orgs.addWorkspace("Team", std::nullopt, f.user.id);
    f.fakeKeys.rotate(ws);
    orgs.setWorkspaceKey(ws, f.fakeKeys.seal(f.token, KeyPathFixture::secretHash, f.user.id, ws).value());

    WorkspaceKeySetupAdapter setup{nullptr, nullptr, f.keys};
    // Comes before the list call: the session and the storage must be known when the response
    // arrives, since its sealed key is opened and stored then.
    setup.initialize(f.token, f.user.id, f.storage());
    ASSERT_TRUE(f.api->listWorkspaces(f.token).wait().has_value());
    EXPECT_EQ(f.manager.getKey(ws), f.fakeKeys.key(ws, 1));
    EXPECT_EQ(f.db->getEncryptionKey(ws), f.fakeKeys.key(ws, 1));

    clearWorkspaceKeys(f.keys, f.transport);
    EXPECT_FALSE(f.manager.hasKey(ws));
    EXPECT_EQ(setup.prefetchKeys({ws}), 1);  // from the database again
}

}  // namespace
}  // namespace tolvo

namespace tolvo {
namespace {

TEST(WorkspaceKeyWiring, TheBatchPullsKeyStepsRunAsFutures) {
    KeyPathFixture f;
    const auto ws = KeyPathFixture::workspaceId;
    f.fakeKeys.rotate(ws);
    const auto secret = f.encryptedWith(1, "s3cret");
    auto process = asyncWorkspaceDataProcessor(f.transport);
    auto opened = process(f.token, "not a bundle", f.user.id, ws).wait();
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().message, "TransportKeyException: workspace_data is not valid base64");
    const auto bundle = f.fakeKeys.seal(f.token, KeyPathFixture::secretHash, f.user.id, ws).value();
    // Opening this bundle brings key version 1 into memory. The decryption below depends on it, as
    // `secret` was encrypted with that version.
    EXPECT_TRUE(process(f.token, bundle, f.user.id, ws).wait().has_value());

    auto decrypt = asyncBatchPullDecryptor(
        E2EResponseTransformer([&](const std::string& v, std::int64_t id) { return f.fields.decryptOrKeep(v, id); }));
    tolvo::common::OrderedJson payload = {{"requests", {{{"body_data", secret}}}}};
    EXPECT_EQ(decrypt(payload, ws).wait()["requests"][0]["body_data"], "s3cret");

    auto ready = asyncKeyReadinessCheck(f.keys);
    EXPECT_EQ(ready(ws).wait(), Result<bool>(true));
    f.fakeKeys.withhold(ws, f.fakeKeys.rotate(ws));  // a version the backend lists but does not deliver
    // A version that cannot be had gives the value false, not an error.
    EXPECT_EQ(ready(ws).wait(), Result<bool>(false));
}

}  // namespace
}  // namespace tolvo
