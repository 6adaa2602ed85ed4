/*
 * Keeps a set number of child processes of the program under test busy and sorts them by how they
 * end. runStress starts the loopback server and writes one payload file that each child reads as
 * standard input, then fills its slots and waits for whichever child ends next. That child's
 * output files are read and counted into the figures before the next child starts, because a new
 * child may take the same slot and overwrite them. The text helpers turn the first bad run into a
 * single message.
 */
#include "bench/script_stress/stress_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bench/loopback/keep_alive_server.h"

extern char** environ;

namespace tolvo::bench {
namespace {

namespace fs = std::filesystem;

// Two tests whose text differs from request to request, as in a real collection.
std::string twoTests(int i) {
    const std::string n = std::to_string(i);
    // The second test needs a body whose `ok` is true, which is what the server in runStress
    // answers.
    return "lumo.test('status " + n + "', () => lumo.expect(lumo.response.status).toBe(200));\n" + "lumo.test('body " +
           n + "', () => lumo.expect(lumo.response.json().ok).toBe(true));\n";
}

// The server must be up before this is called, since its address goes into each request's URL.
void writePayload(const fs::path& file, const KeepAliveServer& server, int requests) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < requests; ++i) {
        const std::string n = std::to_string(i);
        list.push_back({{"id", "req_" + n},
                        {"name", "item " + n},
                        {"method", "GET"},
                        {"url", server.url("/items/" + n)},
                        {"postscript", twoTests(i)}});
    }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a child can open it.
    std::ofstream(file)
        << nlohmann::json{{"version", "1.0"}, {"mode", "parallel"}, {"parallelLimit", 8}, {"requests", list}}.dump();
}

// Gives an empty string for a file that cannot be opened, so a run without an output file counts
// as one with no results.
std::string contentOf(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Child {
    pid_t pid = -1;
    int slot = 0;  // names its output files
    fs::path out, err;
};

Child start(const std::string& program, const fs::path& payload, const fs::path& dir, int slot) {
    const fs::path out = dir / ("out" + std::to_string(slot));
    const fs::path err = dir / ("err" + std::to_string(slot));
    std::vector<std::string> args{program, "--format", "ndjson"};
    std::vector<char*> argv;
    // These pointers lead into the strings of `args`, which must not change or go away before the
    // spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Each child opens the payload itself and so has its own read position; runs at the same time
    // do not use up each other's input.
    posix_spawn_file_actions_addopen(&actions, 0, payload.c_str(), O_RDONLY, 0);
    // Truncating matters because slots are reused: lines left by a longer earlier run would be
    // counted as results of this one.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Child child{-1, slot, out, err};
    // No search of PATH takes place, so `program` has to be a path. A pid of -1 tells the caller
    // that nothing was started.
    if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The result lines of a run's standard output: every line but the closing summary.
long resultLines(const std::string& out, bool& summarised) {
    long lines = 0;
    summarised = false;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (line.find("\"summary\"") != std::string::npos) {
            summarised = true;
            continue;
        }
        ++lines;
    }
    return lines;
}

// The first result that failed (a request not sent or a test that did not pass), and the summary.
std::string failedResults(const std::string& out) {
    std::string first, summary;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"summary\"") != std::string::npos) {
            summary = line;
            continue;
        }
        // Once a failed result is found, the later lines are only searched for the summary and no
        // longer parsed.
        if (!first.empty()) continue;
        // With exceptions off, a line cut short by a dying process parses to a discarded value,
        // which is no object and is passed over.
        const auto result = nlohmann::json::parse(line, nullptr, false);
        if (!result.is_object()) continue;
        // An `error` that is null counts as no error, and below a test without `passed` counts as
        // passed.
        bool failed = result.contains("error") && !result["error"].is_null();
        if (result.contains("tests") && result["tests"].is_array())
            for (const auto& test : result["tests"]) failed = failed || test.value("passed", true) == false;
        if (failed) first = line;
    }
    return (first.empty() ? "" : "; first failed result: " + first) + (summary.empty() ? "" : "; " + summary);
}

// A child killed by SIGABRT gives "ended by signal 6" on Linux, one that returned 1 gives "exit
// status 1".
std::string howItEnded(int status) {
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

std::string loadAverages() {
    std::string text = contentOf("/proc/loadavg");
    std::istringstream in(text);
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

StressFigures runStress(const StressOptions& options, const std::function<void(const StressFigures&)>& progress) {
    KeepAliveServer server(R"({"ok":true,"items":[1,2,3]})");
    // The process id in the name keeps two benchmarks running at once out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("tolvo_script_stress_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path payload = dir / "payload.json";
    writePayload(payload, server, options.perRun);

    StressFigures figures;
    const auto began = std::chrono::steady_clock::now();
    // Rounds up, so a remainder gets a full run: 50,000 requests at 20,000 per run give 69,999 /
    // 20,000 = 3 runs. `perRun` must be above 0.
    const long runsWanted = (options.requests + options.perRun - 1) / options.perRun;
    long started = 0;
    std::map<pid_t, Child> running;
    std::vector<int> freeSlots;
    // Pushed from the highest down, so that slot 0 is at the back and is taken first.
    for (int slot = options.atOnce - 1; slot >= 0; --slot) freeSlots.push_back(slot);
    const auto startOne = [&] {
        const int slot = freeSlots.back();
        freeSlots.pop_back();
        Child child = start(options.program, payload, dir, slot);
        ++started;
        if (child.pid > 0) {
            running[child.pid] = child;
        } else {
            // A failed start still counts in `started`, so a program that cannot be started uses
            // up the wanted runs instead of being retried forever.
            freeSlots.push_back(slot);
            ++figures.runs;
            ++figures.incomplete;
            if (figures.firstFailure.empty()) figures.firstFailure = "could not start " + options.program;
        }
    };
    while (started < runsWanted && static_cast<int>(running.size()) < options.atOnce) startOne();
    while (!running.empty()) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        if (pid < 0) break;
        const auto it = running.find(pid);
        if (it == running.end()) continue;
        // Copied because the erase below destroys the map's entry.
        const Child child = it->second;
        running.erase(it);
        freeSlots.push_back(child.slot);
        bool summarised = false;
        const long results = resultLines(contentOf(child.out), summarised);
        ++figures.runs;
        // Counts the whole payload even when the run died early. One full run and one aborted
        // after 12,000 results give 40,000 requests but 32,000 results.
        figures.requests += options.perRun;
        figures.results += results;
        const bool signalled = WIFSIGNALED(status);
        const int code = signalled ? -1 : WEXITSTATUS(status);
        // Exit status 1 still makes a whole run, one with failed requests or tests. A missing
        // summary or a result count other than `perRun` does not.
        const bool whole = !signalled && (code == 0 || code == 1) && summarised && results == options.perRun;
        if (signalled) {
            ++figures.aborts;
        } else if (!whole) {
            ++figures.incomplete;
        } else if (code == 1) {
            ++figures.withFailedRequests;
        }
        // A whole run with exit status 1 is described here too, though it is neither aborted nor
        // incomplete.
        if ((!whole || code != 0) && figures.firstFailure.empty())
            figures.firstFailure = howItEnded(status) + " after " + std::to_string(results) + " of " +
                                   std::to_string(options.perRun) + " results" + (summarised ? "" : ", no summary") +
                                   "; standard error: \"" + contentOf(child.err).substr(0, 2000) + "\"" +
                                   failedResults(contentOf(child.out));
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (progress) progress(figures);
        // One child ended, so one is started, which holds the load level until the wanted runs are
        // used up.
        if (started < runsWanted) startOne();
    }
    std::error_code ec;
    // The error code overload keeps a failed clean-up from throwing and losing the figures.
    fs::remove_all(dir, ec);
    return figures;
}

}  // namespace tolvo::bench
