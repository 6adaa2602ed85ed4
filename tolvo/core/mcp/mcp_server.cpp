#include "core/mcp/mcp_server.h"

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QObject>
#include <QPointer>
#include <algorithm>
#include <charconv>
#include <expected>
#include <future>

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "common/text/json_repair.h"
#include "common/text/utf8.h"
#include "core/installed_instance.h"
#include "core/logging/app_logger.h"
#include "core/mcp/http_listener.h"
#include "core/mcp/port_file.h"

namespace tolvo::mcp {
namespace {

const AppLogger& logger() {
    // Built on first use; C++ runs this initialisation once even when two threads arrive together.
    static const AppLogger log = AppLogger::shared().scoped("mcp", "McpServer");
    return log;
}

constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr const char* kInstructions =
    "Tolvo MCP server \u2014 local API client automation.\n\nOnly collections marked \"Share with AI\" are exposed. "
    "Destructive tools (delete_*, send_*) require user confirmation.";

McpHttpResponse jsonResponse(int status, const Json& body) {
    return McpHttpResponse{.status = status,
                           .headers = {},
                           .body = wireText(body),
                           .contentType = kJsonType,
                           .stream = nullptr,
                           .onStreamClosed = {}};
}

// A failure of the server's own making, as the JSON-RPC error a client can match to its request.
McpHttpResponse internalErrorResponse(const std::optional<Json>& id, const std::string& error) {
    // The HTTP status is 200 because the exchange itself worked: the failure is carried in the
    // JSON-RPC body.
    return jsonResponse(200, jsonRpcError(rpc::kInternalError, id, "Internal error: " + common::toValidUtf8(error)));
}

// The empty contentType makes the worker skip set_content, so only a status and headers go out.
// openSession and answerWithinTimeout also use such a response as a base to fill in.
McpHttpResponse emptyResponse(int status) {
    return McpHttpResponse{
        .status = status, .headers = {}, .body = {}, .contentType = {}, .stream = nullptr, .onStreamClosed = {}};
}

// Members come out in the order given. Besides errors it builds plain results, such as {"tools":
// [...]} for a list reply. The elements of an initializer_list are const, so a value is copied
// here even when the caller moved it in.
Json errorObject(std::initializer_list<std::pair<const char*, Json>> members) {
    Json j = Json::object();
    for (const auto& [key, value] : members) j[key] = value;
    return j;
}

// The text form of an id for audit rows and the duplicate key. A string loses its quotes and a
// number becomes its JSON text, so 7 and "7" both give 7; a missing id and a null one both give
// nothing.
std::optional<std::string> idText(const std::optional<Json>& id) {
    if (!id || id->is_null()) return std::nullopt;
    if (id->is_string()) return id->get<std::string>();
    return wireText(*id);
}

std::string paramMessage(const std::string& method, const char* name) {
    return method + " requires string \"" + name + "\" parameter";
}

// Absent, of another type and empty all count as missing: {"name": 5} and {"name": ""} get the
// same invalid-params answer as {}.
std::optional<std::string> nonEmptyText(const Json& params, const char* name) {
    const auto it = params.find(name);
    if (it == params.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return it->get<std::string>();
}

std::int64_t elapsedMs(Clock::TimePoint from, Clock::TimePoint to) {
    // duration_cast cuts towards zero, so 1.9 ms is recorded as 1.
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

Json objectOr(const Json& params, const char* name) {
    const auto it = params.find(name);
    // A tool or prompt therefore gets an object in every case: "arguments" given as null or [1]
    // turns into {}.
    return it != params.end() && it->is_object() ? *it : Json::object();
}

// A timer may be the one whose callback is running: it is destroyed once that callback is done.
void retireLater(std::unique_ptr<Timer> timer) {
    if (!timer) return;
    // Stopped at once, so that it cannot fire again between now and the later turn of the loop
    // that destroys it.
    timer->stop();
    // The lambda does nothing when it runs; it is there to own the timer until the event loop has
    // dealt with the task. Moving the timer into a shared_ptr makes the lambda copyable.
    postToEventLoop([held = std::shared_ptr<Timer>(std::move(timer))] {});
}

// Stands in for the collection lookup when no auditCollections_ is set, so the audit row can be
// built the same way.
Future<std::optional<std::int64_t>> noCollection() {
    return makeReadyFuture(std::optional<std::int64_t>{});
}

}  // namespace

std::string errorText(const std::exception_ptr& error) {
    try {
        // Rethrowing is the way to look inside an exception_ptr. A null pointer, or a thrown value
        // that is no std::exception, falls through to "unknown error".
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown error";
}

// The name must be passed in lower case, because the worker lowers header names as it fills the
// map. When a header came more than once, this gives just one of its values.
std::optional<std::string> McpHttpRequest::header(const std::string& lowerName) const {
    const auto it = headers.find(lowerName);
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

// What the HTTP workers share with the server: they check it while they wait for the event loop.
struct McpServer::HttpLink {
    // Atomic because stop() writes it while workers read it. The workers' lambdas hold the link by
    // shared_ptr, so the flag stays readable for as long as one of them runs.
    std::atomic<bool> stopping{false};
};

// A caller may supply its own clock and timers; a pid of 0 stands for this process. Members are
// initialised in the order the class declares them, so clock_ and timers_ must be declared before
// sessions_, dedup_ and rateLimiter_, which are built from them. The registry callbacks lead to
// listChanged, which returns at once until the server runs.
McpServer::McpServer(McpServerOptions options)
    : clock_(options.clock ? *options.clock : Clock::system()),
      timers_(options.timers ? *options.timers : TimerFactory::system()),
      options_(options),
      pid_(options.pid ? options.pid : static_cast<long>(::getpid())),
      context_(std::make_unique<QObject>()),
      sessions_(clock_, timers_),
      tools_([this] { listChanged("tools"); }),
      resources_([this] { listChanged("resources"); }),
      prompts_([this] { listChanged("prompts"); }),
      dedup_(clock_),
      rateLimiter_(clock_) {}

McpServer::~McpServer() {
    // Must happen while the members still exist: until they are joined, the workers go on reading
    // them.
    stop();
}

McpServer& McpServer::instance() {
    // An installed server wins. Otherwise a fallback with default options is built on first use;
    // it is returned without being started.
    if (auto* installed = InstalledInstance<McpServer>::installed()) return *installed;
    static McpServer fallback(McpServerOptions{});
    return fallback;
}

void McpServer::install(McpServer* server) {
    InstalledInstance<McpServer>::install(server);
}

namespace {

// The id of a request whose text is JSON once it is repaired (bytes that are not UTF-8 as U+FFFD,
// an escaped half of a surrogate pair without its other half as \uFFFD), so that the parse error
// answers that request instead of leaving its client waiting for an answer it cannot match.
std::optional<Json> idOfDamagedRequest(std::string_view body) {
    const std::string repaired = common::repairedJsonText(body);
    const auto message = common::parseJson<Json>(repaired, false);
    if (!message.is_object()) return std::nullopt;
    const auto id = message.find("id");
    // An absent, null or invalid id gives nothing, and the parse error then goes out with a null
    // id.
    if (id == message.end() || id->is_null() || !isValidJsonRpcId(*id)) return std::nullopt;
    // A damaged id is no id its client would know.
    if (id->is_string() && id->get<std::string>().find("\xEF\xBF\xBD") != std::string::npos) return std::nullopt;
    return *id;
}

// The tool start() registers by itself, so a client can try the whole tools/call path, with its
// rate limit, access check and audit row, without touching any data. It is separate from the
// JSON-RPC method "ping", which dispatch answers with an empty object.
class PingTool : public McpTool {
public:
    const McpToolDescription& description() const override {
        // A static, so the reference returned here stays valid after the call and after the tool
        // itself is gone.
        static const McpToolDescription d{
            .name = "ping",
            .description =
                "Connectivity check. Returns \"pong\" so AI clients can verify the MCP server is reachable "
                "and tool invocation works.",
            .inputSchema = Json::parse(R"({"type":"object","properties":{},"required":[]})")};
        return d;
    }
    Future<McpToolResult> call(const Json&) override { return makeReadyFuture(McpToolResult::text("pong")); }
};

// withBody answers tooLarge with 413 and malformed with 400.
enum class BodyRefusal { tooLarge, malformed };

// The body, counted as it arrives: a declared length over the limit is refused before a byte of
// it is read, and a chunked one as soon as it passes the limit.
std::expected<std::string, BodyRefusal> readBoundedBody(const httplib::Request& req,
                                                        const httplib::ContentReader& read) {
    const bool chunked =
        common::asciiLower(req.get_header_value("Transfer-Encoding")).find("chunked") != std::string::npos;
    if (!chunked) {
        // With neither a length nor chunked coding there is no body. The empty text goes on to the
        // router, where a POST to /mcp then ends in a parse error.
        if (!req.has_header("Content-Length")) return std::string();
        const auto declared = req.get_header_value("Content-Length");
        std::size_t length = 0;
        // For an unsigned type from_chars takes digits only, and it stops at the first other
        // character: "12x" yields 12 with end at the x, which the check on end below refuses. A
        // number too big for size_t is a well-formed length that is over any limit, so it counts
        // as too large rather than malformed.
        const auto [end, ec] = std::from_chars(declared.data(), declared.data() + declared.size(), length);
        if (ec == std::errc::result_out_of_range) return std::unexpected(BodyRefusal::tooLarge);
        if (ec != std::errc() || end != declared.data() + declared.size()) {
            return std::unexpected(BodyRefusal::malformed);
        }
        McpHttpListener::currentBodyDeclares(length);
        if (length > McpServer::kMaxBodyBytes) return std::unexpected(BodyRefusal::tooLarge);
    }
    std::string body;
    bool tooLarge = false;
    const bool complete = read([&](const char* data, std::size_t size) {
        // Tested before the append, so body never holds more than the limit; a body of exactly
        // that length passes. Returning false stops the reader.
        if (body.size() + size > McpServer::kMaxBodyBytes) {
            tooLarge = true;
            return false;
        }
        body.append(data, size);
        return true;
    });
    // Stopping the reader for size also leaves complete false, so this test has to come first, or
    // an oversized body would be reported as malformed.
    if (tooLarge) return std::unexpected(BodyRefusal::tooLarge);
    // A body that broke off on the way is refused instead of being parsed as if it were whole.
    if (!complete) return std::unexpected(BodyRefusal::malformed);
    return body;
}

// Loopback only, not shared with another listener: without SO_REUSEPORT a taken port fails the
// bind, so the next one of the range is tried.
void exclusiveSocket(socket_t sock) {
    // SO_REUSEADDR lets a restarted server take its port again while old connections still sit in
    // TIME_WAIT.
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

void McpServer::start() {
    if (running_) {
        logger().debug("start() called but server already running on " + std::to_string(*port_));
        return;
    }
    // Asked before binding, but used only at the end of start(), once there is a port to write.
    const bool mayWritePortFile = McpPortFile::cleanupStale(pid_);

    auto http = std::make_unique<McpHttpListener>(options_.readLimits);
    auto listening = std::make_shared<socket_t>(INVALID_SOCKET);
    // The callback runs for the socket httplib creates, and the handle is kept for the listen()
    // call below. With several attempts the last handle stored is that of the port that was bound.
    // It lives in a shared_ptr because the callback stays inside http after start() returns.
    http->set_socket_options([listening](socket_t sock) {
        exclusiveSocket(sock);
        *listening = sock;
    });
    // The limit inside httplib equals the one in readBoundedBody, so neither admits what the other
    // refuses.
    http->set_payload_max_length(kMaxBodyBytes);

    int bound = 0;
    if (options_.firstPort == 0) {
        // bind_to_any_port gives -1 on failure; max turns that into 0, the value that means "not
        // bound" below.
        bound = std::max(http->bind_to_any_port("127.0.0.1"), 0);
    } else {
        // Both ends belong to the range and the first free port wins: with 8000 to 8002 and 8000
        // taken, the server ends up on 8001.
        for (int candidate = options_.firstPort; candidate <= options_.lastPort; ++candidate) {
            if (http->bind_to_port("127.0.0.1", candidate)) {
                bound = candidate;
                break;
            }
        }
    }
    if (bound == 0) {
        // No member has been changed so far, so after this throw the server is still stopped and
        // start() can be called again.
        throw std::runtime_error("Failed to bind MCP server on any port in " + std::to_string(options_.firstPort) +
                                 ".." + std::to_string(options_.lastPort) + ". Last error: " + std::strerror(errno));
    }
    // Calls that come all at once wait in the system's queue until a worker is free, rather than
    // have their connections refused or retried.
    ::listen(*listening, McpHttpListener::kListenBacklog);
    // http_, port_ and link_ must all be set before serveHttp() lets the workers run: they compare
    // the Host header with the port and watch the link while they wait.
    http_ = std::move(http);
    port_ = bound;
    link_ = std::make_shared<HttpLink>();
    serveHttp();
    // From here on listChanged queues notices, so registering the ping tool below is already
    // announced like any later change.
    running_ = true;
    sessions_.start();
    tools_.registerTool(std::make_shared<PingTool>());

    // Going without the port file is no reason to stop: the server keeps listening on its port and
    // only logs a warning.
    if (!mayWritePortFile || !McpPortFile::write(pid_, bound)) {
        logger().warning("Another running Tolvo holds the MCP port file; leaving it in place");
    }
    logger().info("MCP server listening on 127.0.0.1:" + std::to_string(bound));
}

void McpServer::stop() {
    if (!running_) return;
    // Lowered before the registries are cleared, so that listChanged ignores those changes and no
    // notices are queued for a server that is going away.
    running_ = false;
    sessions_.stop();
    tools_.clear();
    resources_.clear();
    prompts_.clear();
    // Must be raised before the join below: a worker may be waiting for an answer from the event
    // loop, which cannot give one while this call blocks. On seeing the flag the worker replies
    // 503 and leaves.
    link_->stopping = true;
    closeAllStreams();
    try {
        http_->closeConnections();
        http_->stop();
        if (httpThread_.joinable()) httpThread_.join();
    } catch (const std::exception& e) {
        logger().warning("Error closing server", {.error = LogError(e)});
    }
    http_.reset();
    // The workers, which read the port, are gone.
    port_.reset();
    McpPortFile::removeIfOwnedBy(pid_);
    logger().info("MCP server stopped");
}

void McpServer::serveHttp() {
    auto link = link_;
    // The workers hand each request to the event loop with the server's context, which only the
    // loop looks at (a worker cannot know whether the server is still there).
    QPointer<QObject> context(context_.get());
    // Runs on an HTTP worker for every method registered below. It refuses or answers on the spot
    // what needs no server state, parses a POST to /mcp here so that the parsing does not hold up
    // the event loop, then hands the request over and blocks until the answer is there.
    auto serve = [this, link, context](const httplib::Request& req, std::string body, httplib::Response& res) {
        McpHttpListener::currentRequestRead();
        McpHttpRequest request{
            .method = req.method, .path = req.path, .headers = {}, .body = std::move(body), .read = nullptr};
        // Names are lowered so that header() can look them up in one spelling. Repeated headers
        // are all kept, which lets hostAllowed count them.
        for (const auto& [name, value] : req.headers) request.headers.emplace(common::asciiLower(name), value);

        // Shared, because the worker may give up with 503 and return while the task on the event
        // loop still holds the promise and sets it later.
        auto slot = std::make_shared<std::promise<McpHttpResponse>>();
        if (auto direct = answerOffLoop(request)) {
            slot->set_value(std::move(*direct));
        } else if (request.method == "POST" && request.path == "/mcp") {
            // Kept behind a shared_ptr so that copies of the request share one parsed message;
            // handlePost moves it out.
            request.read = std::make_shared<McpReadMessage>(readMessage(request.body));
        }
        auto settled = std::make_shared<std::atomic<bool>>(false);
        auto answer = [slot, settled](McpHttpResponse response) {
            // A std::promise throws when it is set twice. The exchange lets the first answer
            // through and drops later ones, whichever of the result and error handlers they come
            // from.
            if (!settled->exchange(true)) slot->set_value(std::move(response));
        };
        auto reply = slot->get_future();
        // Already ready only when answerOffLoop filled the slot; such a request never reaches the
        // event loop.
        if (reply.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            postToEventLoopWhileAlive(context, [this, request = std::move(request), answer] {
                // Nothing a client sends may end the application: whatever the router throws
                // is answered here, on the event loop, and never leaves this task.
                Future<McpHttpResponse> routed;
                try {
                    routed = handleRequest(request);
                } catch (...) {
                    routed = makeFailedFuture<McpHttpResponse>(std::current_exception());
                }
                routed.then(context_.get(), [answer](const McpHttpResponse& r) { answer(r); })
                    .onError([answer](std::exception_ptr error) {
                        logger().error("Request handler error", {.error = LogError(errorText(error))});
                        // The id is null because nothing at this level has read the message as a
                        // request.
                        answer(internalErrorResponse(std::nullopt, errorText(error)));
                    });
            });
        // The worker holds the promise itself, so when the task is dropped along with the server
        // the promise is not broken and a plain wait would never end. Waiting in steps of 50 ms
        // lets it notice the stop flag.
        while (reply.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            if (link->stopping) {
                res.status = 503;
                return;
            }
        }
        McpHttpResponse response;
        try {
            response = reply.get();
        } catch (...) {
            res.status = 503;
            return;
        }
        res.status = response.status;
        for (const auto& [name, value] : response.headers) res.set_header(name, value);
        if (response.stream) {
            // The stream holds this worker until it ends; requests get another one meanwhile.
            McpHttpListener::currentRequestIsStream();
            auto writer = response.stream;
            auto onClosed = response.onStreamClosed;
            // httplib calls the provider again and again until it returns false, then calls the
            // release function.
            res.set_chunked_content_provider(
                "text/event-stream",
                [writer, link](size_t, httplib::DataSink& sink) {
                    // Waits at most 200 ms, which also bounds how long a stop goes unnoticed. No
                    // value ends the stream. An empty value means nothing came in that time: the
                    // worker only checks that the client is still connected and goes round again.
                    auto bytes = writer->next(std::chrono::milliseconds(200));
                    if (!bytes || link->stopping) return false;
                    if (bytes->empty()) return sink.is_writable();
                    if (!sink.write(bytes->data(), bytes->size())) {
                        // The code on the event loop asks isClosed() before it picks a writer, so
                        // a failed write has to be recorded there as well.
                        writer->markClosed();
                        return false;
                    }
                    return true;
                },
                [writer, onClosed](bool) {
                    // Runs however the stream ended, hence the ignored flag. Marking the writer
                    // here covers a connection that ended without a failed write; onClosed then
                    // asks the event loop to remove the stream.
                    writer->markClosed();
                    if (onClosed) onClosed();
                });
        } else if (!response.contentType.empty()) {
            res.set_content(response.body, response.contentType.c_str());
        }
    };
    auto withoutBody = [serve](const httplib::Request& req, httplib::Response& res) { serve(req, {}, res); };
    auto withBody = [serve](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
        auto body = readBoundedBody(req, read);
        if (body) {
            serve(req, std::move(*body), res);
        } else if (body.error() == BodyRefusal::tooLarge) {
            res.status = 413;
            res.set_content(R"({"error":"payload_too_large","limit":1048576})", kJsonType);
        } else {
            res.status = 400;
            res.set_content(R"({"error":"bad_request"})", kJsonType);
        }
    };
    // One pattern takes every path, because routing is done in handleRequest; an unknown path
    // therefore gets the server's own JSON answer instead of httplib's. GET and OPTIONS are served
    // without reading a body, the other methods go through readBoundedBody.
    http_->Get(".*", withoutBody);
    http_->Options(".*", withoutBody);
    http_->Post(".*", withBody);
    http_->Delete(".*", withBody);
    http_->Put(".*", withBody);
    http_->Patch(".*", withBody);
    http_->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // Fills in the body for a 413 that httplib raised by itself at its payload limit. One from
        // withBody already has its text, and other statuses are left as they are.
        if (res.status != 413 || !res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        res.set_content(R"({"error":"payload_too_large","limit":1048576})", kJsonType);
        return httplib::Server::HandlerResponse::Handled;
    }));
    // The thread works on a plain pointer, which is good because stop() joins the thread before it
    // resets http_. listen_after_bind blocks that thread until the listener is stopped.
    auto* http = http_.get();
    httpThread_ = std::thread([http] { http->listen_after_bind(); });
    // stop() only takes effect once the listener runs.
    while (!http->is_running()) std::this_thread::yield();
}

bool McpServer::hostAllowed(const McpHttpRequest& request) const {
    // Exactly one Host, spelt as the loopback address or name and the port are: a request with
    // two may be read by one party as the first and by another as the second.
    if (request.headers.count("host") != 1 || !port_) return false;
    const auto host = *request.header("host");
    const auto suffix = ":" + std::to_string(*port_);
    return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

// Only what was fixed when the listener started (the port, the pid) is read here, so that it may
// run on an HTTP worker.
std::optional<McpHttpResponse> McpServer::answerOffLoop(const McpHttpRequest& request) const {
    // The presence of the header is enough, whatever its value, so "null" is refused as well.
    // Browsers send it with cross-origin requests; a native client has no need to.
    if (request.header("origin")) {
        return jsonResponse(403, errorObject({{"error", "origin_not_allowed"},
                                              {"message", "This endpoint does not accept cross-origin requests."}}));
    }
    // A page that rebinds its own host name to 127.0.0.1 sends no Origin on same-origin
    // requests, but its Host header still names that page's host.
    if (!hostAllowed(request)) {
        return jsonResponse(403,
                            errorObject({{"error", "host_not_allowed"},
                                         {"message", "This endpoint only accepts requests addressed to 127.0.0.1:" +
                                                         (port_ ? std::to_string(*port_) : std::string("?")) + "."}}));
    }
    // Answered on the worker, so a health check gets its reply even while the event loop is busy.
    // It comes after the Origin and Host checks, which therefore hold for it too.
    if (request.path == "/health" && request.method == "GET") return handleHealth(request);
    return std::nullopt;
}

Future<McpHttpResponse> McpServer::handleRequest(McpHttpRequest request) {
    // The worker has asked this already for requests that came over HTTP; repeating it gives the
    // same refusals to a caller that enters here directly.
    if (auto direct = answerOffLoop(request)) return makeReadyFuture(std::move(*direct));
    if (request.path == "/mcp") {
        if (request.method == "POST") return handlePost(request);
        if (request.method == "GET") return makeReadyFuture(handleStreamOpen(request));
        if (request.method == "DELETE") return makeReadyFuture(handleDelete(request));
        // A 405 has to name the methods that would have been accepted.
        auto refused = emptyResponse(405);
        refused.headers.emplace_back("Allow", "POST, GET, DELETE");
        return makeReadyFuture(std::move(refused));
    }
    // Also reached by /health with a method other than GET.
    return makeReadyFuture(jsonResponse(404, errorObject({{"error", "not_found"}, {"path", request.path}})));
}

McpHttpResponse McpServer::handleHealth(const McpHttpRequest&) const {
    return jsonResponse(200, errorObject({{"status", "ok"}, {"port", port_.value_or(0)}, {"pid", pid_}}));
}

McpReadMessage McpServer::readMessage(const std::string& body) {
    // Every later step (the request's copy, the duplicate key, the audit row) walks the value
    // level by level: a message is read only when it nests no deeper than the limit.
    McpReadMessage out;
    // Judged on the raw text, before any value tree is built from it.
    if (common::isJsonTooDeep(body)) {
        out.tooDeep = true;
        return out;
    }
    // A failure is returned as data and not thrown, since this may run on a worker: handlePost
    // builds the reply from it later.
    try {
        out.message = common::parseJson<Json>(body);
    } catch (const Json::exception& e) {
        // The parser's message quotes the bytes it read last, which may be half a character.
        out.parseError = common::toValidUtf8(e.what());
        out.damagedId = idOfDamagedRequest(body);
    }
    return out;
}

Future<McpHttpResponse> McpServer::handlePost(const McpHttpRequest& request) {
    // The worker's parse is moved out, so request.read must not be used again after this line. A
    // request that came without one is parsed here.
    auto read = request.read ? std::move(*request.read) : readMessage(request.body);
    if (read.tooDeep) return makeReadyFuture(refuseTooDeep(request.body));
    if (read.parseError) {
        return makeReadyFuture(
            jsonResponse(200, jsonRpcError(rpc::kParseError, read.damagedId, "Parse error: " + *read.parseError)));
    }
    Json message = std::move(read.message);
    if (!message.is_object()) {
        // JSON that is no request object (a batch among them, which this transport does not take)
        // is an Invalid Request, not a parse error.
        return makeReadyFuture(jsonResponse(
            200, jsonRpcError(rpc::kInvalidRequest, std::nullopt,
                              message.is_array()
                                  ? "Invalid Request: batches are not supported; send one JSON-RPC object per request"
                                  : "Invalid Request: top-level must be a JSON object")));
    }
    const auto method = message.find("method");
    const auto id = message.find("id");
    // No method, a usable id and a result or an error: this is the client's answer to a request
    // the server sent, not a request of its own. It gets a bare 202, whether or not someone still
    // waits for it.
    if ((method == message.end() || method->is_null()) && id != message.end() && !id->is_null() &&
        isValidJsonRpcId(*id) && (message.contains("result") || message.contains("error"))) {
        deliverClientResponse(id->is_string() ? id->get<std::string>() : wireText(*id), message);
        return makeReadyFuture(emptyResponse(202));
    }
    JsonRpcRequest rpcRequest;
    try {
        // fromJson takes a const reference, so in spite of std::move the message stays whole. The
        // catch below depends on that, because id still points into message; if fromJson took its
        // argument by value, the iterator would no longer be usable.
        rpcRequest = JsonRpcRequest::fromJson(std::move(message));
    } catch (const McpFormatError& e) {
        // An id that is no id is not echoed: the reply carries null.
        const std::optional<Json> replyId =
            id == message.end() || !isValidJsonRpcId(*id) ? std::optional<Json>() : std::optional<Json>(*id);
        return makeReadyFuture(jsonResponse(
            200, jsonRpcError(rpc::kInvalidRequest, replyId, std::string("Invalid Request: ") + e.what())));
    }

    if (rpcRequest.method == "initialize") {
        // A session is opened for a client that can hear of it: an initialize without an id would
        // get no answer, so no session either.
        if (!rpcRequest.id) return makeReadyFuture(emptyResponse(202));
        // A session header on an initialize is not looked at: each one that is let in opens a
        // session of its own.
        return asksBeforeConnecting() ? admitThenOpenSession(rpcRequest) : openSession(rpcRequest);
    }
    std::shared_ptr<McpSession> session;
    if (const auto named = request.header("mcp-session-id")) {
        // An unknown id is refused even where sessions are optional; only a request without the
        // header may go on without one.
        session = sessions_.get(*named);
        if (!session) {
            // A session this server does not hold (ended, given way, from before a restart) is
            // refused as the transport says, 404, so that its client starts a new one; the text
            // is the one a forwarding client re-initialises on.
            auto refused = jsonResponse(
                404, jsonRpcError(rpc::kInvalidRequest, rpcRequest.id,
                                  "Session not initialized: this server holds no session of that id (it ended, "
                                  "or the app restarted). Send initialize to start a new session."));
            return makeReadyFuture(std::move(refused));
        }
        // A ping only touches the session, other methods mark it as used, so the session can tell
        // a client that is merely alive from one that is working.
        if (rpcRequest.method == "ping") {
            session->touch(clock_.now());
        } else {
            session->markUsed(clock_.now());
        }
    }
    // Without a gate that asks, the request goes on with a null session. The handlers allow for
    // it: the duplicate key says "no-session", and resources/subscribe is refused.
    if (!session && asksBeforeConnecting()) {
        // Only a client the user let in has a session; a notification gets no answer at all.
        if (!rpcRequest.id) return makeReadyFuture(emptyResponse(202));
        return makeReadyFuture(jsonResponse(
            200, jsonRpcError(rpc::kInvalidRequest, rpcRequest.id,
                              "Session not initialized: send initialize first; the user is asked to allow each new "
                              "client.")));
    }
    // The empty 200 is the base; the timeout wrapper adds the body and its content type to it.
    return answerWithinTimeout(dispatch(rpcRequest, session), rpcRequest.id, emptyResponse(200));
}

// A message nested too deep to be read whole still gets its answer: a request an Invalid Request
// for its own id (read from its top level), so that its client is answered and learns why; a
// client's answer to a server request settles that request with the same error.
McpHttpResponse McpServer::refuseTooDeep(std::string_view body) {
    const auto top = common::parseJsonTopLevelScalars<Json>(body);
    // Not even the top level could be read, so there is no id to answer to and the error carries
    // null.
    if (!top) {
        return jsonResponse(
            200, jsonRpcError(rpc::kParseError, std::nullopt, "Parse error: " + common::jsonTooDeepMessage()));
    }
    const auto id = top->find("id");
    const bool hasId = id != top->end() && !id->is_null() && isValidJsonRpcId(*id);
    const auto why = "Invalid Request: " + common::jsonTooDeepMessage();
    // Without a method this is the client's answer to a server request. Delivering an error now
    // ends the waiting tool's request at once, where it would otherwise sit until its timeout.
    if (hasId && !top->contains("method")) {
        deliverClientResponse(id->is_string() ? id->get<std::string>() : wireText(*id),
                              jsonRpcError(rpc::kInvalidRequest, *id, why));
        return emptyResponse(202);
    }
    return jsonResponse(200, jsonRpcError(rpc::kInvalidRequest, hasId ? std::optional<Json>(*id) : std::nullopt, why));
}

bool McpServer::asksBeforeConnecting() const {
    // No gate at all, or one that admits everyone, has the same effect: initialize opens a session
    // without a question, and other requests may come without one.
    return connectionGate_ && !connectionGate_->admitsEveryone();
}

Future<McpHttpResponse> McpServer::openSession(const JsonRpcRequest& request) {
    auto session = sessions_.createSession();
    // The session manager gives null when it takes no more sessions; the request is then answered
    // with 429 and is never dispatched.
    if (!session) {
        return makeReadyFuture(
            jsonResponse(429, jsonRpcError(rpc::kSessionLimit, request.id, "Session limit reached")));
    }
    McpHttpResponse base = emptyResponse(200);
    // Put on the base response, so the client learns its session id with the reply to initialize
    // and can name it in later requests.
    base.headers.emplace_back("Mcp-Session-Id", session->id());
    return answerWithinTimeout(dispatch(request, session), request.id, std::move(base));
}

Future<McpHttpResponse> McpServer::admitThenOpenSession(const JsonRpcRequest& request) {
    auto refused = [id = request.id](const std::string& why) {
        return jsonResponse(200, jsonRpcError(rpc::kAccessDenied, id, "Access denied: " + why));
    };
    // One question at a time: a program that connects over and over cannot stack dialogs.
    if (connectionQuestionOpen_) {
        return makeReadyFuture(refused("another client's connection is waiting for the user's answer."));
    }
    // Raised before admit() is called, and lowered only in the continuation below. Every way out
    // after this line has to reach that continuation, or each later client would be told that a
    // question is still open.
    connectionQuestionOpen_ = true;
    const auto info = request.params.find("clientInfo");
    Future<bool> asked;
    // A throw from admit() becomes a failed future, so that it too passes through the continuation
    // that lowers the flag.
    try {
        // A client that sent no clientInfo is still asked about, with a null value in its place.
        asked = connectionGate_->admit(info != request.params.end() ? *info : Json());
    } catch (...) {
        asked = makeFailedFuture<bool>(std::current_exception());
    }
    // A question that fails counts as "no". The error handler comes first, so the continuation
    // runs in either case. The request timeout starts only inside openSession, so the time the
    // user takes to decide does not count against it.
    return asked.onError([](std::exception_ptr) { return false; })
        .then(context_.get(), [this, request, refused](bool admitted) -> Future<McpHttpResponse> {
            connectionQuestionOpen_ = false;
            if (!admitted) return makeReadyFuture(refused("the user did not allow this client to connect."));
            return openSession(request);
        });
}

// Lets the reply race a single-shot timer for one promise. When the timer wins, the call still
// finishes and resolves the promise again, so this relies on Promise keeping its first value.
Future<McpHttpResponse> McpServer::answerWithinTimeout(Future<std::optional<Json>> reply, std::optional<Json> id,
                                                       McpHttpResponse base) {
    Promise<McpHttpResponse> out;
    // The key under which the reply handler finds its timer in requestTimeouts_ in order to retire
    // it.
    const auto timeoutId = nextTimeoutId_++;
    auto respond = [out, base](const std::optional<Json>& body) {
        // dispatch gives no body for a notification, which is acknowledged with a bare 202; base,
        // with its headers, is then left unused.
        if (!body) {
            out.resolve(emptyResponse(202));
            return;
        }
        auto response = base;
        response.body = wireText(*body);
        response.contentType = kJsonType;
        out.resolve(std::move(response));
    };
    // Only for the message below; it is cut to whole seconds, so a limit of 90,500 ms reads as
    // 90s.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(options_.requestTimeout).count();
    // The timer is stored before the handlers are attached to reply, so a reply that is already
    // there finds a timer to retire.
    requestTimeouts_[timeoutId] = timers_.startSingleShot(options_.requestTimeout, [this, timeoutId, out, id, seconds] {
        // This runs inside the callback of the timer being retired. retireLater puts off its
        // destruction, so the captured values are still there for the lines that follow.
        retireTimeout(timeoutId);
        // A notification expects no reply, so not even the timeout is reported to it.
        if (!id) {
            out.resolve(emptyResponse(202));
            return;
        }
        // The call itself goes on (a send may be on its way): the agent must not take this
        // for a failure and repeat it blindly.
        out.resolve(jsonResponse(
            200, jsonRpcError(rpc::kInternalError, id,
                              "Internal error: no answer after " + std::to_string(seconds) +
                                  "s; the call may still be running in Tolvo (waiting for the user or a slow "
                                  "server). Check its outcome before repeating it.")));
    });
    reply
        .then(context_.get(),
              [this, timeoutId, respond](const std::optional<Json>& body) {
                  retireTimeout(timeoutId);
                  respond(body);
              })
        .onError([out, id](std::exception_ptr error) {
            logger().error("Request handler error", {.error = LogError(common::toValidUtf8(errorText(error)))});
            out.resolve(internalErrorResponse(id, errorText(error)));
        });
    return out.future();
}

McpHttpResponse McpServer::handleStreamOpen(const McpHttpRequest& request) {
    const auto sessionId = request.header("mcp-session-id");
    if (!sessionId) return jsonResponse(400, errorObject({{"error", "missing_session_id"}}));
    auto session = sessions_.get(*sessionId);
    if (!session) return jsonResponse(404, errorObject({{"error", "unknown_session"}}));
    // Counts the writers the session holds now, so a client that reaches the limit can open
    // another stream once one has been closed.
    if (session->writers().size() >= kStreamsPerSession) {
        return jsonResponse(429, errorObject({{"error", "stream_limit_exceeded"}, {"limit", kStreamsPerSession}}));
    }
    auto writer = std::make_shared<McpSseWriter>();
    session->attachSseWriter(writer, clock_.now());
    // A line that begins with a colon is an SSE comment, which clients skip. It puts bytes on the
    // stream at once, before there is any message to send.
    writer->writeRaw(": keepalive\n\n");
    Stream stream{.sessionId = session->id(), .writer = writer, .heartbeat = nullptr};
    // The heartbeat keeps bytes flowing on an idle stream, and a refused write is how the event
    // loop finds out that the stream is gone. The lambda holds the writer, and lets go of it when
    // closeStream retires the timer.
    stream.heartbeat = timers_.startRepeating(options_.heartbeatInterval, [this, writer] {
        if (!writer->writeRaw(": heartbeat\n\n")) {
            logger().debug("Heartbeat write failed, closing stream: stream closed");
            closeStream(writer);
        }
    });
    // Keyed by the writer's address, which cannot be reused while the entry exists, because the
    // entry itself holds the writer.
    streams_[writer.get()] = std::move(stream);
    logger().debug("SSE open: session=" + McpSessionManager::shortId(session->id()) +
                   " streams=" + std::to_string(session->writers().size()));
    // Wakes the tools that wait in whenStreamOpen for this session and leaves the waiters of other
    // sessions alone. It comes after the writer is attached, so a woken tool finds it through the
    // session.
    for (auto it = streamWaiters_.begin(); it != streamWaiters_.end();) {
        if (it->second.sessionId != session->id()) {
            ++it;
            continue;
        }
        auto waiter = std::move(it->second);
        it = streamWaiters_.erase(it);
        retireLater(std::move(waiter.timeout));
        waiter.opened.resolve(true);
    }

    McpHttpResponse response = emptyResponse(200);
    response.headers = {{"Cache-Control", "no-cache"}, {"Connection", "keep-alive"}, {"Mcp-Session-Id", session->id()}};
    response.stream = writer;
    // Called on the HTTP worker that served the stream, which cannot know whether the server is
    // still there: only the event loop looks, and drops the close with the server.
    QPointer<QObject> context(context_.get());
    response.onStreamClosed = [this, writer, context] {
        postToEventLoopWhileAlive(context, [this, writer] { closeStream(writer); });
    };
    return response;
}

void McpServer::closeStream(const std::shared_ptr<McpSseWriter>& writer) {
    // A stream may be closed twice, by a failed heartbeat and by the worker that served it; the
    // second call finds no entry and does nothing.
    auto it = streams_.find(writer.get());
    if (it == streams_.end()) return;
    // Copied, because the entry it lives in is erased two lines below.
    const auto sessionId = it->second.sessionId;
    // The heartbeat may be the caller, and writer may then be a reference to the copy in its own
    // lambda. Destroying the timer here would pull that away before the function is done with it.
    retireLater(std::move(it->second.heartbeat));
    streams_.erase(it);
    writer->markClosed();
    std::size_t left = 0;
    if (auto session = sessions_.get(sessionId)) {
        session->detachSseWriter(writer, clock_.now());
        left = session->writers().size();
    }
    // Subscriptions last as long as the session has a stream. A session that is already gone
    // leaves the count at 0, so its entry is cleared as well.
    if (left == 0) subscriptions_.clearSession(sessionId);
    logger().debug("SSE close: session=" + McpSessionManager::shortId(sessionId) + " streams=" + std::to_string(left));
}

// Used by stop(). The map is emptied without detaching the writers from their sessions, and a
// close that a worker posts afterwards finds nothing in closeStream.
void McpServer::closeAllStreams() {
    for (auto& [key, stream] : streams_) {
        stream.writer->markClosed();
        retireLater(std::move(stream.heartbeat));
    }
    streams_.clear();
}

void McpServer::retireTimeout(std::uint64_t id) {
    auto it = requestTimeouts_.find(id);
    // Both the timer and the reply come here, so for a call that timed out the later reply finds
    // its entry gone.
    if (it == requestTimeouts_.end()) return;
    retireLater(std::move(it->second));
    requestTimeouts_.erase(it);
}

McpHttpResponse McpServer::handleDelete(const McpHttpRequest& request) {
    const auto sessionId = request.header("mcp-session-id");
    if (!sessionId) return jsonResponse(400, errorObject({{"error", "missing_session_id"}}));
    // 204 when the session was there to end, 404 when it was not; asking twice therefore gives 204
    // and then 404.
    return emptyResponse(sessions_.remove(*sessionId) ? 204 : 404);
}

void McpServer::listChanged(const std::string& kind) {
    if (!running_) return;
    // One notice per kind for a whole pass of registrations: the lifecycle registers dozens
    // of tools at once, and a client re-reads the whole list on each notice.
    pendingListChanges_.insert(kind);
    // With a flush on its way, adding the kind to the set is enough: registering 30 tools and 2
    // prompts in one pass queues one flush, which sends two notices.
    if (listChangeFlushQueued_) return;
    listChangeFlushQueued_ = true;
    // The context ties the task to the server, so a flush still queued when the server is
    // destroyed does not run on it.
    postToEventLoop([this] { flushListChanged(); }, context_.get());
}

void McpServer::flushListChanged() {
    // Lowered before anything is sent, so a change made from here on queues a flush of its own.
    listChangeFlushQueued_ = false;
    auto kinds = std::move(pendingListChanges_);
    // A moved-from container may hold anything, so it is emptied explicitly.
    pendingListChanges_.clear();
    // stop() may have run between the queueing and this turn of the loop.
    if (!running_) return;
    // A fixed order, whatever order the changes came in.
    for (const auto& kind : {"tools", "resources", "prompts"}) {
        if (kinds.contains(kind)) sendNotification(std::string("notifications/") + kind + "/list_changed");
    }
}

void McpServer::sendNotification(const std::string& method) {
    Json message = Json::object();
    message["jsonrpc"] = "2.0";
    message["method"] = method;
    const auto text = wireText(message);
    // The text is made once and goes to the primary stream of each session, so a client with
    // several streams hears a notice once. A session without an open stream misses it and is not
    // told later.
    for (const auto& session : sessions_.allSessions()) {
        auto writer = session->primaryWriter();
        if (writer && !writer->isClosed()) writer->writeJsonRpc(text);
    }
}

// Sends the client a sampling request over its stream and gives the answer as a future. The future
// fails with McpOutboundError when there is no stream, when masking or writing fails, or when the
// client does not answer in time.
Future<Json> McpServer::sendServerRequest(Json params, const std::shared_ptr<McpSession>& session) {
    auto writer = session ? session->primaryWriter() : nullptr;
    if (!writer || writer->isClosed()) {
        return makeFailedFuture<Json>(std::make_exception_ptr(
            McpOutboundError("no_stream", "Session has no active SSE stream \u2014 cannot deliver server request.")));
    }
    // A UUID, so requests to different sessions can share one map without their ids meeting.
    // deliverClientResponse looks the answer up by this text.
    const auto id = McpSessionManager::generateUuidV4();
    // Shared by the map, the steps below and the returned future's promise, since the masking may
    // finish after this function has returned.
    auto pending = std::make_shared<PendingServerRequest>();
    // What the server asks the client's model carries what the tools read of the workspace: it is
    // masked as their results are before it is written. The client's time to answer runs from
    // the ask, once it is written.
    answerFilter_.filter(std::move(params), currentWorkspaceId())
        .then(context_.get(),
              [this, id, session, pending](const Json& masked) {
                  // Fetched again because masking takes time: the stream checked at the start may
                  // have closed since, or another may have become the primary one.
                  auto writer = session->primaryWriter();
                  Json message = Json::object();
                  message["jsonrpc"] = "2.0";
                  message["id"] = id;
                  message["method"] = "sampling/createMessage";
                  message["params"] = masked;
                  // Entered before the write, so no answer can come in ahead of its entry; a
                  // failed write takes it out again.
                  pendingServerRequests_[id] = pending;
                  if (!writer || writer->isClosed() || !writer->writeJsonRpc(wireText(message))) {
                      pendingServerRequests_.erase(id);
                      pending->reply.reject(
                          McpOutboundError("write_failed", "Failed to write the JSON-RPC request to the SSE stream."));
                      return;
                  }
                  // pending owns the timer and the timer owns this lambda. A strong pointer here
                  // would close a circle and keep both alive for good.
                  std::weak_ptr<PendingServerRequest> weak = pending;
                  const auto seconds =
                      std::chrono::duration_cast<std::chrono::seconds>(options_.serverRequestTimeout).count();
                  pending->timeout = timers_.startSingleShot(options_.serverRequestTimeout, [this, id, weak, seconds] {
                      auto alive = weak.lock();
                      if (!alive) return;
                      // Removed before the rejection, so an answer that comes too late is logged
                      // as unknown and dropped.
                      pendingServerRequests_.erase(id);
                      retireLater(std::move(alive->timeout));
                      alive->reply.reject(McpOutboundError(
                          "timeout", "Client did not respond within " + std::to_string(seconds) + "s."));
                  });
              })
        .onError(context_.get(), [pending](std::exception_ptr) {
            // Reached when masking fails. The request is then given up, so the unmasked parameters
            // are not sent.
            pending->reply.reject(McpOutboundError("write_failed", "The request to the client could not be made."));
        });
    return pending->reply.future();
}

// Answers false at once without a session and true at once when a stream is open. Otherwise the
// first of two events decides: handleStreamOpen resolves the waiter with true, or the timer with
// false.
Future<bool> McpServer::whenStreamOpen(const std::shared_ptr<McpSession>& session, std::chrono::milliseconds within) {
    if (!session) return makeReadyFuture(false);
    if (auto writer = session->primaryWriter(); writer && !writer->isClosed()) return makeReadyFuture(true);
    const auto id = nextStreamWaiterId_++;
    Promise<bool> opened;
    auto timeout = timers_.startSingleShot(within, [this, id] {
        // Looked up by id and not captured, because a stream that opened in the meantime has
        // already removed the waiter.
        auto it = streamWaiters_.find(id);
        if (it == streamWaiters_.end()) return;
        auto waiter = std::move(it->second);
        // Erased before it is resolved, so code that runs on the answer no longer finds this
        // waiter in the map.
        streamWaiters_.erase(it);
        retireLater(std::move(waiter.timeout));
        waiter.opened.resolve(false);
    });
    streamWaiters_.emplace(id,
                           StreamWaiter{.sessionId = session->id(), .opened = opened, .timeout = std::move(timeout)});
    return opened.future();
}

void McpServer::deliverClientResponse(const std::string& id, const Json& response) {
    auto it = pendingServerRequests_.find(id);
    // Typical for an answer that comes after the timeout, or for a second answer to the same id:
    // the entry is gone, so the message is only logged.
    if (it == pendingServerRequests_.end()) {
        logger().debug("Dropped stale/unknown JSON-RPC response id=" + id);
        return;
    }
    auto pending = it->second;
    pendingServerRequests_.erase(it);
    // Without this the timeout would still fire for a request that has been answered.
    retireLater(std::move(pending->timeout));
    // The whole message is handed over, an error as well as a result, so the caller must look at
    // which of the two it holds.
    pending->reply.resolve(response);
}

std::optional<std::int64_t> McpServer::currentWorkspaceId() const {
    // Asked anew for each use, so an audit row or a masking step gets the workspace that is
    // current at that moment.
    return workspaceId_ ? workspaceId_() : std::nullopt;
}

// Runs one request and turns every outcome into an optional reply, where nothing means "do not
// answer". Failures become JSON-RPC errors here, so the future it returns carries them as ordinary
// values.
Future<std::optional<Json>> McpServer::dispatch(const JsonRpcRequest& request, std::shared_ptr<McpSession> session) {
    const auto& method = request.method;
    const bool hasId = request.id.has_value();
    // Captures the locals by reference, so it has to be called before dispatch returns. Handlers
    // that finish later take their own copy of the request.
    auto reply = [&]() -> Future<Json> {
        if (method == "initialize") return initialize(request, session);
        if (method == "tools/list") {
            Json list = Json::array();
            for (const auto& d : tools_.descriptions()) list.push_back(d.toJson());
            // The audit is optional; when it is there, the row records how many tools were listed
            // and not which.
            if (audit_)
                audit_->logToolList(static_cast<std::int64_t>(list.size()), idText(request.id), currentWorkspaceId());
            return makeReadyFuture(jsonRpcResult(request.id, errorObject({{"tools", std::move(list)}})));
        }
        if (method == "tools/call") return callTool(request, session);
        if (method == "resources/list") {
            Json list = Json::array();
            for (const auto& d : resources_.descriptions()) list.push_back(d.toJson());
            if (audit_) {
                audit_->logResourceList(static_cast<std::int64_t>(list.size()), idText(request.id),
                                        currentWorkspaceId());
            }
            return makeReadyFuture(jsonRpcResult(request.id, errorObject({{"resources", std::move(list)}})));
        }
        if (method == "resources/read") return readResource(request, session);
        if (method == "resources/subscribe") return makeReadyFuture(subscribe(request, session));
        if (method == "resources/unsubscribe") return makeReadyFuture(unsubscribe(request, session));
        if (method == "prompts/list") {
            Json list = Json::array();
            for (const auto& d : prompts_.descriptions()) list.push_back(d.toJson());
            return makeReadyFuture(jsonRpcResult(request.id, errorObject({{"prompts", std::move(list)}})));
        }
        if (method == "prompts/get") return getPrompt(request);
        // MCP requires every party to answer a ping, at any time, with an empty result.
        if (method == "ping") return makeReadyFuture(jsonRpcResult(request.id, Json::object()));
        // Caught by the try around reply() below, which turns it into an error with this code.
        throw McpToolError(rpc::kMethodNotFound, "Method not found: " + method);
    };
    if (method == "notifications/initialized") return makeReadyFuture(std::optional<Json>());

    // May run long after dispatch has returned, so it holds copies of the method and the id. A
    // McpToolError keeps its own code, anything else becomes an internal error; a notification's
    // failure is logged and not answered.
    auto failed = [method, hasId, id = request.id](std::exception_ptr error) -> std::optional<Json> {
        try {
            std::rethrow_exception(error);
        } catch (const McpToolError& e) {
            logger().warning("Dispatch raised typed error for " + method + ": " + e.message());
            if (!hasId) return std::nullopt;
            return jsonRpcError(e.code(), id, e.message());
        } catch (...) {
            const auto text = errorText(error);
            logger().error("Dispatch failed for " + method, {.error = LogError(text)});
            if (!hasId) return std::nullopt;
            return jsonRpcError(rpc::kInternalError, id, "Internal error: " + text);
        }
    };
    // Must name the same methods as the branches in reply above. One that is handled there but
    // missing here would still work as a request, yet be dropped without a trace when it came as a
    // notification.
    const bool known = method == "initialize" || method == "tools/list" || method == "tools/call" ||
                       method == "resources/list" || method == "resources/read" || method == "resources/subscribe" ||
                       method == "resources/unsubscribe" || method == "prompts/list" || method == "prompts/get" ||
                       method == "ping";
    if (!known && !hasId) return makeReadyFuture(std::optional<Json>());
    Future<Json> produced;
    // Handlers can fail in two ways, by throwing here or through their future later; both end in
    // failed().
    try {
        produced = reply();
    } catch (...) {
        return makeReadyFuture(failed(std::current_exception()));
    }
    Promise<std::optional<Json>> out;
    // A notification (no id) is carried out and never answered: a reply with a null id would
    // reach no request of its client.
    produced.then([out, hasId](const Json& j) { out.resolve(hasId ? std::optional<Json>(j) : std::nullopt); })
        .onError([out, failed](std::exception_ptr e) { out.resolve(failed(e)); });
    return out.future();
}

// Records in the session whether the client offers sampling, writes the log and audit entries, and
// answers with what this server can do.
Future<Json> McpServer::initialize(const JsonRpcRequest& request, const std::shared_ptr<McpSession>& session) {
    const auto capabilities = request.params.find("capabilities");
    // "sampling": {} counts as support, while "sampling": null counts as if it were absent.
    const bool sampling = capabilities != request.params.end() && capabilities->is_object() &&
                          capabilities->contains("sampling") && !(*capabilities)["sampling"].is_null();
    if (session) session->setSupportsSampling(sampling);
    const auto clientInfo = request.params.find("clientInfo");
    LogMetadata metadata = LogMetadata::object();
    metadata["clientInfo"] = clientInfo != request.params.end() ? wireText(*clientInfo) : std::string("unknown");
    metadata["capabilities"] = capabilities != request.params.end() ? wireText(*capabilities) : std::string("null");
    logger().info(std::string("Client initialize: supportsSampling=") + (sampling ? "true" : "false"),
                  {.metadata = metadata});
    if (audit_) {
        std::optional<std::string> name, version;
        if (clientInfo != request.params.end() && clientInfo->is_object()) {
            // Clients may send any JSON type here: a text is taken as it is, another value as its
            // JSON text, so the name 5 is stored as "5". Null and absent store nothing.
            if (auto n = clientInfo->find("name"); n != clientInfo->end() && !n->is_null())
                name = n->is_string() ? n->get<std::string>() : wireText(*n);
            if (auto v = clientInfo->find("version"); v != clientInfo->end() && !v->is_null())
                version = v->is_string() ? v->get<std::string>() : wireText(*v);
        }
        audit_->logInitialize(name, version, idText(request.id));
    }
    Json serverInfo = Json::object();
    serverInfo["name"] = "tolvo";
    serverInfo["version"] = "1";
    serverInfo["instructions"] = kInstructions;
    // An empty object declares a capability without further options.
    Json caps = Json::object();
    caps["resources"] = errorObject({{"subscribe", true}});
    caps["tools"] = Json::object();
    caps["prompts"] = Json::object();
    caps["sampling"] = Json::object();
    Json result = Json::object();
    // The same version is answered whatever the client asked for; under MCP the client then
    // decides whether it can go on with it.
    result["protocolVersion"] = "2024-11-05";
    result["serverInfo"] = std::move(serverInfo);
    result["capabilities"] = std::move(caps);
    return makeReadyFuture(jsonRpcResult(request.id, std::move(result)));
}

// Session "s1" calling with id 7 and params {"name":"ping"} gives s1|tools/call|7|{"name":"ping"}.
// The id is part of the key, so the same call under a new id is a new call. Params are compared as
// text, so the same members in another order give another key.
std::string McpServer::dedupKey(const std::shared_ptr<McpSession>& session, const JsonRpcRequest& request) const {
    return (session ? session->id() : std::string("no-session")) + "|" + request.method + "|" +
           idText(request.id).value_or("-") + "|" + wireText(request.params);
}

Future<Json> McpServer::callTool(const JsonRpcRequest& request, const std::shared_ptr<McpSession>& session) {
    // The checks, the call and the audit row all sit inside the function given to dedup_. It
    // captures copies, because its later steps outlive this call.
    return dedup_.run(dedupKey(session, request), [this, request, session]() -> Future<Json> {
        const auto name = nonEmptyText(request.params, "name");
        if (!name) {
            return makeReadyFuture(jsonRpcError(rpc::kInvalidParams, request.id, paramMessage("tools/call", "name")));
        }
        auto tool = tools_.get(*name);
        // A name that no tool has is a protocol error; a tool that fails while running is reported
        // further down as a result with isError set.
        if (!tool) return makeReadyFuture(jsonRpcError(rpc::kMethodNotFound, request.id, "Tool not found: " + *name));
        try {
            // The rate limit records the call before access control is asked, so a call that is
            // then refused still counts towards the limit.
            rateLimiter_.checkAndRecord(*name);
            if (accessControl_) accessControl_->enforce(*name);
        } catch (const McpToolError& e) {
            return makeReadyFuture(jsonRpcError(e.code(), request.id, e.message()));
        }
        const Json arguments = objectOr(request.params, "arguments");
        const auto startedAt = clock_.now();
        Future<McpToolResult> running;
        try {
            // Only tools of this kind receive the session and the server, the way back to the
            // client; the session is null when the request named none.
            if (auto* withContext = dynamic_cast<McpToolWithContext*>(tool.get())) {
                running = withContext->callWithContext(arguments, McpToolContext{.session = session, .server = this});
            } else {
                running = tool->call(arguments);
            }
        } catch (...) {
            running = makeFailedFuture<McpToolResult>(std::current_exception());
        }
        // Carries the thrown text from the error handler to the audit step two stages on. By then
        // the failure has become an ordinary result, which no longer shows that the tool threw.
        auto thrownText = std::make_shared<std::optional<std::string>>();
        const std::string toolName = *name;
        return running
            .onError([toolName, thrownText](std::exception_ptr error) {
                const auto text = errorText(error);
                logger().warning("Tool \"" + toolName + "\" threw \u2014 surfacing as isError result",
                                 {.error = LogError(text)});
                *thrownText = text;
                // The failure turns into a result, so it takes the same way through the answer
                // filter as a success, and the client's model can read what went wrong.
                return McpToolResult::error("Tool \"" + toolName + "\" failed: " + text);
            })
            .then(context_.get(),
                  [this, toolName, arguments](const McpToolResult& r) {
                      // The arguments go through the filter together with the result, because the
                      // audit row stores them too.
                      return answerFilter_.filterCall(r, arguments, currentWorkspaceId());
                  })
            .then(context_.get(), [this, request, toolName, arguments, startedAt,
                                   thrownText](const McpFilteredCall& call) {
                const auto& r = call.result;
                // Placed after the filter, so the row is built from the filtered call. The thrown
                // text was kept outside it and is masked separately, with the forms that the
                // filter returned.
                if (audit_) {
                    std::optional<std::string> errorMessage =
                        *thrownText ? std::optional<std::string>(McpAnswerFilter::masked(**thrownText, call.forms))
                                    : std::nullopt;
                    // The tool did not throw but reported an error itself: its text blocks are
                    // joined by line breaks, so "a" and "b" are stored as "a\nb".
                    if (!errorMessage && r.isError) {
                        std::string joined;
                        for (std::size_t i = 0; i < r.content.size(); ++i) {
                            if (i) joined += "\n";
                            joined += r.content[i].text;
                        }
                        errorMessage = joined;
                    }
                    // The collection is looked up from the raw arguments, while the row stores the
                    // filtered ones, or none when they are empty.
                    audit_->logToolCall(McpAuditSink::ToolCall{
                        .arguments = call.arguments.empty() ? std::nullopt : std::optional<Json>(call.arguments),
                        .collectionId =
                            auditCollections_ ? auditCollections_->resolveForToolArgs(arguments) : noCollection(),
                        .durationMs = elapsedMs(startedAt, clock_.now()),
                        .errorMessage = errorMessage,
                        .extras = r.auditExtras,
                        .requestId = idText(request.id),
                        .success = !r.isError,
                        .toolName = toolName,
                        .workspaceId = currentWorkspaceId()});
                }
                // A failed tool is answered as a result too, with its isError flag inside, not as
                // a JSON-RPC error.
                return jsonRpcResult(request.id, r.toJson());
            });
    });
}

Future<Json> McpServer::readResource(const JsonRpcRequest& request, const std::shared_ptr<McpSession>& session) {
    return dedup_.run(dedupKey(session, request), [this, request]() -> Future<Json> {
        const auto uri = nonEmptyText(request.params, "uri");
        if (!uri) {
            return makeReadyFuture(
                jsonRpcError(rpc::kInvalidParams, request.id, paramMessage("resources/read", "uri")));
        }
        // Shared by the outcomes below. It holds copies, since most of them come after this
        // function has returned; without an audit sink it does nothing.
        auto auditRead = [this, request, uri = *uri](bool success, std::optional<std::string> error,
                                                     std::optional<std::int64_t> duration) {
            if (!audit_) return;
            audit_->logResourceRead(McpAuditSink::ResourceRead{
                .collectionId = auditCollections_ ? auditCollections_->resolveForResourceUri(uri) : noCollection(),
                .durationMs = duration,
                .errorMessage = std::move(error),
                .requestId = idText(request.id),
                .success = success,
                .uri = uri,
                .workspaceId = currentWorkspaceId()});
        };
        auto resource = resources_.routeFor(*uri);
        if (!resource) {
            // Nothing was read, so the row has no duration.
            auditRead(false, "No handler for URI", std::nullopt);
            return makeReadyFuture(jsonRpcError(rpc::kInvalidParams, request.id, "No handler for URI: " + *uri));
        }
        const auto startedAt = clock_.now();
        Future<std::optional<McpResourceResult>> reading;
        try {
            reading = resource->read(*uri);
        } catch (...) {
            // A throw from read() becomes a failed future, so it is audited and answered by the
            // same handler as a failure that comes later.
            reading = makeFailedFuture<std::optional<McpResourceResult>>(std::current_exception());
        }
        // A separate promise, because each branch settles the reply at its own time, and two of
        // them only after a further masking step.
        Promise<Json> out;
        reading
            .then(context_.get(),
                  [this, out, request, uri = *uri, startedAt, auditRead](const std::optional<McpResourceResult>& r) {
                      const auto duration = elapsedMs(startedAt, clock_.now());
                      // The resource took the URI but has no such item. That is the caller's
                      // mistake, answered as invalid params, and not a failure of the read.
                      if (!r) {
                          auditRead(false, "Resource not found for URI", duration);
                          out.resolve(
                              jsonRpcError(rpc::kInvalidParams, request.id, "Resource not found for URI: " + uri));
                          return;
                      }
                      auditRead(true, std::nullopt, duration);
                      // The reply waits for the masking; if it fails, the client gets an error and
                      // none of the content.
                      answerFilter_.filter(*r, currentWorkspaceId())
                          .then(context_.get(),
                                [out, request](const McpResourceResult& masked) {
                                    out.resolve(jsonRpcResult(request.id, masked.toJson()));
                                })
                          .onError(context_.get(), [out, request](std::exception_ptr e) {
                              out.resolve(jsonRpcError(rpc::kInternalError, request.id,
                                                       "Resource read failed: " + errorText(e)));
                          });
                  })
            .onError(context_.get(), [this, out, request, uri = *uri, startedAt, auditRead](std::exception_ptr e) {
                const auto text = errorText(e);
                auditRead(false, text, elapsedMs(startedAt, clock_.now()));
                logger().warning("resources/read failed for \"" + uri + "\"", {.error = LogError(text)});
                // An exception's text may quote what the resource read: it is masked as the read would be.
                answerFilter_.filter(Json("Resource read failed: " + text), currentWorkspaceId())
                    .then(context_.get(),
                          [out, request](const Json& message) {
                              out.resolve(jsonRpcError(rpc::kInternalError, request.id, message.get<std::string>()));
                          })
                    .onError(context_.get(), [out, request](std::exception_ptr) {
                        // The text could not be masked, so a fixed sentence goes out that quotes
                        // nothing from the exception.
                        out.resolve(jsonRpcError(rpc::kInternalError, request.id, "Resource read failed."));
                    });
            });
        return out.future();
    });
}

// Unlike tools and resources, a prompt goes through neither the duplicate check nor the audit
// sink. Its result is masked before it is answered.
Future<Json> McpServer::getPrompt(const JsonRpcRequest& request) {
    const auto name = nonEmptyText(request.params, "name");
    if (!name) {
        return makeReadyFuture(jsonRpcError(rpc::kInvalidParams, request.id, paramMessage("prompts/get", "name")));
    }
    auto prompt = prompts_.get(*name);
    if (!prompt) return makeReadyFuture(jsonRpcError(rpc::kPromptNotFound, request.id, "Prompt not found: " + *name));
    Future<McpPromptResult> generating;
    try {
        generating = prompt->generate(objectOr(request.params, "arguments"));
    } catch (...) {
        // Lets the error handler below answer a direct throw just like a failure that comes later.
        generating = makeFailedFuture<McpPromptResult>(std::current_exception());
    }
    Promise<Json> out;
    generating
        .then(context_.get(),
              [this](const McpPromptResult& r) { return answerFilter_.filter(r, currentWorkspaceId()); })
        .then([out, request](const McpPromptResult& r) { out.resolve(jsonRpcResult(request.id, r.toJson())); })
        .onError([out, request, name = *name](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const McpToolError& typed) {
                // A typed refusal keeps its own code and message; any other failure is logged and
                // answered as an internal error.
                out.resolve(jsonRpcError(typed.code(), request.id, typed.message()));
            } catch (...) {
                const auto text = errorText(e);
                logger().warning("prompts/get failed for \"" + name + "\"", {.error = LogError(text)});
                out.resolve(jsonRpcError(rpc::kInternalError, request.id, "Prompt generation failed: " + text));
            }
        });
    return out.future();
}

Json McpServer::subscribe(const JsonRpcRequest& request, const std::shared_ptr<McpSession>& session) {
    const auto uri = nonEmptyText(request.params, "uri");
    if (!uri) return jsonRpcError(rpc::kInvalidParams, request.id, paramMessage("resources/subscribe", "uri"));
    // Subscriptions are kept by session id, so without a session there is nothing to file this one
    // under.
    if (!session) {
        return jsonRpcError(rpc::kInvalidRequest, request.id,
                            "resources/subscribe requires an initialized session. Call initialize first.");
    }
    // The URI is not checked against the registered resources. Subscribing twice changes nothing,
    // as the URIs form a set, and the entry goes when the session's last stream closes.
    subscriptions_.subscribe(session->id(), *uri);
    return jsonRpcResult(request.id, Json::object());
}

Json McpServer::unsubscribe(const JsonRpcRequest& request, const std::shared_ptr<McpSession>& session) {
    const auto uri = nonEmptyText(request.params, "uri");
    if (!uri) return jsonRpcError(rpc::kInvalidParams, request.id, paramMessage("resources/unsubscribe", "uri"));
    // Without a session, or for a URI that was never subscribed, there is nothing to remove, and
    // the client still gets the empty success.
    if (session) subscriptions_.unsubscribe(session->id(), *uri);
    return jsonRpcResult(request.id, Json::object());
}

}  // namespace tolvo::mcp
