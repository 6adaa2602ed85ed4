/*
 * Checks how stored import history is read back and what the import log records about it. The
 * tests write JSON straight into an in-memory preferences store under the service's key, let the
 * service read it, and then inspect both the returned entries and the log the service shares.
 * Reading is all or nothing: one entry that cannot be read gives an empty history and one logged
 * error. The last test covers the log's own size limit without the service.
 */
#include <gtest/gtest.h>

#include "core/preferences_store.h"
#include "services/import/import_history.h"
#include "testing/fake_clock.h"

namespace tolvo::testing {
namespace {

ImportHistoryEntry sampleEntry() {
    // A whole second plus 123456 microseconds, so that a timestamp cut to milliseconds would show;
    // it is expected back in full as "00:00:00.123456Z". The duration below, 1500750 microseconds,
    // is treated differently and is stored as 1500 whole milliseconds.
    const auto at = Clock::TimePoint(std::chrono::seconds(1767225600) + std::chrono::microseconds(123456));
    ImportSummary summary{.importId = "imp-1",
                          .timestamp = at,
                          .totalFiles = 3,
                          .successfulFiles = 2,
                          .failedFiles = 1,
                          .totalRequests = 40,
                          .totalFolders = 5,
                          .duration = std::chrono::microseconds(1500750),
                          .importedCollectionNames = {"Shop", "Billing"},
                          .warnings = {"masked secret"},
                          .performance = {.filesPerSecond = 2,
                                          .requestsPerSecond = 26,
                                          .averageFileSize = 1024.5,
                                          .averageProcessingTime = std::chrono::milliseconds(750),
                                          .peakMemoryUsage = 4096}};
    return {.importId = "imp-1",
            .timestamp = at,
            .summary = summary,
            .canUndo = true,
            .importedCollectionIds = {10, 11},
            .metadata = Json{{"source", "postman"}}};
}

// The members are declared in the order they depend on each other: the log takes the clock, and
// the service takes the preferences and the log.
struct History {
    FakeClock clock;
    InMemoryPreferencesStore preferences;
    ImportLogger log{clock};
    ImportHistoryService service{preferences, log};

    // Goes past the service and writes the raw text, which lets a test store entries that the
    // service's own types could not express.
    void store(const Json& list) { preferences.setString(ImportHistoryService::kKey, list.dump()); }
};

TEST(ImportHistoryTest, StoredEntriesReadBackInTheirOrderWithWholeMilliseconds) {
    History h;
    EXPECT_TRUE(h.service.getImportHistory().empty());
    EXPECT_TRUE(h.log.entries().empty()) << "an absent key logs nothing";

    auto first = sampleEntry();
    auto second = sampleEntry();
    second.importId = "imp-2";
    // Clearing the metrics and then replacing their map with an empty object makes sure the zeros
    // read back come from missing keys and not from stored values.
    second.summary.performance = {};
    auto secondMap = second.toMap();
    secondMap["summary"]["performance"] = Json::object();  // every metric missing reads as zero
    h.store(Json::array({first.toMap(), secondMap}));

    const auto read = h.service.getImportHistory();
    ASSERT_EQ(read.size(), 2u);
    auto expected = first;
    // The one field that does not survive unchanged: 1500.75 ms went in and 1500 ms comes back, so
    // the expected copy is adjusted before the comparison.
    expected.summary.duration = std::chrono::milliseconds(1500);
    EXPECT_EQ(read[0], expected);
    EXPECT_EQ(read[1].importId, "imp-2");
    EXPECT_EQ(read[1].summary.performance, ImportPerformanceMetrics{});
    EXPECT_EQ(first.toMap()["summary"]["durationMs"], 1500);
    EXPECT_EQ(first.toMap()["timestamp"], "2026-01-01T00:00:00.123456Z");
    // Two reads have happened by now, but the first found no key and logged nothing, so the single
    // entry belongs to the second.
    ASSERT_EQ(h.log.entries().size(), 1u);
    EXPECT_EQ(h.log.entries()[0].message, "Retrieved import history: 2 entries");
}

// Each spoiled entry is stored behind a good one, so an empty result shows that the good entry is
// dropped along with it.
TEST(ImportHistoryTest, OneEntryThatDoesNotReadEmptiesTheHistoryAndIsLogged) {
    const auto good = sampleEntry().toMap();
    struct Case {
        const char* name;
        std::function<void(Json&)> spoil;
    };
    const Case cases[] = {
        {"an id with a fraction",
         [](Json& e) {
             e["importedCollectionIds"] = Json::array({10, 1.5});
         }},
        {"a summary without its duration", [](Json& e) { e["summary"].erase("durationMs"); }},
        {"a metric of another type", [](Json& e) { e["summary"]["performance"]["filesPerSecond"] = "fast"; }},
        {"a timestamp that is no date", [](Json& e) { e["timestamp"] = "yesterday"; }},
        {"canUndo as text", [](Json& e) { e["canUndo"] = "true"; }},
        {"an entry that is no object", [](Json& e) { e = 7; }},
    };
    for (const auto& c : cases) {
        // A fresh History for each case keeps the log count at exactly one per failed read.
        History h;
        auto bad = good;
        c.spoil(bad);
        h.store(Json::array({good, bad}));
        EXPECT_TRUE(h.service.getImportHistory().empty()) << c.name;
        ASSERT_EQ(h.log.entries().size(), 1u) << c.name;
        EXPECT_EQ(h.log.entries()[0].level, ImportLogEntry::Level::error);
        EXPECT_EQ(h.log.entries()[0].message, "Failed to get import history");
    }
    // Text that is not JSON and JSON that is not an array fail in the same way, one log entry
    // each, which makes two.
    History h;
    h.preferences.setString(ImportHistoryService::kKey, "{not json");
    EXPECT_TRUE(h.service.getImportHistory().empty());
    h.store(Json::object());
    EXPECT_TRUE(h.service.getImportHistory().empty());
    EXPECT_EQ(h.log.entries().size(), 2u);
}

TEST(ImportHistoryTest, TheLogKeepsTheNewestThousandEntries) {
    FakeClock clock;
    ImportLogger log(clock);
    // 1001 messages are one more than the log holds, so "step 1" is pushed out and "step 2"
    // becomes the oldest.
    for (int i = 1; i <= 1001; ++i) log.log("step " + std::to_string(i));
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1000u);
    EXPECT_EQ(entries.front().message, "step 2");
    EXPECT_EQ(entries.back().message, "step 1001");
}

}  // namespace
}  // namespace tolvo::testing
