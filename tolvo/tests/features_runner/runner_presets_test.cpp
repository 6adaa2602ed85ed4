/*
 * Runs the preset and schedule repositories against a workspace database with a fake clock and
 * counted ids, so sort positions, sync marks and due times are predictable. Record logic such as
 * lenient parsing, run outcomes and next-run texts is checked on plain structs without a database.
 * Sync marks are read straight from the table, because a soft-deleted row no longer shows through
 * the repository. Each repository test builds its own world, so they share no rows.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "features/runner/data/repositories/runner_preset_repository.h"
#include "features/runner/data/repositories/runner_schedule_repository.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo::testing {
namespace {

using ::testing::ElementsAre;

// The declaration order matters: db is opened from f, and the repositories point at clock and
// reach db and ids through this. That captured this would dangle after a copy or move; the atomic
// member already rules both out.
struct PresetWorld {
    WorkspaceFixture f;
    std::shared_ptr<WorkspaceDatabase> db = f.open();
    FakeClock clock;
    // Atomic because the concurrent test draws ids from eight threads. Starting at 500 keeps
    // generated ids apart from the fixed 1, 10 and 11.
    std::atomic<std::int64_t> ids{500};
    RunnerPresetRepository presets{
        {.database = [this] { return db; }, .newId = [this] { return ids++; }, .clock = &clock}};
    RunnerScheduleRepository schedules{
        {.database = [this] { return db; }, .newId = [this] { return ids++; }, .clock = &clock}};

    PresetWorld() {
        addWorkspace(*db, 1);
        db->nodes().insert(nodeRow(10, 1, "collection"));
        db->nodes().insert(nodeRow(11, 1, "folder", 10));
    }
    // Exactly one of collectionId and folderId is filled. Selection and order hold the same ids in
    // different sequence, so mixing up the two lists would show.
    NewRunnerPreset preset(const std::string& name, bool isDefault = false, bool onFolder = false) {
        return {.workspaceId = 1,
                .name = name,
                .collectionId = onFolder ? std::nullopt : std::optional<std::int64_t>(10),
                .folderId = onFolder ? std::optional<std::int64_t>(11) : std::nullopt,
                .selectedRequestIds = {3, 1},
                .requestOrder = {1, 3},
                .isDefault = isDefault};
    }
    // Bypasses the repository, so a soft-deleted row still answers pending_push/delete here; gone
    // means the row itself has left the table.
    std::string syncOf(std::int64_t id) {
        const auto row = db->runnerPresets().selectFirst({.where = "id = ?", .params = {db::SqlValue(id)}});
        return row ? row->syncStatus + "/" + row->pendingSyncOperation : "gone";
    }
};

TEST(RunnerPresetRecordTest, ListsAndModesReadLeniently) {
    EXPECT_THAT(parseIdList("[3, 1,2]"), ElementsAre(3, 1, 2));
    // One bad element voids the whole list: [1,"2"] gives nothing rather than 1.
    for (const char* bad : {"", "[]", "[1,\"2\"]", "[1.5]", "{}", "nope"}) EXPECT_TRUE(parseIdList(bad).empty()) << bad;
    EXPECT_EQ(presetExecutionModeFromDatabase("parallel"), PresetExecutionMode::parallel);
    for (const char* other : {"Parallel", "PARALLEL", "", "concurrent"})
        EXPECT_EQ(presetExecutionModeFromDatabase(other), PresetExecutionMode::sequential) << other;
    RunnerPreset p{.name = "Smoke",
                   .executionMode = PresetExecutionMode::parallel,
                   .delayBetweenRequests = 2,
                   .parallelLimit = 3,
                   .selectedRequestIds = {4, 5}};
    EXPECT_EQ(p.toRunnerConfig(),
              (RunnerConfig{.mode = RunnerMode::parallel, .delaySeconds = 2, .selectedRequestIds = {4, 5}}));
    // Const, so looking up a missing key cannot add it as null; unset optionals must be written
    // out as null, while deletedAt has to be absent altogether.
    const Json j = p.toJson();
    EXPECT_TRUE(j["description"].is_null());
    EXPECT_TRUE(j["folderId"].is_null());
    EXPECT_TRUE(j["lastRunAt"].is_null());
    EXPECT_FALSE(j.contains("deletedAt"));
}

TEST(RunnerPresetRepositoryTest, CreatesInSortOrderKeepsOneDefaultAndLeavesTheSyncMarks) {
    PresetWorld w;
    const auto first = w.presets.createPreset(w.preset("Smoke", true));
    const auto second = w.presets.createPreset(w.preset("Full", true));
    EXPECT_EQ(first.sortOrder, 1);
    EXPECT_EQ(second.sortOrder, 2);
    EXPECT_FALSE(w.presets.getPresetById(first.id)->isDefault);
    EXPECT_EQ(w.presets.getDefaultPresetForNode(10, std::nullopt)->id, second.id);
    EXPECT_EQ(w.syncOf(first.id), "pending_push/create");
    EXPECT_EQ(w.presets.createPreset({.workspaceId = 1, .name = "orphan"}).sortOrder, 0);
    EXPECT_EQ(w.presets.getPresetById(first.id)->requestOrder, (std::vector<std::int64_t>{1, 3}));

    // Copies are never the default; the collection's list leaves out the folder's presets.
    w.presets.createPreset(w.preset("On folder", false, true));
    const auto copy = w.presets.duplicatePreset(second.id);
    EXPECT_EQ(copy.name, "Full (Copy)");
    EXPECT_FALSE(copy.isDefault);
    EXPECT_EQ(w.presets.duplicatePreset(copy.id).name, "Full (Copy) (Copy)");
    std::vector<std::string> names;
    for (const auto& p : w.presets.getPresetsForCollection(10)) names.push_back(p.name);
    EXPECT_THAT(names, ElementsAre("Smoke", "Full", "Full (Copy)", "Full (Copy) (Copy)"));
    EXPECT_THROW(w.presets.duplicatePreset(99999), std::runtime_error);

    // A pushed preset is edited as an update and soft-deleted; one never pushed goes outright.
    db::RunnerPresetsCompanion synced;
    // Puts the row in the state it has after a push; without this the edit and the delete below
    // would still find a pending create.
    synced.syncStatus = std::string("synced");
    synced.pendingSyncOperation = std::string("none");
    w.db->runnerPresets().update(synced, "id = ?", {db::SqlValue(first.id)});
    w.presets.updatePreset(w.presets.getPresetById(first.id)->copyWith({.name = "Smoke 2", .updatedAt = {}}));
    EXPECT_EQ(w.syncOf(first.id), "pending_push/update");
    w.presets.updateRunStatistics(first.id, 3, 1, 4, 12.5);
    EXPECT_EQ(w.syncOf(first.id), "pending_push/update");
    EXPECT_EQ(w.presets.getPresetById(first.id)->lastRunTotalCount, 4);
    w.presets.deletePreset(first.id);
    EXPECT_EQ(w.syncOf(first.id), "pending_push/delete");
    EXPECT_FALSE(w.presets.getPresetById(first.id));
    w.presets.deletePreset(copy.id);
    EXPECT_EQ(w.syncOf(copy.id), "gone");

    // second is the default at this point, so the first toggle leaves the collection with none and
    // the next one restores it.
    w.presets.toggleDefaultPreset(second.id);
    EXPECT_FALSE(w.presets.getDefaultPresetForNode(10, std::nullopt));
    w.presets.toggleDefaultPreset(second.id);
    EXPECT_EQ(w.presets.getDefaultPresetForNode(10, std::nullopt)->id, second.id);
}

// Which preset wins is left to thread timing; the rule is that one default remains, so clearing
// the old one and storing the new one must act as one step. Threads borrow w by reference and must
// be joined before it is read or destroyed, while i is copied because the loop changes it.
TEST(RunnerPresetRepositoryTest, DefaultsCreatedAtTheSameTimeLeaveExactlyOneDefault) {
    PresetWorld w;
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([&w, i] { w.presets.createPreset(w.preset("p" + std::to_string(i), true)); });
    for (auto& t : writers) t.join();
    int defaults = 0;
    for (const auto& p : w.presets.getPresetsForCollection(10)) defaults += p.isDefault ? 1 : 0;
    EXPECT_EQ(defaults, 1);
    EXPECT_NO_THROW(w.presets.getDefaultPresetForNode(10, std::nullopt));
}

TEST(RunnerScheduleTest, DescriptionsOutcomesAndTheDueQuery) {
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1767225600));
    RunnerSchedule s{.interval = "1h", .nextRunAt = now};
    struct Case {
        std::chrono::milliseconds ahead;
        const char* text;
    };
    using std::chrono::milliseconds;
    // Units are cut down, not rounded: 61000 ms is 1 minute, and 86399000 ms, one second short of
    // a day, is 23 hours. Half a second ahead counts as due, like a time already past.
    for (const auto& c : {Case{milliseconds(500), "Due now"}, Case{milliseconds(30000), "in less than a minute"},
                          Case{milliseconds(61000), "in 1 minute"}, Case{milliseconds(3600000), "in 1 hour"},
                          Case{milliseconds(86399000), "in 23 hours"}, Case{milliseconds(86400000), "in 1 day"},
                          Case{milliseconds(172800000), "in 2 days"}, Case{milliseconds(-5000), "Due now"}}) {
        s.nextRunAt = now + c.ahead;
        EXPECT_EQ(s.nextRunDescription(now), c.text) << c.ahead.count();
    }
    EXPECT_EQ((RunnerSchedule{.consecutiveFailureCount = 5}.nextRunDescription(now)), "Auto-disabled");
    EXPECT_EQ((RunnerSchedule{.isEnabled = false}.nextRunDescription(now)), "Disabled");
    EXPECT_EQ((RunnerSchedule{.interval = "2h"}.intervalDisplayName()), "Custom (2h)");

    // The fifth failure in a row switches the schedule off; going from 3 to 4 leaves it on.
    const auto fourth = RunnerSchedule{.consecutiveFailureCount = 4}.recordingFailure(now);
    EXPECT_EQ(fourth.consecutiveFailureCount, 5);
    EXPECT_FALSE(fourth.isEnabled);
    EXPECT_TRUE((RunnerSchedule{.consecutiveFailureCount = 3}.recordingFailure(now).isEnabled));
    for (auto [success, failure, total, status] : {std::tuple{0, 0, 3, "failed"}, std::tuple{0, 0, 0, "success"},
                                                   std::tuple{2, 1, 3, "partial"}, std::tuple{3, 0, 3, "success"}}) {
        // A finished run resets the failure count from 2 to 0 even when its status is failed. 0
        // passed and 0 failed of 3 is failed, but 0 of 0 is success.
        const auto r = RunnerSchedule{.consecutiveFailureCount = 2}.recordingSuccess(success, failure, total, 1.5, now);
        EXPECT_EQ(r.lastRunStatus, status);
        EXPECT_EQ(r.consecutiveFailureCount, 0);
        EXPECT_EQ(r.nextRunAt, now + std::chrono::hours(1));
    }

    PresetWorld w;
    const auto preset = w.presets.createPreset(w.preset("p"));
    const auto later = w.schedules.create(preset.id, 1, "5m");
    const auto custom = w.schedules.create(preset.id, 1, "2h");
    auto off = w.schedules.create(preset.id, 1, "2h", false);
    // Its enabled flag is not touched here, yet getDue must skip it on its failure count of 5.
    auto limited = w.schedules.create(preset.id, 1, "2h");
    limited.consecutiveFailureCount = 5;
    w.schedules.update(limited);
    std::vector<std::int64_t> due;
    for (const auto& d : w.schedules.getDue(w.clock.now())) due.push_back(d.id);
    // The 2h interval is due straight after create, whereas 5m comes due once the clock has moved
    // five minutes; custom then still sorts ahead of later.
    EXPECT_THAT(due, ElementsAre(custom.id));
    w.clock.advance(std::chrono::minutes(5));
    due.clear();
    for (const auto& d : w.schedules.getDue(w.clock.now())) due.push_back(d.id);
    EXPECT_THAT(due, ElementsAre(custom.id, later.id));
    (void)off;
}

}  // namespace
}  // namespace tolvo::testing
