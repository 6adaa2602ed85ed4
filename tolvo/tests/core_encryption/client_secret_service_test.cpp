/*
 * Runs ClientSecretService against an in-memory store and a fake clock, and checks the secret it
 * stores, the digest it hands out and what happens when the store answers late. Futures settle
 * only as the test drains the event loop and advances the clock, which the fixture's await and
 * settle do. Expected digests are computed separately from the stored hex text by sha256OfHex.
 */
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include "core/encryption/client_secret_service.h"
#include "core/event_loop.h"
#include "testing/fake_clock.h"
#include "tolvo/tests/core/testing_log_destination.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

// Hashes the decoded bytes, not the hex text, and takes at most 32 of them. A digit without a
// partner is skipped: 65 digits give 32 pairs and the last digit is left out.
std::string sha256OfHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size() && bytes.size() < 32; i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), digest);
    std::string out;
    // Two hex digits and the terminating null.
    char buf[3];
    for (auto b : digest) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        out += buf;
    }
    return out;
}

class ClientSecretServiceTest : public RecordingDestinationTest {
protected:
    template <class T>
    void await(const Future<T>& future) {
        // An answer may need both queued events and elapsed time, so each round drains first and
        // then moves the clock, up to one second in all. ASSERT_TRUE needs a function returning
        // void, which is why this is kept apart from the settle that returns a string.
        for (int i = 0; i < 10 && !future.isReady(); ++i) {
            drainEvents();
            clock.advance(100ms);
        }
        ASSERT_TRUE(future.isReady());
    }
    std::string settle(const Future<std::string>& future) {
        await(future);
        return future.value();
    }
    // Chosen for futures of other types; it only waits, and a failed result inside the future goes
    // unnoticed here.
    template <class T>
    void settle(const Future<T>& future) {
        await(future);
    }
    std::string hash() { return settle(service.getSecretHash()); }
    std::optional<std::string> stored() const { return store.peek(ClientSecretService::storageKey); }
    bool logged(const std::string& text) const {
        for (const auto& c : sink->calls) {
            if (c.describe().find(text) != std::string::npos) return true;
        }
        return false;
    }

    // The service is built from the store and the clock, so it must be declared after them.
    FakeClock clock;
    InMemoryCredentialStore store;
    ClientSecretService service{store, clock};
};

TEST_F(ClientSecretServiceTest, FirstUseStoresASecretAndSendsOnlyItsDigest) {
    auto first = service.getSecretHash();
    // Asked for before the first request is settled; both must end with the same digest, so
    // overlapping calls may not each make their own secret.
    auto overlapping = service.getSecretHash();
    auto digest = settle(first);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->size(), 64u);
    EXPECT_EQ(stored()->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(digest, sha256OfHex(*stored()));
    EXPECT_EQ(settle(overlapping), digest);

    store.failWith(Error{"io", "store gone"});
    EXPECT_EQ(hash(), digest);  // cached: the store is not read again
}

TEST_F(ClientSecretServiceTest, StoredEntriesOfTheWrongShape) {
    auto valid = std::string(64, 'a');
    settle(store.write(ClientSecretService::storageKey, valid + "7"));
    EXPECT_EQ(hash(), sha256OfHex(valid));  // the odd trailing digit is ignored

    // Each further case takes a new service, because the first one already holds its digest. Here
    // 62 digits decode to 31 bytes, which is logged, and a new secret replaces the entry.
    ClientSecretService shortOne{store, clock};
    settle(store.write(ClientSecretService::storageKey, std::string(62, 'b')));
    auto replaced = settle(shortOne.getSecretHash());
    EXPECT_TRUE(logged("Invalid secret length: 31"));
    EXPECT_NE(*stored(), std::string(62, 'b'));
    EXPECT_EQ(replaced, sha256OfHex(*stored()));

    // The length is right but the last character is no hex digit. Unlike the short entry, this one
    // stays in the store untouched, and the caller still gets a digest.
    ClientSecretService notHex{store, clock};
    settle(store.write(ClientSecretService::storageKey, std::string(63, 'c') + "z"));
    auto inMemory = settle(notHex.getSecretHash());
    EXPECT_EQ(*stored(), std::string(63, 'c') + "z");
    EXPECT_EQ(inMemory.size(), 64u);
}

TEST_F(ClientSecretServiceTest, ClearingForgetsTheSecret) {
    auto before = hash();
    // Clearing must drop the cached digest along with the stored entry, otherwise the next hash
    // would equal the old one.
    settle(service.clearSecret());
    EXPECT_FALSE(stored());
    EXPECT_NE(hash(), before);
}

// A store whose writes answer only when the test lets them, as a keychain that asks the user does.
struct HeldWritesStore : InMemoryCredentialStore {
    Future<Result<void>> write(const std::string&, const std::string&) override {
        // Nothing is stored; the returned future stays pending until the test resolves the promise
        // kept here.
        held.emplace_back();
        return held.back().future();
    }
    std::vector<Promise<Result<void>>> held;
};

// The application goes (and its service with it) while the store is still writing a new secret:
// its answer, coming later on the event loop, must not reach the service that has gone; whoever
// waits for the secret hears that it was cancelled.
TEST_F(ClientSecretServiceTest, AnAnswerOfTheStoreAfterTheServiceHasGoneIsLeftAloneAndItsCallerCancelled) {
    // The store and the clock are declared before the service and so outlive it. A clock of its
    // own keeps the timer count at the end free of timers from the fixture's service.
    HeldWritesStore slow;
    FakeClock timers;
    auto gone = std::make_unique<ClientSecretService>(slow, timers);
    auto secret = gone->getOrCreateSecret();
    // The write has to be under way before the service is destroyed, or there would be no late
    // answer to test.
    for (int i = 0; i < 20 && slow.held.empty(); ++i) drainEvents();
    ASSERT_EQ(slow.held.size(), 1u);
    gone.reset();
    slow.held.front().resolve(Result<void>{});
    for (int i = 0; i < 20 && !secret.isReady(); ++i) {
        drainEvents();
        timers.advance(100ms);
    }
    ASSERT_TRUE(secret.isReady());
    EXPECT_TRUE(isFutureCancelled(secret.error()));
    EXPECT_EQ(timers.activeTimerCount(), 0) << "the service that had gone started its pause";
}

}  // namespace
}  // namespace tolvo
