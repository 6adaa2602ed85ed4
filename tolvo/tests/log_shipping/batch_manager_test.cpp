/*
 * Checks when BatchManager hands its buffered entries to the flush callback: at 100 entries, at
 * once on warn or error, and 20 seconds after the last flush. The callback from recorder stores
 * the batches in flushed, and the clock is advanced by hand, so timed flushes need no real
 * waiting. The last test covers flush results and the state after dispose.
 */
#include "log_shipping/batch_manager.h"

#include "shipper_fixture.h"

namespace tolvo {
namespace {

class BatchManagerTest : public ShipperTest {
protected:
    // The future is already finished, so a flush result can be read without waiting. The callback
    // captures the fixture, which outlives the managers because they are locals of the tests.
    BatchManager::FlushCallback recorder(bool answer = true) {
        return [this, answer](std::vector<LogEntry> batch) {
            flushed.push_back(std::move(batch));
            return makeReadyFuture(answer);
        };
    }
    std::vector<std::vector<LogEntry>> flushed;
};

TEST_F(BatchManagerTest, FlushesAtTheHundredthEntry) {
    BatchManager manager(config, recorder(), clock);
    for (int i = 0; i < 99; ++i) manager.add(entry("info", "line"));
    EXPECT_TRUE(flushed.empty());
    manager.add(entry("info", "line"));
    ASSERT_EQ(flushed.size(), 1u);
    EXPECT_EQ(flushed[0].size(), 100u);
    EXPECT_TRUE(manager.isEmpty());
}

TEST_F(BatchManagerTest, WarningsAndErrorsFlushEverythingAtOnce) {
    for (const std::string level : {"warn", "error"}) {
        flushed.clear();
        BatchManager manager(config, recorder(), clock);
        for (int i = 0; i < 10; ++i) manager.add(entry("info", "i"));
        // The entry that triggers the flush is part of it and comes last: 10 + 1 = 11.
        manager.add(entry(level, "w"));
        ASSERT_EQ(flushed.size(), 1u) << level;
        EXPECT_EQ(flushed[0].size(), 11u);
        EXPECT_EQ(flushed[0].back().message, "w");
    }
}

TEST_F(BatchManagerTest, PeriodicFlushEveryTwentySecondsRestartedByEachFlush) {
    BatchManager manager(config, recorder(), clock);
    manager.add(entry("info", "a"));
    clock.advance(std::chrono::seconds(19));
    EXPECT_TRUE(flushed.empty());
    clock.advance(std::chrono::seconds(1));
    ASSERT_EQ(flushed.size(), 1u);

    manager.add(entry("info", "b"));
    // Counted from the start, b is added at 20 s and c flushes at 30 s. Without the restart a
    // flush would come at 40 s; at 49 s there are still two, and the third comes at 50 s.
    clock.advance(std::chrono::seconds(10));
    manager.add(entry("warn", "c"));  // flushes now and restarts the 20 s
    ASSERT_EQ(flushed.size(), 2u);
    manager.add(entry("info", "d"));
    clock.advance(std::chrono::seconds(19));
    EXPECT_EQ(flushed.size(), 2u);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(flushed.size(), 3u);
}

TEST_F(BatchManagerTest, FlushResultsAndDispose) {
    BatchManager failing(config, recorder(false), clock);
    // This callback answers false, so the true result shows that flushing an empty buffer does not
    // depend on it.
    EXPECT_TRUE(failing.flush().value());  // empty buffer
    failing.add(entry("info", "x"));
    EXPECT_FALSE(failing.flush().value());

    // An exception from the callback becomes a false result and a diagnostic instead of reaching
    // the caller.
    BatchManager throwing(
        config, [](std::vector<LogEntry>) -> Future<bool> { throw std::runtime_error("boom"); }, clock);
    throwing.add(entry("info", "x"));
    EXPECT_FALSE(throwing.flush().value());
    EXPECT_TRUE(sawDiagnostic("BatchManager: Flush failed: boom"));

    flushed.clear();
    BatchManager manager(config, recorder(), clock);
    manager.add(entry("info", "x"));
    manager.dispose();
    // After dispose even an error entry is ignored, and flush answers false although the buffer is
    // empty.
    manager.add(entry("error", "y"));
    EXPECT_TRUE(manager.isEmpty());
    EXPECT_FALSE(manager.flush().value());
    // The manager named failing is still alive on the same clock, so an empty flushed also means
    // that its failed entry is not handed over again.
    clock.advance(std::chrono::minutes(5));
    EXPECT_TRUE(flushed.empty());
}

}  // namespace
}  // namespace tolvo
