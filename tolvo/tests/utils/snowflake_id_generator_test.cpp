/*
 * Checks the bit layout, ordering and uniqueness of generated ids, and how the process-wide
 * generator is installed. The first group drives generators directly, with a hand-set clock where
 * exact milliseconds matter and with eight threads where contention matters. The second group runs
 * on a fixture that uninstalls the shared generator around each test, feeds it a fake account
 * store and compares the complete log. Together they fix the order of steps during initialization:
 * a node id is validated before anything is replaced, and written to the store only after the new
 * generator is installed.
 */
#include "utils/snowflake_id_generator.h"

#include "tests/core/testing_log_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

namespace tolvo {
namespace {

using std::chrono::milliseconds;

// A wall clock that stands still, or moves one millisecond after a given
// number of reads.
class SteppingClock : public Clock {
public:
    explicit SteppingClock(std::int64_t epochMillis) : millis_(epochMillis) {}
    TimePoint now() const override {
        // With advanceEvery(3), three reads return the same millisecond and the fourth returns the
        // next one, after which counting starts again. A limit of 0 keeps the clock still.
        if (advanceAfter_ > 0 && ++reads_ > advanceAfter_) {
            reads_ = 0;
            ++millis_;
        }
        return TimePoint(milliseconds(millis_.load()));
    }
    void set(std::int64_t millis) { millis_ = millis; }
    void advanceEvery(int reads) { advanceAfter_ = reads; }

private:
    mutable std::atomic<std::int64_t> millis_;
    // A plain counter, unlike the atomic time, so the stepping mode is for tests that read the
    // clock from one thread.
    mutable int reads_ = 0;
    int advanceAfter_ = 0;
};

constexpr std::int64_t kEpoch = SnowflakeIDGenerator::kEpochMs;

struct IdParts {
    std::int64_t millis, node, sequence;
};
// Takes an id apart from the top: milliseconds since the epoch above bit 22, ten bits of node id
// (mask 1023), then twelve bits of sequence (mask 4095).
IdParts split(std::int64_t id) {
    return {id >> 22, (id >> 12) & 1023, id & 4095};
}

TEST(SnowflakeIDGeneratorTest, LayoutOfIdsInOneAndLaterMilliseconds) {
    SteppingClock clock(kEpoch + 1000);
    SnowflakeIDGenerator generator(5, clock);
    std::int64_t first = generator.generate();
    // The first id of a millisecond has sequence 0, so the value is 1000 * 4194304 + 5 * 4096 =
    // 4194324480, and the next id in that millisecond is one higher.
    EXPECT_EQ(first, (std::int64_t{1000} << 22) | (std::int64_t{5} << 12));
    std::int64_t second = generator.generate();
    EXPECT_EQ(second - first, 1);
    clock.set(kEpoch + 1001);
    IdParts later = split(generator.generate());
    EXPECT_EQ(later.millis, 1001);
    EXPECT_EQ(later.node, 5);
    // The sequence starts over at 0 in a new millisecond; the higher time bits still make the id
    // larger.
    EXPECT_EQ(later.sequence, 0);
}

TEST(SnowflakeIDGeneratorTest, WaitsForTheNextMillisecondAfter4096Ids) {
    SteppingClock clock(kEpoch + 50);
    SnowflakeIDGenerator generator(1, clock);
    std::int64_t last = 0;
    // Uses up sequences 0 to 4095 while the clock stands still. Stepping is switched on only
    // afterwards, since moving time would restart the sequence before it ran out.
    for (int i = 0; i < 4096; ++i) last = generator.generate();
    EXPECT_EQ(split(last).sequence, 4095);
    clock.advanceEvery(3);  // the generator has to read the clock until it moves
    IdParts next = split(generator.generate());
    EXPECT_EQ(next.millis, 51);
    EXPECT_EQ(next.sequence, 0);
}

TEST(SnowflakeIDGeneratorTest, RefusesClocksThatRunBackwardsOrBeforeTheEpoch) {
    SteppingClock clock(kEpoch + 10);
    SnowflakeIDGenerator generator(0, clock);
    // Issues one id so that the generator has a last time, 10, to compare with; the step back to 9
    // is then noticed.
    generator.generate();
    clock.set(kEpoch + 9);
    EXPECT_THROW(
        {
            try {
                generator.generate();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Invalid system clock");
                // Rethrown so that EXPECT_THROW sees the exception after its text has been
                // checked.
                throw;
            }
        },
        std::runtime_error);

    SteppingClock early(kEpoch - 25);
    SnowflakeIDGenerator tooEarly(0, early);
    try {
        tooEarly.generate();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        // The 25 is the distance from the clock up to the epoch. This text belongs to a clock
        // before the epoch, while one behind the last issued id gives the text checked above.
        EXPECT_STREQ(e.what(), "Time is moving backwards.  Refusing to generate id for 25 milliseconds");
    }
    // Ten bits hold 0 to 1023, so 1024 is the first node id that doesn't fit.
    EXPECT_THROW(SnowflakeIDGenerator(1024), std::invalid_argument);
}

TEST(SnowflakeIDGeneratorTest, UniqueAndIncreasingUnderConcurrency) {
    SnowflakeIDGenerator generator(7);
    constexpr int kThreads = 8, kPerThread = 5000;
    // Sized before the threads start, so each thread appends only to its own inner vector and
    // needs no lock for it. The loop variable is captured by value because it changes while the
    // threads run.
    std::vector<std::vector<std::int64_t>> perThread(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) perThread[t].push_back(generator.generate());
        });
    for (auto& thread : threads) thread.join();
    std::set<std::int64_t> all;
    for (const auto& ids : perThread) {
        // Sorting alone would let equal neighbours pass; the size of the set below catches
        // duplicates within and across threads. At 4096 ids per millisecond, 40000 ids span at
        // least ten milliseconds, so the rollover is exercised too.
        EXPECT_TRUE(std::ranges::is_sorted(ids));
        all.insert(ids.begin(), ids.end());
        EXPECT_EQ(split(ids.front()).node, 7);
    }
    EXPECT_EQ(all.size(), std::size_t{kThreads * kPerThread});
}

class FakeAccounts : public UserNodeIdStore {
public:
    std::optional<SignedInUser> user;
    // Successful writes in call order, as user id and node id; an empty node id means the stored
    // one was cleared. A failing write throws before it is recorded.
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> writes;
    bool failWrites = false;

    std::optional<SignedInUser> currentUser() override { return user; }
    void setNodeId(std::int64_t userId, std::optional<std::int64_t> nodeId) override {
        if (failWrites) throw std::runtime_error("disk I/O error");
        writes.emplace_back(userId, nodeId);
    }
};

class SnowflakeInitializationTest : public RecordingSinkTest {
protected:
    void SetUp() override {
        RecordingSinkTest::SetUp();
        // The installed generator outlives a single test, so it is dropped before and after each
        // one; otherwise the checks for an uninitialized state would depend on test order.
        SnowflakeIDGenerator::install(nullptr);
    }
    void TearDown() override {
        SnowflakeIDGenerator::install(nullptr);
        RecordingSinkTest::TearDown();
    }
    // category|component|function|level|message of every line logged.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        for (const auto& call : sink->calls)
            result.push_back(call.category + "|" + call.component + "|" + call.function + "|" +
                             std::string(logLevelName(call.level)) + "|" + call.message);
        return result;
    }

    FakeAccounts accounts;
};

TEST_F(SnowflakeInitializationTest, InstanceBeforeInitialization) {
    EXPECT_FALSE(SnowflakeIDGenerator::isInitialized());
    try {
        SnowflakeIDGenerator::instance();
        ADD_FAILURE();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(),
                     "SnowflakeIDGenerator not initialized. Call initialize() or initializeFromStorage() first.");
    }
}

TEST_F(SnowflakeInitializationTest, InitializeInstallsAndRecordsTheNodeId) {
    accounts.user = SignedInUser{.id = 42};
    SnowflakeIDGenerator::initialize(accounts, 1023);
    EXPECT_EQ(SnowflakeIDGenerator::instance()->nodeId(), 1023);
    EXPECT_EQ(accounts.writes, (decltype(accounts.writes){{42, 1023}}));
    EXPECT_EQ(lines(), std::vector<std::string>{
                           "lifecycle|App|initialize|info|SnowflakeIDGenerator initialized with node ID: 1023"});

    // Both values lie just outside the range. They are refused before the installed generator is
    // touched, which is why node 1023 is still in place afterwards.
    for (std::int64_t bad : {-1, 1024}) {
        try {
            SnowflakeIDGenerator::initialize(accounts, bad);
            ADD_FAILURE();
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "Node ID must be between 0 and 1023 (got " + std::to_string(bad) + ")");
        }
    }
    EXPECT_EQ(SnowflakeIDGenerator::instance()->nodeId(), 1023);

    accounts.user.reset();
    // Without a signed-in user there is nobody to record the node id for, so the call fails and
    // leaves the old generator installed.
    EXPECT_THROW(SnowflakeIDGenerator::initialize(accounts, 3), std::logic_error);
    EXPECT_EQ(SnowflakeIDGenerator::instance()->nodeId(), 1023);

    // A failed write leaves the new generator installed and reaches the caller.
    accounts.user = SignedInUser{.id = 42};
    accounts.failWrites = true;
    EXPECT_THROW(SnowflakeIDGenerator::initialize(accounts, 9), std::runtime_error);
    EXPECT_EQ(SnowflakeIDGenerator::instance()->nodeId(), 9);
}

TEST_F(SnowflakeInitializationTest, InitializeFromAuthDB) {
    EXPECT_FALSE(SnowflakeIDGenerator::initializeFromAuthDB(accounts));
    accounts.user = SignedInUser{.id = 8};
    EXPECT_FALSE(SnowflakeIDGenerator::initializeFromAuthDB(accounts));
    // Neither a missing user nor a user without a node id counts as an error: both return false
    // and install nothing.
    EXPECT_FALSE(SnowflakeIDGenerator::isInitialized());

    accounts.user->nodeId = 12;
    EXPECT_TRUE(SnowflakeIDGenerator::initializeFromAuthDB(accounts));
    EXPECT_EQ(SnowflakeIDGenerator::instance()->nodeId(), 12);

    accounts.user->nodeId = 1024;
    EXPECT_FALSE(SnowflakeIDGenerator::initializeFromAuthDB(accounts));
    // An out-of-range stored id is cleared for that user, and the generator with node 12 stays.
    // This is the sole write, so loading the valid id wrote nothing back.
    EXPECT_EQ(accounts.writes, (decltype(accounts.writes){{8, std::nullopt}}));
    EXPECT_EQ(SnowflakeIDGenerator::instance()->nodeId(), 12);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "lifecycle|App|initializeFromAuthDB|debug|No user logged in",
                           "lifecycle|App|initializeFromAuthDB|debug|No node ID found for current user",
                           "lifecycle|App|initializeFromAuthDB|info|SnowflakeIDGenerator initialized from Auth DB "
                           "with node ID: 12",
                           "lifecycle|App|initializeFromAuthDB|warn|Invalid node ID: 1024 (must be 0-1023)",
                       }));
}

TEST_F(SnowflakeInitializationTest, OfflineUsesNodeZero) {
    SnowflakeIDGenerator::initializeOffline();
    EXPECT_EQ(split(SnowflakeIDGenerator::instance()->generate()).node, 0);
    EXPECT_TRUE(accounts.writes.empty());
    EXPECT_EQ(lines(), std::vector<std::string>{"lifecycle|App|initializeOffline|info|SnowflakeIDGenerator initialized "
                                                "for offline/local mode with node ID: 0"});
}

}  // namespace
}  // namespace tolvo
