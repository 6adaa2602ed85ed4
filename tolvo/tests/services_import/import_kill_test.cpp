// An import whose process is killed while it writes leaves none of the file behind: the
// collection is either all there or not at all, whether the kill comes while the requests are
// staged (the file still streaming) or inside the transaction that writes them.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include "import_fixture.h"
#include "testing/interactive_process.h"
#include "testing/temp_dir.h"

namespace tolvo::testing {
namespace {

constexpr int kRequests = 450;  // more than two chunks of rows

// A collection of `kRequests` requests in one folder.
std::filesystem::path writeCollection(const testkit::TempDir& dir) {
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < kRequests; ++i)
        items.push_back({{"name", "Item " + std::to_string(i)},
                         {"request", {{"method", "GET"}, {"url", "https://shop.test/items/" + std::to_string(i)}}}});
    const nlohmann::json doc = {
        {"info",
         {{"name", "Shop"}, {"schema", "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}}},
        {"item", nlohmann::json::array({{{"name", "Items"}, {"item", items}}})}};
    return dir.write("shop.postman_collection.json", doc.dump());
}

struct KillPoint {
    const char* kind;  // what the child counts: "staged" or "written"
    const char* pauseAfter;
};

class ImportKillTest : public ::testing::TestWithParam<KillPoint> {};

TEST_P(ImportKillTest, AProcessKilledWhileItWritesLeavesNoPartOfTheCollection) {
    const KillPoint point = GetParam();
    testkit::TempDir files;
    const auto file = writeCollection(files);
    WorkspaceFixture f;
    const std::string dir = f.dir.path().string();
    {
        testkit::InteractiveProcess child({TOLVO_IMPORT_CHILD, dir, file.string(), point.pauseAfter, point.kind});
        std::vector<std::string> lines;
        for (;;) {
            auto line = child.readLine(std::chrono::seconds(60));
            ASSERT_TRUE(line) << "output so far: " << child.pendingOutput() << "\n" << child.errorText();
            lines.push_back(*line);
            if (*line == "paused") break;
        }
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2].rfind(std::string(point.kind) + " ", 0), 0u) << lines[lines.size() - 2];
        ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
        EXPECT_EQ(child.wait(), std::optional<int>(-1));
    }

    // The next start finds no sign of the import.
    auto db = f.open();
    EXPECT_TRUE(db->nodes().select({}).empty()) << "rows of a killed import stayed";

    // The same file imports whole afterwards.
    testkit::InteractiveProcess again({TOLVO_IMPORT_CHILD, dir, file.string(), "1000000"});
    std::optional<std::string> last;
    while (auto line = again.readLine(std::chrono::seconds(60))) {
        last = line;
        if (line->rfind("done", 0) == 0 || line->rfind("failed", 0) == 0) break;
    }
    EXPECT_EQ(last, std::optional<std::string>("done " + std::to_string(kRequests))) << again.errorText();
    EXPECT_EQ(again.wait(), std::optional<int>(0));
    EXPECT_EQ(db->nodes().select({.where = "type = 'request'"}).size(), static_cast<std::size_t>(kRequests));
    EXPECT_EQ(db->nodes().select({.where = "type = 'collection'"}).size(), 1u);
}

// The first chunk of requests staged while the file still streams; the collection, its folder and
// every request written inside the import's transaction.
INSTANTIATE_TEST_SUITE_P(KillPoints, ImportKillTest,
                         ::testing::Values(KillPoint{"staged", "200"}, KillPoint{"written", "202"}),
                         [](const auto& info) { return std::string(info.param.kind); });

}  // namespace
}  // namespace tolvo::testing
