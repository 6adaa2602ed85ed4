// get_response_timeline, search_responses, analyze_performance and detect_error_patterns:
// figures from the response history of the requests in collections shared with AI. Nothing is
// changed.
#include <QString>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "common/text/ascii_case.h"
#include "core/mcp/security/sensitive_data_redactor.h"
#include "repository/collections/collection_repository.h"
#include "repository/history/response_history_repository.h"
#include "services/mcp_tools/entity_resolver.h"
#include "services/mcp_tools/tool_support.h"
#include "services/mcp_tools/workspace_nodes.h"

namespace tolvo::mcp {
namespace {

// Halves away from zero, to `decimals` places.
double rounded(double x, int decimals) {
    // For 12.3456 and 2 places the scale is 100: 1234.56 rounds to 1235, which gives 12.35.
    const double scale = std::pow(10.0, decimals);
    return std::round(x * scale) / scale;
}

// An absent value is written as an explicit null, so the key is present in each entry and a reader
// can tell "not recorded" from zero.
Json optionalJson(const auto& value) {
    return value ? Json(*value) : Json(nullptr);
}

// The result holds a value whenever the function returns, which is why callers dereference it
// unchecked. A missing or null limit gives the fallback, a negative one becomes 0, and a value
// that is not an integer throws.
std::optional<std::int64_t> limitArgument(const Json& args, std::int64_t fallback) {
    const auto& v = tool::member(args, "limit");
    if (v.is_null()) return fallback;
    if (!v.is_number_integer()) throw std::invalid_argument("`limit` must be an integer");
    return std::max<std::int64_t>(v.get<std::int64_t>(), 0);
}

// A send that got no status is stored with none: what went wrong is its status message.
void addFailure(Json& entry, const db::ResponseHistoryData& row) {
    // A row with a status, or with no message to show, gets no "error" key at all.
    if (!row.statusCode && row.statusMessage && !row.statusMessage->empty()) entry["error"] = *row.statusMessage;
}

Json requestIdProperty(const char* text) {
    return tool::property("string", text);
}

// The request an agent named, or what the tool answers instead (the listing, or why not).
std::variant<McpToolResult, std::int64_t> namedRequest(const McpToolDependencies& deps, const Json& args,
                                                       std::int64_t ws) {
    // Leaving out the id is not an error: the agent gets the list of requests to choose from. A
    // name that does not resolve gives an error result. Callers return either one unchanged and go
    // on only when the variant holds a node id.
    const auto idArg = tool::nonEmpty(args, "request_id");
    if (idArg.empty()) return McpToolResult::text(McpDiscoveryHelper::requestDiscoveryText(*deps.collections, ws));
    try {
        return deps.resolver->resolveRequest(idArg, ws);
    } catch (const McpEntityResolveError& e) {
        return McpToolResult::error(e.message());
    }
}

std::shared_ptr<McpTool> responseTimeline(const McpToolDependencies& deps) {
    Json props = Json::object();
    props["request_id"] = requestIdProperty(
        "The request \xE2\x80\x94 numeric node ID, exact request name, or \"FolderName/RequestName\" path. Omit to "
        "list "
        "available requests.");
    props["limit"] = tool::property("integer", "Max number of entries. Default 20.");
    McpToolDescription d{.name = "get_response_timeline",
                         .description =
                             "Return recent execution timings for a request (status, durationMs, sizeKb, "
                             "timestamp). Useful for trend analysis.",
                         .inputSchema = tool::schema(props, std::nullopt)};
    return tool::make(std::move(d), [deps](const Json& args) {
        // The workspace and the limit are read before the work is handed to offLoop, and the
        // lambda takes copies. A workspace switched in the meantime therefore does not affect a
        // call already under way.
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        const auto limit = *limitArgument(args, 20);
        return tool::offLoop([deps, args, limit, ws = *workspace] {
            const auto target = namedRequest(deps, args, ws);
            if (const auto* done = std::get_if<McpToolResult>(&target)) return *done;
            // A limit of 0 skips the query but still resolves the request first, so a wrong name
            // is reported even then.
            auto rows = limit == 0 ? std::vector<db::ResponseHistoryData>{}
                                   : deps.history->getResponsesByNodeId(std::get<std::int64_t>(target), limit);
            // The timeline reads oldest to newest. The sort is stable, so entries with equal
            // timestamps stay in the order the repository gave them.
            std::stable_sort(rows.begin(), rows.end(),
                             [](const auto& a, const auto& b) { return a.timestamp.instant < b.timestamp.instant; });
            Json timeline = Json::array();
            std::vector<std::int64_t> durations;
            for (const auto& row : rows) {
                Json e = Json::object();
                e["timestamp"] = tool::isoTime(row.timestamp);
                e["statusCode"] = optionalJson(row.statusCode);
                addFailure(e, row);
                e["durationMs"] = optionalJson(row.durationMs);
                e["sizeKb"] = optionalJson(row.sizeKb);
                if (row.environmentId) e["environmentId"] = std::to_string(*row.environmentId);
                timeline.push_back(std::move(e));
                // Sends without a duration stay in the timeline but are left out of the
                // statistics, so "samples" can be smaller than "count".
                if (row.durationMs) durations.push_back(*row.durationMs);
            }
            // Stays null when no row has a duration, which also keeps the division and the front
            // and back reads below away from an empty list.
            Json stats = nullptr;
            if (!durations.empty()) {
                std::sort(durations.begin(), durations.end());
                double sum = 0;
                for (auto v : durations) sum += static_cast<double>(v);
                stats = Json::object();
                stats["min"] = durations.front();
                stats["max"] = durations.back();
                stats["avg"] = static_cast<std::int64_t>(std::round(sum / static_cast<double>(durations.size())));
                // With an even number of samples this takes the upper of the two middle values:
                // 10, 20, 30, 40 gives 30. analyze_performance interpolates instead and would give
                // 25.
                stats["median"] = durations[durations.size() / 2];
                stats["samples"] = durations.size();
            }
            Json out = Json::object();
            out["requestId"] = tool::member(args, "request_id");
            out["timeline"] = std::move(timeline);
            out["count"] = rows.size();
            out["stats"] = std::move(stats);
            return McpToolResult::text(wireText(out));
        });
    });
}

std::shared_ptr<McpTool> searchResponses(const McpToolDependencies& deps) {
    Json props = Json::object();
    props["query"] = tool::property("string", "Substring to match against name, method, or URL.");
    props["limit"] = tool::property("integer", "Max entries to return. Default 50.");
    McpToolDescription d{.name = "search_responses",
                         .description =
                             "Search execution history by request name / method / URL substring. Returns "
                             "matching entries with status, timing, and timestamps.",
                         .inputSchema = tool::schema(props, std::vector<std::string>{"query"})};
    return tool::make(std::move(d), [deps](const Json& args) {
        const auto& query = tool::member(args, "query");
        // The is_string test must come first, because get_ref throws on any other type. A blank
        // query is refused, as it would otherwise match nearly every entry.
        if (!query.is_string() || tool::isBlank(query.get_ref<const std::string&>())) {
            return tool::ready(McpToolResult::error("Missing required \"query\" parameter."));
        }
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        const auto limit = static_cast<std::size_t>(*limitArgument(args, 50));
        // The needle is lowered once here and each candidate text is lowered as it is compared.
        // The query as typed is kept beside it, to be echoed in the answer.
        return tool::offLoop(
            [deps, needle = common::asciiLower(query.get<std::string>()), text = query, limit, ws = *workspace] {
                const auto contains = [&](const std::string& hay) {
                    return common::asciiLower(hay).find(needle) != std::string::npos;
                };
                // Whether a node lies in a shared collection, asked once per node.
                std::map<std::int64_t, bool> shared;
                Json matches = Json::array();
                bool truncated = false;
                for (const auto& row : deps.history->getAllResponses(ws)) {
                    if (!contains(row.requestName) && !contains(row.requestMethod) && !contains(row.requestUrl))
                        continue;
                    // A row without a collection node cannot be shown to belong to a shared
                    // collection, so it is left out.
                    if (!row.collectionNodeId) continue;
                    // try_emplace leaves an existing entry alone and reports whether it added one,
                    // so the resolver is asked only for nodes not met before. The text match comes
                    // earlier, which spares that lookup for rows that would be dropped anyway.
                    auto [it, fresh] = shared.try_emplace(*row.collectionNodeId, false);
                    if (fresh) it->second = deps.resolver->isUnderSharedCollection(*row.collectionNodeId);
                    if (!it->second) continue;
                    // Tested only once a further row has passed all the filters, so "truncated"
                    // means that at least one more match exists. With limit 50 and exactly 50
                    // matches it stays false; with limit 0 the first match sets it.
                    if (matches.size() >= limit) {
                        truncated = true;
                        break;
                    }
                    Json m = Json::object();
                    m["id"] = std::to_string(row.id);
                    m["name"] = row.requestName;
                    m["method"] = row.requestMethod;
                    m["url"] = McpSensitiveDataRedactor::redactUrl(row.requestUrl);
                    m["statusCode"] = optionalJson(row.statusCode);
                    addFailure(m, row);
                    m["timestamp"] = tool::isoTime(row.timestamp);
                    matches.push_back(std::move(m));
                }
                Json out = Json::object();
                out["query"] = text;
                // The count has to be read before the next statement moves the list away.
                out["count"] = matches.size();
                out["matches"] = std::move(matches);
                out["truncated"] = truncated;
                // Copies the members into the order in which the answer lists them, with the
                // matches ahead of the count.
                Json ordered = Json::object();
                for (const auto* key : {"query", "matches", "count", "truncated"}) ordered[key] = out[key];
                return McpToolResult::text(wireText(ordered));
            });
    });
}

// A server's error status, or a send that got no status at all.
bool isErrorEntry(const db::ResponseHistoryData& row) {
    // A stored status of 0 is treated like a missing one. Redirects and everything else below 400
    // are not errors.
    return !row.statusCode || *row.statusCode == 0 || *row.statusCode >= 400;
}

// Linear interpolation between neighbours; the input must be sorted ascending. For 100, 200, 300,
// 400 and p = 0.95, x is 2.85, so the result is 300 + 0.85 * 100 = 385. An empty list gives 0.
double percentile(const std::vector<double>& sorted, double p) {
    const auto n = sorted.size();
    if (n == 0) return 0;
    if (n == 1) return sorted[0];
    const double x = p * static_cast<double>(n - 1);
    const auto i = static_cast<std::size_t>(std::floor(x));
    // At p = 1 the index is already the last one; the min keeps the upper neighbour inside the
    // list.
    return sorted[i] + (x - static_cast<double>(i)) * (sorted[std::min(i + 1, n - 1)] - sorted[i]);
}

std::shared_ptr<McpTool> analyzePerformance(const McpToolDependencies& deps) {
    Json props = Json::object();
    props["request_id"] = requestIdProperty(
        "The request \xE2\x80\x94 accepts the numeric node ID, the exact request name, or \"FolderName/RequestName\" "
        "path syntax. Omit to list available requests.");
    props["timeframe"] = Json{{"type", "string"},
                              {"enum", Json::array({"last_24h", "last_7d", "last_30d"})},
                              {"description", "Time period to analyze (default: last_7d)."}};
    McpToolDescription d{
        .name = "analyze_performance",
        .description =
            "Analyze performance metrics for a saved API request. Computes statistics (mean, median, P95, "
            "P99, standard deviation), error rate, response-time trend (improving/degrading/stable), and "
            "outliers. Supports timeframes: last_24h, last_7d (default), last_30d.",
        .inputSchema = tool::schema(props, std::nullopt)};
    return tool::make(std::move(d), [deps](const Json& args) {
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        const auto timeframe = tool::text(args, "timeframe").value_or("last_7d");
        // An injected clock takes precedence over the system one, so the window can be tied to a
        // chosen time.
        const auto& clock = deps.clock ? *deps.clock : Clock::system();
        using std::chrono::hours;
        // A timeframe other than the two named here gets the seven-day window.
        const auto window = timeframe == "last_24h"   ? hours(24)
                            : timeframe == "last_30d" ? hours(24 * 30)
                                                      : hours(24 * 7);
        const auto start = clock.now() - window;
        return tool::offLoop([deps, args, timeframe, start, ws = *workspace] {
            const auto target = namedRequest(deps, args, ws);
            if (const auto* done = std::get_if<McpToolResult>(&target)) return *done;
            std::vector<db::ResponseHistoryData> kept;
            // The repository is asked by count, not by date, so the window is applied afterwards,
            // to at most 1000 rows.
            for (auto& row : deps.history->getResponsesByNodeId(std::get<std::int64_t>(target), 1000)) {
                if (row.timestamp.instant >= start) kept.push_back(std::move(row));
            }
            Json out = Json::object();
            out["requestId"] = tool::member(args, "request_id");
            out["timeframe"] = timeframe;
            // Answers early, so the error percentage further down can divide by the number of kept
            // rows without meeting zero.
            if (kept.empty()) {
                out["count"] = 0;
                out["message"] = "No response data found for this timeframe.";
                return McpToolResult::text(wireText(out));
            }
            // Points into `kept`, which must not grow, shrink or be reordered from here on.
            std::vector<const db::ResponseHistoryData*> timed;  // newest first
            for (const auto& row : kept) {
                if (row.durationMs) timed.push_back(&row);
            }
            const auto n = timed.size();
            std::vector<double> sorted;
            for (const auto* row : timed) sorted.push_back(static_cast<double>(*row->durationMs));
            std::sort(sorted.begin(), sorted.end());
            double sum = 0;
            for (auto v : sorted) sum += v;
            // Rows may exist while none has a duration, for example when each send failed. Mean
            // and deviation are then 0, as are the percentiles.
            const double mean = n == 0 ? 0 : sum / static_cast<double>(n);
            double squares = 0;
            for (auto v : sorted) squares += (v - mean) * (v - mean);
            // The population deviation, dividing by n: 100, 200 and 300 have a mean of 200 and
            // squares adding up to 20000, which gives about 81.65.
            const double stdDev = n == 0 ? 0 : std::sqrt(squares / static_cast<double>(n));
            std::size_t errors = 0;
            // Errors are counted over all kept rows, not just the timed ones, because a failed
            // send may have no duration.
            for (const auto& row : kept) {
                if (isErrorEntry(row)) ++errors;
            }
            std::string trend = "insufficient_data";
            if (n >= 4) {
                // The trend needs the oldest first. Reversing before the stable sort also turns
                // round rows with equal timestamps, which sorting alone would leave newest first.
                std::vector<const db::ResponseHistoryData*> ascending(timed.rbegin(), timed.rend());
                std::stable_sort(ascending.begin(), ascending.end(), [](const auto* a, const auto* b) {
                    return a->timestamp.instant < b->timestamp.instant;
                });
                // With an odd count the newer half gets the extra row: 5 splits into 2 and 3,
                // hence the separate divisors. At least four rows are required, so each half has
                // two or more.
                const auto h = n / 2;
                double first = 0, second = 0;
                for (std::size_t i = 0; i < n; ++i)
                    (i < h ? first : second) += static_cast<double>(*ascending[i]->durationMs);
                const double a1 = first / static_cast<double>(h);
                const double a2 = second / static_cast<double>(n - h);
                // The change is relative to the older half. Averages of 100 and then 125 ms give
                // 0.25 and count as degrading; anything from -0.1 to 0.1 is stable. An older
                // average of 0 has no meaningful ratio and is taken as no change.
                const double change = a1 > 0 ? (a2 - a1) / a1 : 0;
                trend = change < -0.1 ? "improving" : change > 0.1 ? "degrading" : "stable";
            }
            out["count"] = n;
            Json times = Json::object();
            times["mean"] = rounded(mean, 3);
            times["median"] = rounded(percentile(sorted, 0.5), 3);
            times["p95"] = rounded(percentile(sorted, 0.95), 3);
            times["p99"] = rounded(percentile(sorted, 0.99), 3);
            times["min"] = n == 0 ? 0.0 : rounded(sorted.front(), 3);
            times["max"] = n == 0 ? 0.0 : rounded(sorted.back(), 3);
            times["stdDev"] = rounded(stdDev, 3);
            out["responseTime"] = std::move(times);
            Json rate = Json::object();
            rate["percentage"] = rounded(static_cast<double>(errors) / static_cast<double>(kept.size()) * 100.0, 2);
            rate["errorCount"] = errors;
            rate["totalCount"] = n;
            out["errorRate"] = std::move(rate);
            out["trend"] = trend;
            Json outliers = Json::array();
            // Nine sends of 100 ms and one of 1000 ms have a mean of 190 and a deviation of 270,
            // so the threshold is 730 and only the slow one is listed.
            const double threshold = mean + 2 * stdDev;
            for (const auto* row : timed) {
                if (static_cast<double>(*row->durationMs) <= threshold) continue;
                Json o = Json::object();
                o["timestamp"] = tool::isoTime(row->timestamp);
                o["responseTime"] = rounded(static_cast<double>(*row->durationMs), 3);
                o["statusCode"] = row->statusCode.value_or(0);
                outliers.push_back(std::move(o));
                // `timed` runs from newest to oldest, so the cap keeps the ten latest outliers.
                if (outliers.size() == 10) break;
            }
            if (!outliers.empty()) out["outliers"] = std::move(outliers);
            return McpToolResult::text(wireText(out));
        });
    });
}

// Rows reach this after isErrorEntry, with a missing status turned into 0. For them "other"
// therefore means a code of 600 or more.
std::string bucketOf(std::int64_t code) {
    if (code == 0) return "network";
    if (code >= 400 && code <= 499) return "4xx";
    if (code >= 500 && code <= 599) return "5xx";
    return "other";
}

// The length is measured in UTF-16 units, not bytes, so text outside ASCII is not cut sooner than
// Latin text. A cut text ends with an ellipsis, making it 201 units long.
std::string cutTo200(const std::string& text) {
    const auto q = QString::fromStdString(text);
    if (q.size() <= 200) return text;
    return (q.left(200) + QChar(0x2026)).toStdString();
}

// The message an error response carries: its "error" text, the "message" of an "error" object,
// its own "message", else the body as text.
std::string errorSnippet(const std::optional<tolvo::common::OrderedJson>& stored) {
    const char* none = "(no body available)";
    // An "error" text at the top of the stored record is preferred to anything in the body.
    if (stored && stored->is_object() && stored->contains("error") && (*stored)["error"].is_string())
        return cutTo200((*stored)["error"].get<std::string>());
    if (!stored || !stored->is_object() || !stored->contains("body")) return none;
    const auto& body = (*stored)["body"];
    Json object;
    if (body.is_object()) {
        object = body;
    } else if (body.is_string()) {
        const auto text = body.get<std::string>();
        if (text.empty()) return none;
        // Parsing here does not throw: text that is not JSON gives a discarded value, which is not
        // an object, so the plain text is shown. A JSON array or a bare number in the text takes
        // the same route.
        object = common::parseJson<Json>(text, false);
        if (!object.is_object()) return cutTo200(text);
    } else {
        return none;
    }
    // An empty text counts as absent, so the search moves on to the next candidate instead of
    // returning a blank snippet.
    const auto nonEmptyText = [](const Json& o, const char* key) -> std::optional<std::string> {
        if (!o.contains(key) || !o[key].is_string() || o[key].get<std::string>().empty()) return std::nullopt;
        return o[key].get<std::string>();
    };
    if (auto e = nonEmptyText(object, "error")) return cutTo200(*e);
    // A body of {"error":{"message":"Invalid key"}} gives "Invalid key". If "error" is of another
    // kind, or its message is missing, the outer "message" is tried, and last of all the whole
    // object is written out.
    if (object.contains("error") && object["error"].is_object()) {
        if (auto m = nonEmptyText(object["error"], "message")) return cutTo200(*m);
    }
    if (auto m = nonEmptyText(object, "message")) return cutTo200(*m);
    return cutTo200(wireText(object));
}

// State handed from the background scan to the chain of file loads. The scan fills `out` and
// `sampled`; withSamples then appends to `samples` and finally places them in `out`. It is held by
// shared_ptr because the continuations run after the function that created it has returned.
struct ErrorScan {
    Json out;
    std::vector<db::ResponseHistoryData> sampled;  // newest first, each with a stored file
    Json samples = Json::array();
};

// Loads the sampled responses one after the other, then answers.
Future<McpToolResult> withSamples(const McpToolDependencies& deps, std::shared_ptr<ErrorScan> scan, std::size_t at) {
    if (at == scan->sampled.size()) {
        scan->out["errorSamples"] = scan->samples;
        return tool::ready(McpToolResult::text(wireText(scan->out)));
    }
    // Begins as a finished future holding nothing, so if starting the load throws, the chain goes
    // on with that empty value.
    Future<std::optional<tolvo::common::OrderedJson>> load =
        makeReadyFuture(std::optional<tolvo::common::OrderedJson>());
    try {
        load = deps.history->loadResponseFromHistory(scan->sampled[at]);
    } catch (const std::exception&) {
        // An unreadable file reads as no body.
    }
    // A load can also fail later, inside the future. Turning that into an empty value before the
    // continuation means one bad file costs only its snippet: the sample still appears with its
    // URL, status and time.
    return load.onError([](std::exception_ptr) { return std::optional<tolvo::common::OrderedJson>(); })
        .then([deps, scan, at](const std::optional<tolvo::common::OrderedJson>& stored) {
            const auto& row = scan->sampled[at];
            Json sample = Json::object();
            sample["url"] = McpSensitiveDataRedactor::redactUrl(row.requestUrl);
            sample["statusCode"] = row.statusCode.value_or(0);
            sample["timestamp"] = tool::isoTime(row.timestamp);
            sample["errorSnippet"] = errorSnippet(stored);
            scan->samples.push_back(std::move(sample));
            return withSamples(deps, scan, at + 1);
        });
}

// The error entries of the scope the agent chose, from `cutoff` on. Blocks.
std::vector<db::ResponseHistoryData> errorEntries(const McpToolDependencies& deps, const Json& args, std::int64_t ws,
                                                  Clock::TimePoint cutoff, Clock::TimePoint now) {
    // A number passed as an id is refused with a clear message; otherwise it could be taken for a
    // missing id and widen the search to the whole workspace.
    for (const char* key : {"request_id", "collection_id"}) {
        const auto& v = tool::member(args, key);
        if (!v.is_null() && !v.is_string()) throw std::invalid_argument(std::string("`") + key + "` must be a string");
    }
    const auto requestArg = tool::nonEmpty(args, "request_id");
    const auto collectionArg = tool::nonEmpty(args, "collection_id");
    std::vector<db::ResponseHistoryData> out;
    // Takes the rows by value so that those kept can be moved out. Both id scopes fetch by count,
    // so the error test and the cutoff are applied here.
    const auto keep = [&](std::vector<db::ResponseHistoryData> rows) {
        for (auto& row : rows) {
            if (isErrorEntry(row) && row.timestamp.instant >= cutoff) out.push_back(std::move(row));
        }
    };
    try {
        // When both ids are given the request wins and the collection is ignored.
        if (!requestArg.empty()) {
            keep(deps.history->getResponsesByNodeId(deps.resolver->resolveRequest(requestArg, ws), 1000));
        } else if (!collectionArg.empty()) {
            const auto collection = deps.resolver->resolveCollection(collectionArg, ws);
            const auto nodes = McpWorkspaceNodes::load(*deps.collections, ws);
            // Rows are appended request by request, so the combined list is not in time order; the
            // caller sorts or searches for the latest itself.
            for (const auto* request : nodes.requestsUnder(collection))
                keep(deps.history->getResponsesByNodeId(request->id, 500));
        } else {
            std::map<std::int64_t, bool> shared;
            // The date range is handled by the query here. No id was resolved for these rows, so
            // each one's node has to be checked for lying under a shared collection, with the
            // answer remembered per node.
            for (auto& row : deps.history->getResponsesInDateRange(cutoff, now, ws)) {
                if (!isErrorEntry(row) || !row.collectionNodeId) continue;
                auto [it, fresh] = shared.emplace(*row.collectionNodeId, false);
                if (fresh) it->second = deps.resolver->isUnderSharedCollection(*row.collectionNodeId);
                if (it->second) out.push_back(std::move(row));
            }
        }
    } catch (const McpEntityResolveError& e) {
        // Rethrown as a standard exception so that the caller's single handler reports it like any
        // other failure to read the history.
        throw std::invalid_argument(e.message());
    }
    return out;
}

std::shared_ptr<McpTool> detectErrorPatterns(const McpToolDependencies& deps) {
    Json props = Json::object();
    props["request_id"] = tool::property("string",
                                         "Optional: specific request \xE2\x80\x94 numeric node ID, the exact request "
                                         "name, or \"FolderName/RequestName\" path.");
    props["collection_id"] = tool::property("string",
                                            "Optional: collection to analyze \xE2\x80\x94 numeric node ID or exact "
                                            "collection name. All descendant requests are included.");
    props["timeframe"] = Json{{"type", "string"},
                              {"enum", Json::array({"1h", "6h", "24h", "7d"})},
                              {"description", "Time window to analyze. Default: 24h."},
                              {"default", "24h"}};
    McpToolDescription d{
        .name = "detect_error_patterns",
        .description =
            "Detect error patterns from request history. Groups 4xx/5xx errors and network failures by "
            "status code and URL pattern. Includes sample error messages from the top recent errors. "
            "Scope by request_id, collection_id, or the whole workspace.",
        .inputSchema = tool::schema(props, std::nullopt)};
    return tool::make(std::move(d), [deps](const Json& args) -> Future<McpToolResult> {
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        const auto timeframe = tool::text(args, "timeframe").value_or("24h");
        using std::chrono::hours;
        const std::map<std::string, hours> windows{
            {"1h", hours(1)}, {"6h", hours(6)}, {"24h", hours(24)}, {"7d", hours(24 * 7)}};
        const auto window = windows.find(timeframe);
        // Unlike analyze_performance, an unknown timeframe is refused before any history is read.
        if (window == windows.end())
            return tool::ready(McpToolResult::error("Invalid \"timeframe\". Use one of: 1h, 6h, 24h, 7d."));
        const auto& clock = deps.clock ? *deps.clock : Clock::system();
        // The time is read once, so the cutoff and the end of the date range describe the same
        // window however late the background work starts.
        const auto now = clock.now();
        const auto cutoff = now - window->second;
        // The scan yields either a finished answer, on failure or when there are no errors, or the
        // state that still needs its samples. The files are loaded outside this task, since each
        // load has its own future.
        auto scanned = runInBackground([deps, args, timeframe, cutoff, now,
                                        ws = *workspace]() -> std::variant<McpToolResult, std::shared_ptr<ErrorScan>> {
            std::vector<db::ResponseHistoryData> errors;
            try {
                errors = errorEntries(deps, args, ws, cutoff, now);
            } catch (const std::exception& e) {
                return McpToolResult::error(std::string("Failed to load history: ") + e.what());
            }
            auto scan = std::make_shared<ErrorScan>();
            scan->out = Json::object();
            scan->out["timeframe"] = timeframe;
            scan->out["totalErrors"] = errors.size();
            if (errors.empty()) {
                scan->out["message"] = "No errors found in the specified timeframe.";
                return McpToolResult::text(wireText(scan->out));
            }
            // Holds pointers into `errors`, so it must be used up before that list is sorted and
            // its rows are moved out below. The map is ordered by code, which puts failures
            // without a status, stored under 0, first.
            std::map<std::int64_t, std::vector<const db::ResponseHistoryData*>> byCode;
            for (const auto& row : errors) byCode[row.statusCode.value_or(0)].push_back(&row);
            Json codes = Json::array();
            for (const auto& [code, rows] : byCode) {
                const auto* latest = *std::max_element(rows.begin(), rows.end(), [](const auto* a, const auto* b) {
                    return a->timestamp.instant < b->timestamp.instant;
                });
                Json g = Json::object();
                g["statusCode"] = code;
                g["bucket"] = bucketOf(code);
                g["count"] = rows.size();
                g["mostRecent"] = tool::isoTime(latest->timestamp);
                codes.push_back(std::move(g));
            }
            scan->out["byStatusCode"] = std::move(codes);
            struct Pattern {
                std::string url;
                std::size_t count = 0;
                std::set<std::int64_t> codes;
            };
            std::vector<Pattern> patterns;
            for (const auto& row : errors) {
                // Drops the query string so that /users?page=1 and /users?page=2 count as one
                // pattern. Without a '?', find returns npos and substr keeps the whole URL.
                const auto url = row.requestUrl.substr(0, row.requestUrl.find('?'));
                auto it = std::find_if(patterns.begin(), patterns.end(), [&](const auto& p) { return p.url == url; });
                if (it == patterns.end())
                    it = patterns.insert(patterns.end(), Pattern{.url = url, .count = 0, .codes = {}});
                ++it->count;
                it->codes.insert(row.statusCode.value_or(0));
            }
            // Stability keeps patterns with equal counts in the order they were first met, which
            // matters because only ten are reported.
            std::stable_sort(patterns.begin(), patterns.end(),
                             [](const auto& a, const auto& b) { return a.count > b.count; });
            Json urls = Json::array();
            for (std::size_t i = 0; i < patterns.size() && i < 10; ++i) {
                Json g = Json::object();
                g["urlPattern"] = patterns[i].url;
                g["count"] = patterns[i].count;
                g["statusCodes"] = Json(std::vector<std::int64_t>(patterns[i].codes.begin(), patterns[i].codes.end()));
                urls.push_back(std::move(g));
            }
            scan->out["byUrlPattern"] = std::move(urls);
            // From here `errors` is reordered and its rows are moved from, so all the counting has
            // to be finished.
            std::stable_sort(errors.begin(), errors.end(),
                             [](const auto& a, const auto& b) { return a.timestamp.instant > b.timestamp.instant; });
            for (auto& row : errors) {
                if (scan->sampled.size() == 5) break;
                // Rows without a stored file are passed over, and older ones take their place
                // among the five samples. They have already been included in the totals above.
                if (!row.responseFilePath.empty()) scan->sampled.push_back(std::move(row));
            }
            return scan;
        });
        return scanned.then([deps](const std::variant<McpToolResult, std::shared_ptr<ErrorScan>>& v) {
            if (const auto* done = std::get_if<McpToolResult>(&v)) return tool::ready(*done);
            return withSamples(deps, std::get<std::shared_ptr<ErrorScan>>(v), 0);
        });
    });
}

}  // namespace

// Each tool's handler captures its own copy of `deps`, so the reference passed in need not outlive
// this call.
std::vector<std::shared_ptr<McpTool>> buildHistoryTools(const McpToolDependencies& deps) {
    return {responseTimeline(deps), searchResponses(deps), analyzePerformance(deps), detectErrorPatterns(deps)};
}

}  // namespace tolvo::mcp
