/*
 * Pipes the payload fixture through the export-tolvo command, stores what it prints in a temporary
 * file and feeds that file to convert. The stream convert writes is then split by record type, and
 * ids, auth, folders, requests, presets and environments are compared with the expected values.
 * Each step needs the output of the one before, so a failed exit code stops the test and shows the
 * command's error text.
 */
#include <gtest/gtest.h>

#include "cli_run.h"
#include "testing/temp_dir.h"

namespace {

using convert_tests::cli;
using convert_tests::fixture;
using nlohmann::json;

TEST(ExportRoundTrip, ExportTolvoOutputReadsBackWithItsIdsThroughConvert) {
    tolvo::testkit::TempDir dir;
    const auto exported =
        cli({"export-tolvo", "--pretty=false"}, tolvo::testkit::readFile(fixture("export_payload.json")));
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    const auto file = dir.write("shop.tolvo.json", exported.out);
    const auto r = cli({"convert", "--from", "tolvo", file.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = convert_tests::streamLines(r.out);
    const auto collection = convert_tests::linesOfType(lines, "collection").at(0);
    // Ids this large must stay integers throughout: doubles of this size lie 512 apart, so ...720
    // and ...721 could not both survive.
    EXPECT_EQ(collection["id"], 3016223108072734720);
    // The auth settings travel as JSON text inside a string, hence the comparison with raw text,
    // not an object.
    EXPECT_EQ(collection["data"]["authConfigData"], R"({"bearerToken":"tok-1"})");
    const auto folders = convert_tests::linesOfType(lines, "folder");
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[1]["data"]["parentFolderId"], 3016223108072734721);
    const auto requests = convert_tests::linesOfType(lines, "request");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["id"], 3016223108072734730);
    EXPECT_EQ(requests[0]["data"]["url"], "{{baseUrl}}/orders");
    EXPECT_EQ(requests[0]["data"]["parameters"][0]["key"], "x");
    EXPECT_EQ(requests[0]["data"]["authType"], "apiKey");
    const auto presets = convert_tests::linesOfType(lines, "runner_preset");
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0]["data"]["selectedRequestIds"], json::array({3016223108072734730}));
    const auto environments = convert_tests::linesOfType(lines, "environment");
    ASSERT_EQ(environments.size(), 1u);
    EXPECT_EQ(environments[0]["data"]["variables"][0]["type"], "secret");
}

}  // namespace
