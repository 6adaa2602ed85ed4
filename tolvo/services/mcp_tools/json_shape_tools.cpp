// infer_schema and compare_responses: the shape of JSON bodies an agent hands in, and how two
// of them differ. Nothing of the workspace is read.
#include <cctype>

#include "common/json/bounded_json.h"
#include "services/mcp_tools/tool_support.h"

namespace tolvo::mcp {
namespace {

// Every walk below recurses once per level, and so does writing the answer: a body nested deeper
// than the parser takes (common::kMaxJsonDepth) is refused before it is walked.
std::string tooDeepText(const char* what, std::size_t limit = common::kMaxJsonDepth) {
    // The limit is a parameter because the two tools apply different ones: infer_schema takes the
    // parser's own, compare_responses a lower one, and the message has to name the one that
    // refused the body.
    return std::string(what) + " nested deeper than " + std::to_string(limit) + " levels.";
}

// The answer is read back by JSON parsers with the same limit, so it may not nest deeper than a
// body may. A difference holds its values three levels down (the answer, its list, the entry).
constexpr std::size_t kAnswerLevelsAboveAValue = 3;
// Derived from the parser's limit so that the two move together. With a parser limit of 100, a
// body of 97 levels placed below the answer's three ends at exactly 100.
constexpr std::size_t kMaxComparedDepth = common::kMaxJsonDepth - kAnswerLevelsAboveAValue;
// The schema's root node is the answer's second level.
constexpr std::size_t kSchemaRootLevel = 2;

// The integer test has to stand before the general number test, since is_number() is true for
// integers as well. So 1 is "integer" and 1.0 is "number", and diff reports a change between them
// as a change of type.
std::string typeName(const Json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "boolean";
    if (v.is_number_integer()) return "integer";
    if (v.is_number()) return "number";
    if (v.is_string()) return "string";
    if (v.is_array()) return "array";
    if (v.is_object()) return "object";
    return "unknown";
}

// The length check comes first, so a text shorter than the range gives false instead of being read
// past its end.
bool digits(const std::string& s, std::size_t from, std::size_t count) {
    if (s.size() < from + count) return false;
    for (std::size_t i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
}

// Tests the shape, not the calendar: "2024-99-99" passes. The size test has to come before the
// fixed positions are indexed, because the first digits() call vouches for four characters only.
bool datePrefix(const std::string& s) {
    return digits(s, 0, 4) && s.size() >= 10 && s[4] == '-' && digits(s, 5, 2) && s[7] == '-' && digits(s, 8, 2);
}

// The cast is needed because std::isspace is undefined for negative values, which bytes of
// non-ASCII UTF-8 text become where char is signed.
bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Something "@" something "." something, with no blank or second "@" anywhere. Checked by hand:
// a backtracking pattern over a long agent-supplied text could exhaust the stack.
bool looksLikeEmail(const std::string& s) {
    const auto at = s.find('@');
    if (at == 0 || at == std::string::npos || s.find('@', at + 1) != std::string::npos) return false;
    for (char c : s) {
        if (isSpace(c)) return false;
    }
    const auto domain = s.substr(at + 1);
    const auto dot = domain.find('.', 1);
    return dot != std::string::npos && dot + 1 < domain.size();
}

bool looksLikeUuid(const std::string& s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

// The first match wins, so the specific shapes stand before the broad token test. For "date-time"
// the prefix and the "T" decide; the time behind them is not examined.
std::string stringFormat(const std::string& s) {
    if (s.empty()) return "empty";
    if (datePrefix(s) && s.size() > 10 && s[10] == 'T') return "date-time";
    if (datePrefix(s) && s.size() == 10) return "date";
    if (s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0) return "uri";
    if (looksLikeEmail(s)) return "email";
    if (looksLikeUuid(s)) return "uuid";
    // Texts of 20 characters or fewer are left as "text", because ordinary words use the same
    // alphabet. Up to two "=" at the end are taken as padding; a third stays in the checked part
    // and fails there. A 24-character text ending in "==" thus has its first 22 characters
    // checked.
    if (s.size() > 20) {
        std::size_t end = s.size();
        int padding = 0;
        while (end > 0 && s[end - 1] == '=' && padding < 2) {
            --end;
            ++padding;
        }
        bool token = end > 0;
        for (std::size_t i = 0; i < end && token; ++i) {
            const char c = s[i];
            token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        }
        if (token) return "base64-or-token";
    }
    return "text";
}

// The schema node of `v`, itself at `level` of the answer. An array's item node is one level below
// its own, an object's property nodes two; a node whose children would nest deeper than the answer
// may keeps its type and says it was cut ("truncated").
Json schemaOf(const Json& v, std::size_t level) {
    Json out = Json::object();
    out["type"] = typeName(v);
    // The extra level of an object is its "properties" object. For the body {"a":[1]} the root
    // node is at level 2, the node of "a" at 4 and its item node at 5.
    const std::size_t childLevel = level + (v.is_object() ? 2 : 1);
    if ((v.is_array() || v.is_object()) && childLevel > common::kMaxJsonDepth) {
        out["truncated"] = true;
        return out;
    }
    if (v.is_string()) {
        out["format"] = stringFormat(v.get_ref<const std::string&>());
    } else if (v.is_array()) {
        if (v.empty()) {
            out["items"] = Json{{"type", "unknown"}};
        } else {
            // The first element stands for the whole array. The loop below compares type names
            // alone, so [1, 2.5] is marked heterogeneous, while two objects with different keys
            // are not.
            out["items"] = schemaOf(v.front(), childLevel);
            out["length"] = v.size();
            const auto first = typeName(v.front());
            for (const auto& e : v) {
                if (typeName(e) != first) {
                    out["heterogeneous"] = true;
                    break;
                }
            }
        }
    } else if (v.is_object()) {
        Json properties = Json::object();
        Json keys = Json::array();
        for (const auto& [key, value] : v.items()) {
            properties[key] = schemaOf(value, childLevel);
            keys.push_back(key);
        }
        out["properties"] = std::move(properties);
        // One sample cannot show which keys are optional, so every key it has is listed.
        out["requiredKeys"] = std::move(keys);
    }
    return out;
}

Json entry(const std::string& path, const char* type) {
    Json e = Json::object();
    e["path"] = path;
    e["type"] = type;
    return e;
}

// Appends to `out` one entry for each difference between two bodies. The root has an empty path,
// shown as "$"; paths below it leave that sign out, as in "user.name" or "[0].id". The recursion
// has no depth check of its own and relies on compareResponses having refused deeper bodies.
void diff(const Json& a, const Json& b, const std::string& path, Json& out) {
    const auto here = path.empty() ? std::string("$") : path;
    // A change of type ends the descent: both values are reported whole, since their parts have no
    // counterparts. From here on `b` is known to be of the same type as `a`.
    if (typeName(a) != typeName(b)) {
        auto e = entry(here, "type_changed");
        e["before"] = a;
        e["after"] = b;
        out.push_back(std::move(e));
        return;
    }
    const auto child = [&](const std::string& key) { return path.empty() ? key : path + "." + key; };
    if (a.is_object()) {
        for (const auto& [key, value] : a.items()) {
            // The contains() test must come before b[key]: indexing a const JSON object with an
            // absent key is undefined.
            if (b.contains(key)) {
                diff(value, b[key], child(key), out);
            } else {
                auto e = entry(child(key), "removed");
                e["before"] = value;
                out.push_back(std::move(e));
            }
        }
        for (const auto& [key, value] : b.items()) {
            if (a.contains(key)) continue;
            auto e = entry(child(key), "added");
            e["after"] = value;
            out.push_back(std::move(e));
        }
        return;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) {
            auto e = entry(here, "length_changed");
            e["before"] = a.size();
            e["after"] = b.size();
            out.push_back(std::move(e));
        }
        // Elements are paired by index over the shared length, and the surplus shows up in
        // length_changed alone. [1,2,3] against [1,3] gives a length change from 3 to 2 and a
        // change of [1] from 2 to 3; the third element gets no entry.
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            diff(a[i], b[i], path + "[" + std::to_string(i) + "]", out);
        }
        return;
    }
    if (a != b) {
        auto e = entry(here, "changed");
        e["before"] = a;
        e["after"] = b;
        out.push_back(std::move(e));
    }
}

// The parser's own message, without the library's "[json.exception...]" prefix.
std::string parseMessage(const std::string& text) {
    // The tools parse without exceptions, which yields a discarded value but no reason. This
    // second parse, run on the failure path, throws on purpose to obtain the message.
    try {
        [[maybe_unused]] const auto parsed = common::parseJson<Json>(text);
    } catch (const Json::parse_error& e) {
        std::string what = e.what();
        if (const auto close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
            what = what.substr(close + 2);
        return what;
    }
    return "unknown error";
}

std::shared_ptr<McpTool> inferSchema() {
    McpToolDescription d{
        .name = "infer_schema",
        .description =
            "Infer a JSON schema from a sample JSON body. Pass the body as a string; returns a nested type "
            "map describing its shape.",
        .inputSchema = tool::schema(Json{{"body", tool::property("string", "The JSON body to analyze (as a string).")}},
                                    std::vector<std::string>{"body"})};
    return tool::make(std::move(d), [](const Json& args) {
        const auto& body = tool::member(args, "body");
        if (!body.is_string() || tool::isBlank(body.get_ref<const std::string&>())) {
            return tool::ready(McpToolResult::error("Missing required \"body\" parameter."));
        }
        const auto& text = body.get_ref<const std::string&>();
        // Has to run before parsing and before schemaOf, which recurses with the nesting of the
        // body.
        if (common::isJsonTooDeep(text)) return tool::ready(McpToolResult::error(tooDeepText("Body is")));
        const auto parsed = common::parseJson<Json>(text, false);
        if (parsed.is_discarded()) {
            return tool::ready(McpToolResult::error("Body is not valid JSON: " + parseMessage(text)));
        }
        Json out = Json::object();
        out["schema"] = schemaOf(parsed, kSchemaRootLevel);
        out["note"] =
            "This is a lightweight structural inference, not a full JSON Schema. Use it to understand shape, not "
            "to validate.";
        return tool::ready(McpToolResult::text(wireText(out)));
    });
}

std::shared_ptr<McpTool> compareResponses() {
    Json props = Json::object();
    props["body_a"] = tool::property("string", "First JSON body (as string).");
    props["body_b"] = tool::property("string", "Second JSON body (as string).");
    McpToolDescription d{.name = "compare_responses",
                         .description =
                             "Structurally diff two JSON response bodies. Returns a list of differences "
                             "(added / removed / changed keys with paths).",
                         .inputSchema = tool::schema(props, std::vector<std::string>{"body_a", "body_b"})};
    return tool::make(std::move(d), [](const Json& args) {
        const auto& a = tool::member(args, "body_a");
        const auto& b = tool::member(args, "body_b");
        if (!a.is_string() || !b.is_string()) {
            return tool::ready(
                McpToolResult::error("Both \"body_a\" and \"body_b\" are required and must be strings."));
        }
        Json parsed[2];
        const Json* texts[2] = {&a, &b};
        for (int i = 0; i < 2; ++i) {
            const auto& text = texts[i]->get_ref<const std::string&>();
            if (common::isJsonTooDeep(text, kMaxComparedDepth))
                return tool::ready(McpToolResult::error(tooDeepText("One of the bodies is", kMaxComparedDepth)));
            parsed[i] = common::parseJson<Json>(text, false);
            if (parsed[i].is_discarded()) {
                return tool::ready(McpToolResult::error("One of the bodies is not valid JSON: " + parseMessage(text)));
            }
        }
        Json differences = Json::array();
        diff(parsed[0], parsed[1], "", differences);
        Json out = Json::object();
        // The count and the empty test must be taken before the list is moved into the answer
        // below.
        out["differencesCount"] = differences.size();
        out["identical"] = differences.empty();
        out["differences"] = std::move(differences);
        return tool::ready(McpToolResult::text(wireText(out)));
    });
}

}  // namespace

std::vector<std::shared_ptr<McpTool>> buildJsonShapeTools(const McpToolDependencies&) {
    return {inferSchema(), compareResponses()};
}

}  // namespace tolvo::mcp
