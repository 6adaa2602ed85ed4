/*
 * Imports one sample file per supported format into an empty workspace and compares the resulting
 * rows with a table of expected counts, names and one request looked at closely. A single
 * parameterised body serves the whole table, and empty strings in a case switch off the parts that
 * do not apply to its file. A separate test imports one file twice through the same fixture, which
 * shows that rows are matched to the existing ones and not added again.
 */
#include <gtest/gtest.h>

#include "import_fixture.h"
#include "model/request_data.h"

namespace tolvo::testing {
namespace {

const std::filesystem::path kData = TOLVO_SOURCE_DIR "/tolvo-cli/tests/convert/data";

struct FormatCase {
    const char* file;
    const char* collection;  // empty: the file holds environments only
    int folders;
    int requests;
    std::vector<std::string> environments;
    // One request picked out for a close look; empty skips that part, and then the method, URL and
    // parent are not read either.
    const char* requestName;
    const char* method;
    const char* url;
    const char* parentName;  // the folder or collection that holds that request
};

class ImportFormatsTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ImportFormatsTest, AFileLandsInTheWorkspaceAsItsTreeAndRequests) {
    const FormatCase& c = GetParam();
    ImportFixture fx;
    const ImportResult result = fx.importFile(kData / c.file);
    EXPECT_TRUE(result.errors.empty()) << (result.errors.empty() ? "" : result.errors.front());

    const auto collections = fx.nodes("collection");
    // Looks at the first character, so an empty string takes the branch that expects no collection
    // at all.
    if (*c.collection) {
        ASSERT_EQ(collections.size(), 1u);
        EXPECT_EQ(collections[0].name, c.collection);
        // A freshly imported row is a local creation still to be pushed; the second import in
        // ImportTwiceTest turns this into "update".
        EXPECT_EQ(collections[0].pendingSyncOperation, "create");
        EXPECT_EQ(collections[0].syncStatus, "pending_push");
    } else {
        EXPECT_TRUE(collections.empty());
    }
    EXPECT_EQ(static_cast<int>(fx.nodes("folder").size()), c.folders);
    EXPECT_EQ(static_cast<int>(fx.nodes("request").size()), c.requests);
    EXPECT_EQ(result.requests, c.requests);

    std::vector<std::string> envs;
    // Sorted by name, so a case must list its environments alphabetically, as "Default" before
    // "Staging".
    for (const auto& e : fx.db->environments().select({.orderBy = "name"})) envs.push_back(e.name);
    EXPECT_EQ(envs, c.environments);

    if (*c.requestName) {
        auto row = fx.node(c.requestName);
        ASSERT_TRUE(row) << c.requestName;
        const auto request = RequestData::fromJson(row->requestJson.value_or(""));
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.url, c.url);
        ASSERT_TRUE(row->parentId);
        // The request stores its parent's id, so the parent is fetched by id and then compared by
        // name; for a request outside any folder that is the collection itself, as with "Curl
        // Import".
        auto parent = fx.db->nodes().selectFirst({.where = "id = ?", .params = {db::SqlValue(*row->parentId)}});
        ASSERT_TRUE(parent);
        EXPECT_EQ(parent->name, c.parentName);
    }
    // Every node points inside this workspace.
    for (const auto& n : fx.db->nodes().select()) {
        // A node without a parent is a root and has nothing to check.
        if (!n.parentId) continue;
        EXPECT_TRUE(fx.db->nodes().selectFirst(
            {.where = "id = ? AND work_space_id = ?", .params = {db::SqlValue(*n.parentId), db::SqlValue(1)}}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryFormatTheToolReads, ImportFormatsTest,
    ::testing::Values(
        FormatCase{
            "postman_collection.json", "Shop API", 1, 6, {}, "List orders", "GET", "{{baseUrl}}/orders", "Orders"},
        FormatCase{"postman_environment.json", "", 0, 0, {"Staging"}, "", "", "", ""},
        FormatCase{"insomnia_v4.json",
                   "Billing",
                   1,
                   3,
                   {"Default", "Staging"},
                   "Create invoice",
                   "POST",
                   "{{baseUrl}}/invoices",
                   "Admin"},
        FormatCase{"insomnia_v5.yaml",
                   "Payments",
                   1,
                   3,
                   {"Base Environment"},
                   "Refund",
                   "GET",
                   "{{base}}/refunds",
                   "Payments"},
        FormatCase{"recording.har",
                   "HAR Import -   Home  ",
                   1,
                   3,
                   {},
                   "POST /api/cart",
                   "POST",
                   "https://shop.example.com/api/cart",
                   "Home"},
        FormatCase{// An API's servers arrive as environments, one each, holding its baseUrl.
                   "openapi3.yaml",
                   "Pet Store",
                   4,
                   7,
                   {"Production"},
                   "Delete a pet",
                   "DELETE",
                   "{{baseUrl}}/pets/{{petId}}",
                   "pets"},
        FormatCase{"swagger2.json",
                   "Legacy Orders",
                   1,
                   1,
                   {"orders.example.com"},
                   "List orders",
                   "GET",
                   "{{baseUrl}}/orders",
                   "orders"},
        FormatCase{"requests.curl",
                   "Curl Import",
                   0,
                   3,
                   {},
                   "POST Orders",
                   "POST",
                   "https://api.example.com/v1/orders",
                   "Curl Import"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "insomnia_v5.yaml" becomes
        // "insomnia_v5_yaml"; the extension stays part of the name.
        std::string name = info.param.file;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// The second importFile builds its index from the rows the first one wrote, and that index is what
// lets the processor find them again.
TEST(ImportTwiceTest, TheSameFileAgainUpdatesTheRowsInPlaceAndAddsNone) {
    ImportFixture fx;
    fx.importFile(kData / "insomnia_v4.json");
    const auto before = fx.db->nodes().count();
    const auto firstIds = fx.db->nodes().select({.orderBy = "id"});
    const auto again = fx.importFile(kData / "insomnia_v4.json");
    EXPECT_TRUE(again.errors.empty());
    EXPECT_EQ(fx.db->nodes().count(), before);
    // The file brings "Default" and "Staging"; four rows here would mean the environments had been
    // added a second time.
    EXPECT_EQ(fx.db->environments().count(), 2);
    for (const auto& n : fx.db->nodes().select({.orderBy = "id"}))
        EXPECT_EQ(n.pendingSyncOperation, "update") << n.name;
    const auto secondIds = fx.db->nodes().select({.orderBy = "id"});
    // Both lists are sorted by id, so equal positions must hold equal ids; the size check comes
    // first because the loop indexes both lists by the length of the first.
    ASSERT_EQ(firstIds.size(), secondIds.size());
    for (std::size_t i = 0; i < firstIds.size(); ++i) EXPECT_EQ(firstIds[i].id, secondIds[i].id);
}

}  // namespace
}  // namespace tolvo::testing
