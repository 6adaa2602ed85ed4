// Whole-run throughput of the request runner against a loopback server: 2,000 and 20,000
// requests with a post-response test each, run sequentially and with a parallel limit of 8,
// next to a bare libcurl loop over the same requests and the sequential run with no script (what
// the runner costs before the engine), each mode after an untimed first run. The server counts the
// connections each run opened, so connection reuse shows next to the speed; each in-process row
// also gives the process's user and system CPU, context switches and page faults per request.
//
// Then the whole program: tolvo-cli on a YAML collection directory, on a runner preset of that
// directory (`run --preset`, sequential and 8 at once) and on the same requests as a payload on
// standard input (sequential and 8 at once), each request with two tests of its own text (real
// collections have a script per request, and the engine keeps what it compiled per text), with
// its time, CPU time, time to its first result and peak memory at 2,000 and 20,000 requests, and
// the directory command and a sequential preset writing the JSON and the JUnit report. The goals:
// the directory run and the sequential preset within 1.2 times the CPU of the sequential stdin
// run, a 20,000-request preset's first result within 0.3 s of its scan, a parallel preset at least
// 3.5 times as fast as its sequential run at 2,000 requests, a 2,000-request directory loaded in
// 0.1 s, and every mode's and report's peak memory at 20,000 requests within 10 MiB of its figure
// at 2,000.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "bench/loopback/keep_alive_server.h"
#include "internal/config/directory_loader.h"
#include "internal/gitfs/entity_writer.h"
#include "internal/preset/payload_builder.h"
#include "internal/runner/runner.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace tolvo::cli;
using Clock = std::chrono::steady_clock;

tolvo::bench::KeepAliveServer& server() {
    static tolvo::bench::KeepAliveServer s(R"({"ok":true,"items":[1,2,3]})");
    return s;
}

std::string itemUrl(int i) {
    return server().url("/items/" + std::to_string(i));
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- In-process runs -------------------------------------------------------------------------

config::InputPayload payload(const std::string& mode, int requests, bool scripts = true) {
    config::InputPayload p;
    p.mode = mode;
    p.parallelLimit = 8;
    for (int i = 0; i < requests; ++i) {
        config::Request r;
        r.id = "req_" + std::to_string(i);
        r.name = "item " + std::to_string(i);
        r.method = "GET";
        r.url = itemUrl(i);
        r.timeout = 30;
        r.followRedirects = true;
        // A text of its own per request, as in a real collection.
        if (scripts)
            r.postscript =
                "lumo.test('ok " + std::to_string(i) + "', () => lumo.expect(lumo.response.json().ok).toBe(true))";
        p.requests.push_back(std::move(r));
    }
    return p;
}

struct Figures {
    double bare = 0, sequential = 0, parallel = 0;  // seconds per request
    double sequentialWithoutScripts = 0;            // the same run with no script: what the engine's share leaves
    std::size_t sequentialConnections = 0, parallelConnections = 0;
};
std::map<int, Figures> figures;  // by request count

// The first run of each mode in the process, which also pays for what a process does once: the
// engine's own start-up (the first script engine of the process waits some 10 to 20 ms for it)
// and memory its allocators take from the system for the first time (eight engines for the
// parallel run). Timed first, it made whichever run came first look slower; each mode now has
// an untimed first run, and the time it took is printed beside the figures.
struct FirstRun {
    int requests = 0;
    double seconds = 0;
};
std::map<std::string, FirstRun> firstRuns;  // by mode

std::size_t discard(char*, std::size_t size, std::size_t n, void*) {
    return size * n;
}

// What the process spent beside the wall time over one timed run, per request: user and system
// CPU, context switches (a thread giving up its processor to wait, and one taken off it), and page
// faults. The loopback server's threads are in the process too, alike for every mode.
struct Usage {
    rusage at{};
    Usage() { getrusage(RUSAGE_SELF, &at); }
    static double ms(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }
    void report(benchmark::State& state, int requests) const {
        rusage now{};
        getrusage(RUSAGE_SELF, &now);
        const double n = requests;
        state.counters["user us/req"] = (ms(now.ru_utime) - ms(at.ru_utime)) * 1e3 / n;
        state.counters["sys us/req"] = (ms(now.ru_stime) - ms(at.ru_stime)) * 1e3 / n;
        state.counters["waits/req"] = static_cast<double>(now.ru_nvcsw - at.ru_nvcsw) / n;
        state.counters["preempted/req"] = static_cast<double>(now.ru_nivcsw - at.ru_nivcsw) / n;
        state.counters["faults/req"] = static_cast<double>(now.ru_minflt - at.ru_minflt) / n;
    }
};

void BM_BareCurlLoop(benchmark::State& state) {
    const int requests = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const Usage usage;
        const auto start = Clock::now();
        CURL* h = curl_easy_init();
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
        for (int i = 0; i < requests; ++i) {
            curl_easy_setopt(h, CURLOPT_URL, itemUrl(i).c_str());
            curl_easy_perform(h);
        }
        curl_easy_cleanup(h);
        figures[requests].bare = secondsSince(start) / requests;
        usage.report(state, requests);
    }
    server().takeConnections();
    state.counters["req/s"] = 1 / figures[requests].bare;
}

void runWith(benchmark::State& state, const std::string& mode, bool scripts = true) {
    const int requests = static_cast<int>(state.range(0));
    runner::Runner r;
    r.Payload = payload(mode, requests, scripts);
    Figures& f = figures[requests];
    double& perRequest = mode == "parallel" ? f.parallel : scripts ? f.sequential : f.sequentialWithoutScripts;
    if (!firstRuns.count(mode)) {
        runner::RunContext ctx;
        const auto start = Clock::now();
        const auto outcome = r.Run(ctx);
        firstRuns[mode] = {requests, secondsSince(start)};
        if (outcome.summary.Success != requests) state.SkipWithError("requests failed");
    }
    server().takeConnections();
    for (auto _ : state) {
        runner::RunContext ctx;
        const Usage usage;
        const auto start = Clock::now();
        std::size_t passed = 0;
        const auto outcome = r.Run(ctx, [&passed](const runner::RequestResult& res) { passed += res.Tests.size(); });
        perRequest = secondsSince(start) / requests;
        usage.report(state, requests);
        if (outcome.summary.Success != requests || passed != static_cast<std::size_t>(scripts ? requests : 0))
            state.SkipWithError("requests or tests failed");
        benchmark::DoNotOptimize(passed);
    }
    const std::size_t connections = server().takeConnections();
    if (scripts) (mode == "parallel" ? f.parallelConnections : f.sequentialConnections) = connections;
    state.counters["req/s"] = 1 / perRequest;
}

void BM_RunnerSequential(benchmark::State& state) {
    runWith(state, "sequential");
}
// The sequential run with no script at all: the runner's own cost over the bare loop, which the
// scripts' engine adds to.
void BM_RunnerSequentialWithoutScripts(benchmark::State& state) {
    runWith(state, "sequential", false);
}
void BM_RunnerParallel8(benchmark::State& state) {
    runWith(state, "parallel");
}

// ---- The whole program ----------------------------------------------------------------------

// Two tests whose text differs from request to request.
std::string twoTests(int i) {
    const std::string n = std::to_string(i);
    return "lumo.test('status " + n + "', () => lumo.expect(lumo.response.status).toBe(200));\n" + "lumo.test('body " +
           n + "', () => lumo.expect(lumo.response.json().ok).toBe(true));\n";
}

// A collection directory as the desktop application's git export writes it (the export's own
// writer: header lines, quoted ids, a header list, empty lists), with a sequential and a parallel
// runner preset of all its requests, and the same requests as a run payload.
class Collection {
public:
    explicit Collection(int requests)
        : dir_(fs::temp_directory_path() /
               ("tolvo_runner_bench_" + std::to_string(::getpid()) + "_" + std::to_string(requests))) {
        fs::create_directories(dir_ / "items");
        gitfs::CollectionExport c;
        c.ID = 1;
        c.Name = "Bench";
        c.AuthType = "none";
        write(gitfs::MarshalCollection("", c));
        gitfs::FolderExport f;
        f.ID = 2;
        f.Name = "Items";
        f.SortOrder = 1;
        f.ParentCollectionId = 1;
        f.AuthType = "none";
        write(gitfs::MarshalFolder("", f, "items"));
        nlohmann::json list = nlohmann::json::array();
        std::set<std::string> taken;
        gitfs::RunnerPresetExport preset;
        preset.ID = 5;
        preset.Version = 1;
        preset.CollectionId = 1;
        preset.ParallelLimit = 8;
        for (int i = 0; i < requests; ++i) {
            const std::string n = std::to_string(i);
            gitfs::RequestExport r;
            r.ID = 100 + i;
            r.Name = "item " + n;
            r.Method = "GET";
            r.URL = itemUrl(i);
            r.SortOrder = i;
            r.CollectionId = 1;
            r.FolderId = 2;
            r.AuthType = "inherit";
            r.BodyType = "none";
            r.Headers.push_back({"h" + n, "Accept", "application/json", true, false, 0});
            r.Postscript = twoTests(i);
            write(gitfs::MarshalRequest("items", taken, r));
            list.push_back({{"id", "req_" + n},
                            {"name", r.Name},
                            {"method", "GET"},
                            {"url", r.URL},
                            {"headers", {{{"key", "Accept"}, {"value", "application/json"}, {"enabled", true}}}},
                            {"postscript", r.Postscript}});
            preset.SelectedRequestIds.push_back(r.ID);
        }
        for (const char* mode : {"sequential", "parallel"}) {
            preset.Name = std::string("Bench ") + mode;
            preset.ExecutionMode = mode;
            write(gitfs::MarshalRunnerPreset("", preset, mode));
            write(payloadFile(mode),
                  nlohmann::json{{"version", "1.0"}, {"mode", mode}, {"parallelLimit", 8}, {"requests", list}}.dump());
        }
    }
    ~Collection() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        for (const char* mode : {"sequential", "parallel"}) fs::remove(payloadFile(mode), ec);
    }
    fs::path dir() const { return dir_; }
    fs::path payloadFile(const std::string& mode) const { return dir_.string() + "." + mode + ".json"; }
    fs::path presetFile(const std::string& mode) const { return dir_ / "runners" / (mode + ".runner.yaml"); }

private:
    void write(const gitfs::MarshaledFile& file) const {
        fs::create_directories((dir_ / file.path).parent_path());
        write(dir_ / file.path, file.bytes);
    }
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    fs::path dir_;
};

struct ProgramRun {
    int exitCode = -1;
    double wall = 0, cpu = 0;  // seconds
    double firstLine = -1;     // seconds from the start to the first line of standard output; -1 for none
    double peakMiB = 0;
};

// The program measured: the one built beside the bench, or TOLVO_BENCH_CLI (a build to compare
// with in the same run).
std::string programPath() {
    const char* other = std::getenv("TOLVO_BENCH_CLI");
    return other && *other ? other : TOLVO_CLI_PROGRAM;
}

// Runs tolvo-cli with `args`, standard input from `input` (or empty), output read and discarded
// (the time of its first line noted), standard error discarded.
ProgramRun spawnProgram(const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> all{programPath()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ProgramRun run;
    const auto start = Clock::now();
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    ::close(out[1]);
    char buffer[65536];
    for (ssize_t n = 0; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        if (run.firstLine < 0 && std::memchr(buffer, '\n', static_cast<std::size_t>(n)))
            run.firstLine = secondsSince(start);
    }
    ::close(out[0]);
    if (spawned) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
        run.wall = secondsSince(start);
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // reported in KiB
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

bool readAll(int fd, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// On Linux a program's peak memory also counts the peak of the process that started it, so the
// program is started from a small process forked before the benchmark grows.
class Spawner {
public:
    Spawner() {
        int requests[2], replies[2];
        if (::pipe(requests) != 0 || ::pipe(replies) != 0) return;
        if (::fork() == 0) {
            ::close(requests[1]);
            ::close(replies[0]);
            serve(requests[0], replies[1]);
            ::_exit(0);
        }
        ::close(requests[0]);
        ::close(replies[1]);
        requests_ = requests[1];
        replies_ = replies[0];
    }

    ProgramRun run(const std::vector<std::string>& args, const std::string& input) {
        std::string message = input + '\0';
        for (const auto& a : args) message += a + '\0';
        const std::size_t size = message.size();
        ProgramRun run;
        if (!writeAll(requests_, &size, sizeof size) || !writeAll(requests_, message.data(), size) ||
            !readAll(replies_, &run, sizeof run))
            return {};
        return run;
    }

private:
    static void serve(int requests, int replies) {
        std::size_t size = 0;
        while (readAll(requests, &size, sizeof size)) {
            std::string message(size, '\0');
            if (!readAll(requests, message.data(), size)) return;
            std::vector<std::string> parts;
            for (std::size_t at = 0; at < size;) {
                const std::size_t end = message.find('\0', at);
                parts.push_back(message.substr(at, end - at));
                at = end + 1;
            }
            const std::string input = parts.front();
            parts.erase(parts.begin());
            const ProgramRun run = spawnProgram(parts, input);
            if (!writeAll(replies, &run, sizeof run)) return;
        }
    }

    int requests_ = -1;
    int replies_ = -1;
};

Spawner spawner;  // made before main, while the process is small

std::map<std::string, ProgramRun> programRuns;  // by label

void measureProgram(benchmark::State& state, const std::string& label, const std::vector<std::string>& args,
                    const std::string& input) {
    ProgramRun run;
    for (auto _ : state) run = spawner.run(args, input);
    if (run.exitCode != 0) state.SkipWithError(("tolvo-cli exited with " + std::to_string(run.exitCode)).c_str());
    server().takeConnections();
    programRuns[label] = run;
    state.counters["cpu_s"] = run.cpu;
    state.counters["first_result_s"] = run.firstLine;
    state.counters["peak_MiB"] = run.peakMiB;
}

void BM_ProgramOnYamlDirectory(benchmark::State& state) {
    const int requests = static_cast<int>(state.range(0));
    const std::string format = state.range(1) ? "terminal" : "ndjson";
    const Collection collection(requests);
    measureProgram(state, "directory " + format + " " + std::to_string(requests),
                   {"--format", format, collection.dir().string()}, "");
}

void BM_ProgramOnStdinPayload(benchmark::State& state) {
    const int requests = static_cast<int>(state.range(0));
    const std::string mode = state.range(1) ? "parallel" : "sequential";
    const Collection collection(requests);
    measureProgram(state, "stdin " + mode + " " + std::to_string(requests), {"--format", "ndjson"},
                   collection.payloadFile(mode).string());
}

void BM_ProgramOnPreset(benchmark::State& state) {
    const int requests = static_cast<int>(state.range(0));
    const std::string mode = state.range(1) ? "parallel" : "sequential";
    const Collection collection(requests);
    measureProgram(state, "preset " + mode + " " + std::to_string(requests),
                   {"run", "--preset", collection.presetFile(mode).string(), "--dir", collection.dir().string(),
                    "--format", "ndjson"},
                   "");
}

// The report documents, which a run writes at its end: a sequential preset and the directory
// command in each of them.
const char* kDocuments[] = {"json", "junit"};

void BM_ProgramWritingAReport(benchmark::State& state) {
    const int requests = static_cast<int>(state.range(0));
    const std::string format = kDocuments[state.range(1)];
    const bool preset = state.range(2) != 0;
    const Collection collection(requests);
    if (preset)
        measureProgram(state, "preset sequential " + format + " " + std::to_string(requests),
                       {"run", "--preset", collection.presetFile("sequential").string(), "--dir",
                        collection.dir().string(), "--format", format},
                       "");
    else
        measureProgram(state, "directory " + format + " " + std::to_string(requests),
                       {"--format", format, collection.dir().string()}, "");
}

// What a run reads before its first request: the directory command's payload, and a preset's.
std::map<std::string, double> loadSeconds;  // by label

void BM_LoadYamlDirectory(benchmark::State& state) {
    const int requests = static_cast<int>(state.range(0));
    const Collection collection(requests);
    std::ostringstream quiet;
    logger::LoggerSettings quietSettings;
    quietSettings.level = logger::kError;
    quietSettings.writer = &quiet;
    logger::Logger log(quietSettings);
    double best = 1e9;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto loaded = config::LoadFromDirectoryWithLogger(collection.dir().string(), "", {}, log);
        best = std::min(best, secondsSince(start));
        if (!std::holds_alternative<config::InputPayload>(loaded)) state.SkipWithError("the directory did not load");
        benchmark::DoNotOptimize(loaded);
    }
    loadSeconds["directory " + std::to_string(requests)] = best;
}

void BM_LoadPreset(benchmark::State& state) {
    const int requests = static_cast<int>(state.range(0));
    const Collection collection(requests);
    std::ostringstream warnings;
    double best = 1e9;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto built = preset::BuildPayloadFromPreset(collection.presetFile("parallel").string(),
                                                    collection.dir().string(), "", {}, warnings);
        best = std::min(best, secondsSince(start));
        if (!std::holds_alternative<config::InputPayload>(built)) state.SkipWithError("the preset did not load");
        benchmark::DoNotOptimize(built);
    }
    loadSeconds["preset " + std::to_string(requests)] = best;
}

// ---- The figures side by side ----------------------------------------------------------------

void BM_Ratios(benchmark::State& state) {
    for (auto _ : state) {
    }
    for (const auto& [n, f] : figures) {
        std::printf(
            "%d requests: bare loop %.0f req/s, sequential %.0f req/s (%zu connections), parallel(8) %.0f req/s (%zu "
            "connections); sequential/bare %.2f, parallel speed-up over sequential %.2f\n",
            n, 1 / f.bare, 1 / f.sequential, f.sequentialConnections, 1 / f.parallel, f.parallelConnections,
            f.sequential / f.bare, f.sequential / f.parallel);
        if (f.sequentialWithoutScripts > 0)
            std::printf(
                "%d requests: sequential without scripts %.0f req/s, %.2f times the bare loop; the scripts add "
                "%.0f us a request\n",
                n, 1 / f.sequentialWithoutScripts, f.sequentialWithoutScripts / f.bare,
                (f.sequential - f.sequentialWithoutScripts) * 1e6);
    }
    if (figures.count(2000) && figures.count(20000))
        std::printf("parallel(8) time per request at 20,000 over 2,000: %.2f\n",
                    figures[20000].parallel / figures[2000].parallel);
    if (firstRuns.count("sequential") && firstRuns.count("parallel")) {
        const FirstRun& seq = firstRuns["sequential"];
        const FirstRun& par = firstRuns["parallel"];
        std::printf(
            "untimed first run of each mode in the process: sequential %d requests %.0f ms, parallel(8) %d requests "
            "%.0f "
            "ms%s\n",
            seq.requests, seq.seconds * 1000, par.requests, par.seconds * 1000,
            seq.requests == par.requests
                ? (", parallel speed-up over sequential " + std::to_string(seq.seconds / par.seconds).substr(0, 4))
                      .c_str()
                : "");
    }
    for (const auto& [label, run] : programRuns) {
        const int n = std::stoi(label.substr(label.rfind(' ') + 1));
        const double bare = figures.count(n) ? figures[n].bare * n : 0;
        std::printf("tolvo-cli %s: %.2f s (%.2f times the bare loop), CPU %.2f s, peak RSS %.1f MiB\n", label.c_str(),
                    run.wall, bare > 0 ? run.wall / bare : 0, run.cpu, run.peakMiB);
    }
    for (const char* kind : {"preset", "stdin"}) {
        const std::string k = kind;
        if (programRuns.count(k + " sequential 2000") && programRuns.count(k + " parallel 2000"))
            std::printf("tolvo-cli %s parallel(8) speed-up over sequential at 2,000: %.2f\n", kind,
                        programRuns[k + " sequential 2000"].wall / programRuns[k + " parallel 2000"].wall);
    }
    for (const auto& [label, run] : programRuns) {
        if (!label.ends_with(" 2000")) continue;
        const std::string mode = label.substr(0, label.size() - 5);
        if (programRuns.count(mode + " 20000"))
            std::printf("tolvo-cli %s: peak RSS at 20,000 requests %.1f MiB over its 2,000 figure (goal 10)\n",
                        mode.c_str(), programRuns[mode + " 20000"].peakMiB - run.peakMiB);
    }
    // The reading of a YAML directory, against the same requests from a payload on standard input.
    for (const int n : {2000, 20000}) {
        const std::string count = " " + std::to_string(n);
        const auto cpu = [&](const std::string& label) {
            return programRuns.count(label + count) ? programRuns[label + count].cpu : 0.0;
        };
        const double stdinCpu = cpu("stdin sequential");
        if (stdinCpu <= 0) continue;
        std::printf(
            "%d requests, CPU over the stdin run's (goal 1.20 or less): directory %.2f, run --preset %.2f (parallel "
            "%.2f over stdin parallel)\n",
            n, cpu("directory ndjson") / stdinCpu, cpu("preset sequential") / stdinCpu,
            cpu("stdin parallel") > 0 ? cpu("preset parallel") / cpu("stdin parallel") : 0.0);
    }
    // A preset's first result waits for the scan of the directory, which loadSeconds times in the
    // process; the rest is what the goal bounds.
    const double scan = loadSeconds.count("preset 20000") ? loadSeconds["preset 20000"] : 0;
    for (const char* mode : {"preset sequential", "preset parallel", "directory ndjson", "stdin sequential"}) {
        const std::string m = mode;
        if (!programRuns.count(m + " 20000")) continue;
        const double first = programRuns[m + " 20000"].firstLine;
        if (m.starts_with("preset") && scan > 0)
            std::printf(
                "tolvo-cli %s at 20,000 requests: first result after %.3f s, %.3f s after the scan's %.3f s (goal "
                "0.3 s)\n",
                mode, first, first - scan, scan);
        else
            std::printf("tolvo-cli %s at 20,000 requests: first result after %.3f s\n", mode, first);
    }
    for (const auto& [label, seconds] : loadSeconds)
        std::printf("loading the %s requests before the first is sent: %.3f s\n", label.c_str(), seconds);
}

BENCHMARK(BM_BareCurlLoop)->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunnerSequential)->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunnerSequentialWithoutScripts)->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunnerParallel8)->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramOnYamlDirectory)
    ->ArgsProduct({{2000, 20000}, {0, 1}})
    ->ArgNames({"requests", "terminal"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramOnStdinPayload)
    ->ArgsProduct({{2000, 20000}, {0, 1}})
    ->ArgNames({"requests", "parallel"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramOnPreset)
    ->ArgsProduct({{2000, 20000}, {0, 1}})
    ->ArgNames({"requests", "parallel"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramWritingAReport)
    ->ArgsProduct({{2000, 20000}, {0, 1}, {0, 1}})
    ->ArgNames({"requests", "junit", "preset"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadYamlDirectory)->Arg(2000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPreset)->Arg(2000)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ratios)->Iterations(1);

}  // namespace
