/*
 * Reads an Insomnia version-5 YAML file, where folders already contain their children, and
 * converts it to a collection with at most one environment. Parse checks and converts the whole
 * document first and only then tests the type and name, so decoding errors are reported before
 * those two. Items are converted by recursion through their child lists, with body, authentication
 * and scripts handled by helpers. Failures travel as exceptions up to Parse, which turns them into
 * a failed result, and references are rewritten at the very end.
 */
#include "internal/convert/insomnia_v5_parser.h"

#include <algorithm>

#include "common/text/ascii_case.h"
#include "internal/convert/format_names.h"
#include "internal/convert/insomnia_auth.h"
#include "internal/convert/insomnia_templates.h"
#include "internal/convert/node_budget.h"
#include "internal/convert/text_util.h"
#include "internal/convert/yaml_input.h"
#include "internal/output/number_text.h"
#include "internal/output/quote_text.h"

namespace tolvo::cli::convert {

namespace {

// Null inside a list or mapping must stay visible as "<nil>", whereas a null at the top level
// becomes empty text. This function and insomniaV5ValueToString call each other for nested values.
std::string nested(const Json& value) {
    return value.is_null() ? "<nil>" : insomniaV5ValueToString(value);
}

std::vector<IntermediateVariable> environmentVariables(const YAML::Node& data) {
    std::vector<IntermediateVariable> out;
    if (data.IsNull()) return out;
    const Json values = yamlToJson(data);
    for (auto it = values.begin(); it != values.end(); ++it) {
        IntermediateVariable v;
        v.Key = it.key();
        v.Value = insomniaV5ValueToString(it.value());
        v.Enabled = true;
        out.push_back(std::move(v));
    }
    return out;
}

std::string metaDescription(const YAML::Node& item) {
    return yamlText(yamlMap(item, "meta"), "description");
}

void applyScripts(const YAML::Node& owner, std::optional<IntermediateScript>& pre,
                  std::optional<IntermediateScript>& post) {
    const YAML::Node scripts = yamlMap(owner, "scripts");
    pre = javascriptScript(yamlText(scripts, "preRequest"));
    post = javascriptScript(yamlText(scripts, "afterResponse"));
}

// An explicit mimeType wins; otherwise the short type names are translated. "graphql" is handled
// as JSON. An unknown type is returned as it is and ends in the "raw" mode of convertBody, while
// an empty result there means JSON.
std::string mimeTypeOf(const YAML::Node& body) {
    const std::string mime = yamlText(body, "mimeType");
    if (!mime.empty()) return mime;
    const std::string type = yamlText(body, "type");
    if (type == "xml") return "application/xml";
    if (type == "json" || type == "graphql") return "application/json";
    if (type == "text" || type == "plain") return "text/plain";
    if (type == "form-data" || type == "multipart") return "multipart/form-data";
    if (type == "form-urlencoded") return "application/x-www-form-urlencoded";
    return type;
}

struct FormParam {
    std::string name, value, type, fileName;
    bool disabled = false;
};

// Prefers the "params" list and turns to a sequence under "value" only when that gave nothing.
// Entries of the sequence that are not mappings are skipped, and a field missing from one reads
// "<nil>": an entry with just the name "a" gives key "a" and value "<nil>". Such entries are
// enabled and become text fields.
std::vector<FormParam> formParams(const YAML::Node& body) {
    std::vector<FormParam> out;
    const YAML::Node params = yamlList(body, "params");
    for (std::size_t i = 0; !params.IsNull() && i < params.size(); ++i) {
        const YAML::Node p = params[i];
        out.push_back({yamlText(p, "name"), yamlText(p, "value"), yamlText(p, "type"), yamlText(p, "fileName"),
                       yamlBool(p, "disabled")});
    }
    if (!out.empty()) return out;
    const YAML::Node value = yamlMember(body, "value");
    if (value.IsNull() || !value.IsSequence()) return out;
    const Json entries = yamlToJson(value);
    for (const auto& e : entries) {
        if (!e.is_object()) continue;
        const auto field = [&](const char* key) { return e.contains(key) ? nested(e[key]) : std::string("<nil>"); };
        out.push_back({field("name"), field("value"), "", "", false});
    }
    return out;
}

std::optional<IntermediateBody> convertBody(const YAML::Node& item) {
    const YAML::Node body = yamlMap(item, "body");
    if (body.IsNull()) return std::nullopt;
    const std::string mime = mimeTypeOf(body);
    std::string text = yamlText(body, "text");
    // The content may stand under "value" instead of "text". Only a scalar that decodes to a
    // string is taken; a number or a boolean leaves the text empty.
    if (text.empty()) {
        const YAML::Node value = yamlMember(body, "value");
        if (!value.IsNull() && value.IsScalar()) {
            const Json v = yamlToJson(value);
            if (v.is_string()) text = v.get<std::string>();
        }
    }
    IntermediateBody b;
    const auto fields = [&] {
        std::vector<IntermediateFormItem> items;
        for (const auto& p : formParams(body)) {
            IntermediateFormItem f;
            f.Key = p.name, f.Value = p.value, f.Enabled = !p.disabled;
            // Any type other than "file" becomes "text", and the file name is kept for files only.
            f.Type = p.type == "file" ? "file" : "text";
            if (p.type == "file") f.Src = p.fileName;
            items.push_back(std::move(f));
        }
        return items;
    };
    if (mime == "application/json" || mime.empty()) {
        b.Mode = "json", b.Raw = text;
    } else if (mime == "multipart/form-data") {
        b.Mode = "formdata", b.FormData = fields();
    } else if (mime == "application/x-www-form-urlencoded") {
        b.Mode = "urlencoded", b.URLEncoded = fields();
    } else {
        b.Mode = "raw", b.Raw = text;
    }
    return b;
}

// The record is looked for under "authentication" first and under "auth" if that is null. The
// final argument lets "aws" stand beside "iam" as a name for AWS signing.
std::optional<IntermediateAuth> convertAuth(const YAML::Node& item) {
    YAML::Node auth = yamlMap(item, "authentication");
    if (auth.IsNull()) auth = yamlMap(item, "auth");
    if (auth.IsNull()) return std::nullopt;
    return insomniaAuth(
        yamlText(auth, "type"), yamlBool(auth, "disabled"), [&](const char* k) { return yamlText(auth, k); }, true);
}

IntermediateItem convertRequest(const YAML::Node& node) {
    IntermediateItem item;
    item.Type = "request";
    item.Name = yamlText(node, "name");
    item.Description = metaDescription(node);
    item.Method = common::asciiUpper(yamlText(node, "method"));
    if (item.Method.empty()) item.Method = "GET";
    item.URL = IntermediateURL{};
    item.URL->Raw = yamlText(node, "url");
    const YAML::Node params = yamlList(node, "parameters");
    for (std::size_t i = 0; !params.IsNull() && i < params.size(); ++i) {
        item.URL->Query.push_back(
            {"", 0, yamlText(params[i], "name"), yamlText(params[i], "value"), !yamlBool(params[i], "disabled"), ""});
    }
    const YAML::Node headers = yamlList(node, "headers");
    for (std::size_t i = 0; !headers.IsNull() && i < headers.size(); ++i) {
        item.Headers.push_back({"", 0, yamlText(headers[i], "name"), yamlText(headers[i], "value"),
                                !yamlBool(headers[i], "disabled"), ""});
    }
    item.Body = convertBody(node);
    item.Auth = convertAuth(node);
    applyScripts(node, item.PreScript, item.PostScript);
    return item;
}

// Converts one level of the tree and calls itself for the children of each folder, starting at
// depth 0. The limit is tested only when a list exists, so a folder at the deepest level may still
// be there without children. Crossing it throws, which fails the whole import and not just the
// branch.
std::vector<IntermediateItem> convertItems(const YAML::Node& list, int depth) {
    std::vector<IntermediateItem> out;
    if (list.IsNull()) return out;
    if (depth > kMaxNestingDepth)
        throw DecodeError("folders nest deeper than " + std::to_string(kMaxNestingDepth) + " levels");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const YAML::Node node = list[i];
        IntermediateItem item;
        // The url decides the kind: a node with a non-empty one is a request, any other node is a
        // folder, whose missing "children" give an empty list.
        if (!yamlText(node, "url").empty()) {
            item = convertRequest(node);
        } else {
            item.Type = "folder";
            item.Name = yamlText(node, "name");
            item.Description = metaDescription(node);
            item.Items = convertItems(yamlList(node, "children"), depth + 1);
            item.Auth = convertAuth(node);
            applyScripts(node, item.PreScript, item.PostScript);
        }
        const std::int64_t sortKey = yamlInt(yamlMap(node, "meta"), "sortKey");
        // A sort key of 0 is treated as absent and replaced by the position in the list, so the
        // third item without a key gets 2. The items themselves stay in file order here.
        item.SortOrder = sortKey != 0 ? static_cast<double>(sortKey) : static_cast<double>(i);
        out.push_back(std::move(item));
    }
    return out;
}

// The results are dropped because only the type checks count: a field of the wrong kind should
// stop the import even where its value is not used.
void checkMeta(const YAML::Node& meta) {
    yamlText(meta, "id");
    yamlInt(meta, "created");
    yamlInt(meta, "modified");
    yamlInt(meta, "sortKey");
    yamlText(meta, "description");
    yamlBool(meta, "isPrivate");
}

}  // namespace

// Lists and mappings take a bracketed form with blanks between the parts and the keys sorted: [1,
// null, {b: 2, a: x}] becomes "[1 <nil> map[a:x b:2]]". Unsigned numbers are tested before
// integers because is_number_integer is true for both, and large unsigned values would not fit the
// signed type.
std::string insomniaV5ValueToString(const Json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
    if (value.is_number_float()) return generalNumberText(value.get<double>());
    if (value.is_array()) {
        std::vector<std::string> parts;
        for (const auto& v : value) parts.push_back(nested(v));
        return "[" + join(parts, " ") + "]";
    }
    std::vector<std::string> keys;
    for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> parts;
    for (const auto& k : keys) parts.push_back(k + ":" + nested(value.at(k)));
    return "map[" + join(parts, " ") + "]";
}

bool InsomniaV5Parser::CanParse(std::string_view data) const {
    try {
        const YAML::Node doc = loadYamlOrThrow(data);
        // A lookup of a missing key in a constant node gives an undefined node, on which IsScalar
        // would throw, so IsDefined is asked first. The type needs only to begin with the marker,
        // which leaves the minor version open.
        const YAML::Node type = doc.IsMap() ? doc["type"] : YAML::Node();
        return type.IsDefined() && type.IsScalar() && type.Scalar().starts_with(kInsomniaV5TypeMarker);
    } catch (const std::exception&) {
        return false;
    }
}

Result<ParseResult> InsomniaV5Parser::Parse(std::string_view data) const {
    try {
        const YAML::Node doc = loadYamlOrThrow(data);
        if (!doc.IsNull() && !doc.IsMap()) throw DecodeError("the document is not a mapping");
        const std::string type = yamlText(doc, "type");
        const std::string schemaVersion = yamlText(doc, "schema_version");
        const std::string name = yamlText(doc, "name");
        const YAML::Node meta = yamlMap(doc, "meta");
        checkMeta(meta);
        auto items = convertItems(yamlList(doc, "collection"), 0);
        const YAML::Node environments = yamlMap(doc, "environments");
        yamlText(environments, "name");
        checkMeta(yamlMap(environments, "meta"));
        const YAML::Node envData = yamlMap(environments, "data");
        std::optional<IntermediateScript> pre, post;
        // The document's own scripts become the collection's scripts; they are read here, with the
        // other fields, so that their errors also come before the type check.
        applyScripts(doc, pre, post);

        if (!type.starts_with(kInsomniaV5TypeMarker)) {
            return fail("invalid Insomnia v5 format: expected " + std::string(kInsomniaV5TypeMarker) + ".x, got " +
                        tolvo::cli::quoted(type));
        }
        if (name.empty()) return fail("collection name is required");
        ParseResult r;
        r.Metadata = {
            {"insomnia_id", yamlText(meta, "id")}, {"schema_version", schemaVersion}, {"source_format", "insomnia_v5"}};
        IntermediateCollection c;
        c.Name = name;
        c.Description = yamlText(meta, "description");
        c.Items = std::move(items);
        c.PreScript = std::move(pre);
        c.PostScript = std::move(post);
        if (!environments.IsNull()) c.Variables = environmentVariables(envData);
        // The same data that fills the collection variables also gives an environment, but only
        // when it has entries; an empty mapping creates none.
        if (!envData.IsNull() && envData.size() > 0) {
            IntermediateEnvironment e;
            e.Name = yamlText(environments, "name");
            e.Description = yamlText(yamlMap(environments, "meta"), "description");
            e.Variables = environmentVariables(envData);
            r.Environments.push_back(std::move(e));
        }
        r.Collection = std::move(c);
        // Must follow the moves into the result, since it rewrites the collection and environments
        // found there.
        adoptInsomniaTemplates(r);
        return r;
    } catch (const DecodeError& e) {
        return fail(std::string("failed to parse YAML: ") + e.what());
    } catch (const YAML::Exception& e) {
        return fail("failed to parse YAML: " + yamlErrorText(e));
    }
}

}  // namespace tolvo::cli::convert
