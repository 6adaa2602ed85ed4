/*
 * Tests how tab changes reach the database writer through a debounced manager and a queue.
 * Additions go straight into the queue, whereas removals wait until no further one has come for
 * 300 ms and then enter it as a batch. The writer stamps each call with the fake time, so the
 * expected strings check order and spacing together. Failures are seen only in the recorded log,
 * as the queue carries on after them.
 */
#include "core/cache/tab_operation_queue.h"

#include <gtest/gtest.h>

#include "core/event_loop.h"
#include "core/logging/log_destination.h"
#include "testing/fake_clock.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

// Records writes with the fake time they started; chosen ones fail.
struct RecordingTabWriter : TabEntryWriter {
    explicit RecordingTabWriter(FakeClock& c) : clock(c) {}
    FakeClock& clock;
    std::vector<std::string> calls;
    std::set<std::string> failing;

    // Notes the call before deciding its outcome, so failed operations are listed as well. The
    // futures are complete when returned, so the gaps between stamps come from the queue and not
    // from the writer.
    Future<Result<void>> record(const std::string& call) {
        calls.push_back(call + "@" + std::to_string(clock.nowMs() % 100000));
        if (failing.contains(call)) return makeReadyFuture(Result<void>(fail("db", call + " failed")));
        return makeReadyFuture(Result<void>());
    }
    Future<Result<void>> upsertTab(const TabUpsert& tab) override { return record("add " + tab.tabName); }
    Future<Result<void>> deleteTab(std::int64_t id) override { return record("delete " + std::to_string(id)); }
};

// Keeps level, function, message and metadata as one line, with "-" for absent metadata, so that a
// whole log can be compared at once.
struct LineRecorder : LogDestination {
    std::vector<std::string> lines;
    bool isReady() const override { return true; }
    void log(const std::string&, const std::string&, const std::string& function, LogLevel level,
             const std::string& message, std::optional<LogMetadata> metadata) override {
        lines.push_back(std::string(logLevelName(level)) + " " + function + " " + message + " " +
                        (metadata ? metadata->dump() : "-"));
    }
};

class TabQueueTest : public ::testing::Test {
protected:
    void SetUp() override { setLogDestination(log); }
    // The destination is global; without this, later tests would go on writing to this fixture's
    // recorder.
    void TearDown() override { setLogDestination(nullptr); }
    // Returns every call since the start of the test, not just those made during the step.
    std::vector<std::string> callsAfter(std::chrono::milliseconds t) {
        clock.advance(t);
        return writer->calls;
    }

    // The start time is a whole multiple of 100000 ms, so the writer's remainder begins at 0 and
    // "@500" means 500 ms into the test.
    FakeClock clock{FakeClock::TimePoint(std::chrono::seconds(1800000000))};
    std::shared_ptr<LineRecorder> log = std::make_shared<LineRecorder>();
    std::shared_ptr<RecordingTabWriter> writer = std::make_shared<RecordingTabWriter>(clock);
    TabOperationQueue queue{clock};
    // Declared after the queue and the clock it refers to, and so destroyed before them.
    DebouncedTabManager manager{queue, clock};
};

TEST_F(TabQueueTest, RemovalsWithinTheWindowBecomeOneOrderedBatch) {
    manager.scheduleTabRemoval(1, writer);
    clock.advance(100ms);
    manager.scheduleTabRemoval(2, writer);
    manager.scheduleTabRemoval(1, writer);
    clock.advance(100ms);
    manager.scheduleTabRemoval(3, writer);
    // The list is a copy: clearing it must not lose the pending removals.
    auto pending = manager.pendingRemovalIds();
    pending.clear();
    EXPECT_EQ(manager.pendingRemovalIds(), (std::vector<std::int64_t>{1, 2, 3}));
    // The last removal came at 200 ms and restarted the wait, so the batch is due at 500 ms; this
    // step stops at 499 ms. The repeated id 1 keeps its first place and is deleted once.
    EXPECT_TRUE(callsAfter(299ms).empty());
    EXPECT_EQ(callsAfter(20ms), (std::vector<std::string>{"delete 1@500", "delete 2@505", "delete 3@510"}));
    EXPECT_TRUE(manager.pendingRemovalIds().empty());
}

TEST_F(TabQueueTest, OperationsRunInOrderFiveMillisecondsApartAndFailuresDoNotStopTheQueue) {
    writer->failing = {"add Users"};
    manager.scheduleTabAdd(TabUpsert{.tabName = "Users", .sourceId = 7}, writer);
    manager.scheduleTabAdd(TabUpsert{.tabName = "Orders", .sourceId = 8}, writer);
    manager.scheduleTabAdd(TabUpsert{.tabName = "Health", .sourceId = 9}, writer);
    drainEvents();
    // The 5 ms pause follows a success. Users fails at 0, so Orders runs at once, and Health comes
    // 5 ms after Orders.
    EXPECT_EQ(callsAfter(20ms), (std::vector<std::string>{"add Users@0", "add Orders@0", "add Health@5"}));
    ASSERT_EQ(log->lines.size(), 1u);
    // The text itself contains a bracket followed by a quote, which would end a plain raw string;
    // hence the x delimiter.
    EXPECT_EQ(
        log->lines[0],
        R"x(error logQueueOperationFailed Failed operation {"description":"Add tab Users (sourceId=7)","error":"add Users failed"})x");
    EXPECT_FALSE(queue.isProcessing());
}

TEST_F(TabQueueTest, FlushDeletesPendingRemovalsAtOnceAndLogsEachFailure) {
    writer->failing = {"delete 2"};
    manager.scheduleTabRemoval(1, writer);
    manager.scheduleTabRemoval(2, writer);
    manager.scheduleTabRemoval(3, writer);
    auto flushed = manager.flushPendingRemovals();
    // Only events are drained and the clock stands still: a flush waits for neither the 300 ms
    // window nor the 5 ms spacing.
    drainEvents();
    EXPECT_TRUE(flushed.isReady());
    EXPECT_EQ(writer->calls, (std::vector<std::string>{"delete 1@0", "delete 2@0", "delete 3@0"}));
    EXPECT_EQ(log->lines,
              std::vector<std::string>{
                  R"(error logFlushRemovalError Failed to flush removal {"tab_id":2,"error":"delete 2 failed"})"});
    EXPECT_EQ(callsAfter(1s).size(), 3u);  // the timer no longer fires a batch
}

TEST_F(TabQueueTest, CancelDropsPendingRemovalsAndQueuedAdditions) {
    manager.scheduleTabAdd(TabUpsert{.tabName = "Users", .sourceId = 7}, writer);
    manager.scheduleTabAdd(TabUpsert{.tabName = "Orders", .sourceId = 8}, writer);
    manager.scheduleTabRemoval(1, writer);
    manager.cancelAllOperations();
    // The first addition had already started; the second never runs.
    EXPECT_EQ(callsAfter(1s), (std::vector<std::string>{"add Users@0"}));
    EXPECT_FALSE(queue.isProcessing());
    EXPECT_EQ(log->lines, std::vector<std::string>{"debug logCancelAllOperations Cancelled all pending operations -"});
    // With nothing pending the future is ready at once, without draining events.
    EXPECT_TRUE(manager.flushPendingRemovals().isReady());
}

}  // namespace
}  // namespace tolvo
