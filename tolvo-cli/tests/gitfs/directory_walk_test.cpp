/*
 * Checks how a directory tree is sorted into entity files and diagnostics, and which warnings
 * single entities draw. The walk tests write a real tree into a temporary directory and compare
 * both result lists in full, order included. The import checks work on structs filled in by hand
 * and need no files.
 */
#include "internal/gitfs/directory_walk.h"

#include <gtest/gtest.h>

#include "internal/gitfs/import_checks.h"
#include "testing/temp_dir.h"

namespace tolvo::cli::gitfs {
namespace {

using testkit::TempDir;

// Just enough for the walk to accept a file of any type. As a folder it has no parentCollectionId,
// which the walk lets pass.
std::string entity(int id) {
    return "id: \"" + std::to_string(id) + "\"\nversion: 1\nname: n\n";
}

TEST(DirectoryWalk, ClassifiesOrdersAndSetsAsideFiles) {
    TempDir dir;
    dir.write("environments/dev.yaml", entity(1));
    dir.write("api/environments/qa.yaml", entity(2));
    dir.write("api/collection.yaml", entity(3));
    dir.write("api/runners/nightly.runner.yaml", entity(4));
    dir.write("runners/top.runner.yaml", entity(5));
    dir.write("runners/x/deep.runner.yaml", entity(6));
    dir.write("api/loose.runner.yaml", entity(7));
    dir.write("api/GET_users.YML", entity(8));
    dir.write("api/notes.txt", "x");
    dir.write(".env", "A=1");
    dir.write(".tolvo/SCHEMA.md", "# doc");
    dir.write("api/b/c/folder.yaml", entity(9));
    dir.write("api/a/folder.yaml", entity(10));
    dir.write("api/b/folder.yaml", entity(11));
    dir.write("api/conflict.yaml", "<<<<<<< HEAD\n");
    // Repeats the id of GET_users.YML, whose name comes first in byte order and which therefore
    // keeps the id.
    dir.write("api/dup.yaml", entity(8));
    dir.write("api/noversion.yaml", "id: 12\n");
    dir.write(".github/workflows/ci.yml", "on: push\n");

    const auto walk = WalkDirectory(dir.path().string());
    ASSERT_TRUE(walk) << walk.error();
    std::vector<std::string> got;
    for (const auto& f : walk->files) got.push_back(f.Type + " " + f.RelPath);
    // Parents come before what they hold: collection, folders from the top down, requests,
    // presets, then environments. Stray files such as api/loose.runner.yaml and
    // runners/top.runner.yaml appear neither here nor among the diagnostics.
    EXPECT_EQ(got,
              (std::vector<std::string>{"collection api/collection.yaml", "folder api/a/folder.yaml",
                                        "folder api/b/folder.yaml", "folder api/b/c/folder.yaml",
                                        "request api/GET_users.YML", "runner_preset api/runners/nightly.runner.yaml",
                                        "environment api/environments/qa.yaml", "environment environments/dev.yaml"}));
    std::vector<std::string> diags;
    for (const auto& d : walk->diagnostics) diags.push_back(d.Type + " " + d.FilePath + ": " + d.Message);
    // A hidden directory is walked too: the workflow file under .github is reported for its
    // missing id.
    EXPECT_EQ(diags, (std::vector<std::string>{"error .github/workflows/ci.yml: missing required field \"id\"",
                                               "conflict api/conflict.yaml: git conflict markers detected",
                                               "error api/dup.yaml: duplicate id 8, first seen in api/GET_users.YML",
                                               "error api/noversion.yaml: missing required field \"version\""}));
}

TEST(DirectoryWalk, FailsOnMissingRoot) {
    TempDir dir;
    const auto missing = dir.file("nope").string();
    // Compares the start only, because the rest is the system's own wording.
    EXPECT_EQ(WalkDirectory(missing).error().rfind("stat " + missing + ": ", 0), 0u);
    const auto file = dir.write("f", "").string();
    EXPECT_EQ(WalkDirectory(file).error(), file + " is not a directory");
}

TEST(ImportChecks, FlagsSuspiciousEntities) {
    // Breaks each rule at once; the URL simply stays unset. A blank name counts as empty, and that
    // one warning carries an empty entity name where the others show the blank.
    RequestExport r;
    r.ID = 0;
    r.Name = " ";
    r.Method = "FETCH";
    r.CollectionId = 0;
    r.Headers.push_back({.Key = ""});
    std::vector<std::string> got;
    for (const auto& w : validateRequest(r, "a/r.yaml"))
        got.push_back(w.Severity + "/" + w.Category + ": " + w.Message + " [" + w.EntityName + "]");
    EXPECT_EQ(got, (std::vector<std::string>{
                       "warning/data_integrity: has a missing or invalid id. [ ]",
                       "warning/data_integrity: has an empty name. []",
                       "warning/structure: has no parent collection or folder — it will be skipped. [ ]",
                       "suggestion/completeness: has no URL. [ ]",
                       "warning/data_integrity: has invalid HTTP method: \"FETCH\". [ ]",
                       "suggestion/completeness: has one or more headers with an empty key. [ ]"}));
    // A folder with both parents 0 draws no warning, whereas a request without a parent does.
    // Pointing the folder at its own id 4 then does.
    FolderExport f{.ID = 4, .Name = "f", .ParentCollectionId = 0, .ParentFolderId = 0};
    EXPECT_TRUE(validateFolder(f, "f").empty());
    f.ParentFolderId = 4;
    EXPECT_EQ(validateFolder(f, "f").at(0).Message, "references itself as parent — will cause infinite loop.");
    // A lower-case method passes, and a folder id alone is parent enough.
    r = RequestExport{.ID = 1, .Name = "x", .Method = "get", .URL = "u", .FolderId = 3};
    EXPECT_TRUE(validateRequest(r, "r").empty());
}

}  // namespace
}  // namespace tolvo::cli::gitfs
