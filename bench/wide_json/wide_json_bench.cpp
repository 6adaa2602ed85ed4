// Every reader of JSON from outside on an object of 1,000,000 members against the same reader on
// an array of 1,000,000 elements, in turns in one run: the goal is each "ratio" (the median of the
// object's time over the array's) within 3. The object's members hold the array's elements, in
// the same order, under names of their own ("w<n>" with n falling, an order no sort gives); the
// object's text is longer by its names.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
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
#include "core/mcp/security/sensitive_data_redactor.h"
#include "core/preferences_store.h"
#include "core/shortcuts/app_shortcut_manager.h"
#include "internal/convert/entity_stream.h"
#include "internal/convert/postman_parser.h"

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

// Runs `read` on the input made from the object and on the one made from the array, in turns;
// reports the median of each and of their ratio.
void inTurns(benchmark::State& state, const std::function<std::string(const std::string&)>& inputOf,
             const std::function<void(const std::string&)>& read) {
    const std::string object = inputOf(wide(Shape::object));
    const std::string array = inputOf(wide(Shape::array));
    std::vector<double> objectMs, arrayMs, ratios;
    for (auto _ : state) {
        objectMs.push_back(msOf([&] { read(object); }));
        arrayMs.push_back(msOf([&] { read(array); }));
        ratios.push_back(objectMs.back() / arrayMs.back());
    }
    state.counters["object_ms"] = median(objectMs);
    state.counters["array_ms"] = median(arrayMs);
    state.counters["ratio"] = median(ratios);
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

// The whole program: `tolvo-cli convert` of the file, its entity stream written out.
void BM_TolvoCliConvertOfAPostmanFile(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("tolvo_wide_json_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    int files = 0;
    inTurns(
        state,
        [&](const std::string& wide) {
            const auto file = dir / ("wide" + std::to_string(files++) + ".postman_collection.json");
            std::ofstream(file, std::ios::binary) << postmanWith(wide, OrderedJson(wide).dump());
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
            const auto parsed = tolvo::common::parseJson<tolvo::mcp::Json>(message);
            const auto request = tolvo::mcp::JsonRpcRequest::fromJson(parsed);
            benchmark::DoNotOptimize(tolvo::mcp::wireText(request.params));
        });
}

// The keyboard shortcuts, read from the preferences at start-up on the UI loop.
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
            manager.initialize();
            benchmark::DoNotOptimize(manager.enabled());
        });
}

BENCHMARK(BM_ConvertAMemberOfAPostmanFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertARawBodyOfAPostmanFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TolvoCliConvertOfAPostmanFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_McpAnswerOfAWideResponse)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_McpRequestWithAWideArgument)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SettingsShortcutsRead)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
