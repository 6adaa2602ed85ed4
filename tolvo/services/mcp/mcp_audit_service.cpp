/*
 * Turns MCP events into audit rows and stores them one after another on background workers, and
 * finds the root collection that a read or a call belongs to. Reads and calls first wait for their
 * collection future, then pass through write() like the simpler events. A shared counter covers a
 * row from the moment it is logged until its bookkeeping is done, and close() waits on that
 * counter before it sets the shared closed flag. The service must be owned by a shared_ptr before
 * anything is logged, because the continuations call shared_from_this().
 */
#include "services/mcp/mcp_audit_service.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <charconv>
#include <stdexcept>

#include "common/text/utf8.h"
#include "core/logging/app_logger.h"
#include "core/mcp/mcp_protocol.h"
#include "core/mcp/security/sensitive_data_redactor.h"
#include "repository/collections/collection_repository.h"

namespace tolvo::mcp {
namespace {

const AppLogger& serviceLog() {
    static const AppLogger log = AppLogger::shared().scoped("mcp", "McpAuditService");
    return log;
}

const AppLogger& resolverLog() {
    static const AppLogger log = AppLogger::shared().scoped("mcp", "McpAuditCollectionResolver");
    return log;
}

// Accepts a number only if it fills the whole text: "42" gives 42, while "", "42a" and
// "9223372036854775808" (one past the 64-bit maximum) give nothing. A leading minus is accepted,
// so "-5" gives -5.
std::optional<std::int64_t> parseDecimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// What the log keeps of a body a tool received: every secret-named member's value and every
// token-like text masked, and every value the tool knew to be secret.
std::string keptBody(const std::string& body, const std::vector<std::string>& secrets) {
    using R = McpSensitiveDataRedactor;
    // The calls run from the inside out: the JSON pass sees the body before any other pass has
    // altered it, and the known secret values are masked last, in whatever text is left.
    return R::maskValuesInText(R::redactSensitiveBodyContent(R::redactJsonText(body)), secrets);
}

std::optional<std::string> sanitizedError(const std::optional<std::string>& message) {
    // No message stays no message, so a row without an error is not given an empty one.
    if (!message) return std::nullopt;
    return McpSensitiveDataRedactor::sanitizeErrorMessage(*message);
}

}  // namespace

McpAuditService::McpAuditService(std::shared_ptr<McpAuditRepository> repository, std::chrono::seconds retention,
                                 const Clock* clock)
    : repository_(std::move(repository)), retention_(retention), clock_(clock) {
    // Checked once here, because baseRow() and write() use both without a test. The clock is a
    // plain pointer and must outlive the service.
    if (!repository_ || !clock_) throw std::invalid_argument("McpAuditService needs its repository and clock");
}

db::McpAuditLogsCompanion McpAuditService::baseRow(const char* kind, const char* method,
                                                   std::optional<std::string> requestId) const {
    // The time is that of building the row. For resource reads and tool calls this is when the
    // collection became known, not when the event was logged.
    auto row = db::McpAuditLogsCompanion::insert(db::DateTime::fromTimePoint(clock_->now()), kind, method);
    row.requestId = std::move(requestId);
    return row;
}

void McpAuditService::logInitialize(std::optional<std::string> clientName, std::optional<std::string> clientVersion,
                                    std::optional<std::string> requestId) {
    auto row = baseRow("initialize", "initialize", std::move(requestId));
    Json details = Json::object();
    // An absent name or version is left out rather than written as null; with neither, the details
    // are an empty object.
    if (clientName) details["clientName"] = *clientName;
    if (clientVersion) details["clientVersion"] = *clientVersion;
    row.detailsJson = std::optional<std::string>(wireText(details));
    write(std::move(row));
}

void McpAuditService::logToolList(std::int64_t count, std::optional<std::string> requestId,
                                  std::optional<std::int64_t> workspaceId) {
    auto row = baseRow("tool_list", "tools/list", std::move(requestId));
    row.workspaceId = workspaceId;
    row.detailsJson = std::optional<std::string>(wireText(Json{{"count", count}}));
    write(std::move(row));
}

void McpAuditService::logResourceList(std::int64_t count, std::optional<std::string> requestId,
                                      std::optional<std::int64_t> workspaceId) {
    auto row = baseRow("resource_list", "resources/list", std::move(requestId));
    row.workspaceId = workspaceId;
    row.detailsJson = std::optional<std::string>(wireText(Json{{"count", count}}));
    write(std::move(row));
}

void McpAuditService::logResourceRead(ResourceRead entry) {
    ++*inFlight_;  // the row is written once its collection is known
    // Copied out first because the whole entry, its future included, is moved into the
    // continuation below.
    auto collection = entry.collectionId;
    collection.then([self = shared_from_this(), this,
                     entry = std::move(entry)](const std::optional<std::int64_t>& collectionId) mutable {
        auto row = baseRow("resource_read", "resources/read", entry.requestId);
        row.workspaceId = entry.workspaceId;
        row.resourceUri = std::optional<std::string>(entry.uri);
        row.collectionId = collectionId;
        row.success = entry.success;
        row.errorMessage = sanitizedError(entry.errorMessage);
        row.durationMs = entry.durationMs;
        write(std::move(row));
        // Lowered after write(), which has by then counted the row itself. The other order could
        // let the counter touch zero for a moment, and close() would take the service for idle.
        --*inFlight_;
    });
}

// Writes one row for the call and, if the user was asked, a confirmation row before it. Arguments,
// error text and original body are masked with the secret values the tool reported, on top of the
// general redaction.
void McpAuditService::logToolCall(ToolCall entry) {
    ++*inFlight_;  // the row is written once its collection is known
    auto collection = entry.collectionId;
    collection.then([self = shared_from_this(), this,
                     entry = std::move(entry)](const std::optional<std::int64_t>& collectionId) mutable {
        auto row = baseRow("tool_call", "tools/call", entry.requestId);
        row.workspaceId = entry.workspaceId;
        row.toolName = std::optional<std::string>(entry.toolName);
        row.collectionId = collectionId;
        row.success = entry.success;
        const auto secrets = entry.extras ? entry.extras->secretValues : std::vector<std::string>{};
        auto error = sanitizedError(entry.errorMessage);
        // The general clean-up cannot know this call's own secrets, so their literal values are
        // masked in a second pass.
        if (error) error = McpSensitiveDataRedactor::maskValuesInText(*error, secrets);
        row.errorMessage = error;
        row.durationMs = entry.durationMs;
        if (entry.arguments) {
            // General redaction comes first, then the values known from this call, in the same
            // order as for the error text.
            auto details = McpSensitiveDataRedactor::sanitizeAuditDetails(*entry.arguments);
            if (entry.extras) details = McpSensitiveDataRedactor::maskValues(details, entry.extras->secretValues);
            row.detailsJson = std::optional<std::string>(wireText(details));
        } else {
            row.detailsJson = std::optional<std::string>();
        }
        // The body as received stays on this machine, but not its secrets: a login's
        // "access_token", a profile's "pin" read "[REDACTED]" here as they would for an agent.
        // Masking reads the whole body, which may be 100 MB: it is done by the insert's job,
        // not here on the loop that answered the call.
        RowCompletion maskBody;
        if (entry.extras) {
            // Cut to the size cap right here, without a masking pass; just the original body is
            // left to the worker.
            row.sanitizedBody = truncateBody(entry.extras->sanitizedBody);
            row.fieldsReplaced = entry.extras->fieldsReplaced;
            if (entry.extras->originalBody) {
                maskBody = [body = std::move(entry.extras->originalBody), secrets](db::McpAuditLogsCompanion& kept) {
                    // Masks before cutting. Cutting first could split a secret at the limit, and
                    // the remaining half would no longer match, or break the JSON that the
                    // redactor reads.
                    kept.originalBody = truncateBody(keptBody(*body, secrets));
                };
            } else {
                row.originalBody = std::optional<std::string>();
            }
        }
        if (entry.extras && entry.extras->confirmation) {
            // The user's answer, as a row of its own beside the call it decided.
            auto answer = baseRow("confirmation", "tools/call", entry.requestId);
            answer.workspaceId = entry.workspaceId;
            answer.toolName = std::optional<std::string>(entry.toolName);
            answer.collectionId = collectionId;
            // Here success means that the user agreed, not that the tool worked: any outcome other
            // than "approved" stores false, even though asking went well.
            answer.success = entry.extras->confirmation->outcome == "approved";
            Json details = Json::object();
            details["title"] = entry.extras->confirmation->title;
            details["outcome"] = entry.extras->confirmation->outcome;
            answer.detailsJson = std::optional<std::string>(wireText(details));
            // Written before the call's own row, and since inserts run in order, the answer is
            // stored ahead of the call it decided.
            write(std::move(answer));
        }
        write(std::move(row), std::move(maskBody));
        --*inFlight_;
    });
}

// Queues one insert and returns a future that settles after its bookkeeping. A failed insert is
// handled inside the chain and does not fail that future. The chain members are changed without a
// lock, so calls must come from one thread.
Future<void> McpAuditService::write(db::McpAuditLogsCompanion row, RowCompletion complete) {
    if (closed_->load()) {
        serviceLog().debug("Audit row dropped: the server has stopped");
        return makeReadyFuture();
    }
    // Raised before the job is queued, so that close() cannot see zero while this row is on its
    // way.
    ++*inFlight_;
    auto repository = repository_;
    // One insert after another, so that the rows keep the order in which they were logged.
    auto inserting = runInBackground(
        [repository, row, complete = std::move(complete), previous = lastInsert_, closed = closed_]() mutable {
            try {
                // Waits for the insert before this one. Its failure is swallowed here, since one
                // bad row must not keep the later ones from being stored.
                previous.wait();
            } catch (...) {
            }
            // Tested after the wait and again after the masking, because both can take long and
            // close() may have run out of time meanwhile.
            if (closed->load()) return;
            if (complete) complete(row);
            if (closed->load()) return;
            repository->insert(row);
        });
    // The next row waits for the bare insert, not for the bookkeeping behind it. Waiting for the
    // bookkeeping would tie the workers to the event loop's progress.
    lastInsert_ = inserting;
    auto done =
        inserting
            .then([self = shared_from_this(), this] {
                // After closing, the clock may be gone, so this returns before reading it.
                if (closed_->load()) return;
                consecutiveFailures_ = 0;
                const auto now = clock_->now();
                // The comparison is strict: after a clean-up at 10:00:00, a row finished at
                // exactly 11:00:00 starts none, and one finished a second later does.
                if (now - lastCleanup_ > kCleanupInterval) {
                    // Set before the job starts, so rows finishing meanwhile do not start a second
                    // one. A clean-up that fails is therefore not tried again until the interval
                    // has passed.
                    lastCleanup_ = now;
                    auto repository = repository_;
                    const auto retention = retention_;
                    // Counted with the rows, so that a stop waits for it: it reads the clock and
                    // the database, which do not outlive the server.
                    ++*inFlight_;
                    runInBackground([repository, retention, closed = closed_, counter = inFlight_] {
                        // Lowers the counter in a destructor, so that it also drops when the
                        // clean-up throws or is skipped; otherwise close() would wait out its full
                        // limit.
                        struct Done {
                            std::shared_ptr<std::atomic<int>> counter;
                            ~Done() { --*counter; }
                        } done{counter};
                        if (!closed->load()) repository->cleanup(retention);
                    }).onError([](std::exception_ptr error) {
                        try {
                            std::rethrow_exception(error);
                        } catch (const std::exception& e) {
                            serviceLog().warning("Audit cleanup failed", {.error = LogError(e)});
                        }
                    });
                }
            })
            .onError([self = shared_from_this(), this](std::exception_ptr error) {
                ++consecutiveFailures_;
                // Two failures in a row stay silent; the third and those after it are logged until
                // a successful insert sets the count back to 0.
                if (consecutiveFailures_ >= 3) {
                    std::string text = "unknown error";
                    try {
                        std::rethrow_exception(error);
                    } catch (const std::exception& e) {
                        text = e.what();
                    } catch (...) {
                    }
                    serviceLog().error("Audit write failed " + std::to_string(consecutiveFailures_) + " times in a row",
                                       {.error = LogError(text)});
                }
            })
            .then([counter = inFlight_] { --*counter; });
    // Covers the insert and its bookkeeping. The error handler has already turned a failure into a
    // normal result, so the counter is lowered on both paths.
    last_ = done;
    return done;
}

Future<void> McpAuditService::idle() {
    // Rows still waiting for their collection have not reached write() and are not covered here;
    // busy() does count them.
    return last_;
}

bool McpAuditService::close(std::chrono::milliseconds limit) {
    // Rows still waiting for their collection, and the bookkeeping after each insert, go on on
    // the event loop.
    QDeadlineTimer deadline(limit);
    // Blocking here instead would stall the continuations that lower the counter, so this must run
    // on the thread whose event loop carries them. Each turn handles events for about 10 ms before
    // the deadline is looked at again.
    while (busy() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::yieldCurrentThread();
    }
    // Set after the wait, since write() and the queued jobs drop their rows as soon as they see
    // it.
    closed_->store(true);
    const bool stored = !busy();
    if (!stored) serviceLog().warning("Audit rows not yet stored when the server stopped were dropped");
    return stored;
}

std::optional<std::string> McpAuditService::truncateBody(const std::optional<std::string>& body) {
    // A body of exactly 51200 bytes is kept unchanged. One of 60000 bytes keeps its first 51200,
    // followed by a line "…[truncated from 60000 bytes]", so the result is slightly longer than
    // the cap.
    if (!body || body->size() <= kBodyCapBytes) return body;
    // The cut counts bytes and may fall inside a multi-byte character, so the piece is repaired to
    // valid UTF-8.
    return common::toValidUtf8(std::string_view(*body).substr(0, kBodyCapBytes), common::Utf8Repair::maximalSubpart) +
           "\n\u2026[truncated from " + std::to_string(body->size()) + " bytes]";
}

McpAuditCollectionResolver::McpAuditCollectionResolver(std::shared_ptr<CollectionRepository> collections,
                                                       NodeByName byName, WorkspaceIdGetter workspaceId)
    : collections_(std::move(collections)), byName_(std::move(byName)), workspaceId_(std::move(workspaceId)) {}

std::optional<std::int64_t> McpAuditCollectionResolver::nodeIdForResourceUri(const std::string& uri) {
    for (const std::string_view prefix : {"tolvo://collections/", "tolvo://folders/", "tolvo://requests/"}) {
        if (!uri.starts_with(prefix)) continue;
        const std::string_view rest = std::string_view(uri).substr(prefix.size());
        if (rest.empty() || rest.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        return parseDecimal(rest);
    }
    return std::nullopt;
}

std::optional<std::int64_t> McpAuditCollectionResolver::nodeIdForToolArgs(const Json& arguments) {
    if (!arguments.is_object() || arguments.empty()) return std::nullopt;
    // The order decides when several ids are given: collection before folder, folder before
    // request, and the general names last. For {"request_id": 7, "folder_id": "3"} the result is
    // 3.
    static const std::vector<std::vector<const char*>> groups{{"collection_id", "collectionId", "parent_collection_id"},
                                                              {"folder_id", "folderId"},
                                                              {"request_id", "requestId"},
                                                              {"id", "parent_id"}};
    for (const auto& group : groups) {
        for (const char* name : group) {
            const auto it = arguments.find(name);
            if (it == arguments.end()) continue;
            if (it->is_number_integer()) return it->get<std::int64_t>();
            if (it->is_string()) {
                // A string that is not a number does not end the search; the next name is tried.
                if (auto parsed = parseDecimal(it->get<std::string>())) return parsed;
            }
        }
    }
    return std::nullopt;
}

Future<std::optional<std::int64_t>> McpAuditCollectionResolver::resolveForResourceUri(const std::string& uri) {
    const auto node = nodeIdForResourceUri(uri);
    if (!node) return makeReadyFuture(std::optional<std::int64_t>());
    return walkToRoot(*node);
}

Future<std::optional<std::int64_t>> McpAuditCollectionResolver::resolveForToolArgs(const Json& arguments) {
    if (const auto node = nodeIdForToolArgs(arguments)) return walkToRoot(*node);
    // Reached when the arguments hold no usable id. The workspace is read now, on the caller's
    // thread, so a switch made before the job runs does not change where the name is looked up.
    const auto workspace = workspaceId_ ? workspaceId_() : std::nullopt;
    if (!byName_ || !workspace) return makeReadyFuture(std::optional<std::int64_t>());
    auto collections = collections_;
    return runInBackground(
        [collections, byName = byName_, arguments, ws = *workspace]() -> std::optional<std::int64_t> {
            try {
                const auto node = byName(arguments, ws);
                // A failed lookup becomes "no collection" instead of a failed future, so the
                // continuation that waits for it still runs and the audit row is written.
                return node ? collections->findRootCollectionId(*node) : std::nullopt;
            } catch (const std::exception& e) {
                resolverLog().debug(std::string("A node named in the arguments was not found: ") + e.what());
                return std::nullopt;
            }
        });
}

Future<std::optional<std::int64_t>> McpAuditCollectionResolver::walkToRoot(std::int64_t nodeId) {
    auto collections = collections_;
    // The job holds its own reference to the repository and does not touch the resolver, which may
    // be gone by the time it runs.
    return runInBackground([collections, nodeId]() -> std::optional<std::int64_t> {
        try {
            return collections->findRootCollectionId(nodeId);
        } catch (const std::exception& e) {
            resolverLog().debug("findRootCollectionId(" + std::to_string(nodeId) + ") failed: " + e.what());
            return std::nullopt;
        }
    });
}

}  // namespace tolvo::mcp
