// save_readiness_report, list_readiness_reports, get_readiness_report and audit_agent_readiness:
// an agent scores how well a shared collection serves AI agents, and the scores are kept with
// what changed since the collection's previous report.
#include <QString>
#include <charconv>
#include <cmath>
#include <map>

#include "common/json/bounded_json.h"
#include "core/mcp/security/sensitive_data_redactor.h"
#include "repository/agent_readiness/agent_readiness_repository.h"
#include "repository/collections/collection_repository.h"
#include "services/mcp_tools/collection_inventory.h"
#include "services/mcp_tools/entity_resolver.h"
#include "services/mcp_tools/readiness_notes.h"
#include "services/mcp_tools/tool_support.h"

namespace tolvo::mcp {
namespace {

// Shared by the audit and list tools, whose argument is spelled collection_id. The save tool has
// its own wording because there the collection must be named for a report to be stored.
const char* const kCollectionText =
    "The collection \xE2\x80\x94 numeric node ID or exact collection name. Omit to list available collections.";

// Builds a repository for one use. The closure holds its own copy of deps.collections and asks it
// for the database when invoked, so the repository does not depend on the caller's deps staying
// alive for that. Without a clock in deps, the system clock is used.
AgentReadinessRepository reportsOf(const McpToolDependencies& deps) {
    return AgentReadinessRepository([collections = deps.collections] { return collections->database(); },
                                    deps.clock ? deps.clock : &Clock::system());
}

// Wraps a tool body that needs an active workspace. The workspace is looked up at every call, not
// when the tool is built, so a switch takes effect from the next call on. The id found is handed
// to build and stays the same through the later steps of that call, even across an approval. deps
// and build are captured by value because the tool outlives this function.
template <class Build>
std::shared_ptr<McpTool> workspaceTool(const McpToolDependencies& deps, McpToolDescription d, Build build) {
    return tool::make(std::move(d), [deps, build](const Json& args) {
        const auto workspace = deps.workspaceId();
        // Without a workspace the call ends here with an error result, and build does not run.
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        return build(deps, args, *workspace);
    });
}

// The objects of an array argument; anything else in it is dropped.
Json objectsOf(const Json& value) {
    // The result is an array whatever comes in: [{"name":"Auth"}, 5, "x"] gives [{"name":"Auth"}],
    // and a null, string or object gives []. Callers that must refuse a non-array have to test for
    // it before calling.
    Json out = Json::array();
    if (!value.is_array()) return out;
    for (const auto& item : value) {
        if (item.is_object()) out.push_back(item);
    }
    return out;
}

// A stored JSON text as it decodes, the text itself when it does not, null when empty.
Json safeDecode(const std::string& text) {
    if (text.empty()) return Json();
    // Text that fails to parse is handed back as a JSON string, so one damaged column does not
    // keep the rest of a report from being read.
    auto decoded = common::parseJson<Json>(text, false);
    return decoded.is_discarded() ? Json(text) : decoded;
}

// Writes the audit prompt in three parts: one inventory line per endpoint, the scoring rubric, and
// a sample object showing the reply format. No scoring happens here; the model that reads the
// prompt does it and sends its answer to save_readiness_report.
std::string auditText(const CollectionInventory& inventory) {
    std::string out = "Audit the \"" + inventory.collection.name +
                      "\" collection for AI-agent readiness and return a structured score report.\n\n## Inventory (" +
                      std::to_string(inventory.endpoints.size()) + " endpoints)\n\n";
    for (const auto& e : inventory.endpoints) {
        const auto& r = e.request;
        int headers = 0;
        // An endpoint may come without a request. It is still listed, with method "?", an empty
        // URL, auth "none" and 0 headers, so the lines agree with the endpoint total in the
        // heading.
        if (r) {
            // Headers that are switched off do not count: three headers with one inactive give
            // "headers: 2".
            for (const auto& h : r->headers) headers += h.active ? 1 : 0;
        }
        QString method = r ? QString::fromStdString(r->method).toUpper() : QStringLiteral("?");
        // The URL passes through the redactor because this text goes to a language model, and URLs
        // can carry credentials in their query. A description made of blanks counts as "no".
        out += "- **" + std::to_string(e.id) + "** " + method.toStdString() + " `" +
               (r ? McpSensitiveDataRedactor::redactUrl(r->url) : std::string()) + "` \xE2\x80\x94 \"" + e.name +
               "\" \xE2\x80\x94 auth: " + (r ? std::string(authTypeName(r->auth.type)) : std::string("none")) +
               ", headers: " + std::to_string(headers) +
               ", described: " + (e.description && !tool::isBlank(*e.description) ? "yes" : "no") + "\n";
    }
    // The numbers here and in the sample below belong together: five categories of 20 points add
    // up to the overall 100, which the sample repeats as maxScore 20 and maxScore 100. Adding a
    // category or changing its weight means changing both places.
    out +=
        "\n## Audit Requested\nScore the collection on the following five categories (0\xE2\x80\x93"
        "20 each, overall 0\xE2\x80\x93"
        "100).\n\n"
        "1. **Clarity** \xE2\x80\x94 Endpoint names, URLs, and descriptions that a code-writing AI can understand "
        "unambiguously.\n"
        "2. **Auth** \xE2\x80\x94 Consistent, well-chosen auth across endpoints; sensitive endpoints protected.\n"
        "3. **Error Handling** \xE2\x80\x94 Meaningful error codes and messages; patterns the AI can detect.\n"
        "4. **Documentation** \xE2\x80\x94 Node descriptions present, pre/post scripts commented, conventions "
        "visible.\n"
        "5. **Test Coverage** \xE2\x80\x94 Presence of scripts/tests that assert expected shapes.\n"
        "\nOutput a single JSON object EXACTLY matching this shape so it can be passed to the "
        "`save_readiness_report` tool as-is:\n\n```json\n";
    // These top-level keys are the ones saveReadinessReport reads. Renaming one here alone would
    // make the save refuse the model's answer, or silently pass over the value where the key is
    // optional.
    Json shape = Json::object();
    // The real node ID is filled in rather than a placeholder, so the model's answer leads the
    // save back to the collection that was audited.
    shape["collectionId"] = std::to_string(inventory.collection.id);
    shape["overallScore"] = 0;
    shape["maxScore"] = 100;
    shape["summary"] = "One-paragraph plain-English audit summary.";
    // A pattern for the model to follow. The save checks that each category is an object but does
    // not look at the fields inside it, so this sample is what keeps findings in a uniform shape.
    Json finding = Json::object();
    finding["severity"] = "critical|warning|info|success";
    finding["message"] = "What is wrong (or right)";
    finding["suggestion"] = "Actionable fix using update_request / update_folder / update_collection tools";
    Json category = Json::object();
    category["name"] = "Clarity";
    category["score"] = 0;
    category["maxScore"] = 20;
    category["findings"] = Json::array({finding});
    shape["categories"] = Json::array({category});
    Json endpoint = Json::object();
    endpoint["requestId"] = "<numeric node id>";
    endpoint["requestName"] = "";
    endpoint["method"] = "";
    endpoint["url"] = "";
    endpoint["score"] = 0;
    endpoint["issues"] = Json::array();
    // One sample element stands for the list. The save accepts an answer without endpointScores
    // and stores an empty list for it.
    shape["endpointScores"] = Json::array({endpoint});
    out += wireText(shape, 2) + "\n```\n\nReturn ONLY that JSON object \xE2\x80\x94 no markdown fences, no preamble.";
    return out;
}

std::shared_ptr<McpTool> auditAgentReadiness(const McpToolDependencies& deps) {
    McpToolDescription d{
        .name = "audit_agent_readiness",
        .description =
            "Produce a prompt that guides an LLM through an AI-readiness audit of a collection \xE2\x80\x94 scoring "
            "categories like clarity, auth, error handling, documentation, and test coverage. The LLM's output "
            "should be valid JSON that can be passed straight to the save_readiness_report tool.",
        .inputSchema = tool::schema(Json{{"collection_id", tool::property("string", kCollectionText)}}, std::nullopt)};
    return workspaceTool(deps, std::move(d), [](const McpToolDependencies& deps, const Json& args, std::int64_t ws) {
        // args is a reference to the caller's object, so the argument is copied into the closure
        // before the work moves off the loop.
        return tool::offLoop([deps, idArg = tool::nonEmpty(args, "collection_id"), ws] {
            auto inventory = collectionInventory(deps, idArg, ws);
            // collectionInventory yields either a finished result, which is passed on unchanged,
            // or an inventory to print.
            if (const auto* done = std::get_if<McpToolResult>(&inventory)) return *done;
            return McpToolResult::text(auditText(std::get<CollectionInventory>(inventory)));
        });
    });
}

// The checked arguments of one save, carried from the background check across the user's approval
// to the insert. collectionId is the resolved node ID, whatever form the caller used, and the two
// Json members are arrays holding nothing but objects.
struct ReportToSave {
    std::int64_t collectionId = 0;
    std::int64_t overallScore = 0;
    // Stays 100 unless the caller sends an integer maxScore.
    std::int64_t maxScore = 100;
    std::string summary;
    Json categories;
    Json endpointScores;
};

// Saves a report in three stages: check the arguments and compare with the previous report in the
// background, ask the user, then insert. Nothing is written before approval. Bad arguments end the
// call in the first stage, so the user is not asked about a report that could not be stored.
std::shared_ptr<McpTool> saveReadinessReport(const McpToolDependencies& deps) {
    Json props = Json::object();
    props["collectionId"] =
        tool::property("string", "The collection being audited \xE2\x80\x94 numeric node ID or exact collection name.");
    props["overallScore"] = Json{{"type", "integer"},
                                 {"minimum", 0},
                                 {"maximum", 100},
                                 {"description",
                                  "Overall audit score (0\xE2\x80\x93"
                                  "100)."}};
    props["maxScore"] = tool::property("integer", "Optional denominator for overallScore (default 100).");
    props["summary"] = tool::property("string", "Short summary of the audit outcome.");
    props["categories"] =
        Json{{"type", "array"},
             {"items", Json{{"type", "object"}}},
             {"description",
              "Category breakdowns. Each item: {name, score, maxScore, findings:[{severity, message, suggestion}]}."}};
    props["endpointScores"] =
        Json{{"type", "array"},
             {"items", Json{{"type", "object"}}},
             {"description",
              "Optional per-endpoint score list. Each item: {requestId, requestName, method, url, "
              "score, issues}."}};
    McpToolDescription d{
        .name = "save_readiness_report",
        .description =
            "Save an AI-readiness audit report for a collection. Accepts structured category and endpoint scores "
            "produced by audit_agent_readiness (or any equivalent workflow). Computes improvement/regression notes "
            "against the previous report for the same collection. Requires user confirmation.",
        .inputSchema =
            tool::schema(props, std::vector<std::string>{"collectionId", "overallScore", "summary", "categories"})};
    return workspaceTool(deps, std::move(d), [](const McpToolDependencies& deps, const Json& args, std::int64_t ws) {
        const auto idArg = tool::nonEmpty(args, "collectionId");
        // What the first stage hands to the others. notes is empty when there is no previous
        // report or the comparison gave nothing.
        struct Checked {
            ReportToSave report;
            db::Node collection;
            std::optional<Json> notes;
        };
        // The variant decides how the call goes on: a McpToolResult is the final answer, discovery
        // text or an error, while a Checked leads to the approval question.
        auto checked = runInBackground([deps, args, idArg, ws]() -> std::variant<McpToolResult, Checked> {
            // A missing collection is answered with the collections to choose from rather than an
            // error. The argument name is passed along because this tool spells it collectionId,
            // where the others use collection_id.
            if (idArg.empty())
                return McpToolResult::text(
                    McpDiscoveryHelper::collectionDiscoveryText(*deps.collections, ws, "collectionId"));
            ReportToSave report;
            try {
                report.collectionId = deps.resolver->resolveCollection(idArg, ws);
            } catch (const McpEntityResolveError& e) {
                // The resolver's own message goes to the caller; other exceptions are not caught
                // here.
                return McpToolResult::error(e.message());
            }
            const auto& score = tool::member(args, "overallScore");
            // The type is tested before get, so a number written with a fraction, such as 85.0, or
            // the text "85" is refused instead of being converted.
            if (!score.is_number_integer())
                return McpToolResult::error(
                    "\"overallScore\" must be an integer (0\xE2\x80\x93"
                    "100).");
            report.overallScore = score.get<std::int64_t>();
            if (report.overallScore < 0 || report.overallScore > 100)
                return McpToolResult::error("\"overallScore\" must be in 0..100.");
            // A maxScore of another type is ignored without an error and the default stays.
            if (const auto& max = tool::member(args, "maxScore"); max.is_number_integer())
                report.maxScore = max.get<std::int64_t>();
            const auto& summary = tool::member(args, "summary");
            if (!summary.is_string() || tool::isBlank(summary.get<std::string>()))
                return McpToolResult::error("\"summary\" must be a non-empty string.");
            report.summary = summary.get<std::string>();
            const auto& categories = tool::member(args, "categories");
            // categories is required, so a wrong type is an error here. objectsOf alone would turn
            // it into an empty list and the report would be saved without its breakdown.
            if (!categories.is_array()) return McpToolResult::error("\"categories\" must be an array.");
            report.categories = objectsOf(categories);
            // endpointScores is optional: a missing or non-array value becomes an empty list.
            report.endpointScores = objectsOf(tool::member(args, "endpointScores"));
            // The node is read as well as resolved because its name appears in the approval
            // question and is stored with the report.
            const auto collection = deps.collections->getNodeById(report.collectionId);
            if (!collection) return McpToolResult::error("Collection " + idArg + " not found.");
            std::optional<Json> notes;
            try {
                // The previous report has to be read before the insert; afterwards the latest
                // report of this collection would be the new one, compared with itself. A first
                // report has no predecessor and gets no notes.
                if (const auto previous = reportsOf(deps).getLatestForCollection(report.collectionId)) {
                    notes = readinessComparisonNotes(report.categories, report.overallScore, previous->categoriesData,
                                                     previous->overallScore);
                }
            } catch (const std::exception&) {
                notes.reset();  // a failed comparison never blocks the save
            }
            return Checked{.report = std::move(report), .collection = *collection, .notes = std::move(notes)};
        });
        return checked.then([deps, idArg, ws](const std::variant<McpToolResult, Checked>& v) -> Future<McpToolResult> {
            // A result from the checks ends the call here, before any question to the user.
            if (const auto* done = std::get_if<McpToolResult>(&v)) return tool::ready(*done);
            const auto& c = std::get<Checked>(v);
            auto excerpt = QString::fromStdString(c.report.summary);
            // Length is counted in UTF-16 units, not bytes. A summary of 140 units shows its first
            // 100 and an ellipsis, while one of exactly 100 is shown whole. The shortening is for
            // the question alone; the stored summary keeps its full length.
            if (excerpt.size() > 100) excerpt = excerpt.left(100) + QChar(0x2026);
            // The user sees, for example, "Score: 72/100" between the collection's name and the
            // excerpt.
            const auto details = "Collection: " + c.collection.name +
                                 "\nScore: " + std::to_string(c.report.overallScore) + "/" +
                                 std::to_string(c.report.maxScore) + "\nSummary: " + excerpt.toStdString();
            // c is a reference into v, but capturing by copy copies the Checked object itself. The
            // closure can therefore run after the user has answered, when v may be gone.
            return tool::afterApproval(details, "Save readiness report?", "save_readiness_report", false, [=] {
                return tool::offLoop([=] {
                    // The three lists are stored as JSON text, which getReadinessReport decodes
                    // again. Missing notes are stored as no value rather than as an empty list,
                    // and hasComparisonNotes in the report list depends on that difference.
                    const auto id = reportsOf(deps).insert(NewAgentReadinessReport{
                        .collectionId = c.report.collectionId,
                        .collectionName = c.collection.name,
                        .workspaceId = ws,
                        .overallScore = c.report.overallScore,
                        .maxScore = c.report.maxScore,
                        .summary = tool::trimmed(c.report.summary),
                        .categoriesData = wireText(c.report.categories),
                        .endpointScoresData = wireText(c.report.endpointScores),
                        .comparisonNotesData =
                            c.notes ? std::optional<std::string>(wireText(*c.notes)) : std::nullopt});
                    Json out = Json::object();
                    // IDs go out as strings, since a JSON reader that keeps numbers as doubles
                    // would round values above 2^53.
                    out["reportId"] = std::to_string(id);
                    // This repeats the argument as the caller gave it, so a save by name returns
                    // the name here.
                    out["collectionId"] = idArg;
                    out["overallScore"] = c.report.overallScore;
                    out["maxScore"] = c.report.maxScore;
                    // The key is left out when there are no notes, whereas getReadinessReport
                    // returns it as null.
                    if (c.notes) out["comparisonNotes"] = *c.notes;
                    out["created"] = true;
                    return McpToolResult::text(wireText(out));
                });
            });
        });
    });
}

// Lists the reports of one collection as short rows. Categories, endpoint scores and the text of
// the notes are left out; the reportId in each row is what getReadinessReport takes to fetch them.
std::shared_ptr<McpTool> listReadinessReports(const McpToolDependencies& deps) {
    Json props = Json::object();
    props["collection_id"] = tool::property("string", kCollectionText);
    props["limit"] = tool::property("integer", "Max rows to return. Default 50.");
    McpToolDescription d{.name = "list_readiness_reports",
                         .description =
                             "List saved AI-readiness audit reports for a collection (newest first). "
                             "Returns summary rows only \xE2\x80\x94 use `get_readiness_report` for full "
                             "detail.",
                         .inputSchema = tool::schema(props, std::nullopt)};
    return workspaceTool(deps, std::move(d), [](const McpToolDependencies& deps, const Json& args, std::int64_t ws) {
        const auto& limitArg = tool::member(args, "limit");
        // A wrong type such as "20" or 2.5 is thrown, not returned as an error result, and this
        // happens before any background work starts. Null passes and means the default of 50.
        if (!limitArg.is_null() && !limitArg.is_number_integer())
            throw std::invalid_argument("`limit` must be an integer");
        const auto limit = limitArg.is_null() ? std::int64_t{50} : limitArg.get<std::int64_t>();
        return tool::offLoop([deps, idArg = tool::nonEmpty(args, "collection_id"), limit, ws] {
            // Without a collection the answer is the list of collections to choose from, as in the
            // save tool.
            if (idArg.empty())
                return McpToolResult::text(McpDiscoveryHelper::collectionDiscoveryText(*deps.collections, ws));
            std::int64_t id = 0;
            try {
                id = deps.resolver->resolveCollection(idArg, ws);
            } catch (const McpEntityResolveError& e) {
                return McpToolResult::error(e.message());
            }
            Json reports = Json::array();
            for (const auto& r : reportsOf(deps).getAllForCollection(id, limit)) {
                Json row = Json::object();
                row["reportId"] = std::to_string(r.id);
                row["collectionName"] = r.collectionName;
                row["overallScore"] = r.overallScore;
                row["maxScore"] = r.maxScore;
                row["summary"] = r.summary;
                row["createdAt"] = tool::isoTime(r.createdAt);
                row["hasComparisonNotes"] = r.comparisonNotesData.has_value();
                reports.push_back(std::move(row));
            }
            Json out = Json::object();
            out["collectionId"] = std::to_string(id);
            // The count must be taken before the array is moved into out, because a moved-from
            // array no longer has its rows. It counts the rows in this answer.
            out["count"] = reports.size();
            out["reports"] = std::move(reports);
            return McpToolResult::text(wireText(out));
        });
    });
}

// Fetches one report by its own ID. No collection is named in the call, so sharing is checked on
// the collection the report was stored for.
std::shared_ptr<McpTool> getReadinessReport(const McpToolDependencies& deps) {
    McpToolDescription d{
        .name = "get_readiness_report",
        .description =
            "Fetch the full contents of a single AI-readiness audit report by its numeric ID \xE2\x80\x94 "
            "returns parsed categories, endpoint scores, and comparison notes (if any).",
        .inputSchema =
            tool::schema(Json{{"report_id", tool::property("string",
                                                           "Numeric ID of the readiness report (from "
                                                           "`list_readiness_reports` or the `reportId` returned by "
                                                           "`save_readiness_report`).")}},
                         std::vector<std::string>{"report_id"})};
    return tool::make(std::move(d), [deps](const Json& args) {
        const auto idArg = tool::nonEmpty(args, "report_id");
        if (idArg.empty()) return tool::ready(McpToolResult::error("Missing required \"report_id\" parameter."));
        std::int64_t id = 0;
        // from_chars stops at the first character that does not fit, so the end position is
        // checked too: "12abc" parses as 12 but leaves "abc" and is refused. A number too large
        // for 64 bits sets the error code.
        const auto [end, error] = std::from_chars(idArg.data(), idArg.data() + idArg.size(), id);
        if (error != std::errc() || end != idArg.data() + idArg.size())
            return tool::ready(McpToolResult::error("\"report_id\" must be a numeric string."));
        return tool::offLoop([deps, idArg, id] {
            const auto r = reportsOf(deps).getById(id);
            // A report whose collection is not shared gets the same answer as one that does not
            // exist, so the reply does not reveal that it is there.
            if (!r || !deps.resolver->isUnderSharedCollection(r->collectionId))
                return McpToolResult::error("Readiness report " + idArg + " not found.");
            Json out = Json::object();
            out["reportId"] = std::to_string(r->id);
            out["collectionId"] = std::to_string(r->collectionId);
            out["collectionName"] = r->collectionName;
            // A report may have been stored without a workspace; the key is then null rather than
            // absent.
            out["workspaceId"] = r->workspaceId ? Json(std::to_string(*r->workspaceId)) : Json();
            out["overallScore"] = r->overallScore;
            out["maxScore"] = r->maxScore;
            out["summary"] = r->summary;
            // Stored text becomes real JSON again, so the caller receives arrays and not strings
            // with escaped quotes.
            out["categories"] = safeDecode(r->categoriesData);
            out["endpointScores"] = safeDecode(r->endpointScoresData);
            out["comparisonNotes"] = r->comparisonNotesData ? safeDecode(*r->comparisonNotesData) : Json();
            out["createdAt"] = tool::isoTime(r->createdAt);
            return McpToolResult::text(wireText(out));
        });
    });
}

}  // namespace

// The three tools that work with stored reports. The audit tool is built separately because it
// writes only a prompt and does not touch the report repository.
std::vector<std::shared_ptr<McpTool>> buildReadinessTools(const McpToolDependencies& deps) {
    return {saveReadinessReport(deps), listReadinessReports(deps), getReadinessReport(deps)};
}

std::shared_ptr<McpTool> buildReadinessAuditTool(const McpToolDependencies& deps) {
    return auditAgentReadiness(deps);
}

}  // namespace tolvo::mcp
