#include "internal/gitfs/git_status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "testing/process.h"
#include "testing/temp_dir.h"
#include "tolvo-cli/tests/convert/cli_run.h"

namespace tolvo::cli::gitfs {
namespace {

using testkit::TempDir;

void git(const std::filesystem::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/git", "-C", dir.string(), "-c", "user.name=T", "-c",
                               "user.email=t@example.com", "-c", "init.defaultBranch=main"});
    const auto run = testkit::runProcess(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

nlohmann::json statusOf(const std::filesystem::path& dir, std::map<std::string, std::optional<std::string>> env = {}) {
    const auto run = convert_tests::cliWithEnv({"git-status", dir.string()}, std::move(env));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return nlohmann::json::parse(run.out);
}

TEST(GitStatus, ReportsBranchAheadAndChangesOfARealRepository) {
    TempDir dir;
    const auto origin = dir.file("origin.git"), work = dir.file("work");
    git(dir.path(), {"init", "-q", "--bare", origin.string()});
    git(dir.path(), {"clone", "-q", origin.string(), work.string()});
    dir.write("work/a.yaml", "a: 1\n");
    dir.write("work/b.yaml", "b: 1\n");
    git(work, {"add", "."});
    git(work, {"commit", "-q", "-m", "First commit"});
    git(work, {"push", "-q", "origin", "HEAD"});
    git(work, {"branch", "-q", "--set-upstream-to=origin/main"});
    auto status = statusOf(work);
    EXPECT_EQ(status["isGitRepo"], true);
    EXPECT_EQ(status["clean"], true);
    EXPECT_EQ(status["branch"], "main");
    EXPECT_EQ(status["lastCommitMessage"], "First commit");
    EXPECT_EQ(status["lastCommitHash"].get<std::string>().size(), 40u);

    dir.write("work/c.yaml", "c: 1\n");
    git(work, {"add", "c.yaml"});
    git(work, {"commit", "-q", "-m", "Second"});
    dir.write("work/a.yaml", "a: 2\n");
    std::filesystem::remove(work / "b.yaml");
    dir.write("work/sub/new.yaml", "n: 1\n");
    status = statusOf(work);
    EXPECT_EQ(status["ahead"], 1);
    EXPECT_EQ(status["behind"], 0);
    EXPECT_EQ(status["modified"], nlohmann::json::parse(R"(["a.yaml"])"));
    EXPECT_EQ(status["deleted"], nlohmann::json::parse(R"(["b.yaml"])"));
    EXPECT_EQ(status["untracked"], nlohmann::json::parse(R"(["sub/"])"));
    EXPECT_EQ(status["clean"], false);
    EXPECT_FALSE(status.contains("staged"));
}

TEST(GitStatus, WithoutGitOrOutsideARepository) {
    TempDir dir;
    EXPECT_EQ(
        statusOf(dir.path(), {{"PATH", dir.path().string()}}),
        nlohmann::json::parse(
            R"({"type":"git-status","isGitRepo":false,"ahead":0,"behind":0,"clean":false,"error":"git not found in PATH"})"));
    EXPECT_EQ(statusOf(dir.path()),
              nlohmann::json::parse(R"({"type":"git-status","isGitRepo":false,"ahead":0,"behind":0,"clean":false})"));
    const auto run = convert_tests::cli({"git-status"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "Error: directory path required\n");
}

TEST(GitStatus, TheDeadlineEndsAHangingGit) {
    TempDir dir;
    const auto fake = dir.write(
        "bin/git", "#!/bin/sh\ncase \"$3\" in rev-parse) echo true;; status) exec /usr/bin/sleep 30;; esac\n");
    ::chmod(fake.c_str(), 0755);
    const std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", dir.file("bin").c_str(), 1);
    const auto result = RunGitStatus(dir.path().string(), std::chrono::milliseconds(300));
    ::setenv("PATH", oldPath.c_str(), 1);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "git status: signal: killed (deadline exceeded)");
}

TEST(GitStatus, ParsesPorcelainEntries) {
    GitStatusResult r;
    parsePorcelainStatus(
        "# branch.oid abc\n# branch.head feature/x\n# branch.ab +3 -1\n"
        "1 A. N... 100644 100644 100644 h h new.yaml\n"
        "1 MM N... 100644 100644 100644 h h both.yaml\n"
        "1 .M N... 100644 100644 100644 h h work.yaml\n"
        "1 .D N... 100644 100644 100644 h h gone.yaml\n"
        "1 D. N... 100644 100644 100644 h h staged-gone.yaml\n"
        "2 R. N... 100644 100644 100644 h h R100 moved.yaml\told.yaml\n"
        "2 RM N... 100644 100644 100644 h h R100 edited.yaml\tprev.yaml\n"
        "? dir/untracked.yaml\n"
        "u UU N... 100644 100644 100644 100644 h h h conflict.yaml\n",
        r);
    EXPECT_EQ(r.branch, "feature/x");
    EXPECT_EQ(r.ahead, 3);
    EXPECT_EQ(r.behind, 1);
    EXPECT_EQ(r.staged, (std::vector<std::string>{"new.yaml", "both.yaml", "staged-gone.yaml"}));
    EXPECT_EQ(r.modified, (std::vector<std::string>{"both.yaml", "work.yaml", "edited.yaml"}));
    EXPECT_EQ(r.deleted, (std::vector<std::string>{"gone.yaml", "staged-gone.yaml"}));
    EXPECT_EQ(r.untracked, (std::vector<std::string>{"dir/untracked.yaml"}));
}

}  // namespace
}  // namespace tolvo::cli::gitfs
