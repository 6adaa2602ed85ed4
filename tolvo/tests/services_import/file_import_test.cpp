// The import of several files through the real tool, as the import dialog runs it: each file is
// over (its processor freed, its staging let go) before the next begins and before the import
// reports its end, so nothing of an import still holds the workspace database once it is over.
#include "services/import/file_import.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "import_fixture.h"
#include "testing/event_loop_wait.h"
#include "testing/temp_dir.h"

namespace tolvo::testing {
namespace {

// A Postman collection of `requests` requests in one folder.
std::filesystem::path writeCollection(const testkit::TempDir& dir, const std::string& name, int requests) {
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < requests; ++i)
        items.push_back({{"name", name + " " + std::to_string(i)},
                         {"request", {{"method", "GET"}, {"url", "https://shop.test/" + std::to_string(i)}}}});
    const nlohmann::json doc = {
        {"info", {{"name", name}, {"schema", "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}}},
        {"item", nlohmann::json::array({{{"name", "Items"}, {"item", items}}})}};
    return dir.write(name + ".postman_collection.json", doc.dump());
}

TEST(FileImportTest, EachFileIsOverBeforeTheNextAndNothingOfTheImportOutlivesIt) {
    ImportFixture fx;
    testkit::TempDir dir;
    const std::vector<ImportFileRef> files{{.name = "Shop", .path = writeCollection(dir, "Shop", 450)},
                                           {.name = "Bank", .path = writeCollection(dir, "Bank", 230)}};
    // The database's holders while nothing is imported: the fixture and the import's services.
    long holders = 0;
    std::vector<long> holdersAtEachFile;
    std::optional<long> holdersAtTheRecord;
    FileImport import(FileImportServices{
        .database = fx.db,
        .workspaceId = ImportFixture::kWorkspace,
        .cli = &fx.cli,
        .newId = [ids = fx.ids] { return ++*ids; },
        .clock = &fx.clock,
        .recordHistory = [&](const ImportHistoryEntry&) { holdersAtTheRecord = fx.db.use_count(); }});
    holders = fx.db.use_count();

    auto analyses = import.analyzeFiles(files);
    ASSERT_TRUE(runEventLoopUntil([&] { return analyses.isReady(); }, 30000));
    ASSERT_EQ(analyses.value().size(), 2u);
    ASSERT_TRUE(analyses.value()[0].valid && analyses.value()[1].valid);
    auto outcome = import.importFiles(files, analyses.value(), [&](int, int, const ImportFileRef&, ImportResourceType) {
        holdersAtEachFile.push_back(fx.db.use_count());
    });
    std::optional<long> holdersAtTheEnd;
    auto ended = outcome.then([&](const FileImportOutcome& o) {
        holdersAtTheEnd = fx.db.use_count();
        return o;
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return ended.isReady(); }, 60000));

    const auto& o = ended.value();
    EXPECT_TRUE(o.errors.empty()) << o.errors.front();
    EXPECT_EQ(o.successes, 2);
    ASSERT_EQ(o.files.size(), 2u);
    EXPECT_EQ(o.files[0].requests, 450);
    EXPECT_EQ(o.files[1].requests, 230);
    EXPECT_EQ(o.collectionNames, (std::vector<std::string>{"Shop", "Bank"}));
    EXPECT_EQ(fx.nodes("request").size(), 680u);

    // While the files are imported the running import holds the database once more; the first
    // file's processor and staging are gone before the second file begins, and before the
    // import's record.
    ASSERT_EQ(holdersAtEachFile.size(), 2u);
    EXPECT_EQ(holdersAtEachFile[1], holders + 1);
    EXPECT_EQ(holdersAtTheRecord, holders + 1);
    EXPECT_EQ(holdersAtTheEnd, holders);
}

}  // namespace
}  // namespace tolvo::testing
