// Key bundles opened on workers before the client secret's digest is known: the credential
// store, like the system keychain, only completes work started on the UI loop.
#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>

#include "core/encryption/client_secret_service.h"
#include "services/sync_keys/workspace_key_wiring.h"
#include "testing/event_loop_wait.h"
#include "tests/services_sync_keys/key_path_fixture.h"

namespace tolvo {
namespace {

using testing::KeyPathFixture;

// The secret 01 02 ... 20; its digest computed with `openssl dgst -sha256`.
const char* const kStoredSecret = "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20";
const char* const kSecretHash = "ae216c2ef5247a3782c135efa279a3e4cdc61094270f5d2be58c6204b7a612c9";

// Answers through a timer of the calling thread, as keychain jobs do: started on a worker, which
// runs no event loop, a call never completes.
class LoopBoundCredentialStore : public CredentialStore {
public:
    Future<Result<std::optional<std::string>>> read(const std::string& key) override {
        ++reads;
        Promise<Result<std::optional<std::string>>> answer;
        const auto value = key == ClientSecretService::storageKey ? std::optional<std::string>(kStoredSecret)
                                                                  : std::optional<std::string>();
        QTimer::singleShot(0, [answer, value] { answer.resolve(Result<std::optional<std::string>>(value)); });
        return answer.future();
    }
    Future<Result<void>> write(const std::string&, const std::string&) override {
        return makeReadyFuture(Result<void>());
    }
    Future<Result<void>> remove(const std::string&) override { return makeReadyFuture(Result<void>()); }

    std::atomic<int> reads{0};
};

struct UncachedSecret : ::testing::Test {
    KeyPathFixture f;
    const std::int64_t ws = KeyPathFixture::workspaceId;
    LoopBoundCredentialStore store;
    ClientSecretService secrets{store};
    TransportKeyService transport{[this] { return secrets.getSecretHash(); }, f.manager, f.keys, f.clock};

    std::string bundle() {
        f.fakeKeys.rotate(ws);
        return f.fakeKeys.seal(f.token, kSecretHash, f.user.id, ws).value();
    }
};

TEST_F(UncachedSecret, AWorkerOpeningABundleGetsTheDigestFromTheUiLoop) {
    const auto data = bundle();
    auto opened = runInBackground([&]() -> std::string {
        try {
            transport.processWorkspaceData(f.token, data, f.user.id, ws);
            return "opened";
        } catch (const std::exception& e) {
            return e.what();
        }
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return opened.isReady(); }, 20000));
    EXPECT_EQ(opened.value(), "opened");
    EXPECT_EQ(f.manager.getKey(ws), f.fakeKeys.key(ws, 1));
    EXPECT_EQ(secrets.getSecretHash().wait(), kSecretHash);
    EXPECT_EQ(store.reads.load(), 1);
}

TEST_F(UncachedSecret, TheBatchPullsStepAsksForTheDigestBeforeItsWorkerStarts) {
    auto opened = asyncWorkspaceDataProcessor(transport)(f.token, bundle(), f.user.id, ws);
    ASSERT_TRUE(runEventLoopUntil([&] { return opened.isReady(); }, 20000));
    EXPECT_TRUE(opened.value().has_value());
    EXPECT_EQ(f.manager.getKey(ws), f.fakeKeys.key(ws, 1));
}

}  // namespace
}  // namespace tolvo
