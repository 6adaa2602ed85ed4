// Import adapters, the import service and the export service, on small fixture files.
#include "jar_fixture.h"
#include "services/cookies/cookie_export_service.h"
#include "services/cookies/cookie_import_service.h"
#include "testing/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace tolvo {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string fixture(const std::string& name) {
    return std::string(TOLVO_TEST_DATA_DIR) + "/" + name;
}
const CookieTime year2100 = cookieTimeFromSeconds(4102444800);

std::vector<std::string> names(const std::vector<HttpCookieModel>& cookies) {
    std::vector<std::string> out;
    for (const auto& c : cookies) out.push_back(c.name);
    return out;
}

class CookieImportExportTest : public ::testing::Test {
protected:
    testkit::Jar jar{true};
    int pauses = 0;
    CookieImportService importer{jar.repository, [this] { ++pauses; }};
    CookieExportService exporter{jar.repository};
};

TEST_F(CookieImportExportTest, DetectsFormatsByContentAndExtension) {
    struct Case {
        std::string content;
        std::string extension;
        CookieImportFormat expected;
    } cases[] = {
        {"# Netscape HTTP Cookie File\n", "", CookieImportFormat::netscape},
        {"a\tb\tc\td\te\tf\n", "", CookieImportFormat::netscape},
        {"[]", "", CookieImportFormat::json},
        {"name,domain,value\n", "", CookieImportFormat::csv},
        {testkit::readFile(fixture("postman_collection.json")), "", CookieImportFormat::postman},
        {testkit::readFile(fixture("postman_collection.json")), "json", CookieImportFormat::json},
        {"SQLite format 3", "", CookieImportFormat::chrome},
        {"whatever", "TXT", CookieImportFormat::netscape},
        {"whatever", "", CookieImportFormat::json},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CookieAdapterFactory::detectFormat(c.content, c.extension), c.expected) << c.content;
    try {
        CookieAdapterFactory::getAdapter(CookieImportFormat::autoDetect);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "No adapter found for format: CookieImportFormat.autoDetect");
    }
}

TEST_F(CookieImportExportTest, NetscapeFileWithHttpOnlyLines) {
    const auto r = importer.importFromFile(fixture("cookies.txt"), CookieImportFormat::autoDetect, 5);
    EXPECT_EQ(r.format, "netscape");
    EXPECT_EQ(r.totalProcessed, 4);
    EXPECT_THAT(names(r.importedCookies), ElementsAre("sid", "session", "token"));
    EXPECT_THAT(r.errors, ElementsAre("Line 9: Invalid Netscape format: expected 6+ tab-separated fields, got 2"));
    EXPECT_THAT(r.warnings, Contains("Line 7: Cookie validation failed for local"));
    ASSERT_EQ(r.skipped.size(), 1u);
    EXPECT_EQ(r.skipped[0].message, "Cookie is expired");
    EXPECT_EQ(r.skipped[0].field, "expires");

    const auto& sid = r.importedCookies[0];
    EXPECT_EQ(sid.domain, ".example.com");
    EXPECT_TRUE(sid.secure);
    EXPECT_EQ(sid.expires, year2100);
    EXPECT_EQ(sid.workspaceId, 5);
    EXPECT_EQ(sid.source, "import");
    EXPECT_TRUE(sid.id.has_value());
    EXPECT_TRUE(r.importedCookies[1].sessionCookie);
    EXPECT_EQ(r.importedCookies[1].path, "/v1");
    EXPECT_TRUE(r.importedCookies[2].httpOnly);
    EXPECT_EQ(r.importedCookies[2].domain, "example.org");
    // Saved without the leading dot.
    EXPECT_EQ(jar.rows()[0].domain, "example.com");
}

TEST_F(CookieImportExportTest, JsonCsvAndPostmanFiles) {
    const auto json = importer.importFromFile(fixture("cookies.json"), CookieImportFormat::autoDetect, 1);
    EXPECT_THAT(names(json.importedCookies), ElementsAre("sid", "exported", "session"));
    EXPECT_EQ(json.importedCookies[1].expires, year2100);
    EXPECT_EQ(json.importedCookies[0].sameSite, "Lax");
    EXPECT_EQ(json.importedCookies[2].value, "42");
    ASSERT_EQ(json.errors.size(), 2u);
    EXPECT_THAT(json.errors[0], StartsWith("Item 2: "));
    EXPECT_EQ(json.errors[1], "Item 3: Cookie must be a JSON object");

    const auto csv = importer.importFromFile(fixture("cookies.csv"), CookieImportFormat::autoDetect, 1);
    EXPECT_EQ(csv.format, "csv");
    ASSERT_THAT(names(csv.importedCookies), ElementsAre("sid", "plain"));
    EXPECT_TRUE(csv.importedCookies[0].httpOnly);
    EXPECT_EQ(csv.importedCookies[0].expires, year2100);
    // A comma inside a value cuts it, which shifts the later cells: the path is no path.
    EXPECT_THAT(csv.warnings, Contains("Line 3: Cookie validation failed for list"));
    EXPECT_EQ(csv.importedCookies[1].path, "/");
    EXPECT_TRUE(csv.importedCookies[1].sessionCookie);

    const auto postman = importer.importFromContent(testkit::readFile(fixture("postman_collection.json")),
                                                    CookieImportFormat::autoDetect, 1);
    EXPECT_EQ(postman.format, "postman");
    EXPECT_THAT(names(postman.importedCookies), ElementsAre("script", "cart", "lang", "bad name", "var"));
    EXPECT_EQ(postman.importedCookies[0].domain, PostmanCookieAdapter::placeholderDomain);
    EXPECT_THAT(postman.warnings, Contains("Cookie should use Secure attribute for HTTPS transmission"));
}

TEST_F(CookieImportExportTest, FailuresComeBackInTheResult) {
    struct Case {
        std::function<CookieImportResult()> run;
        std::string errorStart;
    } cases[] = {
        {[&] { return importer.importFromFile("/no/such/file.txt", CookieImportFormat::netscape, 1); },
         "File does not exist: /no/such/file.txt"},
        {[&] { return importer.importFromFile(fixture("chrome.sqlite"), CookieImportFormat::autoDetect, 1); },
         "File import failed: "},
        {[&] { return importer.importFromContent("SQLite format 3", CookieImportFormat::autoDetect, 1); },
         "Parse failed: Chrome SQLite database parsing not yet implemented"},
        {[&] { return importer.importFromContent("not json", CookieImportFormat::autoDetect, 1); },
         "Parse failed: JSON parsing failed: "},
        {[&] { return importer.importFromContent("", CookieImportFormat::csv, 1); },
         "Parse failed: CSV parsing failed: CSV must contain \"name\" and \"domain\" columns"},
        {[&] { return importer.importFromContent("{\"info\":{}}", CookieImportFormat::json, 1); },
         "Parse failed: JSON parsing failed: JSON object must contain a \"cookies\" array"},
        {[&] {
             return importer.importFromContent("example.com\tTRUE\t/\tFALSE\t1000\told\t1\n",
                                               CookieImportFormat::netscape, 1);
         },
         "No cookies could be imported successfully"},
    };
    for (const auto& c : cases) {
        const auto r = c.run();
        ASSERT_FALSE(r.errors.empty()) << c.errorStart;
        EXPECT_THAT(r.errors.back(), StartsWith(c.errorStart));
    }
    testkit::Jar broken;
    broken.memory->failing = true;
    const auto failedSave = CookieImportService(broken.repository)
                                .importFromContent("[{\"name\":\"a\",\"value\":\"1\",\"domain\":\"example.com\"}]",
                                                   CookieImportFormat::json, 1);
    ASSERT_EQ(failedSave.skipped.size(), 1u);
    EXPECT_THAT(failedSave.skipped[0].message, StartsWith("Database save failed: "));
}

TEST_F(CookieImportExportTest, SavesInBatchesWithPauses) {
    std::string content = "# Netscape HTTP Cookie File\n";
    for (int i = 0; i < 250; ++i) content += "example.com\tTRUE\t/\tFALSE\t0\tc" + std::to_string(i) + "\tv\n";
    const auto r = importer.importFromContent(content, CookieImportFormat::autoDetect, 1);
    EXPECT_EQ(r.importedCookies.size(), 250u);
    EXPECT_EQ(pauses, 2);
}

TEST(CookieExport, FormatsAndFilters) {
    testkit::Jar jar;  // in memory: keeps the fraction of a second
    CookieExportService exporter{jar.repository};
    auto session = testkit::cookie("s", "1", "example.com");
    session.sessionCookie = true;
    auto timed = testkit::cookie("t", "2", "example.com", "/api");
    timed.secure = true;
    timed.sameSite = "";
    timed.expires = cookieTimeFromSeconds(4102444800) + std::chrono::milliseconds(900);
    auto expired = testkit::cookie("e", "3", "example.com");
    expired.expires = cookieNow() - std::chrono::seconds(1);
    auto disabled = testkit::cookie("d", "4", "example.com");
    disabled.enabled = false;
    auto elsewhere = testkit::cookie("w", "5", "example.com");
    elsewhere.workspaceId = 2;
    for (const auto& c : {session, timed, expired, disabled, elsewhere}) jar.repository->insertCookie(c);

    const auto netscape = exporter.exportCookies(CookieExportFormat::netscape, 1);
    ASSERT_TRUE(netscape.success);
    EXPECT_EQ(netscape.cookieCount, 2);
    EXPECT_EQ(*netscape.content,
              "# Netscape HTTP Cookie File\n# This is a generated file! Do not edit.\n\n"
              "example.com\tTRUE\t/\tFALSE\t0\ts\t1\n"
              "example.com\tTRUE\t/api\tTRUE\t4102444800\tt\t2\n");
    const auto json = exporter.exportCookies(CookieExportFormat::json, 1);
    EXPECT_EQ(*json.content, R"([
  {
    "name": "s",
    "value": "1",
    "domain": "example.com",
    "path": "/",
    "secure": false,
    "httpOnly": false,
    "enabled": true,
    "sessionCookie": true
  },
  {
    "name": "t",
    "value": "2",
    "domain": "example.com",
    "path": "/api",
    "secure": true,
    "httpOnly": false,
    "enabled": true,
    "expirationDate": "2100-01-01T00:00:00.900Z"
  }
])");
    const auto none = exporter.exportCookies(CookieExportFormat::json, 3);
    EXPECT_FALSE(none.success);
    EXPECT_EQ(none.error, "No cookies match the export criteria");
    EXPECT_TRUE(std::regex_match(CookieExportService::generateFileName(CookieExportFormat::json),
                                 std::regex(R"(cookies_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.json)")));
    EXPECT_THAT(CookieExportService::generateFileName(CookieExportFormat::netscape), HasSubstr(".txt"));
}

TEST_F(CookieImportExportTest, ExportToFileReportsSuccessOnlyWhenWritten) {
    jar.repository->insertCookie(testkit::cookie("a", "1", "example.com"));
    testkit::TempDir dir;
    const auto path = dir.file("out.json").string();
    const auto written = exporter.exportToFile(path, CookieExportFormat::json, 1);
    ASSERT_TRUE(written.success);
    EXPECT_EQ(written.filePath, path);
    EXPECT_FALSE(written.content);
    EXPECT_THAT(testkit::readFile(path), HasSubstr("\"name\": \"a\""));

    const auto unwritable =
        exporter.exportToFile(dir.file("missing/dir/out.json").string(), CookieExportFormat::json, 1);
    EXPECT_FALSE(unwritable.success);
    EXPECT_THAT(*unwritable.error, StartsWith("File export failed: "));
    EXPECT_EQ(unwritable.cookieCount, 0);
}

TEST_F(CookieImportExportTest, ImportExportImportRoundTrips) {
    const auto first = importer.importFromFile(fixture("cookies.txt"), CookieImportFormat::netscape, 1);
    ASSERT_EQ(first.importedCookies.size(), 3u);
    testkit::TempDir dir;
    for (const auto format : {CookieExportFormat::netscape, CookieExportFormat::json}) {
        const auto path = dir.file(CookieExportService::generateFileName(format)).string();
        ASSERT_TRUE(exporter.exportToFile(path, format, 1).success);
        const std::int64_t target = format == CookieExportFormat::json ? 2 : 3;
        const auto again = importer.importFromFile(path, CookieImportFormat::autoDetect, target);
        ASSERT_TRUE(again.errors.empty()) << again.errors.front();
        ASSERT_EQ(again.importedCookies.size(), 3u);
        const auto stored = jar.rows();
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& a = stored[i];
            const auto& b = again.importedCookies[i];
            EXPECT_EQ(b.name, a.name);
            EXPECT_EQ(b.value, a.value);
            EXPECT_EQ(b.domain, a.domain);
            EXPECT_EQ(b.path, a.path);
            EXPECT_EQ(b.secure, a.secure);
            EXPECT_EQ(b.expires, a.expires) << b.name;
            EXPECT_EQ(b.sessionCookie, a.sessionCookie) << b.name;
            if (format == CookieExportFormat::json) {
                EXPECT_EQ(b.httpOnly, a.httpOnly) << b.name;
            }
        }
    }
}

}  // namespace
}  // namespace tolvo
