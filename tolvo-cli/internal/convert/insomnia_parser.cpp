/*
 * Reads an Insomnia version-4 export, a flat list of records linked by parent ids, and rebuilds
 * one collection tree and its environments from it. Parse decodes the text, reads the records,
 * takes the first workspace and lets a Builder follow the ids down from there, while CanParse
 * decodes separately and checks only a few marks. Records point into the decoded document and the
 * Builder points to the records, so both must stay in place until the items and environments are
 * built. Template rewriting comes last because it works on the finished result.
 */
#include "internal/convert/insomnia_parser.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "common/text/ascii_case.h"
#include "internal/convert/insomnia_auth.h"
#include "internal/convert/insomnia_templates.h"
#include "internal/convert/text_util.h"
#include "internal/convert/yaml_input.h"
#include "internal/output/json_text.h"
#include "internal/output/number_text.h"
#include "internal/output/quote_text.h"

namespace tolvo::cli::convert {

namespace {

// Bounds the recursion between buildItems and addChild, which would otherwise go as deep as the
// input asks.
constexpr int kMaxFolderDepth = 256;

// One entry of the export's flat list, with the fields needed for linking and sorting copied out.
// The json pointer refers into the decoded document, which must outlive this record; the remaining
// fields are read through it later.
struct Resource {
    const Json* json = nullptr;
    std::string id, type, parentId, name, description;
    double metaSortKey = 0;  // the application writes fractional keys when items are moved between others
};

// Reads every known field once, including those whose result is dropped: these calls matter only
// for the type checks they make. A DecodeError thrown here ends the whole Parse, so the conversion
// functions below work on records that have already passed.
Resource readResource(const Json& r) {
    requireObject(r, "resource");
    Resource res{&r,
                 textOf(r, "_id"),
                 textOf(r, "_type"),
                 textOf(r, "parentId"),
                 textOf(r, "name"),
                 textOf(r, "description"),
                 realOf(r, "metaSortKey")};
    intOf(r, "created");
    intOf(r, "modified");
    textOf(r, "scope");
    textOf(r, "color");
    boolOf(r, "isPrivate");
    textOf(r, "method");
    textOf(r, "url");
    textOf(r, "preRequestScript");
    textOf(r, "afterResponseScript");
    for (const char* list : {"headers", "parameters"}) {
        if (const Json* l = listOf(r, list)) {
            for (const auto& h : *l) {
                requireObject(h, list);
                for (const char* k : {"id", "name", "value", "description"}) textOf(h, k);
                boolOf(h, "disabled");
            }
        }
    }
    if (const Json* body = objectOf(r, "body")) {
        for (const char* k : {"mimeType", "text", "fileName"}) textOf(*body, k);
        if (const Json* params = listOf(*body, "params")) {
            for (const auto& p : *params) {
                requireObject(p, "body parameter");
                for (const char* k : {"id", "name", "value", "type", "fileName", "description"}) textOf(p, k);
                boolOf(p, "disabled");
            }
        }
    }
    if (const Json* auth = objectOf(r, "authentication")) {
        for (auto it = auth->begin(); it != auth->end(); ++it) {
            if (it.key() == "disabled") {
                boolOf(*auth, "disabled");
            } else if (!it->is_boolean()) {  // flags such as "usePkce" are booleans
                textOf(*auth, it.key());
            }
        }
    }
    objectOf(r, "data");
    objectOf(r, "environment");
    objectOf(r, "dataPropertyOrder");
    objectOf(r, "environmentPropertyOrder");
    return res;
}

// Sorts the keys by byte value, so the variables come out in the same order whatever the order in
// the file. Missing or empty data gives an empty list.
std::vector<IntermediateVariable> mapToVariables(const Json* data) {
    std::vector<IntermediateVariable> out;
    if (!data || data->empty()) return out;
    std::vector<std::string> keys;
    for (auto it = data->begin(); it != data->end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    for (const auto& k : keys) {
        IntermediateVariable v;
        v.Key = k;
        v.Value = insomniaValueToString(&data->at(k));
        v.Type = "default";
        v.Enabled = true;
        out.push_back(std::move(v));
    }
    return out;
}

// A body with no MIME type, text or parameters counts as no body. Otherwise the MIME type picks
// the mode: an empty one is taken as JSON, an unlisted one as plain text, and
// "application/octet-stream" stores the file name in Raw in place of the content.
std::optional<IntermediateBody> convertBody(const Json* body) {
    if (!body) return std::nullopt;
    const std::string mime = textOf(*body, "mimeType"), text = textOf(*body, "text");
    const Json* params = listOf(*body, "params");
    if (mime.empty() && text.empty() && (!params || params->empty())) return std::nullopt;
    IntermediateBody b;
    const auto formItems = [&] {
        std::vector<IntermediateFormItem> items;
        // Without a parameter list the loop runs over an empty array, so a form type with no
        // fields still gives a body with an empty form.
        for (const auto& p : params ? *params : Json::array()) {
            IntermediateFormItem f;
            f.Key = textOf(p, "name"), f.Value = textOf(p, "value");
            f.Type = textOf(p, "type").empty() ? "text" : textOf(p, "type");
            f.Enabled = !boolOf(p, "disabled"), f.Description = textOf(p, "description");
            if (f.Type == "file") f.Src = textOf(p, "fileName");
            items.push_back(std::move(f));
        }
        return items;
    };
    if (mime == "text/plain") {
        b.Mode = "text", b.Raw = text;
    } else if (mime == "application/xml") {
        b.Mode = "xml", b.Raw = text;
    } else if (mime == "application/json" || mime.empty()) {
        if (!text.empty()) {
            b.Mode = "json", b.Raw = text;
        }
    } else if (mime == "multipart/form-data") {
        b.Mode = "formdata", b.FormData = formItems();
    } else if (mime == "application/x-www-form-urlencoded") {
        b.Mode = "urlencoded", b.URLEncoded = formItems();
    } else if (mime == "application/octet-stream") {
        b.Mode = "binary", b.Raw = textOf(*body, "fileName");
    } else {
        b.Mode = "text", b.Raw = text;
    }
    return b;
}

std::optional<IntermediateAuth> convertAuth(const Json& r) {
    const Json* auth = objectOf(r, "authentication");
    if (!auth) return std::nullopt;
    // insomniaAuth compares flags as text, so JSON booleans become "true" or "false" here; other
    // values go through textOf.
    const auto field = [auth](const char* key) -> std::string {
        const Json* v = member(*auth, key);
        if (v && v->is_boolean()) return v->get<bool>() ? "true" : "false";
        return textOf(*auth, key);
    };
    // The last argument keeps "aws" out as a type name: only "iam" selects AWS signing in this
    // format, and "aws" ends as "none".
    return insomniaAuth(textOf(*auth, "type"), boolOf(*auth, "disabled"), field, false);
}

// Requests and folders alike carry their own scripts.
void applyScripts(const Json& r, IntermediateItem& item) {
    item.PreScript = javascriptScript(textOf(r, "preRequestScript"));
    item.PostScript = javascriptScript(textOf(r, "afterResponseScript"));
}

IntermediateItem convertRequest(const Resource& res) {
    const Json& r = *res.json;
    IntermediateItem item;
    item.Type = "request";
    item.Name = res.name;
    item.Description = res.description;
    // Methods are compared in upper case elsewhere in no way here; the stored text is simply upper
    // case, and an empty method becomes GET.
    item.Method = common::asciiUpper(textOf(r, "method"));
    if (item.Method.empty()) item.Method = "GET";
    item.URL = IntermediateURL{};
    item.URL->Raw = textOf(r, "url");
    if (const Json* params = listOf(r, "parameters")) {
        for (const auto& p : *params) {
            item.URL->Query.push_back(
                {"", 0, textOf(p, "name"), textOf(p, "value"), !boolOf(p, "disabled"), textOf(p, "description")});
        }
    }
    if (const Json* headers = listOf(r, "headers")) {
        for (const auto& h : *headers) {
            item.Headers.push_back(
                {"", 0, textOf(h, "name"), textOf(h, "value"), !boolOf(h, "disabled"), textOf(h, "description")});
        }
    }
    item.Body = convertBody(objectOf(r, "body"));
    item.Auth = convertAuth(r);
    applyScripts(r, item);
    return item;
}

// Turns the flat list into a tree. The constructor groups the records by parent id and sorts each
// group; buildItems and addChild then call each other down the branches. The resources vector must
// outlive the object and must not grow meanwhile, since the maps hold pointers to its elements.
// Warnings go straight into the caller's result.
class Builder {
public:
    Builder(const std::vector<Resource>& resources, ParseResult& result) : result_(result) {
        for (const auto& r : resources) byId_[r.id] = &r;
        // Walking byId_ and not the list leaves one record per id, the last in the file, so a
        // repeated id cannot add a child twice.
        for (const auto& [id, r] : byId_) children_[r->parentId].push_back(r);
        for (auto& [parent, list] : children_) {
            std::stable_sort(list.begin(), list.end(), [&](const Resource* a, const Resource* b) {
                if (a->metaSortKey != b->metaSortKey) return a->metaSortKey < b->metaSortKey;
                // The records point to elements of one JSON array, which lie in order in memory,
                // so comparing addresses compares file positions. The groups were filled in id
                // order, so the stable sort alone would not give this.
                return a->json < b->json;  // equal keys keep their file order
            });
        }
    }

    std::vector<IntermediateItem> buildItems(const std::string& parentId) {
        std::vector<IntermediateItem> items;
        // path_ holds the ids from the root down to the current folder. An id already on it yields
        // no items, which ends a loop; it is erased on the way out so that the set describes just
        // the current branch.
        if (!path_.insert(parentId).second) return items;
        const auto it = children_.find(parentId);
        if (it != children_.end()) {
            // The position counts all children, also those that give no item, such as
            // environments. With an environment sorted first, the first request gets SortOrder 1:
            // gaps can occur, but the order holds.
            for (std::size_t j = 0; j < it->second.size(); ++j) addChild(*it->second[j], static_cast<double>(j), items);
        }
        path_.erase(parentId);
        return items;
    }

private:
    void addChild(const Resource& r, double position, std::vector<IntermediateItem>& items) {
        if (r.type == "request") {
            auto item = convertRequest(r);
            item.SortOrder = position;
            items.push_back(std::move(item));
        } else if (r.type == "request_group") {
            // A loop arises, for example, when a folder reuses the workspace's id and also names
            // it as parent. The workspace id counts toward the depth: a first-level folder sees a
            // size of 1, level 255 is still built and level 256 is cut.
            if (path_.contains(r.id) || path_.size() >= kMaxFolderDepth) {
                // Only repeated ids can make a folder its own ancestor: cut the loop here.
                result_.Warnings.push_back(
                    {"data_loss", r.name, "",
                     "Folder " + tolvo::cli::quoted(r.name) + " is its own ancestor and was skipped", nullptr});
                return;
            }
            IntermediateItem folder;
            folder.Type = "folder";
            folder.Items = buildItems(r.id);
            folder.Name = r.name;
            folder.Description = r.description;
            folder.SortOrder = position;
            folder.Auth = convertAuth(*r.json);
            applyScripts(*r.json, folder);
            items.push_back(std::move(folder));
            if (const Json* env = objectOf(*r.json, "environment"); env && !env->empty()) {
                result_.Warnings.push_back({"unsupported_feature", r.name, "",
                                            "Folder-level environment variables are not supported and will be skipped",
                                            nullptr});
            }
        } else if (r.type == "grpc_request") {
            result_.Warnings.push_back(
                {"unsupported_feature", r.name, "", "gRPC requests are not supported, skipping", nullptr});
        }
    }

    ParseResult& result_;
    std::map<std::string, const Resource*> byId_;
    std::map<std::string, std::vector<const Resource*>> children_;
    std::set<std::string> path_;
};

// The first environment in file order that sits directly under the workspace; any further one
// there is not treated as base. Null when there is none.
const Resource* baseEnvironment(const std::vector<Resource>& resources, const std::string& workspaceId) {
    for (const auto& r : resources) {
        if (r.type == "environment" && r.parentId == workspaceId) return &r;
    }
    return nullptr;
}

// The base environment comes first and is the one marked active, but only if it holds data. The
// environments below it follow in file order, not by metaSortKey.
std::vector<IntermediateEnvironment> extractEnvironments(const std::string& workspaceId,
                                                         const std::vector<Resource>& resources) {
    std::vector<IntermediateEnvironment> envs;
    const Resource* base = baseEnvironment(resources, workspaceId);
    if (base) {
        const Json* data = objectOf(*base->json, "data");
        if (data && !data->empty()) {
            IntermediateEnvironment e;
            e.Name = base->name.empty() || base->name == "Base Environment" ? "Default" : base->name;
            e.Variables = mapToVariables(data);
            e.IsActive = true;
            envs.push_back(std::move(e));
        }
    }
    // Sub-environments carry the base environment's id as parent. Without a base the empty text is
    // compared instead, which selects environments whose parentId is empty.
    const std::string parent = base ? base->id : std::string();
    for (const auto& r : resources) {
        if (r.type != "environment" || r.parentId != parent || &r == base) continue;
        const Json* data = objectOf(*r.json, "data");
        // A named environment is kept even without data; one with neither name nor data is
        // dropped.
        if ((!data || data->empty()) && r.name.empty()) continue;
        IntermediateEnvironment e;
        e.Name = r.name.empty() ? "Environment" : r.name;
        e.Variables = mapToVariables(data);
        envs.push_back(std::move(e));
    }
    return envs;
}

}  // namespace

std::string insomniaValueToString(const Json* value) {
    if (!value || value->is_null()) return {};
    if (value->is_string()) return value->get<std::string>();
    if (value->is_boolean()) return value->get<bool>() ? "true" : "false";
    if (value->is_number_integer())
        return value->is_number_unsigned() ? std::to_string(value->get<std::uint64_t>())
                                           : std::to_string(value->get<std::int64_t>());
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // Whole values lose their fraction part: 3.0 becomes "3", while 2.5 takes the general
        // form. The upper bound, 2^63, is excluded because it does not fit a signed 64-bit integer
        // and casting it would be undefined; the lower bound, -2^63, does fit.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            return std::to_string(static_cast<std::int64_t>(d));
        }
        return generalNumberText(d);
    }
    return jsonText(*value, {.sortKeys = true});
}

namespace {

// Insomnia saves its version-4 export as JSON or, when asked to, as YAML of the same shape.
bool isYamlExport(std::string_view data) {
    // The first character after a byte order mark and blanks decides: "{" or "[" means JSON,
    // anything else YAML. Empty input counts as JSON, so it is reported as a JSON error.
    const std::string_view t = trimView(withoutByteOrderMark(data));
    return !t.empty() && t.front() != '{' && t.front() != '[';
}

Result<Json> readExport(std::string_view data) {
    try {
        return isYamlExport(data) ? parseYamlOrThrow(withoutByteOrderMark(data)) : parseJsonOrThrow(data);
    } catch (const DecodeError& e) {
        return fail(e.what());
    }
}

}  // namespace

bool InsomniaParser::CanParse(std::string_view data) const {
    auto doc = readExport(data);
    if (!doc || !doc->is_object()) return false;
    const auto type = doc->find("_type");
    if (type == doc->end() || !type->is_string() || type->get<std::string>() != "export") return false;
    const auto format = doc->find("__export_format");
    // The format number may be absent, but when present it must be an integer; its value is not
    // compared with 4.
    if (format != doc->end() && !format->is_number_integer()) return false;
    const auto resources = doc->find("resources");
    return resources != doc->end() && resources->is_array() && !resources->empty();
}

Result<ParseResult> InsomniaParser::Parse(std::string_view data) const {
    // Fixed before decoding so that the handler at the end can name the notation in its message.
    const char* const kind = isYamlExport(data) ? "YAML" : "JSON";
    try {
        const Json doc = isYamlExport(data) ? parseYamlOrThrow(withoutByteOrderMark(data)) : parseJsonOrThrow(data);
        if (!doc.is_null()) requireObject(doc, "export");
        const std::string type = textOf(doc, "_type");
        const std::int64_t exportFormat = intOf(doc, "__export_format");
        const std::string exportDate = textOf(doc, "__export_date"), exportSource = textOf(doc, "__export_source");
        std::vector<Resource> resources;
        if (const Json* list = listOf(doc, "resources")) {
            // All records are read before the export type is checked, so a malformed record is
            // reported ahead of a wrong type. The vector is complete before pointers into it are
            // taken below.
            for (const auto& r : *list) resources.push_back(readResource(r));
        }
        if (type != "export")
            return fail("invalid Insomnia export: expected export type, got " + tolvo::cli::quoted(type));
        ParseResult result;
        result.Metadata = {{"export_format", exportFormat},
                           {"export_date", exportDate},
                           {"export_source", exportSource},
                           {"source_format", "insomnia_v4"}};
        std::vector<const Resource*> workspaces;
        for (const auto& r : resources) {
            if (r.type == "workspace") workspaces.push_back(&r);
        }
        if (workspaces.empty()) return fail("no workspace found in Insomnia export");
        const Resource& ws = *workspaces.front();
        if (workspaces.size() > 1) {
            result.Warnings.push_back({"data_loss", "", "",
                                       "Export contains " + std::to_string(workspaces.size()) +
                                           " workspaces, only the first one (" + ws.name + ") will be imported",
                                       nullptr});
        }
        IntermediateCollection c;
        c.Items = Builder(resources, result).buildItems(ws.id);
        // The base environment's data is used twice: as collection variables here and, when not
        // empty, as an environment of its own below.
        if (const Resource* base = baseEnvironment(resources, ws.id))
            c.Variables = mapToVariables(objectOf(*base->json, "data"));
        c.Name = ws.name;
        c.Description = ws.description;
        result.Environments = extractEnvironments(ws.id, resources);
        result.Collection = std::move(c);
        adoptInsomniaTemplates(result);
        return result;
    } catch (const DecodeError& e) {
        return fail(std::string("failed to parse ") + kind + ": " + e.what());
    }
}

}  // namespace tolvo::cli::convert
