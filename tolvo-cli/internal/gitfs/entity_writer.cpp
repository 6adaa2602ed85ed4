#include "internal/gitfs/entity_writer.h"

#include "common/text/ascii_case.h"
#include "internal/convert/json_input.h"
#include "internal/convert/text_util.h"
#include "internal/export/slug.h"
#include "internal/export/yaml_emitter.h"
#include "internal/gitfs/file_io.h"

namespace tolvo::cli::gitfs {

namespace {

using exporter::YamlNode;

constexpr const char* kSchemaBase = "https://tolvo.dev/schema/v1/";

std::string withHeader(const char* kind, const char* schema, const YamlNode& doc) {
    std::string out;
    if (schema && *schema) out = std::string("# yaml-language-server: $schema=") + kSchemaBase + schema + "\n";
    out += kind;
    out += "\n\n";
    out += exporter::emitYaml(doc);
    return out;
}

YamlNode id(std::int64_t value) {
    return YamlNode::quotedStr(std::to_string(value));
}

YamlNode variables(const std::vector<VariableExport>& vars) {
    YamlNode list = YamlNode::list();
    for (const auto& v : vars) {
        YamlNode item = YamlNode::map();
        item.add("id", YamlNode::quotedStr(v.ID)).add("key", YamlNode::str(v.Key));
        // A secret's value goes to the git-ignored .env, never into a committed file.
        if (!v.Value.empty() && !v.IsSecret) item.add("value", YamlNode::str(v.Value));
        item.add("order", YamlNode::real(v.Order)).add("enabled", YamlNode::boolean(v.Enabled));
        if (v.IsSecret) item.add("isSecret", YamlNode::boolean(true));
        list.push(std::move(item));
    }
    return list;
}

// `requestId`: for header rows, whose secret values are written as a reference.
YamlNode pairs(const std::vector<HeaderExport>& entries, bool withSecret, std::int64_t requestId = 0) {
    YamlNode list = YamlNode::list();
    for (const auto& h : entries) {
        YamlNode item = YamlNode::map();
        const bool moved = withSecret && movesSecretHeaderValue(h);
        const std::string value = moved ? "{{" + secretHeaderVariable(h.Key, requestId) + "}}" : h.Value;
        item.add("id", YamlNode::quotedStr(h.ID)).add("key", YamlNode::str(h.Key)).add("value", YamlNode::str(value));
        item.add("isEnabled", YamlNode::boolean(h.IsEnabled));
        if (withSecret) item.add("isSecret", YamlNode::boolean(h.IsSecret));
        item.add("order", YamlNode::real(h.Order));
        if (!withSecret && h.IsFlag) item.add("isFlag", YamlNode::boolean(true));
        list.push(std::move(item));
    }
    return list;
}

YamlNode idList(const std::vector<std::int64_t>& ids) {
    YamlNode list = YamlNode::list();
    for (const auto v : ids) list.push(id(v));
    return list;
}

YamlNode optionalId(const std::optional<std::int64_t>& value) {
    return value ? id(*value) : YamlNode::null();
}

// The `bodyData` node: only the members of the active body type.
YamlNode bodyDataNode(const RequestExport& r) {
    if (r.BodyData.empty() || r.BodyType == "none") return YamlNode::quotedStr("");
    const auto parsed = convert::parseJson(r.BodyData);
    if (!parsed || !parsed->is_object() || !parsed->contains("activeRawContentType")) return YamlNode::str(r.BodyData);
    const convert::Json& body = *parsed;
    YamlNode node = YamlNode::map();
    const auto text = [&](const char* key) {
        const auto it = body.find(key);
        if (it != body.end() && it->is_string() && !it->get<std::string>().empty())
            node.add(key, YamlNode::str(it->get<std::string>()));
    };
    const auto list = [&](const char* key) {
        const auto it = body.find(key);
        if (it != body.end() && it->is_array() && !it->empty()) node.add(key, YamlNode::fromJson(*it));
    };
    if (r.BodyType == "raw") {
        text(rawBodyKey(r.BodyContentType));
    } else if (r.BodyType == "binary") {
        text("binaryFileName");
        text("binaryContentType");
    } else if (r.BodyType == "graphql") {
        text("graphqlQuery");
        text("graphqlVariables");
        text("graphqlOperationName");
    } else if (r.BodyType == "form_data") {
        list("formDataFields");
    } else if (r.BodyType == "x_www_form_urlencoded") {
        list("urlEncodedFields");
    }
    if (node.entries.empty()) return YamlNode::quotedStr("");
    return node;
}

}  // namespace

const char* rawBodyKey(const std::string& contentType) {
    const std::string t = common::asciiLower(contentType);
    if (t == "xml") return "rawXML";
    if (t == "html") return "rawHTML";
    if (t == "text") return "rawText";
    if (t == "javascript") return "rawJavaScript";
    return "rawJSON";
}

std::string joinPath(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a.back() == '/' ? a + b : a + "/" + b;
}

MarshaledFile MarshalCollection(const std::string& baseDir, const CollectionExport& c) {
    YamlNode doc = YamlNode::map();
    doc.add("id", id(c.ID)).add("version", YamlNode::integer(1)).add("name", YamlNode::str(c.Name));
    doc.add("sortOrder", YamlNode::real(c.SortOrder)).add("isHidden", YamlNode::boolean(c.IsHidden));
    doc.add("isSharedWithAI", YamlNode::boolean(c.IsSharedWithAI)).add("authType", YamlNode::str(c.AuthType));
    doc.add("authConfigData", YamlNode::str(c.AuthConfigData)).add("prescript", YamlNode::str(c.Prescript));
    doc.add("postscript", YamlNode::str(c.Postscript)).add("variables", variables(c.Variables));
    return {withHeader("# Tolvo Collection", "collection.schema.json", doc), joinPath(baseDir, "collection.yaml")};
}

MarshaledFile MarshalFolder(const std::string& parentDir, const FolderExport& f, const std::string& dirName) {
    YamlNode doc = YamlNode::map();
    doc.add("id", id(f.ID)).add("version", YamlNode::integer(1)).add("name", YamlNode::str(f.Name));
    doc.add("sortOrder", YamlNode::real(f.SortOrder)).add("parentCollectionId", id(f.ParentCollectionId));
    if (f.ParentFolderId) doc.add("parentFolderId", id(*f.ParentFolderId));
    doc.add("authType", YamlNode::str(f.AuthType)).add("isAuthOverridden", YamlNode::boolean(f.IsAuthOverridden));
    doc.add("authConfigData", YamlNode::str(f.AuthConfigData)).add("prescript", YamlNode::str(f.Prescript));
    doc.add("postscript", YamlNode::str(f.Postscript)).add("variables", variables(f.Variables));
    const std::string dir = joinPath(parentDir, dirName.empty() ? exporter::GenerateSlug(f.Name) : dirName);
    return {withHeader("# Tolvo Folder", "folder.schema.json", doc), joinPath(dir, "folder.yaml")};
}

std::string secretHeaderVariable(const std::string& key, std::int64_t requestId) {
    std::string name;
    for (const char c : key) {
        const auto u = static_cast<unsigned char>(c);
        name += (u <= ' ' || c == '{' || c == '}' || c == '=' || c == '#' || c == ':' || u == 0x7F) ? '_' : c;
    }
    return name + "_" + std::to_string(requestId);
}

bool movesSecretHeaderValue(const HeaderExport& header) {
    return header.IsSecret && !header.Value.empty() && header.Value.find("{{") == std::string::npos;
}

namespace {

// The settings of the auth schemes whose values the app masks, in the forms the app and other
// writers store them.
bool isSecretAuthSetting(const std::string& scheme, const std::string& key) {
    static const std::set<std::string> secret = {
        "token",        "bearerToken", "password",     "basicPassword",  "value",        "apiKeyValue",
        "secret",       "jwtSecret",   "clientSecret", "accessToken",    "refreshToken", "secretKey",
        "sessionToken", "hawkKey",     "privateKey",   "consumerSecret", "tokenSecret",  "passphrase"};
    if (scheme == "oauth1" && key == "token") return false;  // OAuth 1.0's token is no secret of its own
    return secret.contains(key);
}

std::string authSecretVariable(const std::string& scheme, const std::string& key, std::int64_t id) {
    return (scheme.empty() ? key : scheme + "_" + key) + "_" + std::to_string(id);
}

// Calls `visit(scheme, key, value)` for each secret setting of the document that holds text:
// its top-level members (scheme "") and those of its top-level objects.
template <class Visit>
void eachSecretSetting(convert::Json& doc, Visit visit) {
    for (auto& [key, value] : doc.items()) {
        if (value.is_string() && isSecretAuthSetting("", key)) {
            visit(std::string(), key, value);
        } else if (value.is_object()) {
            for (auto& [inner, text] : value.items())
                if (text.is_string() && isSecretAuthSetting(key, inner)) visit(key, inner, text);
        }
    }
}

}  // namespace

std::string authWithSecretReferences(const std::string& authConfig, std::int64_t id,
                                     std::vector<std::pair<std::string, std::string>>& moved) {
    if (authConfig.find('{') == std::string::npos) return authConfig;
    auto doc = convert::parseJson(authConfig);
    if (!doc || !doc->is_object()) return authConfig;
    bool changed = false;
    eachSecretSetting(*doc, [&](const std::string& scheme, const std::string& key, convert::Json& value) {
        const std::string text = value.get<std::string>();
        if (text.empty() || text.find("{{") != std::string::npos) return;
        const std::string name = authSecretVariable(scheme, key, id);
        moved.emplace_back(name, text);
        value = "{{" + name + "}}";
        changed = true;
    });
    return changed ? doc->dump(-1, ' ', false, convert::Json::error_handler_t::replace) : authConfig;
}

std::string authWithSecretValues(const std::string& authConfig, std::int64_t id,
                                 const std::function<const std::string*(const std::string&)>& valueOf) {
    if (authConfig.find("{{") == std::string::npos) return authConfig;
    auto doc = convert::parseJson(authConfig);
    if (!doc || !doc->is_object()) return authConfig;
    bool changed = false;
    eachSecretSetting(*doc, [&](const std::string& scheme, const std::string& key, convert::Json& value) {
        const std::string name = authSecretVariable(scheme, key, id);
        if (value.get<std::string>() != "{{" + name + "}}") return;
        if (const std::string* found = valueOf(name)) {
            value = *found;
            changed = true;
        }
    });
    return changed ? doc->dump(-1, ' ', false, convert::Json::error_handler_t::replace) : authConfig;
}

MarshaledFile MarshalRequest(const std::string& dir, std::set<std::string>& taken, const RequestExport& r) {
    return MarshalRequest(dir, exporter::GenerateFilenameUnique(r.Method, r.Name, taken), r);
}

MarshaledFile MarshalRequest(const std::string& dir, const std::string& fileName, const RequestExport& r) {
    YamlNode doc = YamlNode::map();
    doc.add("id", id(r.ID)).add("version", YamlNode::integer(1)).add("name", YamlNode::str(r.Name));
    doc.add("method", YamlNode::str(r.Method))
        .add("url", YamlNode::str(r.URL))
        .add("sortOrder", YamlNode::real(r.SortOrder));
    doc.add("description", YamlNode::str(r.Description));
    if (r.CollectionId) doc.add("collectionId", id(*r.CollectionId));
    if (r.FolderId) doc.add("folderId", id(*r.FolderId));
    doc.add("parameters", pairs(r.Parameters, false)).add("headers", pairs(r.Headers, true, r.ID));
    doc.add("bodyType", YamlNode::str(r.BodyType)).add("bodyContentType", YamlNode::str(r.BodyContentType));
    doc.add("bodyData", bodyDataNode(r)).add("authType", YamlNode::str(r.AuthType));
    doc.add("isAuthOverridden", YamlNode::boolean(r.IsAuthOverridden))
        .add("authConfigData", YamlNode::str(r.AuthConfigData));
    doc.add("prescript", YamlNode::str(r.Prescript)).add("postscript", YamlNode::str(r.Postscript));
    doc.add("skipParentScripts", YamlNode::boolean(r.SkipParentScripts)).add("variables", variables(r.Variables));
    // Settings only where they differ from what a run assumes, so that requests with none keep
    // their files as they were.
    if (r.Timeout != 30) doc.add("timeout", YamlNode::real(r.Timeout));
    if (r.ReceiveTimeout != 30) doc.add("receiveTimeout", YamlNode::real(r.ReceiveTimeout));
    if (!r.FollowRedirects) doc.add("followRedirects", YamlNode::boolean(false));
    if (!r.VerifySsl) doc.add("verifySsl", YamlNode::boolean(false));
    {
        tolvo::common::OrderedJson transport = tolvo::common::OrderedJson::object();
        convert::writeTransport(r.Transport, transport);
        for (const auto& [key, value] : transport.items()) doc.add(key, YamlNode::fromJson(value));
    }
    return {withHeader("# Tolvo Request", "request.schema.json", doc), joinPath(dir, fileName)};
}

MarshaledFile MarshalEnvironment(const EnvironmentExport& e, const std::string& fileBase) {
    YamlNode vars = YamlNode::list();
    for (const auto& v : e.Variables) {
        YamlNode item = YamlNode::map();
        if (v.ID != 0) item.add("id", id(v.ID));
        item.add("key", YamlNode::str(v.Key));
        if (!v.Value.empty() && v.Type != "secret") item.add("value", YamlNode::str(v.Value));
        item.add("type", YamlNode::str(v.Type)).add("enabled", YamlNode::boolean(v.Enabled));
        vars.push(std::move(item));
    }
    YamlNode doc = YamlNode::map();
    doc.add("id", id(e.ID))
        .add("version", YamlNode::integer(1))
        .add("name", YamlNode::str(e.Name))
        .add("variables", std::move(vars));
    const std::string base = fileBase.empty() ? exporter::GenerateSlug(e.Name) : fileBase;
    return {withHeader("# Tolvo Environment", "environment.schema.json", doc), "environments/" + base + ".yaml"};
}

MarshaledFile MarshalRunnerPreset(const std::string& baseDir, const RunnerPresetExport& p,
                                  const std::string& fileBase) {
    YamlNode doc = YamlNode::map();
    doc.add("id", id(p.ID)).add("version", YamlNode::integer(p.Version)).add("name", YamlNode::str(p.Name));
    doc.add("description", YamlNode::str(p.Description)).add("collectionId", optionalId(p.CollectionId));
    doc.add("folderId", optionalId(p.FolderId)).add("executionMode", YamlNode::str(p.ExecutionMode));
    doc.add("delayBetweenRequests", YamlNode::real(p.DelayBetweenRequests))
        .add("parallelLimit", YamlNode::integer(p.ParallelLimit));
    doc.add("isDefault", YamlNode::boolean(p.IsDefault)).add("selectedRequestIds", idList(p.SelectedRequestIds));
    doc.add("requestOrder", idList(p.RequestOrder)).add("sortOrder", YamlNode::real(p.SortOrder));
    const std::string base = fileBase.empty() ? exporter::GenerateSlug(p.Name) : fileBase;
    // Whoever reads the file learns there what a parallel run leaves out.
    const char* kind =
        p.ExecutionMode == "parallel"
            ? "# Tolvo Runner Preset\n# A parallel run runs no collection or folder script: each request "
              "runs only its own scripts."
            : "# Tolvo Runner Preset";
    return {withHeader(kind, "runner-preset.schema.json", doc),
            joinPath(joinPath(baseDir, "runners"), base + ".runner.yaml")};
}

convert::Result<void> WriteRunnerPreset(const std::string& dir, const RunnerPresetExport& preset) {
    if (auto made = makeDirs(dir); !made) return convert::fail("mkdir " + dir + ": " + made.error());
    const MarshaledFile file = MarshalRunnerPreset("", preset);
    const std::string name = file.path.substr(file.path.rfind('/') + 1);
    return atomicWriteFile(joinPath(dir, name), file.bytes, 0644);
}

}  // namespace tolvo::cli::gitfs
