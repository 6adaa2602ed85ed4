/*
 * Reads one entity file into a record, with the same steps for all five kinds. Each public reader
 * passes readEntity a function that fills its record; readEntity loads the text, refuses conflict
 * markers and parses it, and fromDocument checks the document around the call to that function. A
 * text is tried with a quick parser first and read again by yaml-cpp when that does not succeed,
 * so the field helpers are templates over the node type. Errors inside the helpers travel as
 * exceptions, DecodeError for content and IdError for ids, and fromDocument turns both into failed
 * results.
 */
#include "internal/gitfs/entity_reader.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <set>
#include <string_view>

#include "internal/convert/json_input.h"
#include "internal/convert/yaml_input.h"
#include "internal/convert/yaml_tree.h"
#include "internal/gitfs/body_json.h"
#include "internal/gitfs/file_io.h"
#include "internal/gitfs/id_rules.h"
#include "internal/output/quote_text.h"

namespace tolvo::cli::gitfs {

namespace {

using convert::DecodeError;
using convert::fail;
using convert::Json;

// An id field failed its rules.
struct IdError {
    std::string message;
};

template <typename Node>
std::string lineOf(const Node& node) {
    return "line " + std::to_string(node.Mark().line + 1);
}

// A missing or null field reads as 0. The tag "?" marks a plain scalar, so 1.5 is read as a
// number, while "1.5" in quotes is a text and throws.
template <typename Node>
double realField(const Node& map, const char* key) {
    const Node v = convert::yamlMember(map, key);
    if (v.IsNull()) return 0;
    if (v.IsScalar() && (v.Tag() == "?" || v.Tag().empty())) {
        const Json typed = convert::yamlToJson(v);
        if (typed.is_number()) return typed.get<double>();
    }
    throw DecodeError("cannot read \"" + std::string(key) + "\" at " + lineOf(v) + ": expected a number");
}

// Lets the fill functions read ids in a straight line without testing each result. The exception
// type differs from DecodeError because fromDocument holds an id error back until the entity's own
// id and version have been checked.
std::int64_t idOrThrow(convert::Result<std::int64_t> id) {
    if (!id) throw IdError{id.error()};
    return *id;
}

// The result has two layers: the outer one fails on a malformed id, which throws, and the optional
// inside may be empty, which is returned as it is.
template <typename Node>
std::optional<std::int64_t> optionalIdOrThrow(const Node& map, const char* key) {
    auto id = parseOptionalInt64ID(memberOf(map, key), key);
    if (!id) throw IdError{id.error()};
    return *id;
}

// Collects the entries of a list of mappings. A missing list gives an empty vector, and a null
// entry is kept and later read as a mapping without members; any other entry that is not a mapping
// fails the whole file.
template <typename Node>
std::vector<Node> items(const Node& map, const char* key) {
    std::vector<Node> out;
    const Node list = convert::yamlList(map, key);
    if (list.IsNull()) return out;
    for (const auto& item : list) {
        if (!item.IsNull() && !item.IsMap()) {
            throw DecodeError("cannot read an item of \"" + std::string(key) + "\" at " + lineOf(item) +
                              ": expected a mapping");
        }
        // Iterating a yaml-cpp node yields a type that is both a node and a key-value pair; the
        // cast picks the node.
        out.push_back(static_cast<const Node&>(item));
    }
    return out;
}

template <typename Node>
std::vector<VariableExport> readVariables(const Node& map) {
    std::vector<VariableExport> out;
    for (const auto& item : items(map, "variables")) {
        VariableExport v;
        v.ID = parseStringID(memberOf(item, "id"));
        v.Key = convert::yamlText(item, "key");
        v.Value = convert::yamlText(item, "value");
        v.Order = realField(item, "order");
        // A variable without this key counts as enabled, so the missing case is settled before
        // yamlBool is asked.
        v.Enabled = convert::yamlMember(item, "enabled").IsNull() ? true : convert::yamlBool(item, "enabled");
        v.IsSecret = !convert::yamlMember(item, "isSecret").IsNull() && convert::yamlBool(item, "isSecret");
        out.push_back(std::move(v));
    }
    return out;
}

// One routine for headers and parameters. withSecret chooses the member that differs: headers read
// isSecret, parameters read isFlag, and the other one keeps its default. The writer's pairs()
// makes the same choice, so the two must change together.
template <typename Node>
std::vector<HeaderExport> readPairs(const Node& map, const char* key, bool withSecret) {
    std::vector<HeaderExport> out;
    for (const auto& item : items(map, key)) {
        HeaderExport h;
        h.ID = parseStringID(memberOf(item, "id"));
        h.Key = convert::yamlText(item, "key");
        h.Value = convert::yamlText(item, "value");
        h.IsEnabled = convert::yamlBool(item, "isEnabled");
        if (withSecret) h.IsSecret = convert::yamlBool(item, "isSecret");
        h.Order = realField(item, "order");
        if (!withSecret) h.IsFlag = convert::yamlBool(item, "isFlag");
        out.push_back(std::move(h));
    }
    return out;
}

template <typename Node>
std::vector<HeaderExport> readHeaders(const Node& map) {
    return readPairs(map, "headers", true);
}
template <typename Node>
std::vector<ParameterExport> readParameters(const Node& map) {
    return readPairs(map, "parameters", false);
}

// The checks every reader shares on a parsed document: a mapping with an id and a version;
// then `kind` fills the record from it.
template <typename Record, typename Node, typename Fill>
Result<Record> fromDocument(const Node& doc, const std::string& path, Fill& kind) {
    try {
        // An empty document is let through here and goes on to the id check below.
        if (doc.IsDefined() && !doc.IsNull() && !doc.IsMap()) {
            throw DecodeError("the document at " + lineOf(doc) + " is not a mapping");
        }
        // The version is only required to be there, but it must be a number.
        if (!convert::yamlMember(doc, "version").IsNull()) convert::yamlInt(doc, "version");
    } catch (const DecodeError& e) {
        return fail("parse " + path + ": " + e.what());
    }
    Record record;
    // Fixes the order in which problems are reported: wrong content first, then the entity's id,
    // then the version, then the other ids. A folder lacking both id and parentCollectionId is
    // thus reported for its id. An IdError leaves the record half filled, but that record is not
    // returned, since each path after it ends in a failure.
    std::optional<std::string> laterIdError;
    try {
        kind(doc, record);
    } catch (const IdError& e) {
        laterIdError = e.message;
    } catch (const DecodeError& e) {
        return fail("parse " + path + ": " + e.what());
    }
    auto id = parseRequiredInt64ID(memberOf(doc, "id"), "id");
    if (!id) return fail(path + ": " + id.error());
    if (convert::yamlMember(doc, "version").IsNull()) return fail(path + ": missing required field \"version\"");
    if (laterIdError) return fail(path + ": " + *laterIdError);
    // Needs an ID member in the record type; the fill functions leave it alone.
    record.ID = *id;
    return record;
}

// The steps every reader shares: read, refuse conflict markers, parse, then the document's
// checks and `kind`.
template <typename Record, typename Fill>
Result<Record> readEntity(const std::string& path, Fill kind) {
    auto bytes = readWholeFile(path);
    if (!bytes) return fail("read " + path + ": " + bytes.error());
    const std::string& text = *bytes;
    // The search covers the whole text, so the marker inside a script or description refuses the
    // file as well.
    if (text.find("<<<<<<<") != std::string::npos) return fail("git conflict markers detected in " + path);
    // The quick tree reads what yaml-cpp reads alike, some ten times sooner: a run reads every
    // request file. Its errors are not yaml-cpp's, so a text it declines or a file that turns out
    // wrong is read again by yaml-cpp, whose messages tell where.
    if (const auto tree = convert::ParseYamlTree(text)) {
        // `kind` may run twice for one file, with a different node type each time, which is why
        // the readers pass generic lambdas. fromDocument starts a new record on each pass, so
        // warnings from a failed first pass are not repeated in the second.
        if (auto record = fromDocument<Record>(tree->root(), path, kind)) return record;
    }
    YAML::Node doc;
    try {
        doc = convert::loadYamlOrThrow(text);
    } catch (const DecodeError& e) {
        return fail("parse " + path + ": " + e.what());
    }
    return fromDocument<Record>(doc, path, kind);
}

// fromDocument stores the id in a member of the record itself, but in RequestRead it sits one
// level down. This wrapper receives it, and ReadRequest copies it into the request.
struct RequestRecord {
    std::int64_t ID = 0;
    RequestRead read;
};

const std::set<std::string> kReadableBodyTypes = {
    "none", "raw", "binary", "graphql", "form_data", "x_www_form_urlencoded", "text", "file"};

// The name is read first because the warnings quote it. The body type has to be repaired before
// bodyData is read, since the body is built according to that type.
template <typename Node>
void fillRequest(const Node& doc, RequestRecord& out) {
    RequestExport& r = out.read.request;
    std::vector<std::string>& warnings = out.read.warnings;
    r.Name = convert::yamlText(doc, "name");
    r.Method = convert::yamlText(doc, "method");
    r.URL = convert::yamlText(doc, "url");
    r.SortOrder = realField(doc, "sortOrder");
    r.Description = convert::yamlText(doc, "description");
    r.BodyType = convert::yamlText(doc, "bodyType");
    r.BodyContentType = convert::yamlText(doc, "bodyContentType");
    if (r.Method.empty()) {
        r.Method = "GET";
        warnings.push_back("Request " + cli::quoted(r.Name) + " has no HTTP method — defaulting to GET.");
    }
    // An empty body type passes unchanged and without a warning; an unlisted one such as "yaml" is
    // replaced by "none".
    if (!r.BodyType.empty() && !kReadableBodyTypes.contains(r.BodyType)) {
        warnings.push_back("Request " + cli::quoted(r.Name) + " has an unrecognized body type " +
                           cli::quoted(r.BodyType) + " — defaulting to none.");
        r.BodyType = "none";
    }
    r.CollectionId = optionalIdOrThrow(doc, "collectionId");
    r.FolderId = optionalIdOrThrow(doc, "folderId");
    const Node body = convert::yamlMember(doc, "bodyData");
    // A mapping is the form the writer gives a structured body, with the members of one body type;
    // here it is built back into the single text that BodyData holds.
    if (body.IsMap()) {
        r.BodyData = buildRequestBodyContentJSON(body, r.BodyType, r.BodyContentType);
    } else if (body.IsScalar() && !convert::yamlToJson(body).is_null()) {
        // A text is taken as written; a plain number or flag is not a body text.
        const bool plain = body.Tag() == "?" || body.Tag().empty();
        // A plain 42 has the type of a number and leaves BodyData as it was, while "42" in quotes
        // gives the text 42. A plain word such as hello is a string and is taken.
        if (!plain || convert::yamlToJson(body).is_string()) r.BodyData = body.Scalar();
    }
    r.Headers = readHeaders(doc);
    r.Parameters = readParameters(doc);
    r.AuthType = convert::yamlText(doc, "authType");
    r.IsAuthOverridden = convert::yamlBool(doc, "isAuthOverridden");
    r.AuthConfigData = convert::yamlText(doc, "authConfigData");
    r.Prescript = convert::yamlText(doc, "prescript");
    r.Postscript = convert::yamlText(doc, "postscript");
    r.SkipParentScripts = convert::yamlBool(doc, "skipParentScripts");
    r.Variables = readVariables(doc);
    // The two timeouts treat zero differently. A timeout of 0 or less is dropped as if it were
    // absent, while a receiveTimeout that is present is kept, with negatives raised to 0: -5
    // becomes 0.
    if (const double timeout = realField(doc, "timeout"); timeout > 0) r.Timeout = timeout;
    if (!convert::yamlMember(doc, "receiveTimeout").IsNull())
        r.ReceiveTimeout = std::max(0.0, realField(doc, "receiveTimeout"));
    // The field is set when the key is present, so an explicit false stays distinct from no
    // setting.
    if (!convert::yamlMember(doc, "followRedirects").IsNull())
        r.FollowRedirects = convert::yamlBool(doc, "followRedirects");
    if (!convert::yamlMember(doc, "verifySsl").IsNull()) r.VerifySsl = convert::yamlBool(doc, "verifySsl");
    // The transport keys lie beside the others at the top level of the file. Those present are
    // gathered into one JSON object, the form readTransport takes.
    convert::Json transport = convert::Json::object();
    for (const char* key : convert::kTransportKeys)
        if (const auto n = convert::yamlMember(doc, key); !n.IsNull()) transport[key] = convert::yamlToJson(n);
    r.Transport = convert::readTransport(transport);
}

}  // namespace

Result<CollectionExport> ReadCollection(const std::string& path) {
    return readEntity<CollectionExport>(path, [](const auto& doc, CollectionExport& c) {
        c.Name = convert::yamlText(doc, "name");
        c.SortOrder = realField(doc, "sortOrder");
        c.IsHidden = convert::yamlBool(doc, "isHidden");
        c.IsSharedWithAI = convert::yamlBool(doc, "isSharedWithAI");
        c.AuthType = convert::yamlText(doc, "authType");
        c.AuthConfigData = convert::yamlText(doc, "authConfigData");
        c.Prescript = convert::yamlText(doc, "prescript");
        c.Postscript = convert::yamlText(doc, "postscript");
        c.Variables = readVariables(doc);
    });
}

Result<FolderExport> ReadFolder(const std::string& path) {
    return readEntity<FolderExport>(path, [](const auto& doc, FolderExport& f) {
        // Required, and read first: when it is bad the rest of the fill is skipped, and this error
        // is reported once the folder's own id and version have passed.
        f.ParentCollectionId =
            idOrThrow(parseRequiredInt64ID(memberOf(doc, "parentCollectionId"), "parentCollectionId"));
        f.ParentFolderId = optionalIdOrThrow(doc, "parentFolderId");
        f.Name = convert::yamlText(doc, "name");
        f.SortOrder = realField(doc, "sortOrder");
        f.AuthType = convert::yamlText(doc, "authType");
        f.IsAuthOverridden = convert::yamlBool(doc, "isAuthOverridden");
        f.AuthConfigData = convert::yamlText(doc, "authConfigData");
        f.Prescript = convert::yamlText(doc, "prescript");
        f.Postscript = convert::yamlText(doc, "postscript");
        f.Variables = readVariables(doc);
    });
}

Result<RequestRead> ReadRequest(const std::string& path) {
    auto record = readEntity<RequestRecord>(path, [](const auto& doc, RequestRecord& r) { fillRequest(doc, r); });
    if (!record) return std::unexpected(record.error());
    // Without this copy the request would keep its default id, because fillRequest does not set
    // it.
    record->read.request.ID = record->ID;
    return std::move(record->read);
}

Result<EnvironmentExport> ReadEnvironment(const std::string& path) {
    return readEntity<EnvironmentExport>(path, [](const auto& doc, EnvironmentExport& e) {
        e.Name = convert::yamlText(doc, "name");
        for (const auto& item : items(doc, "variables")) {
            EnvVarExport v;
            const auto id = parseOptionalInt64ID(memberOf(item, "id"), "variable.id");
            // A malformed variable id is not an error here, unlike the entity's own ids: a failed
            // parse and an empty optional both give 0, which the writer leaves out of the file
            // again.
            v.ID = id && *id ? **id : 0;
            v.Key = convert::yamlText(item, "key");
            v.Value = convert::yamlText(item, "value");
            v.Type = convert::yamlText(item, "type");
            v.Enabled = convert::yamlBool(item, "enabled");
            e.Variables.push_back(std::move(v));
        }
    });
}

namespace {

// Keeps the ids in file order and does not drop duplicates. A bad entry fails the whole preset,
// with its position in the error, as in "requestOrder[2]". items() would not do here, since it
// refuses entries that are not mappings.
template <typename Node>
void readIdList(const Node& doc, const char* key, std::vector<std::int64_t>& out) {
    const Node list = convert::yamlList(doc, key);
    if (list.IsNull()) return;
    out.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        out.push_back(idOrThrow(parseInt64(list[i], std::string(key) + "[" + std::to_string(i) + "]")));
}

template <typename Node>
void fillRunnerPreset(const Node& doc, RunnerPresetExport& p) {
    // The preset keeps its version, and MarshalRunnerPreset writes it back. A missing one is
    // refused by fromDocument after this function returns.
    p.Version = convert::yamlInt(doc, "version");
    p.Name = convert::yamlText(doc, "name");
    p.Description = convert::yamlText(doc, "description");
    p.CollectionId = optionalIdOrThrow(doc, "collectionId");
    p.FolderId = optionalIdOrThrow(doc, "folderId");
    p.ExecutionMode = convert::yamlText(doc, "executionMode");
    p.DelayBetweenRequests = realField(doc, "delayBetweenRequests");
    p.ParallelLimit = convert::yamlInt(doc, "parallelLimit");
    p.IsDefault = convert::yamlBool(doc, "isDefault");
    p.SortOrder = realField(doc, "sortOrder");
    readIdList(doc, "selectedRequestIds", p.SelectedRequestIds);
    readIdList(doc, "requestOrder", p.RequestOrder);
}

}  // namespace

Result<RunnerPresetExport> ReadRunnerPreset(const std::string& path) {
    // A function template cannot be passed as an argument by itself; the lambda lets readEntity
    // call it with either node type.
    return readEntity<RunnerPresetExport>(path,
                                          [](const auto& doc, RunnerPresetExport& p) { fillRunnerPreset(doc, p); });
}

}  // namespace tolvo::cli::gitfs
