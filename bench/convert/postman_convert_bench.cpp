// Converting a large Postman collection into the entity stream, against a
// bare JSON parse of the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <streambuf>

#include "common/json/ordered_json.h"
#include "internal/convert/entity_stream.h"
#include "internal/convert/postman_parser.h"

namespace {

constexpr int kFolders = 500;
constexpr int kRequestsPerFolder = 20;  // 10,000 requests

// Gives every request a test script, two headers, a body with a language option and a URL split
// into parts, so that the conversion has each of these to handle. Folder 4, request 7 is named
// "Request 4-7" and is a POST.
std::string generatedCollection() {
    tolvo::common::OrderedJson folders = tolvo::common::OrderedJson::array();
    for (int f = 0; f < kFolders; ++f) {
        tolvo::common::OrderedJson items = tolvo::common::OrderedJson::array();
        for (int r = 0; r < kRequestsPerFolder; ++r) {
            const std::string n = std::to_string(f) + "-" + std::to_string(r);
            items.push_back(
                {{"name", "Request " + n},
                 {"event", {{{"listen", "test"}, {"script", {{"exec", {"pm.test('ok', () => {});"}}}}}}},
                 {"request",
                  {{"method", r % 2 ? "POST" : "GET"},
                   {"header", {{{"key", "Accept"}, {"value", "application/json"}}, {{"key", "X-Trace"}, {"value", n}}}},
                   {"body",
                    {{"mode", "raw"},
                     {"raw", "{\"id\": \"" + n + "\", \"qty\": 2}"},
                     {"options", {{"raw", {{"language", "json"}}}}}}},
                   {"url",
                    {{"raw", "{{baseUrl}}/items/" + n + "?page=1"},
                     {"host", {"{{baseUrl}}"}},
                     {"path", {"items", n}},
                     {"query", {{{"key", "page"}, {"value", "1"}}}}}}}}});
        }
        folders.push_back({{"name", "Folder " + std::to_string(f)}, {"item", items}});
    }
    tolvo::common::OrderedJson doc = {
        {"info",
         {{"name", "Bench"}, {"schema", "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}}},
        {"variable", {{{"key", "baseUrl"}, {"value", "https://api.example.com"}}}},
        {"item", folders}};
    return doc.dump();
}

// Built on the first call and kept, so both benchmarks read identical bytes. They call it before
// their loops, which keeps the generation out of the timings.
const std::string& collection() {
    static const std::string text = generatedCollection();
    return text;
}

// Takes the output and drops it, so the conversion is timed without the cost of storing or writing
// its result.
class NullBuffer : public std::streambuf {
protected:
    // With no buffer area set, single characters arrive here; returning the character reports it
    // as taken, while EOF would put the stream into a failed state.
    int overflow(int c) override { return c; }
    // Claims the full length, since a smaller count would be read as a failed write.
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void BM_ConvertPostmanToEntityStream(benchmark::State& state) {
    const std::string& text = collection();
    NullBuffer buffer;
    std::ostream sink(&buffer);
    for (auto _ : state) {
        auto result = tolvo::cli::convert::PostmanParser().Parse(text);
        if (!result) state.SkipWithError(result.error().c_str());
        // Restarts at 1 in each iteration, so every round hands out the same ids and writes the
        // same output.
        std::int64_t next = 1;
        benchmark::DoNotOptimize(tolvo::cli::convert::ToNDJSON(&*result, sink, [&] { return next++; }));
    }
    // Counts the input text and not the lines produced, which makes the bytes per second directly
    // comparable with the bare parse.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

// The baseline: it builds the JSON tree and releases it again within each iteration, with no
// conversion after it.
void BM_BareJsonParseOfTheSameFile(benchmark::State& state) {
    const std::string& text = collection();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_ConvertPostmanToEntityStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareJsonParseOfTheSameFile)->Unit(benchmark::kMillisecond);

}  // namespace
