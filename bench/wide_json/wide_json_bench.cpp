// Every reader of JSON from outside on an object of 1,000,000 members against the same reader on
// an array of 1,000,000 elements, in turns in one run: the goal is each "ratio" (the median of the
// object's processor time over the array's) within 3. The object's members hold the array's elements, in
// the same order, under names of their own ("w<n>" with n falling, an order no sort gives); the
// object's text is longer by its names.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "core/mcp/mcp_protocol.h"
#include "core/mcp/mcp_server.h"
#include "core/mcp/security/sensitive_data_redactor.h"
#include "core/preferences_store.h"
#include "core/shortcuts/app_shortcut_manager.h"
#include "core/theme/theme_persistence.h"
#include "internal/convert/entity_stream.h"
#include "internal/convert/openapi_parser.h"
#include "internal/convert/postman_parser.h"
#include "rpc_envelope.h"

namespace {

namespace fs = std::filesystem;
using tolvo::common::OrderedJson;

constexpr int kWidth = 1'000'000;

enum class Shape { object, array };

// {"w1000000":"value 0", ...} or ["value 0", ...].
const std::string& wide(Shape shape) {
    static const std::array<std::string, 2> texts = [] {
        std::string object = "{", array = "[";
        object.reserve(30 * kWidth);
        array.reserve(16 * kWidth);
        for (int i = 0; i < kWidth; ++i) {
            const char* comma = i ? "," : "";
            const std::string value = "\"value " + std::to_string(i) + "\"";
            object += comma + ("\"w" + std::to_string(kWidth - i) + "\":") + value;
            array += comma + value;
        }
        return std::array<std::string, 2>{object + "}", array + "]"};
    }();
    return texts[shape == Shape::object ? 0 : 1];
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double msOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of this process and of its children that ended, in milliseconds: on a loaded
// machine the wall clock holds the waits for a processor, which have nothing to do with the
// reader.
double cpuMs() {
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        ::getrusage(who, &usage);
        for (const auto& t : {usage.ru_utime, usage.ru_stime})
            total += static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    }
    return total;
}

double cpuMsOf(const std::function<void()>& work) {
    const double start = cpuMs();
    work();
    return cpuMs() - start;
}

// Runs `read` on the input made from the object and on the one made from the array, in turns;
// reports the median processor time of each and of their ratio, and the median wall time of each.
void inTurns(benchmark::State& state, const std::function<std::string(const std::string&)>& inputOf,
             const std::function<void(const std::string&)>& read) {
    const std::string object = inputOf(wide(Shape::object));
    const std::string array = inputOf(wide(Shape::array));
    std::vector<double> objectMs, arrayMs, ratios, objectWallMs, arrayWallMs;
    for (auto _ : state) {
        objectWallMs.push_back(msOf([&] { objectMs.push_back(cpuMsOf([&] { read(object); })); }));
        arrayWallMs.push_back(msOf([&] { arrayMs.push_back(cpuMsOf([&] { read(array); })); }));
        ratios.push_back(objectMs.back() / arrayMs.back());
    }
    state.counters["object_ms"] = median(objectMs);
    state.counters["array_ms"] = median(arrayMs);
    state.counters["ratio"] = median(ratios);
    state.counters["object_wall_ms"] = median(objectWallMs);
    state.counters["array_wall_ms"] = median(arrayWallMs);
}

std::string postmanWith(const std::string& member, const std::string& body) {
    return R"({"info":{"name":"Wide","schema":"https://schema.getpostman.com/json/collection/v2.1.0/collection.json",)"
           R"("x-members":)" +
           member +
           R"(},"item":[{"name":"Wide","request":{"method":"POST","url":"https://api.test/wide",)"
           R"("body":{"mode":"raw","raw":)" +
           body + R"(,"options":{"raw":{"language":"json"}}}}}]})";
}

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void convertPostman(const std::string& text) {
    NullBuffer buffer;
    std::ostream sink(&buffer);
    auto result = tolvo::cli::convert::PostmanParser().Parse(text);
    if (!result) throw std::runtime_error(result.error());
    std::int64_t next = 1;
    benchmark::DoNotOptimize(tolvo::cli::convert::ToNDJSON(&*result, sink, [&] { return next++; }));
}

// A Postman collection whose "info" holds the wide value: the importers' document read.
void BM_ConvertAMemberOfAPostmanFile(benchmark::State& state) {
    inTurns(
        state, [](const std::string& wide) { return postmanWith(wide, "\"\""); }, convertPostman);
}

// A Postman request whose raw JSON body is the wide value: the body read as JSON as well.
void BM_ConvertARawBodyOfAPostmanFile(benchmark::State& state) {
    inTurns(
        state, [](const std::string& wide) { return postmanWith("{}", OrderedJson(wide).dump()); }, convertPostman);
}

// An OpenAPI operation whose JSON request body has the wide value as its "example".
void BM_ConvertAnOpenApiExample(benchmark::State& state) {
    inTurns(
        state,
        [](const std::string& wide) {
            return R"({"openapi":"3.0.0","info":{"title":"Wide","version":"1"},"paths":{"/wide":{"post":{"requestBody":)"
                   R"({"content":{"application/json":{"example":)" +
                   wide + R"(}}},"responses":{"200":{"description":"ok"}}}}}})";
        },
        [](const std::string& text) {
            auto result = tolvo::cli::convert::OpenAPIParser().Parse(text);
            if (!result) throw std::runtime_error(result.error());
            benchmark::DoNotOptimize(result->Collection);
        });
}

// The whole program: `tolvo-cli convert` of the file, its entity stream written out.
void BM_TolvoCliConvertOfAPostmanFile(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("tolvo_wide_json_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    int files = 0;
    inTurns(
        state,
        [&](const std::string& wide) {
            const auto file = dir / ("wide" + std::to_string(files++) + ".postman_collection.json");
            // The raw body alone: with the member too the object's file would pass the 50 MiB the
            // program reads.
            std::ofstream(file, std::ios::binary) << postmanWith("{}", OrderedJson(wide).dump());
            return file.string();
        },
        [](const std::string& file) {
            const std::string command = std::string(TOLVO_CLI_PATH) + " convert '" + file + "' > /dev/null 2>&1";
            if (std::system(command.c_str()) != 0) throw std::runtime_error("tolvo-cli convert failed");
        });
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

// What an agent gets back from send_request for a wide JSON answer: the body's skeleton.
void BM_McpAnswerOfAWideResponse(benchmark::State& state) {
    inTurns(
        state, [](const std::string& wide) { return wide; },
        [](const std::string& body) {
            benchmark::DoNotOptimize(tolvo::mcp::McpResponseSanitizer::sanitizeBody(body));
        });
}

// An agent's request carrying the wide value as a tool's argument: read as the server reads a
// message, and written back as an answer that echoes it.
void BM_McpRequestWithAWideArgument(benchmark::State& state) {
    inTurns(
        state,
        [](const std::string& wide) {
            return R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"infer_schema","arguments":{"body":)" +
                   wide + "}}}";
        },
        [](const std::string& message) {
            auto read = tolvo::mcp::McpServer::readMessage(message);
            const auto request = tolvo::mcp::JsonRpcRequest::fromJson(std::move(read.message));
            benchmark::DoNotOptimize(tolvo::mcp::wireText(request.params));
        });
}

// A client's request through tolvo-bridge with the wide value as a tool's argument: the bridge
// reads what it decides on and forwards the text.
void BM_BridgeReadsARequestWithAWideArgument(benchmark::State& state) {
    inTurns(
        state,
        [](const std::string& wide) {
            return R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"infer_schema","arguments":{"body":)" +
                   wide + "}}}";
        },
        [](const std::string& line) { benchmark::DoNotOptimize(tolvo::bridge::readRpcEnvelope(line)); });
}

// The server's answer to it through the bridge: a result whose value is the wide object.
void BM_BridgeReadsAnAnswerWithAWideResult(benchmark::State& state) {
    inTurns(
        state, [](const std::string& wide) { return R"({"jsonrpc":"2.0","id":7,"result":)" + wide + "}"; },
        [](const std::string& line) { benchmark::DoNotOptimize(tolvo::bridge::readRpcEnvelope(line)); });
}

// The keyboard shortcuts, read from the preferences at start-up (on a worker when that large),
// until the manager's notice.
void BM_SettingsShortcutsRead(benchmark::State& state) {
    int argc = 1;
    char name[] = "tolvo_wide_json_bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    inTurns(
        state, [](const std::string& wide) { return R"({"enabled":true,"bindings":)" + wide + "}"; },
        [](const std::string& stored) {
            tolvo::InMemoryPreferencesStore preferences;
            preferences.setString(tolvo::AppShortcutManager::kPreferenceKey, stored);
            tolvo::AppShortcutManager manager(preferences);
            bool notified = false;
            QObject::connect(&manager, &tolvo::AppShortcutManager::changed, [&] { notified = true; });
            manager.initialize();
            while (!notified) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            benchmark::DoNotOptimize(manager.enabled());
        });
}

// The settings holding values of 200,000 members (hand-edited or damaged, the case that once left
// no window), each figure the worst of its rounds (wall time): how long the UI loop is held by
// the stored shortcuts (read on a worker when that large; the goal is under 50 ms) and until
// their notice, and how long the stored theme takes to read (once at start-up, before the
// window is built; cached for the loop).
void BM_SettingsStallOnTwoHundredThousandMembers(benchmark::State& state) {
    int argc = 1;
    char name[] = "tolvo_wide_json_bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    std::string members;
    for (int i = 0; i < 200'000; ++i)
        members += "\"member" + std::to_string(i) + "\":\"Ctrl+" + std::to_string(i) + "\",";
    tolvo::InMemoryPreferencesStore preferences;
    preferences.setString(tolvo::AppShortcutManager::kPreferenceKey,
                          R"({"enabled":true,"bindings":{)" + members + R"("closeTab":"Ctrl+Alt+W"}})");
    preferences.setString(tolvo::ThemePersistence::kConfigKey, "{" + members + R"("themeMode":2})");
    double shortcutsStall = 0, shortcutsDone = 0, themeRead = 0;
    for (auto _ : state) {
        tolvo::AppShortcutManager manager(preferences);
        bool notified = false;
        QObject::connect(&manager, &tolvo::AppShortcutManager::changed, [&] { notified = true; });
        const auto start = std::chrono::steady_clock::now();
        shortcutsStall = std::max(shortcutsStall, msOf([&] { manager.initialize(); }));
        while (!notified) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        shortcutsDone = std::max(
            shortcutsDone, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!manager.enabled() || !manager.isCustomized(tolvo::ShortcutAction::closeTab))
            throw std::runtime_error("the stored shortcuts were not read");
        tolvo::ThemePersistence::reset();
        tolvo::ThemePersistence::initialize(&preferences);
        themeRead =
            std::max(themeRead, msOf([&] { benchmark::DoNotOptimize(tolvo::ThemePersistence::loadThemeConfig()); }));
    }
    tolvo::ThemePersistence::reset();
    state.counters["shortcuts_stall_ms"] = shortcutsStall;
    state.counters["shortcuts_read_ms"] = shortcutsDone;
    state.counters["theme_read_ms"] = themeRead;
}

BENCHMARK(BM_ConvertAMemberOfAPostmanFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ConvertARawBodyOfAPostmanFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ConvertAnOpenApiExample)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TolvoCliConvertOfAPostmanFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_McpAnswerOfAWideResponse)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_McpRequestWithAWideArgument)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BridgeReadsARequestWithAWideArgument)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BridgeReadsAnAnswerWithAWideResult)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SettingsShortcutsRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SettingsStallOnTwoHundredThousandMembers)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
