/*
 * Checks the batch sync records, which are read from and written to snake_case JSON, and the
 * records that describe an export and its result. The sync readers tolerate missing keys by using
 * defaults or empty optionals, yet throw RecordReadError on a missing id or a value of the wrong
 * kind. Some collection fields are looser and turn whatever JSON they get into text. The export
 * cases build records directly and compare the JSON, display texts and equality rules that callers
 * see.
 */
#include <gtest/gtest.h>

#include "model/batch_sync_dtos.h"
#include "model/export_options.h"

namespace tolvo {
namespace {

TEST(BatchSyncDtoTest, CollectionDefaultsAndTolerantReaders) {
    BatchCollectionDTO collection = BatchCollectionDTO::fromJson(Json::parse(
        R"({"id":7,"auth_config":{"type":"AuthType.bearer","token":"t"},"variables_data":[],"sort_order":3})"));
    EXPECT_EQ(collection.name, "");
    EXPECT_FALSE(collection.isHidden);
    EXPECT_EQ(collection.updatedAt, 0);
    // The object is stored as compact text with its keys in the order they arrived; sorted keys
    // would put "token" before "type" and fail.
    EXPECT_EQ(collection.authConfig, R"({"type":"AuthType.bearer","token":"t"})");
    EXPECT_EQ(collection.variablesData, "[]");
    EXPECT_EQ(collection.sortOrder, 3.0);
    // sort_order is held as a double, so the integer 3 that was read is written back as 3.0.
    EXPECT_EQ(collection.toJson()["sort_order"].dump(), "3.0");
    EXPECT_EQ(collection.toString(), "BatchCollectionDTO(id: 7, name: , updatedAt: 0)");

    struct Case {
        const char* value;
        std::optional<std::string> expected;
    };
    // Null and the empty string both count as absent. A string is taken as its content and not
    // quoted a second time, so an already encoded object comes out as {"a":1}; numbers and
    // booleans become their JSON text.
    const Case cases[] = {{"null", std::nullopt},
                          {R"("")", std::nullopt},
                          {R"("{\"a\":1}")", R"({"a":1})"},
                          {"12", "12"},
                          {"true", "true"}};
    for (const Case& c : cases) {
        Json map = Json::parse(std::string(R"({"id":1,"auth_config":)") + c.value + "}");
        EXPECT_EQ(BatchCollectionDTO::fromJson(map).authConfig, c.expected) << c.value;
    }
}

TEST(BatchSyncDtoTest, RequestRoundTripAndEquality) {
    // The parameters list mixes an object with a plain string on purpose of the check below:
    // elements are kept as they are, without a kind check.
    Json wire = Json::parse(R"({"id":9,"name":"Get","url":"https://x","method":"GET","parent_folder_id":3,
        "sort_order":1.5,"parameters":[{"key":"a"},"raw"],"headers":[],"body_data":"{}","is_auth_overridden":true,
        "skip_parent_scripts":false,"updated_at":1700,"created_at":1600})");
    BatchRequestDTO request = BatchRequestDTO::fromJson(wire);
    EXPECT_EQ(request.parameters->size(), 2u);
    EXPECT_EQ(request.parentCollectionId, std::nullopt);
    EXPECT_EQ(BatchRequestDTO::fromJson(request.toJson()), request);
    EXPECT_EQ(BatchRequestDTO::fromJson(wire), request);
    EXPECT_EQ(request.toString(), "BatchRequestDTO(id: 9, name: Get, method: GET, updatedAt: 1700)");
    Json changed = wire;
    // Only the second list element changes, which shows that equality compares the contents of the
    // list and not just its length.
    changed["parameters"][1] = "other";
    EXPECT_NE(BatchRequestDTO::fromJson(changed), request);
    std::vector<std::string> keys;
    // The record is kept in a named variable because items() refers to the object it was called
    // on; a temporary could be gone before the loop body runs.
    Json written = request.toJson();
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    // The input has 13 keys but 23 are written, so fields without a value are written as well.
    EXPECT_EQ(keys.size(), 23u);
    EXPECT_EQ(keys.front(), "id");
    EXPECT_EQ(keys.back(), "created_at");
}

TEST(BatchSyncDtoTest, FolderAndStrictKeys) {
    BatchFolderDTO folder = BatchFolderDTO::fromJson(Json::parse(R"({"id":2,"parent_collection_id":1})"));
    EXPECT_EQ(folder.parentCollectionId, 1);
    // A missing flag stays empty here, distinct from false, whereas a missing is_hidden on a
    // collection reads as false.
    EXPECT_EQ(folder.isAuthOverridden, std::nullopt);
    EXPECT_EQ(BatchFolderDTO::fromJson(folder.toJson()), folder);
    // These go through the request reader, where id is the one key that must be present. headers
    // must be a real list and not its encoded text, while body_data must be text and not an
    // object, unlike auth_config, which takes either.
    const char* failing[] = {R"({})",
                             R"({"id":"2"})",
                             R"({"id":2,"headers":"[]"})",
                             R"({"id":2,"body_data":{}})",
                             R"({"id":2,"is_auth_overridden":"yes"})",
                             R"({"id":2,"updated_at":1.5})"};
    for (const char* json : failing)
        EXPECT_THROW(BatchRequestDTO::fromJson(Json::parse(json)), RecordReadError) << json;
    EXPECT_THROW(BatchCollectionDTO::fromJson(Json::parse(R"({"id":1,"is_hidden":1})")), RecordReadError);
}

TEST(ExportRecordsTest, FormatsAndOptions) {
    EXPECT_EQ(exportFormatInfo(ExportFormat::tolvoWorkspace).extension, ".tolvo-workspace");
    EXPECT_EQ(exportFormatInfo(ExportFormat::tolvoEnv).id, "tolvo_env");
    EXPECT_EQ(collectionFormats(), std::vector<ExportFormat>{ExportFormat::tolvo});
    EXPECT_EQ(environmentFormats(), std::vector<ExportFormat>{ExportFormat::tolvoEnv});
    // Only maskSecrets is set, so the five true values in the output come from the member
    // defaults.
    ExportOptions options{.maskSecrets = false};
    EXPECT_EQ(options.toJson().dump(),
              R"({"mask_secrets":false,"include_scripts":true,"include_auth":true,"include_variables":true,)"
              R"("include_examples":true,"pretty_print":true})");
    EXPECT_EQ(options.toString(),
              "ExportOptions(maskSecrets: false, includeScripts: true, includeAuth: true, includeVariables: true, "
              "includeExamples: true, prettyPrint: true)");
}

TEST(ExportRecordsTest, ResultSizesAndSummary) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // The sizes sit on the unit limits. 1048575 is one byte short of a megabyte, so it stays in KB
    // and rounds to 1024.0. 1280 / 1024 is exactly 1.25 and must show 1.3, so halves round up;
    // rounding halves to even would give 1.2.
    const Case cases[] = {{1023, "1023 B"},       {1024, "1.0 KB"},    {1280, "1.3 KB"},
                          {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}, {1572864, "1.5 MB"}};
    for (const Case& c : cases)
        EXPECT_EQ(ExportResult::makeSuccess("", "f", ExportFormat::tolvo, c.bytes, 0).formattedSize(), c.text);
    // Size and line count are passed in by the caller and not measured: the content is one
    // character, yet 10 bytes are reported.
    ExportResult one = ExportResult::makeSuccess("x", "a.tolvo", ExportFormat::tolvo, 10, 1);
    EXPECT_EQ(one.summary(), "1 lines, 10 B");
    EXPECT_EQ(one.toString(), "ExportResult.success(filename: a.tolvo, format: Tolvo Collection, 1 lines, 10 B)");
    // The line counts are 1 and 5, yet the results are equal, so the line count takes no part in
    // equality.
    EXPECT_EQ(one, ExportResult::makeSuccess("x", "a.tolvo", ExportFormat::tolvo, 10, 5));
    EXPECT_EQ(one.toJson().dump(),
              R"({"success":true,"content":"x","filename":"a.tolvo","format":"tolvo","size_bytes":10,"line_count":1})");
}

TEST(ExportRecordsTest, CurlOptionsCopyWith) {
    CurlExportOptions options;
    options.indentation = "\t";
    CurlExportOptions copy = options.copyWith({.followRedirects = true});
    EXPECT_TRUE(copy.followRedirects);
    // copyWith does not carry indentation over: the source has a tab, and the copy has the
    // two-space default. The final comparison confirms that the copy equals a default record with
    // only followRedirects changed.
    EXPECT_EQ(copy.indentation, "  ");
    CurlExportOptions expected;
    expected.followRedirects = true;
    EXPECT_EQ(copy, expected);
}

}  // namespace
}  // namespace tolvo
