/*
 * Tells which import format a file is in and returns the format's short name. Detect strips a byte
 * order mark, tests the text for a curl command, then parses it as JSON, and turns to the YAML
 * checks only when that gives no object. Within formatOf the first match wins, so the order of its
 * checks is part of the behaviour. A recognized JSON document is handed back through the optional
 * argument, so the caller need not parse it again.
 */
#include "internal/convert/format_detector.h"

#include <algorithm>

#include "internal/convert/curl_parser.h"
#include "internal/convert/format_names.h"
#include "internal/convert/text_util.h"

namespace tolvo::cli::convert {

namespace {

bool has(const Json& o, const char* key) {
    return o.contains(key);
}

// Writes out only when the member exists and is a string; on false it keeps its earlier value.
bool textMember(const Json& o, const char* key, std::string& out) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// Looks for part anywhere in the text, so a version or file name after it does not matter.
bool schemaContains(const Json& o, const std::string& part) {
    std::string schema;
    return textMember(o, "$schema", schema) && contains(schema, part);
}

const std::string kUnknown = "unknown or unsupported file format";

// Expects a trimmed line. Blank lines count as comments, which lets the search for the command
// pass over them.
bool isCommentLine(std::string_view line) {
    return line.empty() || startsWith(line, "#") || startsWith(line, "//") || startsWith(line, "!");
}

}  // namespace

// The first line that is neither blank nor a comment decides. Further lines are read only after a
// lone continuation backslash.
bool FormatDetector::isCurlFile(std::string_view data) {
    bool continued = false;  // the command's word stood alone before a continuation backslash
    for (const auto& raw : split(trimView(withoutByteOrderMark(data)), "\n")) {
        const std::string_view line = trimView(raw);
        std::string_view rest;
        if (continued) {
            // After a continuation the line is taken as arguments just as it stands. Comments are
            // no longer skipped, and an empty line ends in false.
            rest = line;
        } else {
            if (isCommentLine(line)) continue;
            // The word alone is accepted at once. Otherwise a space must follow it, so "curlew"
            // fails the next test.
            if (line == "curl") return true;
            if (!startsWith(line, "curl ")) return false;
            rest = trimView(line.substr(5));
        }
        // "curl \" and the options on the lines below: the multi-line form this application writes.
        if (rest == "\\") {
            continued = true;
            continue;
        }
        // Judges by how the arguments begin: a quote, an option's dash, the "h" of an http
        // address, or a variable. The sentence "curl is a tool" is turned down, while "curl -X
        // POST" passes.
        return !rest.empty() && (rest[0] == '"' || rest[0] == '\'' || rest[0] == '-' || rest[0] == 'h' ||
                                 rest[0] == '$' || startsWith(rest, "{{"));
    }
    return false;
}

// The "collection" member is required in both cases. For workspaces and environments, by contrast,
// a matching schema is enough on its own.
bool FormatDetector::isTolvoCollection(const Json& o) {
    if (has(o, "tolvo") && has(o, "collection")) return true;
    return (schemaContains(o, std::string(kSchemaHost) + "/collection") ||
            schemaContains(o, std::string(kWebDomain) + "/schema/collection")) &&
           has(o, "collection");
}

bool FormatDetector::isTolvoWorkspace(const Json& o) {
    return (has(o, "tolvo_workspace") && has(o, "collections")) ||
           schemaContains(o, std::string(kSchemaHost) + "/workspace");
}

bool FormatDetector::isTolvoEnvironment(const Json& o) {
    return schemaContains(o, std::string(kSchemaHost) + "/environment") ||
           schemaContains(o, std::string(kWebDomain) + "/schema/environment") ||
           (has(o, "tolvo_env") && has(o, "environment"));
}

bool FormatDetector::isPostmanCollection(const Json& o) {
    const auto info = o.find("info");
    if (info == o.end() || !info->is_object()) return false;
    std::string schema;
    return textMember(*info, "schema", schema) && contains(schema, kPostmanSchemaDomain);
}

// A loose test, used once the text has failed to give a JSON object: a colon in the first line is
// enough unless that line starts with "{". detectYAMLFormat can still reject the text afterwards.
bool FormatDetector::looksLikeYAML(std::string_view data) {
    const std::string_view t = trimView(data);
    if (startsWith(t, "---") || startsWith(t, "openapi:") || startsWith(t, "swagger:")) return true;
    // For text without a line break find gives npos, and substr then takes all of it.
    const std::string_view first = trimView(t.substr(0, t.find('\n')));
    return contains(first, ":") && !startsWith(first, "{");
}

namespace {

// Insomnia's version-4 export saved as YAML: the top-level keys of the JSON form, each on a line
// of its own.
bool isInsomniaExportYaml(std::string_view data) {
    bool exportType = false, resources = false;
    for (const auto& line : split(data, "\n")) {
        const std::string_view l = trimView(line);
        // Tests the untrimmed line, so an indented "_type:" deeper in the document does not count.
        // The two keys may come in either order.
        if (line.starts_with("_type:")) {
            const std::string_view value = trimView(l.substr(6));
            exportType = value == "export" || value == "\"export\"" || value == "'export'";
        }
        if (line.starts_with("resources:")) resources = true;
    }
    return exportType && resources;
}

}  // namespace

// The Insomnia checks come first because "openapi:" is sought anywhere in the text, and an
// Insomnia export that contains this word would otherwise be reported as OpenAPI.
Result<std::string> FormatDetector::detectYAMLFormat(std::string_view data) {
    if (contains(data, kInsomniaV5TypeMarker)) return "insomnia_v5";
    if (isInsomniaExportYaml(data)) return "insomnia";
    if (contains(data, "openapi:") || contains(data, "swagger:")) return "openapi";
    return fail(kUnknown);
}

Result<std::string> FormatDetector::Detect(std::string_view data) const {
    std::optional<Json> document;
    return Detect(data, document);
}

// document is filled only when a JSON format was recognized. For curl, YAML and failures it stays
// empty, whatever the caller passed in.
Result<std::string> FormatDetector::Detect(std::string_view data, std::optional<Json>& document) const {
    document.reset();
    data = withoutByteOrderMark(data);
    if (data.empty()) return fail("file is empty");
    if (isCurlFile(data)) return "curl";
    auto parsed = parseJson(data);
    // Too deep nesting is reported as such; going on to the YAML checks would lose that reason.
    if (!parsed && parsed.error() == tooDeepMessage()) return fail(parsed.error());
    if (!parsed || !parsed->is_object()) {
        if (looksLikeYAML(data)) return detectYAMLFormat(data);
        return fail("invalid file content");
    }
    auto format = formatOf(*parsed);
    if (format) document = std::move(*parsed);
    return format;
}

Result<std::string> FormatDetector::formatOf(const Json& o) {
    if (isTolvoCollection(o) || isTolvoWorkspace(o)) return "tolvo";
    if (isTolvoEnvironment(o)) return "tolvo_env";
    if (isPostmanCollection(o)) return "postman";
    const auto info = o.find("info");
    const bool infoWithSchema =
        info != o.end() && info->is_object() && info->contains("schema") && (*info)["schema"].is_string();
    const auto values = o.find("values");
    // Files written by hand or by older versions have no "id", some no scope marker either: a name
    // beside a list of variable rows ({"key": ..., ...}) says what they are.
    const bool variableRows =
        values != o.end() && values->is_array() && !values->empty() &&
        std::all_of(values->begin(), values->end(), [](const Json& v) { return v.is_object() && v.contains("key"); });
    // {"name": "dev", "values": []} does not qualify, since an empty list has no variable rows; it
    // needs an "id" or the scope marker as well.
    const bool environmentKeys =
        (has(o, "id") && has(o, "name")) || has(o, "_postman_variable_scope") || (has(o, "name") && variableRows);
    // A schema text inside "info" rules out an environment, even when the id, name and values are
    // all there.
    if (environmentKeys && values != o.end() && values->is_array() && !infoWithSchema) return "postman_env";
    std::string version;
    // An "openapi" text must start with "3.", so "3.1.0" passes and "4.0" moves on to the checks
    // below without a look at "swagger". An "openapi" that is not text counts as absent, and then
    // the mere presence of "swagger" is enough.
    if (textMember(o, "openapi", version)) {
        if (version.size() >= 2 && startsWith(version, "3.")) return "openapi";
    } else if (has(o, "swagger")) {
        return "openapi";
    }
    std::string type;
    if (textMember(o, "_type", type) && type == "export" && has(o, "resources")) return "insomnia";
    const auto log = o.find("log");
    if (log != o.end() && log->is_object() && log->contains("entries")) return "har";
    return fail(kUnknown);
}

}  // namespace tolvo::cli::convert
