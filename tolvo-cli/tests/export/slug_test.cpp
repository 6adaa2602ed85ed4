/*
 * Pins how names are turned into file and folder names. Tables compare GenerateSlug and
 * sanitizeDirName with exact results. The unique-name calls share a set that belongs to the caller
 * and grows with each call, so the expectations in those tests depend on their order.
 */
#include "internal/export/slug.h"

#include <gtest/gtest.h>

namespace tolvo::cli::exporter {
namespace {

TEST(Slug, GenerateSlugCases) {
    // A long name is cut back to a word end: 45 a's, a dash and 20 b's lose the dash and all the
    // b's, though four b's would fit within 50.
    const std::pair<std::string, std::string> cases[] = {
        {"  Hello World  ", "hello-world"},
        {"Get User's Profile (beta)", "get-users-profile-beta"},
        {"a  b", "a-b"},
        {"user_id", "userid"},
        {"tab\tsep", "tabsep"},
        {"", "untitled"},
        {"---", "untitled"},
        {"!!!", "untitled"},
        {"café", "caf"},
        {"Überweisung", "berweisung"},
        {std::string(60, 'x'), std::string(50, 'x')},
        {std::string(45, 'a') + "-" + std::string(20, 'b'), std::string(45, 'a')},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(GenerateSlug(in), want) << in;
}

TEST(Slug, FileNamesAreUniquePerSet) {
    EXPECT_EQ(GenerateFilename("get", "List users"), "get_list-users.yaml");
    EXPECT_EQ(GenerateFilename("", "List users"), "_list-users.yaml");
    std::set<std::string> taken;
    EXPECT_EQ(GenerateFilenameUnique("GET", "List users", taken), "GET_list-users.yaml");
    EXPECT_EQ(GenerateFilenameUnique("GET", "List users", taken), "GET_list-users-2.yaml");
    EXPECT_EQ(GenerateFilenameUnique("GET", "List users", taken), "GET_list-users-3.yaml");
    // The slug list-users-2 is already taken by the second call, so this name gets a number of its
    // own.
    EXPECT_EQ(GenerateFilenameUnique("GET", "List users 2", taken), "GET_list-users-2-2.yaml");
    std::set<std::string> dirs;
    EXPECT_EQ(uniqueName("api", dirs), "api");
    EXPECT_EQ(uniqueName("api-2", dirs), "api-2");
    EXPECT_EQ(uniqueName("api", dirs), "api-3");
}

TEST(Slug, UniqueNamesIgnoreCaseAndAvoidWindowsDeviceNames) {
    std::set<std::string> taken;
    EXPECT_EQ(GenerateFilenameUnique("GET", "dup", taken), "GET_dup.yaml");
    EXPECT_EQ(GenerateFilenameUnique("get", "dup", taken), "get_dup-2.yaml");
    // One set serves the whole table, so rows depend on earlier ones: "API" finds Api and api-2
    // taken and gets 3. A device name is numbered even when first, and before its extension.
    std::set<std::string> dirs;
    const std::pair<std::string, std::string> cases[] = {
        {"Api", "Api"},     {"api", "api-2"},       {"API", "API-3"},           {"con", "con-2"},
        {"CON", "CON-3"},   {"Nul", "Nul-2"},       {"com1", "com1-2"},         {"LPT9", "LPT9-2"},
        {"com10", "com10"}, {"console", "console"}, {"aux.yaml", "aux-2.yaml"}, {"a.b", "a.b"},
        {"A.B", "A.B-2"},
    };
    for (const auto& [base, want] : cases) EXPECT_EQ(uniqueName(base, dirs), want) << base;
}

TEST(Slug, SanitizeDirNameCases) {
    // Unlike in a slug, dashes are not merged: "a / b" loses its slash and keeps one dash per
    // space.
    const std::pair<std::string, std::string> cases[] = {
        {"My Folder", "My-Folder"},    {"a / b", "a--b"},  {"../etc", "etc"},
        {".hidden", "hidden"},         {"..", "untitled"}, {"***", "untitled"},
        {"Über Ordner", "ber-Ordner"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(sanitizeDirName(in), want) << in;
}

}  // namespace
}  // namespace tolvo::cli::exporter
