/*
 * Gives a fuzzer named entry points into the importers, exporters and other readers. An input
 * passes through withRecipes, where documentOf either keeps it as it is or builds a deeply nested
 * document from a recipe, and then reaches the target. The importer targets also send a successful
 * parse through the writers. The targets defined here drop the results and return 0, so they test
 * that the code gets through an input, not that its output is right.
 */
#include "fuzz/importer_fuzz_targets.h"

#include <sstream>
#include <string_view>

#include "common/json/nested_json_recipe.h"
#include "fuzz/reader_fuzz_targets.h"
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

// A view of the fuzzer's own buffer, without a copy.
std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

void writeEverything(const ParseResult& result) {
    std::ostringstream sink;
    // Ids count up from 1 and the exporter's time is fixed, so the same input gives the same
    // output on every run.
    std::int64_t next = 1;
    ToNDJSON(&result, sink, [&] { return next++; });
    const TolvoExporter exporter([] { return std::string("2026-01-01T00:00:00Z"); });
    if (result.Collection) exporter.Export(&*result.Collection);
    for (const auto& env : result.Environments) exporter.ExportEnvironment(&env);
}

// Format must be a name for which parserFor has a parser, as the result is used without a check.
template <const char* Format>
int importerTarget(const std::uint8_t* data, std::size_t size) {
    const auto parser = parserFor(Format);
    if (auto result = parser->Parse(bytes(data, size))) writeEverything(*result);
    // Runs after a failed Parse too, so detection also sees input that the parser refuses.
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
    // Called whatever Detect found, so the analysis also meets input of no known format.
    AnalyzeWithOptions(bytes(data, size), "", {"a"}, {"b"});
    return 0;
}

int curlCommandTarget(const std::uint8_t* data, std::size_t size) {
    ParseCurl(bytes(data, size));
    // The exporter runs only on bytes that read as an export request, while ParseCurl above takes
    // them as a command line.
    if (auto request = ParseCurlExportRequest(bytes(data, size))) ExportCurl(*request);
    return 0;
}

// Named arrays because a string literal cannot be a template argument; their static storage is
// what makes them usable as one.
constexpr char kPostman[] = "postman", kOpenAPI[] = "openapi", kInsomnia[] = "insomnia", kInsomniaV5[] = "insomnia_v5",
               kHAR[] = "har", kCurl[] = "curl", kTolvo[] = "tolvo";

// Where each importer walks deepest: the nested value of a recipe input stands at "@@".
std::string_view documentAround(const std::string& target) {
    // Three places take the nested value here: the request's events, the folder's items and the
    // collection's variables.
    if (target == "postman")
        return R"({"info":{"name":"d","schema":"https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},)"
               R"("item":[{"name":"r","request":{"method":"POST","url":"http://x","body":{"mode":"raw","raw":"x"}},)"
               R"("event":@@},{"name":"f","item":@@}],"variable":@@})";
    if (target == "postman_env") return R"({"name":"e","values":@@,"_postman_variable_scope":"environment"})";
    if (target == "openapi")
        return R"({"openapi":"3.0.0","info":{"title":"t","version":"1"},"paths":{"/a":{"post":{"requestBody":)"
               R"({"content":{"application/json":{"schema":@@,"example":@@}}},"responses":{"200":{"description":"ok"}}}}},)"
               R"("components":{"schemas":{"S":@@}}})";
    if (target == "insomnia")
        return R"({"_type":"export","__export_format":4,"resources":[{"_id":"req_1","_type":"request","parentId":"wrk_1",)"
               R"("url":"http://x","body":@@,"headers":@@}]})";
    if (target == "insomnia_v5") return R"({"type":"collection.insomnia.rest/5.0","name":"n","collection":@@})";
    if (target == "har") return R"({"log":{"version":"1.2","entries":@@}})";
    // Both targets share one document, which nests the value under the items and again under the
    // environments.
    if (target == "tolvo" || target == "tolvo_env")
        return R"({"tolvo_workspace":"1.1.0","collections":[{"collection":{"name":"A","items":@@}}],"environments":@@})";
    if (target == "curl" || target == "parse_curl")
        return R"(curl -X POST -H 'Content-Type: application/json' -d '@@' http://x)";
    // Targets without a document of their own, such as detect, get the nested value alone.
    return "@@";
}

// A recipe input: the magic "\0NEST", then a nesting recipe (common/json/nested_json_recipe.h)
// whose value fills the target's document; any other input is the document itself.
std::string documentOf(const std::string& target, const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The length 5 must be given because the magic starts with a zero byte: read as a C string it
    // would be empty, and every input would match.
    if (!input.starts_with(std::string_view(kNestingRecipeMagic, 5))) return std::string(input);
    // A document holds the value in up to three places: each gets a quarter of the fuzzer's size.
    const auto nested = common::nestedJsonFromRecipe(input.substr(5), common::nestedJsonByteCap.load() / 4);
    std::string out;
    const auto around = documentAround(target);
    // Copies the text up to each mark, then the nested value, and goes on after the mark's two
    // characters. "x@@y" with the value [] becomes "x[]y". Only the surrounding text is searched,
    // so the inserted value is never scanned for marks.
    for (std::size_t at = 0; at < around.size();) {
        const auto mark = around.find("@@", at);
        out.append(around.substr(at, mark == std::string_view::npos ? std::string_view::npos : mark - at));
        if (mark == std::string_view::npos) break;
        out += nested;
        at = mark + 2;
    }
    return out;
}

// Each pair of Name and Run becomes a plain function that fits the table. The document is a local
// string, so Run must not keep pointers into it after it returns.
template <const char* Name, FuzzTarget Run>
int withRecipes(const std::uint8_t* data, std::size_t size) {
    const auto document = documentOf(Name, data, size);
    return Run(reinterpret_cast<const std::uint8_t*>(document.data()), document.size());
}

// Names used only to choose a surrounding document. One that documentAround does not list falls
// through to the bare value without an error, so the spelling must match there.
constexpr char kPostmanEnv[] = "postman_env", kTolvoEnv[] = "tolvo_env", kDetect[] = "detect",
               kParseCurl[] = "parse_curl", kPayloadRequest[] = "payload_request", kTakenState[] = "taken_state",
               kWrittenYaml[] = "written_yaml";

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. A new
// target needs its row here to be found by name.
const std::vector<NamedTarget>& fuzzTargets() {
    static const std::vector<NamedTarget> targets = {
        {"postman", withRecipes<kPostman, importerTarget<kPostman>>},
        {"postman_env", withRecipes<kPostmanEnv, postmanEnvironmentTarget>},
        {"openapi", withRecipes<kOpenAPI, importerTarget<kOpenAPI>>},
        {"insomnia", withRecipes<kInsomnia, importerTarget<kInsomnia>>},
        {"insomnia_v5", withRecipes<kInsomniaV5, importerTarget<kInsomniaV5>>},
        {"har", withRecipes<kHAR, importerTarget<kHAR>>},
        {"curl", withRecipes<kCurl, importerTarget<kCurl>>},
        {"tolvo", withRecipes<kTolvo, importerTarget<kTolvo>>},
        {"tolvo_env", withRecipes<kTolvoEnv, tolvoEnvironmentTarget>},
        {"detect", withRecipes<kDetect, detectAndAnalyzeTarget>},
        {"parse_curl", withRecipes<kParseCurl, curlCommandTarget>},
        {"payload_request", withRecipes<kPayloadRequest, payloadRequestTarget>},
        {"taken_state", withRecipes<kTakenState, takenStateTarget>},
        {"written_yaml", withRecipes<kWrittenYaml, writtenYamlTarget>},
    };
    return targets;
}

// An unknown name gives nullptr, which the caller must check before calling the result.
FuzzTarget fuzzTarget(const std::string& name) {
    for (const auto& t : fuzzTargets()) {
        if (t.name == name) return t.run;
    }
    return nullptr;
}

}  // namespace tolvo::cli::fuzz
