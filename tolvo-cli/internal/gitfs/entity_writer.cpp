/*
 * Builds the YAML text and the path of each kind of entity file; WriteRunnerPreset is the one
 * function here that also puts a file on disk. Collections, folders, requests and environments
 * first pass through the secrets functions with the caller's sink, and the document is made from
 * the record these return, not from the one given. The helpers then turn lists, ids and the
 * request body into nodes, and withHeader puts comment lines above the emitted document. Key names
 * and the rules for leaving a key out have to agree with the readers in entity_reader.cpp.
 */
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

// A schema file name is appended directly, so the closing slash is needed.
constexpr const char* kSchemaBase = "https://tolvo.dev/schema/v1/";

// `kind` goes in as it stands, so each of its lines must begin with "#" to remain a YAML comment.
// A null or empty schema drops the schema line.
std::string withHeader(const char* kind, const char* schema, const YamlNode& doc) {
    std::string out;
    if (schema && *schema) out = std::string("# yaml-language-server: $schema=") + kSchemaBase + schema + "\n";
    out += kind;
    out += "\n\n";
    out += exporter::emitYaml(doc);
    return out;
}

// Ids are written as quoted text. A tool that reads numbers as doubles holds integers exactly only
// up to 2^53, and would turn a plain 9007199254740993 into 9007199254740992.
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
        // Written for secrets alone, matching readVariables, which takes a missing key as false.
        // Together with the missing value it shows that the value is kept elsewhere.
        if (v.IsSecret) item.add("isSecret", YamlNode::boolean(true));
        list.push(std::move(item));
    }
    return list;
}

// Unlike variables(), this writes h.Value whatever IsSecret says. It must therefore be given the
// lists of the record that committedRequest returned, not those of the original.
YamlNode pairs(const std::vector<HeaderExport>& entries, bool withSecret) {
    YamlNode list = YamlNode::list();
    for (const auto& h : entries) {
        YamlNode item = YamlNode::map();
        item.add("id", YamlNode::quotedStr(h.ID)).add("key", YamlNode::str(h.Key)).add("value", YamlNode::str(h.Value));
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

// An absent id gives an explicit null in presets, while folders and requests leave the key out;
// optionalIdOrThrow is used to read both forms.
YamlNode optionalId(const std::optional<std::int64_t>& value) {
    return value ? id(*value) : YamlNode::null();
}

// The `bodyData` node: only the members of the active body type.
YamlNode bodyDataNode(const RequestExport& r) {
    // No body is written as a quoted empty string, so bodyData is present in the file in any case.
    if (r.BodyData.empty() || r.BodyType == "none") return YamlNode::quotedStr("");
    const auto parsed = convert::parseJson(r.BodyData);
    // A body counts as structured when it is a JSON object with the member activeRawContentType.
    // Other texts, even valid JSON such as {"a":1}, are written whole as one string.
    if (!parsed || !parsed->is_object() || !parsed->contains("activeRawContentType")) return YamlNode::str(r.BodyData);
    const convert::Json& body = *parsed;
    YamlNode node = YamlNode::map();
    // Both lambdas skip a member that is missing, empty or of the wrong type, so the node holds
    // just what has content.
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
        // One raw text is written, the one for the current content type: with "xml" that is
        // rawXML, and a rawJSON text in the same body is left out.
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
    // When no member was added the result is the same empty string as for no body, instead of an
    // empty mapping.
    if (node.entries.empty()) return YamlNode::quotedStr("");
    return node;
}

}  // namespace

// Case does not matter, so "XML" gives rawXML. An empty or unknown content type falls back to
// rawJSON.
const char* rawBodyKey(const std::string& contentType) {
    const std::string t = common::asciiLower(contentType);
    if (t == "xml") return "rawXML";
    if (t == "html") return "rawHTML";
    if (t == "text") return "rawText";
    if (t == "javascript") return "rawJavaScript";
    return "rawJSON";
}

// An empty side yields the other side unchanged, so an empty base directory keeps the path
// relative instead of giving it a leading slash. The start of `b` is not looked at: "a/" and "/b"
// give "a//b".
std::string joinPath(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a.back() == '/' ? a + b : a + "/" + b;
}

MarshaledFile MarshalCollection(const std::string& baseDir, const CollectionExport& given, SecretSink& sink) {
    const std::string path = joinPath(baseDir, "collection.yaml");
    // The label and path go along with the sink so that what is put there can be traced to this
    // file. From here on the function uses `c`; a field taken from `given` would bypass this step.
    const CollectionExport c =
        secrets::committedCollection(given, "collection \"" + given.Name + "\" (" + path + ")", sink);
    YamlNode doc = YamlNode::map();
    doc.add("id", id(c.ID)).add("version", YamlNode::integer(1)).add("name", YamlNode::str(c.Name));
    doc.add("sortOrder", YamlNode::real(c.SortOrder)).add("isHidden", YamlNode::boolean(c.IsHidden));
    doc.add("isSharedWithAI", YamlNode::boolean(c.IsSharedWithAI)).add("authType", YamlNode::str(c.AuthType));
    doc.add("authConfigData", YamlNode::str(c.AuthConfigData)).add("prescript", YamlNode::str(c.Prescript));
    doc.add("postscript", YamlNode::str(c.Postscript)).add("variables", variables(c.Variables));
    return {withHeader("# Tolvo Collection", "collection.schema.json", doc), path};
}

MarshaledFile MarshalFolder(const std::string& parentDir, const FolderExport& given, SecretSink& sink,
                            const std::string& dirName) {
    // A directory name from the caller wins over the slug of the folder's name. Nested folders
    // need the parent's actual directory as parentDir, since the path is built on it.
    const std::string dir = joinPath(parentDir, dirName.empty() ? exporter::GenerateSlug(given.Name) : dirName);
    const std::string path = joinPath(dir, "folder.yaml");
    const FolderExport f = secrets::committedFolder(given, "folder \"" + given.Name + "\" (" + path + ")", sink);
    YamlNode doc = YamlNode::map();
    doc.add("id", id(f.ID)).add("version", YamlNode::integer(1)).add("name", YamlNode::str(f.Name));
    doc.add("sortOrder", YamlNode::real(f.SortOrder)).add("parentCollectionId", id(f.ParentCollectionId));
    // A folder without a parent folder has no such key, and ReadFolder reads that back as an empty
    // optional.
    if (f.ParentFolderId) doc.add("parentFolderId", id(*f.ParentFolderId));
    doc.add("authType", YamlNode::str(f.AuthType)).add("isAuthOverridden", YamlNode::boolean(f.IsAuthOverridden));
    doc.add("authConfigData", YamlNode::str(f.AuthConfigData)).add("prescript", YamlNode::str(f.Prescript));
    doc.add("postscript", YamlNode::str(f.Postscript)).add("variables", variables(f.Variables));
    return {withHeader("# Tolvo Folder", "folder.schema.json", doc), path};
}

MarshaledFile MarshalRequest(const std::string& dir, std::set<std::string>& taken, const RequestExport& r,
                             SecretSink& sink) {
    // The file name depends on the method, the name and the names already taken, so the requests
    // of one directory should share one set.
    return MarshalRequest(dir, exporter::GenerateFilenameUnique(r.Method, r.Name, taken), r, sink);
}

MarshaledFile MarshalRequest(const std::string& dir, const std::string& fileName, const RequestExport& given,
                             SecretSink& sink) {
    const std::string path = joinPath(dir, fileName);
    const RequestExport r = secrets::committedRequest(given, "request \"" + given.Name + "\" (" + path + ")", sink);
    YamlNode doc = YamlNode::map();
    doc.add("id", id(r.ID)).add("version", YamlNode::integer(1)).add("name", YamlNode::str(r.Name));
    doc.add("method", YamlNode::str(r.Method))
        .add("url", YamlNode::str(r.URL))
        .add("sortOrder", YamlNode::real(r.SortOrder));
    doc.add("description", YamlNode::str(r.Description));
    if (r.CollectionId) doc.add("collectionId", id(*r.CollectionId));
    if (r.FolderId) doc.add("folderId", id(*r.FolderId));
    doc.add("parameters", pairs(r.Parameters, false)).add("headers", pairs(r.Headers, true));
    doc.add("bodyType", YamlNode::str(r.BodyType)).add("bodyContentType", YamlNode::str(r.BodyContentType));
    doc.add("bodyData", bodyDataNode(r)).add("authType", YamlNode::str(r.AuthType));
    doc.add("isAuthOverridden", YamlNode::boolean(r.IsAuthOverridden))
        .add("authConfigData", YamlNode::str(r.AuthConfigData));
    doc.add("prescript", YamlNode::str(r.Prescript)).add("postscript", YamlNode::str(r.Postscript));
    doc.add("skipParentScripts", YamlNode::boolean(r.SkipParentScripts)).add("variables", variables(r.Variables));
    // The ordered JSON type keeps keys in the order they were inserted; the default nlohmann type
    // would sort them by name and so change the order of the lines in the file.
    tolvo::common::OrderedJson settings = tolvo::common::OrderedJson::object();
    convert::writeRequestSettings(r, settings);
    // The settings become top-level keys of the file, where fillRequest looks for them, and not a
    // nested "settings" object as in requestToMap.
    for (const auto& [key, value] : settings.items()) doc.add(key, YamlNode::fromJson(value));
    return {withHeader("# Tolvo Request", "request.schema.json", doc), path};
}

MarshaledFile MarshalEnvironment(const EnvironmentExport& given, SecretSink& sink, const std::string& fileBase) {
    const EnvironmentExport e = secrets::committedEnvironment(given, sink);
    YamlNode vars = YamlNode::list();
    for (const auto& v : e.Variables) {
        YamlNode item = YamlNode::map();
        // Zero means the variable has no id, and it reads back as zero when the key is missing.
        if (v.ID != 0) item.add("id", id(v.ID));
        item.add("key", YamlNode::str(v.Key));
        // For a variable of type "secret" the key and type remain while the value is left out; an
        // empty value is left out as well.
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
    // The path is relative and its directory matters: classifyEntityPath knows an environment by a
    // parent directory named "environments".
    return {withHeader("# Tolvo Environment", "environment.schema.json", doc), "environments/" + base + ".yaml"};
}

// Takes no sink, since a preset holds ids and run options rather than credentials or variables.
// With an empty baseDir the path begins with "runners/", which classifyEntityPath does not take
// for a preset; below a collection directory, as in "api/runners/smoke.runner.yaml", it does.
MarshaledFile MarshalRunnerPreset(const std::string& baseDir, const RunnerPresetExport& p,
                                  const std::string& fileBase) {
    YamlNode doc = YamlNode::map();
    // The version comes from the record here, while the other kinds write a fixed 1.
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

// Writes straight into `dir`, without a runners/ level of its own. Two presets whose names give
// the same slug lead to the same file.
convert::Result<void> WriteRunnerPreset(const std::string& dir, const RunnerPresetExport& preset) {
    // The directory has to exist before the write, and a failure here ends the call before a file
    // is touched.
    if (auto made = makeDirs(dir); !made) return convert::fail("mkdir " + dir + ": " + made.error());
    const MarshaledFile file = MarshalRunnerPreset("", preset);
    // The path from the empty base is "runners/smoke.runner.yaml" for a slug "smoke"; cutting
    // after the last slash leaves "smoke.runner.yaml".
    const std::string name = file.path.substr(file.path.rfind('/') + 1);
    return atomicWriteFile(joinPath(dir, name), file.bytes, 0644);
}

}  // namespace tolvo::cli::gitfs
