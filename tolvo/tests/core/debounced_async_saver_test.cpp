/*
 * Checks how edits are gathered into batches and saved after a quiet period, with a fake clock in
 * place of real waiting. Each edit goes through saveField(), and the save action from recorder()
 * turns the batch it receives into one string in `saves`. Time moves only through clock.advance(),
 * so the tests can stop one millisecond short of a save.
 */
#include "core/debounced_async_saver.h"

#include <gtest/gtest.h>

#include "testing/fake_clock.h"
#include "testing_log_destination.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

class DebouncedAsyncSaverTest : public RecordingDestinationTest {
protected:
    DebouncedAsyncSaver::SaveAction recorder(std::optional<Error> failure = std::nullopt) {
        // The batch is noted before the outcome is chosen, so failed saves count in `saves` too.
        // Values are read as std::string and dereferenced, so tests using this action must save
        // text only.
        return [this, failure](SaverValues values) {
            std::string batch;
            for (const auto& k : values.keys()) batch += k + "=" + *values.get<std::string>(k) + " ";
            saves.push_back(batch);
            return makeReadyFuture(failure ? Result<void>(std::unexpected(*failure)) : Result<void>());
        };
    }
    FakeClock clock;
    std::vector<std::string> saves;
};

TEST_F(DebouncedAsyncSaverTest, CoalescesEditsWithinTheQuietPeriodKeepingFirstOrder) {
    auto saver = DebouncedAsyncSaver::createForTextField(recorder(), "url", clock);
    saver->saveField("a", std::string("1"));
    clock.advance(200ms);
    saver->saveField("b", std::string("2"));
    clock.advance(200ms);
    saver->saveField("a", std::string("3"));
    // Each edit restarts the 300 ms wait. The edits fall at 0, 200 and 400 ms, so the save is due
    // at 700 and nothing may happen at 699. The key a keeps its first place but carries its later
    // value 3.
    clock.advance(299ms);
    EXPECT_TRUE(saves.empty());
    clock.advance(1ms);
    EXPECT_EQ(saves, std::vector<std::string>{"a=3 b=2 "});
    saver->saveField("c", std::string("4"));
    clock.advance(300ms);
    EXPECT_EQ(saves.back(), "c=4 ");
}

TEST_F(DebouncedAsyncSaverTest, DelaysOfTheThreeKinds) {
    EXPECT_EQ(DebouncedAsyncSaver::createForTextField(recorder(), "t", clock)->delay(), 300ms);
    EXPECT_EQ(DebouncedAsyncSaver::createForTabSwitch(recorder(), "t", clock)->delay(), 150ms);
    EXPECT_EQ(DebouncedAsyncSaver::createForHeavyData(recorder(), "t", clock)->delay(), 1000ms);
}

TEST_F(DebouncedAsyncSaverTest, SaveImmediatelyAndCancel) {
    auto saver = DebouncedAsyncSaver::createForTabSwitch(recorder(), "tabs", clock);
    // With nothing pending, no empty batch is saved.
    saver->saveImmediately();
    EXPECT_TRUE(saves.empty());
    saver->saveField("x", std::string("1"));
    saver->saveImmediately();
    EXPECT_EQ(saves, std::vector<std::string>{"x=1 "});
    // Runs well past the 150 ms delay to show that the immediate save left no second one behind.
    clock.advance(1s);
    EXPECT_EQ(saves.size(), 1u);

    saver->saveField("y", std::string("2"));
    saver->cancelPendingOperations();
    clock.advance(1s);
    EXPECT_EQ(saves.size(), 1u);
}

TEST_F(DebouncedAsyncSaverTest, FailedSaveIsLoggedAndTheSaverStaysUsable) {
    auto saver =
        std::make_unique<DebouncedAsyncSaver>(100ms, recorder(Error{"db", "disk full"}), "cookieOperations", clock);
    saver->saveField("k", std::string("v"));
    clock.advance(100ms);
    ASSERT_EQ(sink->calls.size(), 1u);
    EXPECT_EQ(
        sink->calls[0].describe(),
        R"(service|DebouncedAsyncSaver|flush|warn|Debounced save failed|{"saver":"cookieOperations","error":"disk full"})");
    // The failed batch is not put back; the next edit starts a new one.
    EXPECT_FALSE(saver->hasPending());
    saver->saveField("k2", std::string("v"));
    clock.advance(100ms);
    EXPECT_EQ(saves.size(), 2u);
}

}  // namespace
}  // namespace tolvo
