// get_response_timeline, search_responses and analyze_performance: figures from the response
// history of the requests in collections shared with AI. Nothing is changed.
#include <algorithm>
#include <cmath>

#include "common/text/ascii_case.h"
#include "repository/collections/collection_repository.h"
#include "repository/history/response_history_repository.h"
#include "services/mcp_tools/entity_resolver.h"
#include "services/mcp_tools/tool_support.h"

namespace tolvo::mcp {
namespace {

// Halves away from zero, to `decimals` places.
double rounded(double x, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(x * scale) / scale;
}

Json optionalJson(const auto& value) {
    return value ? Json(*value) : Json(nullptr);
}

std::optional<std::int64_t> limitArgument(const Json& args, std::int64_t fallback) {
    const auto& v = tool::member(args, "limit");
    if (v.is_null()) return fallback;
    if (!v.is_number_integer()) throw std::invalid_argument("`limit` must be an integer");
    return std::max<std::int64_t>(v.get<std::int64_t>(), 0);
}

Json requestIdProperty(const char* text) {
    return tool::property("string", text);
}

// The request an agent named, or what the tool answers instead (the listing, or why not).
std::variant<McpToolResult, std::int64_t> namedRequest(const McpToolDependencies& deps, const Json& args,
                                                       std::int64_t ws) {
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
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        const auto limit = *limitArgument(args, 20);
        return tool::offLoop([deps, args, limit, ws = *workspace] {
            const auto target = namedRequest(deps, args, ws);
            if (const auto* done = std::get_if<McpToolResult>(&target)) return *done;
            auto rows = limit == 0 ? std::vector<db::ResponseHistoryData>{}
                                   : deps.history->getResponsesByNodeId(std::get<std::int64_t>(target), limit);
            std::stable_sort(rows.begin(), rows.end(),
                             [](const auto& a, const auto& b) { return a.timestamp.instant < b.timestamp.instant; });
            Json timeline = Json::array();
            std::vector<std::int64_t> durations;
            for (const auto& row : rows) {
                Json e = Json::object();
                e["timestamp"] = tool::isoTime(row.timestamp);
                e["statusCode"] = optionalJson(row.statusCode);
                e["durationMs"] = optionalJson(row.durationMs);
                e["sizeKb"] = optionalJson(row.sizeKb);
                if (row.environmentId) e["environmentId"] = std::to_string(*row.environmentId);
                timeline.push_back(std::move(e));
                if (row.durationMs) durations.push_back(*row.durationMs);
            }
            Json stats = nullptr;
            if (!durations.empty()) {
                std::sort(durations.begin(), durations.end());
                double sum = 0;
                for (auto v : durations) sum += static_cast<double>(v);
                stats = Json::object();
                stats["min"] = durations.front();
                stats["max"] = durations.back();
                stats["avg"] = static_cast<std::int64_t>(std::round(sum / static_cast<double>(durations.size())));
                stats["median"] = durations[durations.size() / 2];
                stats["samples"] = durations.size();
            }
            Json out = Json::object();
            out["requestId"] = tool::member(args, "request_id");
            out["timeline"] = std::move(timeline);
            out["count"] = rows.size();
            out["stats"] = std::move(stats);
            return McpToolResult::text(out.dump());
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
        if (!query.is_string() || tool::isBlank(query.get_ref<const std::string&>())) {
            return tool::ready(McpToolResult::error("Missing required \"query\" parameter."));
        }
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        const auto limit = static_cast<std::size_t>(*limitArgument(args, 50));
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
                    if (!row.collectionNodeId) continue;
                    auto [it, fresh] = shared.try_emplace(*row.collectionNodeId, false);
                    if (fresh) it->second = deps.resolver->isUnderSharedCollection(*row.collectionNodeId);
                    if (!it->second) continue;
                    if (matches.size() >= limit) {
                        truncated = true;
                        break;
                    }
                    Json m = Json::object();
                    m["id"] = std::to_string(row.id);
                    m["name"] = row.requestName;
                    m["method"] = row.requestMethod;
                    m["url"] = row.requestUrl;
                    m["statusCode"] = optionalJson(row.statusCode);
                    m["timestamp"] = tool::isoTime(row.timestamp);
                    matches.push_back(std::move(m));
                }
                Json out = Json::object();
                out["query"] = text;
                out["count"] = matches.size();
                out["matches"] = std::move(matches);
                out["truncated"] = truncated;
                Json ordered = Json::object();
                for (const auto* key : {"query", "matches", "count", "truncated"}) ordered[key] = out[key];
                return McpToolResult::text(ordered.dump());
            });
    });
}

double percentile(const std::vector<double>& sorted, double p) {
    const auto n = sorted.size();
    if (n == 0) return 0;
    if (n == 1) return sorted[0];
    const double x = p * static_cast<double>(n - 1);
    const auto i = static_cast<std::size_t>(std::floor(x));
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
        const auto& clock = deps.clock ? *deps.clock : Clock::system();
        using std::chrono::hours;
        const auto window = timeframe == "last_24h"   ? hours(24)
                            : timeframe == "last_30d" ? hours(24 * 30)
                                                      : hours(24 * 7);
        const auto start = clock.now() - window;
        return tool::offLoop([deps, args, timeframe, start, ws = *workspace] {
            const auto target = namedRequest(deps, args, ws);
            if (const auto* done = std::get_if<McpToolResult>(&target)) return *done;
            std::vector<db::ResponseHistoryData> kept;
            for (auto& row : deps.history->getResponsesByNodeId(std::get<std::int64_t>(target), 1000)) {
                if (row.timestamp.instant >= start) kept.push_back(std::move(row));
            }
            Json out = Json::object();
            out["requestId"] = tool::member(args, "request_id");
            out["timeframe"] = timeframe;
            if (kept.empty()) {
                out["count"] = 0;
                out["message"] = "No response data found for this timeframe.";
                return McpToolResult::text(out.dump());
            }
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
            const double mean = n == 0 ? 0 : sum / static_cast<double>(n);
            double squares = 0;
            for (auto v : sorted) squares += (v - mean) * (v - mean);
            const double stdDev = n == 0 ? 0 : std::sqrt(squares / static_cast<double>(n));
            std::size_t errors = 0;
            for (const auto& row : kept) {
                if (row.statusCode && *row.statusCode >= 400) ++errors;
            }
            std::string trend = "insufficient_data";
            if (n >= 4) {
                std::vector<const db::ResponseHistoryData*> ascending(timed.rbegin(), timed.rend());
                std::stable_sort(ascending.begin(), ascending.end(), [](const auto* a, const auto* b) {
                    return a->timestamp.instant < b->timestamp.instant;
                });
                const auto h = n / 2;
                double first = 0, second = 0;
                for (std::size_t i = 0; i < n; ++i)
                    (i < h ? first : second) += static_cast<double>(*ascending[i]->durationMs);
                const double a1 = first / static_cast<double>(h);
                const double a2 = second / static_cast<double>(n - h);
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
            const double threshold = mean + 2 * stdDev;
            for (const auto* row : timed) {
                if (static_cast<double>(*row->durationMs) <= threshold) continue;
                Json o = Json::object();
                o["timestamp"] = tool::isoTime(row->timestamp);
                o["responseTime"] = rounded(static_cast<double>(*row->durationMs), 3);
                o["statusCode"] = row->statusCode.value_or(0);
                outliers.push_back(std::move(o));
                if (outliers.size() == 10) break;
            }
            if (!outliers.empty()) out["outliers"] = std::move(outliers);
            return McpToolResult::text(out.dump());
        });
    });
}

}  // namespace

std::vector<std::shared_ptr<McpTool>> buildHistoryTools(const McpToolDependencies& deps) {
    return {responseTimeline(deps), searchResponses(deps), analyzePerformance(deps)};
}

}  // namespace tolvo::mcp
