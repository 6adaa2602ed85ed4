// import_collection through the official client library and the real tolvo-cli: the
// confirmation describes the material, the rows land in the workspace, the open tree follows,
// and nothing stays behind in the temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "mcp_tools_fixture.h"
#include "services/mcp_tools/import_tool.h"
#include "testing/event_loop_wait.h"
#include "utils/collection_utils.h"

namespace tolvo::mcp {
namespace {

using testsupport::McpToolsTest;
namespace fs = std::filesystem;

const std::string kPostman =
    R"({"info":{"name":"Pet Store","schema":"https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
  "item":[{"name":"Pets","item":[{"name":"List pets","request":{"method":"GET","url":"https://pets.test/pets"}}]},
          {"name":"Health","request":{"method":"GET","url":"https://pets.test/health"}}]})";

TEST(ImportTextTest, NamesSizesAndPreviewsFollowTheContent) {
    const std::string openapi = R"({"openapi":"3.0.0","info":{"title":"Billing"},"paths":{}})";
    const std::string curl = "  curl   -X POST\n https://x.test/a";
    struct Case {
        std::string content;
        std::optional<std::string> given;
        std::string format;
        std::string file;
    };
    const std::vector<Case> cases = {
        {kPostman, std::nullopt, "postman", "Pet Store.postman_collection.json"},
        {openapi, std::nullopt, "openapi", "Billing.openapi.json"},
        {curl, std::nullopt, "curl", "curl_import.txt"},
        {R"({"_type":"export","resources":[]})", std::nullopt, "insomnia", "collection.insomnia.json"},
        {"[1,2]", std::nullopt, "", "import.json"},
        {kPostman, std::string("../../etc/evil.json"), "postman", "evil.json"},
        {kPostman, std::string("C:\\Users\\a\\..\\"), "postman", "collection.postman_collection.json"},
        {kPostman, std::string(".."), "postman", "collection.postman_collection.json"},
        // A collection's own name cannot lead out of the folder either.
        {R"({"info":{"name":"../up"},"item":[]})", std::nullopt, "postman", "up.postman_collection.json"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(import_text::detectedFormat(c.content), c.format) << c.content;
        EXPECT_EQ(import_text::fileName(c.content, c.given), c.file) << c.content;
    }
    EXPECT_EQ(import_text::sizeText(500), "500 B");
    EXPECT_EQ(import_text::sizeText(2048), "2.0 KB");
    EXPECT_EQ(import_text::sizeText(3145728), "3.0 MB");
    EXPECT_EQ(import_text::preview(curl), "curl -X POST https://x.test/a");
    EXPECT_EQ(import_text::preview(openapi), "Billing");
    EXPECT_EQ(import_text::preview("[1]"), "");
    const auto long300 = "curl https://x.test/" + std::string(280, 'a');
    EXPECT_EQ(import_text::preview(long300), long300.substr(0, 100) + "\xE2\x80\xA6");
}

// The server takes bodies of 1 MB at most, so the content limit is met by calling the tool itself.
TEST(ImportTextTest, ContentOverFiftyMegabytesIsRefusedBeforeAnythingElse) {
    auto tool = buildImportTool(McpToolDependencies{.collections = nullptr,
                                                    .environments = nullptr,
                                                    .requests = nullptr,
                                                    .resolver = nullptr,
                                                    .workspaceId = [] { return std::optional<std::int64_t>(); },
                                                    .ui = nullptr});
    const auto over = tool->call(Json{{"content", std::string(52428801, ' ')}}).value();
    EXPECT_TRUE(over.isError);
    EXPECT_EQ(over.content.at(0).text, "Import content exceeds maximum size of 50 MB.");
    const auto atLimit = tool->call(Json{{"content", std::string(52428800, ' ')}}).value();
    EXPECT_EQ(atLimit.content.at(0).text, "No workspace is currently loaded.");
}

TEST(ImportTextTest, TheImportFolderIsTheUsersAlone) {
    const auto folder = import_text::makeFolder();
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.filename().string().rfind("mcp_import_", 0), 0u);
    fs::remove_all(folder);
}

class ImportToolTest : public McpToolsTest {
protected:
    void SetUp() override {
        McpToolsTest::SetUp();
        previousTmp = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
        ::setenv("TMPDIR", tmp.path().c_str(), 1);
        ui = std::make_shared<WindowWorkspaceUi>(
            [this] { return windowOpen ? &window : nullptr; }, [this] { return tree.get(); }, [] { return nullptr; },
            clock,
            WindowWorkspaceUi::ImportFollowUps{.startSync = [this](std::int64_t ws) { syncs.push_back(ws); },
                                               .syncEnvironments = nullptr,
                                               .forgetResolvedSettings = nullptr});
        startTools();
        tree->add(GetCollectionDataEvent{1, false});
        ASSERT_TRUE(runEventLoopUntil([&] { return std::holds_alternative<CollectionLoaded>(tree->state()); }, 20000));
    }
    void TearDown() override {
        if (previousTmp) {
            ::setenv("TMPDIR", previousTmp->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        McpToolsTest::TearDown();
    }
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(tmp.path())) out.push_back(entry.path().filename().string());
        return out;
    }
    std::vector<db::Node> liveNodes(const std::string& type) {
        return db->nodes().select({.where = R"("work_space_id" = 1 AND "deleted_at" IS NULL AND "type" = ?)",
                                   .params = {type},
                                   .orderBy = R"("id" ASC)",
                                   .limit = {}});
    }

    testkit::TempDir tmp;
    std::optional<std::string> previousTmp;
    std::vector<std::int64_t> syncs;
};

TEST_F(ImportToolTest, AnAllowedImportWritesTheRowsAndTheTreeFollows) {
    answers = {false, true};
    const auto out = session(Json::array({
        Json{{"name", "import_collection"}, {"arguments", Json{{"content", kPostman}}}},
        Json{{"name", "import_collection"}, {"arguments", Json{{"content", kPostman}, {"filename", "../x/pets.json"}}}},
    }));
    ASSERT_EQ(out["results"].size(), 2u) << out;
    EXPECT_EQ(out["results"][0]["text"], "User denied the action.");
    const auto& done = out["results"][1];
    ASSERT_FALSE(done["isError"].get<bool>()) << done;
    EXPECT_EQ(done["text"],
              R"({"success":true,"stats":{"collections":1,"folders":1,"requests":2,"environments":0,"variables":0,)"
              R"("variablesDeleted":0}})");
    ASSERT_EQ(dialogTexts.size(), 2u);
    const auto size = import_text::sizeText(kPostman.size());
    EXPECT_EQ(dialogTexts[1],
              "An AI assistant wants to import a collection.\nFormat: postman\nSize: " + size + "\nPreview: Pet Store");

    const auto collections = liveNodes("collection");
    ASSERT_EQ(collections.size(), 1u);
    EXPECT_EQ(collections[0].name, "Pet Store");
    EXPECT_EQ(liveNodes("request").size(), 2u);
    EXPECT_TRUE(leftovers().empty()) << "the temporary folder is removed";
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            const auto* loaded = std::get_if<CollectionLoaded>(&tree->state());
            return loaded && CollectionUtils::findNodeById(loaded->collectionModelList, collections[0].id);
        },
        20000))
        << "the open tree shows the imported collection";
    EXPECT_EQ(syncs, std::vector<std::int64_t>{1});
}

TEST_F(ImportToolTest, RefusedAndFailedImportsWriteNothingAndLeaveNothingBehind) {
    answers = {true, true};
    const auto out = session(Json::array({
        Json{{"name", "import_collection"}, {"arguments", Json::object()}},
        Json{{"name", "import_collection"}, {"arguments", Json{{"content", "this is not an API"}}}},
        Json{{"name", "import_collection"},
             {"arguments", Json{{"content", "curl https://x.test/" + std::string(300, 'q')}, {"format", "postman"}}}},
    }));
    ASSERT_EQ(out["results"].size(), 3u) << out;
    EXPECT_EQ(out["results"][0]["text"], "Missing or empty \"content\" parameter.");
    for (int i : {1, 2}) {
        EXPECT_TRUE(out["results"][i]["isError"].get<bool>()) << out["results"][i];
        EXPECT_EQ(out["results"][i]["text"].get<std::string>().rfind("Stream terminated unexpectedly: ", 0), 0u)
            << out["results"][i];
    }
    ASSERT_EQ(dialogTexts.size(), 2u);
    EXPECT_NE(dialogTexts[0].find("\nFormat: auto-detect\n"), std::string::npos) << dialogTexts[0];
    EXPECT_NE(dialogTexts[0].find("\nPreview: (not detected)"), std::string::npos) << dialogTexts[0];
    EXPECT_NE(dialogTexts[1].find("\nFormat: postman\n"), std::string::npos) << dialogTexts[1];
    EXPECT_NE(dialogTexts[1].find("\nPreview: curl https://x.test/" + std::string(80, 'q') + "\xE2\x80\xA6"),
              std::string::npos)
        << dialogTexts[1];
    EXPECT_TRUE(liveNodes("collection").empty());
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(syncs.empty());
}

}  // namespace
}  // namespace tolvo::mcp
