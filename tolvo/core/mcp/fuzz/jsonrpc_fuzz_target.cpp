/*
 * Feeds one fuzz input to an in-process McpServer as a POST to /mcp and checks the reply against
 * the shape of JSON-RPC 2.0. The first call builds a harness that later inputs share: a started
 * server with an echo tool and a session opened by an initialize message. checkJsonRpcEntry turns
 * the bytes into a request, runs the event loop until the reply is ready and passes it to
 * checkReply. An empty string means that no rule was broken; other text names the finding.
 */
#include "core/mcp/fuzz/jsonrpc_fuzz_target.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "common/json/bounded_json.h"
#include "common/json/nested_json_recipe.h"
#include "common/text/utf8.h"
#include "core/event_loop.h"
#include "core/mcp/mcp_server.h"
#include "testing/event_loop_wait.h"

namespace tolvo::mcp::fuzz {
namespace {

// Answers with what it was given, as a tool of the application answers with stored text.
class EchoTool : public McpTool {
public:
    const McpToolDescription& description() const override {
        static const McpToolDescription d{
            .name = "echo", .description = "Echoes its arguments.", .inputSchema = Json{{"type", "object"}}};
        return d;
    }
    // The argument keys pick the way out: "fail" gives an error result, "throw" an exception,
    // anything else a text result. "fail" is tested first, so it wins when both are present.
    Future<McpToolResult> call(const Json& arguments) override {
        if (arguments.contains("fail")) return makeReadyFuture(McpToolResult::error(wireText(arguments)));
        if (arguments.contains("throw")) throw std::runtime_error(wireText(arguments));
        return makeReadyFuture(McpToolResult::text(wireText(arguments)));
    }
};

struct Harness {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<McpServer> server;
    std::string host;
    std::string session;
};

Harness& harness() {
    // Allocated once and never deleted, so neither the server nor the application is torn down
    // during static destruction.
    static Harness* h = [] {
        auto* made = new Harness;
        if (!QCoreApplication::instance()) {
            // QCoreApplication keeps referring to argc and argv, so they must live as long as it
            // does; hence the statics.
            static int argc = 1;
            static char name[] = "fuzz_mcp_jsonrpc";
            static char* argv[] = {name, nullptr};
            made->app = std::make_unique<QCoreApplication>(argc, argv);
        }
        // The port file goes to a folder of the run's own.
        const auto folder = std::filesystem::temp_directory_path() / ("tolvo-fuzz-mcp-" + std::to_string(::getpid()));
        // The process id in the name keeps runs that go on side by side apart.
        std::filesystem::create_directories(folder);
        ::setenv("APPDATA", folder.c_str(), 1);
        made->server = std::make_unique<McpServer>(McpServerOptions{.firstPort = 41000, .lastPort = 41999});
        made->server->start();
        made->server->tools().registerTool(std::make_shared<EchoTool>());
        // Needs the port of the started server, so start() comes first. The same text is sent as
        // the host header of each request.
        made->host = "127.0.0.1:" + std::to_string(*made->server->port());
        McpHttpRequest init{.method = "POST",
                            .path = "/mcp",
                            .headers = {{"host", made->host}, {"content-type", "application/json"}},
                            .body = R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":)"
                                    R"("2025-06-18","capabilities":{},"clientInfo":{"name":"fuzz","version":"1"}}})",
                            .read = nullptr};
        auto reply = made->server->handleRequest(std::move(init));
        runEventLoopUntil([&] { return reply.isReady(); }, 10000);
        for (const auto& [name, value] : reply.value().headers) {
            if (name == "Mcp-Session-Id") made->session = value;
        }
        return made;
    }();
    return *h;
}

std::string checkReply(const McpHttpResponse& r) {
    // A status outside this set, such as 500, is reported as a finding.
    static const std::set<int> statuses{200, 202, 400, 403, 404, 405, 406, 413, 415, 429};
    if (!statuses.contains(r.status)) return "unexpected status " + std::to_string(r.status);
    if (r.status == 202) return r.body.empty() ? std::string() : "a 202 with a body";
    if (!common::isValidUtf8(r.body)) return "a body that is not UTF-8";
    const auto body = common::parseJson<Json>(r.body, false);
    if (body.is_discarded()) return "a body that is not JSON";
    // Other statuses need a body that parses as JSON and no more; the JSON-RPC shape is required
    // of a 200 alone.
    if (r.status != 200) return {};
    if (!body.is_object()) return "a 200 that is no JSON-RPC object";
    const auto version = body.find("jsonrpc");
    if (version == body.end() || *version != "2.0") return "a reply without jsonrpc 2.0";
    const auto id = body.find("id");
    if (id == body.end() || !isValidJsonRpcId(*id)) return "a reply without a valid id";
    const bool result = body.contains("result");
    const auto error = body.find("error");
    // Exactly one of the two must be there: both present compares true with true, both absent
    // false with false, and either is reported.
    if (result == (error != body.end())) return "a reply with neither or both of result and error";
    if (!result) {
        const auto code = error->find("code");
        const auto message = error->find("message");
        if (!error->is_object() || code == error->end() || !code->is_number_integer() || message == error->end() ||
            !message->is_string())
            return "an error without an integer code and a text message";
    }
    return {};
}

// A message with a value of any depth (from a nesting recipe) where a client's message carries
// one: the arguments of a call, the params, the id, the client's info, a notification, a client's
// answer, the whole body.
std::string envelopeWithNestedValue(std::uint8_t where, std::string_view recipe) {
    const auto nested = common::nestedJsonFromRecipe(recipe);
    // The modulo maps any byte to a case: 10 % 8 = 2 puts the value in the id. The nested text is
    // pasted in as raw JSON, without quotes.
    switch (where % 8) {
        case 0:
            return R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo","arguments":{"v":)" +
                   nested + "}}}";
        case 1:
            return R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":)" + nested + "}";
        case 2:
            return R"({"jsonrpc":"2.0","id":)" + nested + R"(,"method":"tools/list"})";
        case 3:
            return R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
                   R"("capabilities":{},"clientInfo":)" +
                   nested + "}}";
        case 4:
            return R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"v":)" + nested + "}}";
        case 5:
            return R"({"jsonrpc":"2.0","id":"unknown","result":)" + nested + "}";
        case 6:
            return nested;
        default:
            return R"({"jsonrpc":"2.0","id":4,"method":"resources/read","params":{"uri":"tolvo://discovery","x":)" +
                   nested + "}}";
    }
}

}  // namespace

// The low four bits of byte 0 steer the request and the upper four are ignored: 1 adds the session
// id, 2 the accept header, 4 changes the content type to text/plain, 8 selects a nesting recipe.
// Bytes 9 and 1 followed by a recipe give a tools/list with nested params, sent as
// application/json in the session without an accept header.
std::string checkJsonRpcEntry(const std::uint8_t* data, std::size_t size) {
    auto& h = harness();
    // Empty input counts as choice 0 and sends an empty body as application/json.
    const std::uint8_t choice = size ? data[0] : 0;
    McpHttpRequest request{
        .method = "POST", .path = "/mcp", .headers = {{"host", h.host}}, .body = {}, .read = nullptr};
    if (choice & 8) {
        // A nesting recipe: byte 1 says where the nested value goes, the rest is the recipe.
        const std::string_view rest(reinterpret_cast<const char*>(data) + std::min<std::size_t>(size, 2),
                                    size > 2 ? size - 2 : 0);
        // With a single byte the recipe is empty and the position is 0, so data[1] is not read.
        request.body = envelopeWithNestedValue(size > 1 ? data[1] : 0, rest);
    } else if (size) {
        request.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    }
    if (choice & 1) request.headers.emplace("mcp-session-id", h.session);
    if (choice & 2) request.headers.emplace("accept", "application/json, text/event-stream");
    request.headers.emplace("content-type", (choice & 4) ? "text/plain" : "application/json");
    auto reply = h.server->handleRequest(std::move(request));
    if (!runEventLoopUntil([&] { return reply.isReady(); }, 10000)) return "no answer within 10 s";
    // An exception from reading or checking the reply becomes a result text if it derives from
    // std::exception.
    try {
        return checkReply(reply.value());
    } catch (const std::exception& e) {
        return std::string("the answer failed: ") + e.what();
    }
}

}  // namespace tolvo::mcp::fuzz
