#include "fuzz/importer_fuzz_targets.h"

#include <sstream>
#include <string_view>

#include "internal/convert/analyze.h"
#include "internal/convert/curl_exporter.h"
#include "internal/convert/curl_parser.h"
#include "internal/convert/entity_stream.h"
#include "internal/convert/format_detector.h"
#include "internal/convert/parser_registry.h"
#include "internal/convert/postman_parser.h"
#include "internal/convert/tolvo_exporter.h"
#include "internal/convert/tolvo_parser.h"

namespace tolvo::cli::fuzz {

namespace {

using namespace tolvo::cli::convert;

std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

void writeEverything(const ParseResult& result) {
    std::ostringstream sink;
    std::int64_t next = 1;
    ToNDJSON(&result, sink, [&] { return next++; });
    const TolvoExporter exporter([] { return std::string("2026-01-01T00:00:00Z"); });
    if (result.Collection) exporter.Export(&*result.Collection);
    for (const auto& env : result.Environments) exporter.ExportEnvironment(&env);
}

template <const char* Format>
int importerTarget(const std::uint8_t* data, std::size_t size) {
    const auto parser = parserFor(Format);
    if (auto result = parser->Parse(bytes(data, size))) writeEverything(*result);
    parser->CanParse(bytes(data, size));
    return 0;
}

int postmanEnvironmentTarget(const std::uint8_t* data, std::size_t size) {
    if (auto result = PostmanParser().ParseEnvironment(bytes(data, size))) writeEverything(*result);
    return 0;
}

int tolvoEnvironmentTarget(const std::uint8_t* data, std::size_t size) {
    if (auto result = TolvoEnvParser().Parse(bytes(data, size))) writeEverything(*result);
    return 0;
}

int detectAndAnalyzeTarget(const std::uint8_t* data, std::size_t size) {
    FormatDetector().Detect(bytes(data, size));
    AnalyzeWithOptions(bytes(data, size), "", {"a"}, {"b"});
    return 0;
}

int curlCommandTarget(const std::uint8_t* data, std::size_t size) {
    ParseCurl(bytes(data, size));
    if (auto request = ParseCurlExportRequest(bytes(data, size))) ExportCurl(*request);
    return 0;
}

constexpr char kPostman[] = "postman", kOpenAPI[] = "openapi", kInsomnia[] = "insomnia", kInsomniaV5[] = "insomnia_v5",
               kHAR[] = "har", kCurl[] = "curl", kTolvo[] = "tolvo";

}  // namespace

const std::vector<NamedTarget>& fuzzTargets() {
    static const std::vector<NamedTarget> targets = {
        {"postman", importerTarget<kPostman>},
        {"postman_env", postmanEnvironmentTarget},
        {"openapi", importerTarget<kOpenAPI>},
        {"insomnia", importerTarget<kInsomnia>},
        {"insomnia_v5", importerTarget<kInsomniaV5>},
        {"har", importerTarget<kHAR>},
        {"curl", importerTarget<kCurl>},
        {"tolvo", importerTarget<kTolvo>},
        {"tolvo_env", tolvoEnvironmentTarget},
        {"detect", detectAndAnalyzeTarget},
        {"parse_curl", curlCommandTarget},
    };
    return targets;
}

FuzzTarget fuzzTarget(const std::string& name) {
    for (const auto& t : fuzzTargets()) {
        if (t.name == name) return t.run;
    }
    return nullptr;
}

}  // namespace tolvo::cli::fuzz
