/*
 * Collects the state of a git work tree by running git and parsing its text output, then renders
 * it as JSON. RunGitStatus first asks whether the directory is a work tree, then takes branch and
 * file states from the porcelain output, and last reads the newest commit. A missing git or a
 * directory that is no repository gives a normal result with isGitRepo not set, while a failing
 * status command is a real failure. The commands share one deadline.
 */
#include "internal/gitfs/git_status.h"

#include <charconv>
#include <sstream>

#include "internal/gitfs/git_process.h"
#include "internal/gitfs/plain_log.h"

#include "common/json/ordered_json.h"
#include "internal/convert/text_util.h"

namespace tolvo::cli::gitfs {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string f; in >> f;) out.push_back(f);
    return out;
}

// Strips the expected sign first, as from_chars rejects a leading '+' and would make "-2"
// negative. "+3" gives 3 and "-2" gives 2. Text that isn't a number to its last character leaves
// target as it was.
void setCount(std::string text, char sign, std::int64_t& target) {
    if (!text.empty() && text[0] == sign) text.erase(0, 1);
    std::int64_t value = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec == std::errc() && res.ptr == text.data() + text.size()) target = value;
}

// The path of an ordinary ("1 ") or moved/copied ("2 ") entry.
std::string entryPath(const std::string& line, const std::vector<std::string>& parts) {
    // A moved entry ends in the new path, a tab and the old path. For "... R100 new.txt\told.txt"
    // the text between the last blank before the tab and the tab is "new.txt"; the last of the
    // parts would be "old.txt", as they are split at tabs too.
    if (line.starts_with("2 ")) {
        const auto tab = line.rfind('\t');
        if (tab != std::string::npos) {
            const auto blank = line.rfind(' ', tab);
            if (blank != std::string::npos) return line.substr(blank + 1, tab - blank - 1);
        }
    }
    return parts.back();
}

// Holds one deadline for several commands, so a later command gets just the time the earlier ones
// left over.
class GitRunner {
public:
    GitRunner(std::string git, std::string dir, Clock::time_point until)
        : git_(std::move(git)), dir_(std::move(dir)), until_(until) {}

    convert::Result<std::string> run(const std::vector<std::string>& args) {
        // -C is a global git option and has to stand before the subcommand.
        std::vector<std::string> full = {"-C", dir_};
        full.insert(full.end(), args.begin(), args.end());
        ProcessOutput output;
        auto r = runUntil(git_, full, until_, output);
        if (!r) {
            std::string list;
            for (const auto& a : args) list += (list.empty() ? "" : " ") + a;
            const std::string err = convert::trim(output.err);
            plainLog("[INFO] git command error (args=[" + list + "]): " + r.error() +
                     (err.empty() ? "" : " | stderr: " + err));
            return std::unexpected(r.error());
        }
        return output.out;
    }

private:
    std::string git_, dir_;
    Clock::time_point until_;
};

tolvo::common::OrderedJson listJson(const std::vector<std::string>& list) {
    return list;
}

}  // namespace

// Appends to the lists in r without clearing them, so r should start out empty.
void parsePorcelainStatus(const std::string& output, GitStatusResult& r) {
    std::istringstream in(output);
    for (std::string raw; std::getline(in, raw);) {
        const std::string line = convert::trim(raw);
        if (line.empty()) continue;
        if (line.starts_with("# branch.head ")) {
            r.branch = line.substr(14);
        } else if (line.starts_with("# branch.ab ")) {
            // Git prints this line when the branch has an upstream. "# branch.ab +3 -1" sets ahead
            // to 3 and behind to 1.
            const auto ab = fields(line.substr(12));
            if (ab.size() == 2) {
                setCount(ab[0], '+', r.ahead);
                setCount(ab[1], '-', r.behind);
            }
        } else if (line.starts_with("#")) {
            continue;
        } else if (line.starts_with("? ")) {
            r.untracked.push_back(line.substr(2));
        } else if (line.starts_with("1 ") || line.starts_with("2 ")) {
            const auto parts = fields(line);
            if (parts.size() < 2 || parts[1].size() < 2) continue;
            const std::string path = entryPath(line, parts);
            // x is the index state, y the work tree state, and '.' means unchanged. One path can
            // land in several lists: "MM" goes to staged and modified, "D." to staged and deleted.
            const char x = parts[1][0], y = parts[1][1];
            if (x == 'A' || x == 'D' || x == 'M') r.staged.push_back(path);
            if (y == 'M') r.modified.push_back(path);
            if (x == 'D' || y == 'D') r.deleted.push_back(path);
        }
    }
}

convert::Result<GitStatusResult> RunGitStatus(const std::string& dir, std::chrono::milliseconds deadline) {
    GitStatusResult r;
    const auto git = findOnPath("git");
    if (!git) {
        plainLog("[INFO] Git available: false (not found in PATH)");
        r.error = "git not found in PATH";
        return r;
    }
    plainLog("[INFO] Git available: true");
    GitRunner runner(*git, dir, Clock::now() + deadline);
    auto inside = runner.run({"rev-parse", "--is-inside-work-tree"});
    // Inside the .git directory this command succeeds but prints "false", so the text is tested as
    // well as the exit status.
    if (!inside || convert::trim(*inside) != "true") {
        plainLog("[INFO] Directory is not a git repository: " + dir);
        return r;
    }
    r.isGitRepo = true;
    plainLog("[DEBUG] Running: git status --porcelain=v2 --branch");
    auto status = runner.run({"status", "--porcelain=v2", "--branch"});
    if (!status) {
        plainLog("[INFO] git status command failed: " + status.error());
        return convert::fail("git status: " + status.error());
    }
    parsePorcelainStatus(*status, r);
    // Derived from the four lists, so it must follow the parsing.
    r.clean = r.modified.empty() && r.staged.empty() && r.untracked.empty() && r.deleted.empty();
    plainLog("[INFO] Git status: branch=" + r.branch + ", ahead=" + std::to_string(r.ahead) +
             ", behind=" + std::to_string(r.behind) + ", modified=" + std::to_string(r.modified.size()) +
             ", staged=" + std::to_string(r.staged.size()) + ", untracked=" + std::to_string(r.untracked.size()) +
             ", deleted=" + std::to_string(r.deleted.size()));
    // A failure here is ignored, as a repository without commits has no log to show. The subject
    // is a single line, so two newlines separate the three values: in "h\nFix typo\nd" they are at
    // 1 and 10, and the message is the 8 characters from 2.
    if (auto log = runner.run({"log", "-1", "--format=%H%n%s%n%aI"})) {
        const std::string text = convert::trim(*log);
        const auto first = text.find('\n');
        const auto second = first == std::string::npos ? std::string::npos : text.find('\n', first + 1);
        if (second != std::string::npos) {
            r.lastCommitHash = text.substr(0, first);
            r.lastCommitMessage = text.substr(first + 1, second - first - 1);
            r.lastCommitDate = text.substr(second + 1);
        }
    }
    return r;
}

// Empty texts and lists are left out, while isGitRepo, ahead, behind and clean are written even
// when false or zero.
tolvo::common::OrderedJson gitStatusResultJson(const GitStatusResult& r) {
    tolvo::common::OrderedJson out;
    out["type"] = "git-status";
    out["isGitRepo"] = r.isGitRepo;
    if (!r.branch.empty()) out["branch"] = r.branch;
    if (!r.modified.empty()) out["modified"] = listJson(r.modified);
    if (!r.staged.empty()) out["staged"] = listJson(r.staged);
    if (!r.untracked.empty()) out["untracked"] = listJson(r.untracked);
    if (!r.deleted.empty()) out["deleted"] = listJson(r.deleted);
    out["ahead"] = r.ahead;
    out["behind"] = r.behind;
    if (!r.lastCommitHash.empty()) out["lastCommitHash"] = r.lastCommitHash;
    if (!r.lastCommitMessage.empty()) out["lastCommitMessage"] = r.lastCommitMessage;
    if (!r.lastCommitDate.empty()) out["lastCommitDate"] = r.lastCommitDate;
    out["clean"] = r.clean;
    if (!r.error.empty()) out["error"] = r.error;
    return out;
}

}  // namespace tolvo::cli::gitfs
