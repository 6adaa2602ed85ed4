#include <yaml-cpp/yaml.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "common/http/request_wire.h"
#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "internal/config/directory_files.h"
#include "internal/config/directory_loader.h"
#include "internal/config/packed_request.h"
#include "internal/config/secret_scopes.h"
#include "internal/config/stored_auth.h"
#include "internal/config/stored_body.h"
#include "internal/config/suite_layout.h"
#include "internal/convert/node_budget.h"
#include "internal/convert/transport_settings.h"
#include "internal/convert/yaml_tree.h"
#include "internal/secrets/scoped_names.h"

namespace tolvo::cli::config {

namespace {

namespace fs = std::filesystem;

template <typename T>
using Loaded = std::variant<T, std::string>;

// A value of the wrong type in a YAML file.
struct YamlDecodeError {
    std::string text;
};

// The entries of a mapping by their keys' text, read once: yaml-cpp's own lookup turns every
// key of the mapping into text again for each key it is asked for. The first entry of a key
// counts, as with that lookup. `Node` is a yaml-cpp node or one of the quick tree.
template <typename Node>
class Fields {
public:
    explicit Fields(const Node& map) {
        if (!map.IsMap()) return;
        entries_.reserve(map.size());
        for (const auto& entry : map)
            if (entry.first.IsScalar())
                entries_.emplace_back(entry.first.Scalar(), static_cast<const Node&>(entry.second));
    }

    // The entry's value; nullptr when the mapping has no such key.
    const Node* find(std::string_view key) const {
        for (const auto& [name, node] : entries_)
            if (name == key) return &node;
        return nullptr;
    }

private:
    std::vector<std::pair<std::string, Node>> entries_;
};

// yaml-cpp's own conversion of a scalar, on either tree.
template <typename T, typename Node>
bool decodeScalar(const Node& n, T& value) {
    if constexpr (std::is_same_v<Node, YAML::Node>) {
        return YAML::convert<T>::decode(n, value);
    } else {
        return n.IsScalar() && YAML::convert<T>::decode(YAML::Node(n.Scalar()), value);
    }
}

// The node under the first of `keys` present in the mapping. The directory
// writer of the desktop application spells some keys differently
// ("prescript", "authConfigData", "isAuthOverridden"); both are read.
// nullptr when none is.
template <typename Node>
const Node* field(const Fields<Node>& map, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (const Node* n = map.find(key); n && n->IsDefined() && !n->IsNull()) return n;
    }
    return nullptr;
}

template <typename Node>
[[noreturn]] void wrongType(const Node& n, const char* key, const char* want) {
    throw YamlDecodeError{"line " + std::to_string(n.Mark().line + 1) + ": cannot unmarshal into field " + key +
                          " of type " + want};
}

template <typename Node>
std::string text(const Fields<Node>& map, std::initializer_list<const char*> keys) {
    const Node* n = field(map, keys);
    if (!n) return {};
    if (!n->IsScalar()) wrongType(*n, *keys.begin(), "string");
    return n->Scalar();
}

template <typename T, typename Node>
T number(const Fields<Node>& map, const char* key, const char* want) {
    const Node* n = field(map, {key});
    if (!n) return T{};
    T value{};
    if (!n->IsScalar() || !decodeScalar(*n, value)) wrongType(*n, key, want);
    return value;
}

template <typename Node>
bool flag(const Fields<Node>& map, std::initializer_list<const char*> keys, bool absent = false) {
    const Node* n = field(map, keys);
    if (!n) return absent;
    bool value = false;
    if (!n->IsScalar() || !decodeScalar(*n, value)) wrongType(*n, *keys.begin(), "bool");
    return value;
}

template <typename Node>
void appendJson(std::string& out, const Node& n) {
    if (n.IsMap()) {
        out += '{';
        bool first = true;
        for (const auto& kv : n) {
            if (!first) out += ',';
            first = false;
            appendJson(out, static_cast<const Node&>(kv.first));
            out += ':';
            appendJson(out, static_cast<const Node&>(kv.second));
        }
        out += '}';
    } else if (n.IsSequence()) {
        out += '[';
        for (std::size_t i = 0; i < n.size(); ++i) {
            if (i) out += ',';
            appendJson(out, static_cast<const Node&>(n[i]));
        }
        out += ']';
    } else if (n.IsScalar()) {
        const std::string& s = n.Scalar();
        double d = 0;
        if (n.Tag() == "?" && (s == "true" || s == "false"))
            out += s;
        else if (n.Tag() == "?" && decodeScalar(n, d) && !s.empty() && s != ".nan")
            out += s;
        else {
            out += '"';
            for (char c : s) {
                if (c == '"' || c == '\\')
                    out += '\\', out += c;
                else if (c == '\n')
                    out += "\\n";
                else if (c == '\r')
                    out += "\\r";
                else if (c == '\t')
                    out += "\\t";
                else if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else
                    out += c;
            }
            out += '"';
        }
    } else {
        out += "null";
    }
}

// The JSON text of a YAML node (the body document of the directory writer).
template <typename Node>
std::string jsonText(const Node& n) {
    std::string out;
    appendJson(out, n);
    return out;
}

struct YamlAuth {
    std::string type;
    std::string config;
    bool overridden = false;
};

template <typename Node>
YamlAuth authOf(const Fields<Node>& map) {
    return {text(map, {"authType"}), text(map, {"authConfig", "authConfigData"}),
            flag(map, {"authOverridden", "isAuthOverridden"})};
}

// The auth to run with; none for an empty type, "none" or "inherit".
std::optional<AuthConfig> parseYAMLAuth(const YamlAuth& a) {
    const std::string type = runAuthType(a.type);
    if (type.empty() || type == "none" || type == "inherit") return std::nullopt;
    return authFromSettings(type, a.config);
}

// What a folder hands its requests that inherit: its auth, nothing (they look further up), or,
// for a folder set to "No auth" (type "none" chosen on the folder), an auth of type "none".
std::optional<AuthConfig> folderAuthOf(const YamlAuth& a) {
    if (a.overridden && runAuthType(a.type) == "none") return AuthConfig{.type = "none"};
    return parseYAMLAuth(a);
}

// `flagged`, when given, gets for each parameter whether its item says if it is a flag.
template <typename T, typename Node>
std::vector<T> keyValues(const Fields<Node>& map, const char* key, std::vector<bool>* flagged = nullptr) {
    std::vector<T> out;
    const Node* list = field(map, {key});
    if (!list) return out;
    if (!list->IsSequence()) wrongType(*list, key, "list");
    for (const auto& item : *list) {
        if (!item.IsMap()) wrongType(item, key, "mapping");
        const Fields<Node> entry(static_cast<const Node&>(item));
        T row{text(entry, {"key"}), text(entry, {"value"}), flag(entry, {"enabled", "isEnabled"})};
        if constexpr (std::is_same_v<T, Parameter>) {
            // Only a parameter that says so is a flag; otherwise the URL's own query may tell.
            const Node* f = field(entry, {"isFlag", "flag"});
            if (f && (!f->IsScalar() || !decodeScalar(*f, row.flag))) wrongType(*f, "isFlag", "bool");
            if (flagged) flagged->push_back(f != nullptr);
        }
        out.push_back(std::move(row));
    }
    return out;
}

// The enabled variables of a list of variable items ("key", "value", "enabled"; an item without
// "enabled" counts as on).
template <typename Node>
VarMap variablesOf(const Fields<Node>& map) {
    VarMap out;
    const Node* list = field(map, {"variables"});
    if (!list) return out;
    if (!list->IsSequence()) wrongType(*list, "variables", "list");
    for (const auto& item : *list) {
        if (!item.IsMap()) wrongType(item, "variables", "mapping");
        const Fields<Node> entry(static_cast<const Node&>(item));
        const std::string key = text(entry, {"key"});
        const bool on = field(entry, {"enabled", "isEnabled"}) ? flag(entry, {"enabled", "isEnabled"}) : true;
        // An entry without a value (a secret, whose value is in .env) gives none: it leaves the
        // name to the scopes below it.
        if (on && !key.empty() && field(entry, {"value"})) out[key] = text(entry, {"value"});
    }
    return out;
}

// The secret rows of a list of variable items ("isSecret" marks one; a name may make one too).
template <typename Node>
SecretRows secretRowsIn(const Fields<Node>& map) {
    const Node* list = field(map, {"variables"});
    if (!list || !list->IsSequence()) return {};
    std::vector<convert::VariableExport> rows;
    for (const auto& item : *list) {
        if (!item.IsMap()) continue;
        const Fields<Node> entry(static_cast<const Node&>(item));
        convert::VariableExport v;
        v.Key = text(entry, {"key"});
        v.Value = text(entry, {"value"});
        v.Enabled = field(entry, {"enabled", "isEnabled"}) ? flag(entry, {"enabled", "isEnabled"}) : true;
        v.IsSecret = flag(entry, {"isSecret"});
        rows.push_back(std::move(v));
    }
    return secretRowsOf(rows);
}

struct YamlCollection {
    std::int64_t id = 0;
    SecretRows secrets;
    YamlAuth auth;
    std::string preScript;
    std::string postScript;
    VarMap variables;  // the enabled ones
};

struct YamlFolder {
    std::int64_t id = 0;
    SecretRows secrets;
    std::string name;
    double sortOrder = 0;
    YamlAuth auth;
    std::string preScript;
    std::string postScript;
    VarMap variables;
};

struct YamlRequest {
    std::string id;
    std::string name;
    std::string method;
    std::string url;
    double sortOrder = 0;
    std::optional<RequestBody> body;
    YamlAuth auth;
    bool authOverridden = false;
    std::string preScript;
    std::string postScript;
    std::vector<Header> headers;
    std::vector<Parameter> parameters;
    VarMap variables;
    SecretRows secrets;
    // The request's settings; written only where they differ from these defaults.
    double timeout = 30;         // seconds
    double receiveTimeout = 30;  // seconds; 0: none
    bool followRedirects = true;
    bool verifySsl = true;
    bool skipParentScripts = false;
    convert::TransportSettings transport;
};

// What the walk keeps of a request file it read and checked: where the file is and where its
// request sorts. The run reads the file again when it reaches the request.
struct CheckedFile {
    std::uint32_t dir = 0;     // the walk's directory the file is in
    std::uint32_t folder = 0;  // the folder it lies in, in the walk's list of folders
    std::uint32_t nameAt = 0;  // the file's name in the walk's names
    std::uint32_t nameSize = 0;
    bool link = false;  // checked again when it is read again
    double sortOrder = 0;
    PackedSpan packed;  // the request as read, in the walk's packed store; empty: the run reads the file
};

// What reading and checking a request file gave the walk.
struct Checked {
    double sortOrder = 0;
    PackedSpan packed;
};

// A folder directory; one below another folder takes part with its own id, auth, scripts and
// variables, and its requests run among those of the top folder it lies in.
struct YamlFolderEntry {
    std::string dirName;
    std::string label;                    // its path from the collection: "users", "users/admin"
    std::optional<std::uint32_t> parent;  // the folder it lies in, in the walk's list
    YamlFolder folder;
    std::vector<CheckedFile> requests;  // of a top folder: its own and those of the folders below it
};

// The directories the walk read request files from, and the files' names in one text: a run of
// many requests keeps a few bytes for each.
struct WalkedFiles {
    std::vector<fs::path> dirs;
    std::string names;
    PackedStore packed;  // the requests as the walk read them

    CheckedFile add(const fs::path& dir, std::uint32_t folder, const std::string& name, bool link, Checked checked) {
        // Compared as texts: a path compares part by part, and a folder's files come from one path.
        if (dirs.empty() || dirs.back().native() != dir.native()) dirs.push_back(dir);
        CheckedFile f{static_cast<std::uint32_t>(dirs.size() - 1),
                      folder,
                      static_cast<std::uint32_t>(names.size()),
                      static_cast<std::uint32_t>(name.size()),
                      link,
                      checked.sortOrder,
                      checked.packed};
        names += name;
        return f;
    }
    fs::path path(const CheckedFile& f) const {
        return dirs[f.dir] / std::string_view(names).substr(f.nameAt, f.nameSize);
    }
};

struct YamlWalk {
    std::vector<YamlFolderEntry> folders;  // every folder, each after the one it lies in
    std::vector<CheckedFile> requests;     // at collection level
    WalkedFiles files;
};

// The document of a YAML text, or "<invalid><decoder's text>".
Loaded<YAML::Node> parseYamlText(const std::string& text, const std::string& invalid) {
    try {
        YAML::Node doc = YAML::Load(text);
        if (auto tooLarge = convert::yamlExpansionError(doc, text.size())) return invalid + *tooLarge;
        if (!doc.IsMap() && doc.IsDefined() && !doc.IsNull()) return invalid + "document is not a mapping";
        return doc.IsMap() ? doc : YAML::Node(YAML::NodeType::Map);
    } catch (const YAML::Exception& e) {
        return invalid + convert::yamlErrorText(e);
    }
}

// The document of a YAML file, or "<invalid><decoder's text>" or the reading error.
Loaded<YAML::Node> readYamlFile(const fs::path& path, const std::string& invalid) {
    auto content = readFileText(path);
    if (auto* e = std::get_if<1>(&content)) return e->text;
    return parseYamlText(std::get<0>(content), invalid);
}

Loaded<YamlCollection> readYAMLCollection(const fs::path& path) {
    auto doc = readYamlFile(path, "invalid YAML in collection.yaml: ");
    if (auto* e = std::get_if<std::string>(&doc)) return "failed to read collection.yaml: " + *e;
    const Fields<YAML::Node> d(std::get<YAML::Node>(doc));
    try {
        const auto id = number<std::int64_t>(d, "id", "int64");
        return YamlCollection{id,
                              secretRowsIn(d),
                              authOf(d),
                              text(d, {"preScript", "prescript"}),
                              text(d, {"postScript", "postscript"}),
                              variablesOf(d)};
    } catch (const YamlDecodeError& e) {
        return "failed to read collection.yaml: invalid YAML in collection.yaml: " + e.text;
    }
}

std::string derivedName(std::string file) {
    for (const char* ext : {".yaml", ".yml"}) {
        if (file.ends_with(ext)) file.resize(file.size() - std::string_view(ext).size());
    }
    if (const auto us = file.find('_'); us != std::string::npos && us > 0) file = file.substr(us + 1);
    std::replace(file.begin(), file.end(), '-', ' ');
    return file;
}

template <typename Node>
std::optional<RequestBody> bodyOf(const Fields<Node>& d) {
    const std::string type = text(d, {"bodyType"});
    const std::string contentType = text(d, {"bodyContentType"});
    if (const Node* body = field(d, {"body"})) {
        if (!body->IsScalar()) wrongType(*body, "body", "string");
        std::string content = body->Scalar();
        const auto first = content.find_first_not_of(" \t\r\n");
        const auto last = content.find_last_not_of(" \t\r\n");
        content = first == std::string::npos ? "" : content.substr(first, last - first + 1);
        if (type.empty() || type == "none" || content.empty()) return std::nullopt;
        return RequestBody{type, content, contentType};
    }
    const Node* data = field(d, {"bodyData"});
    if (!data) return std::nullopt;
    const std::string stored = data->IsScalar() ? data->Scalar() : jsonText(*data);
    if (stored.empty()) return std::nullopt;
    return convertStoredBody(type, contentType, stored);
}

template <typename Node>
YamlRequest requestOf(const Fields<Node>& d, const fs::path& path) {
    YamlRequest r;
    if (const Node* id = field(d, {"id"})) {
        if (!id->IsScalar()) wrongType(*id, "id", "scalar");
        r.id = id->Scalar();
    }
    r.name = text(d, {"name"});
    if (r.name.empty()) r.name = derivedName(path.filename().string());
    r.method = text(d, {"method"});
    r.url = text(d, {"url"});
    r.sortOrder = number<double>(d, "sortOrder", "float64");
    r.body = bodyOf(d);
    r.auth = authOf(d);
    r.authOverridden = flag(d, {"authOverridden", "isAuthOverridden"});
    r.preScript = text(d, {"preScript", "prescript"});
    r.postScript = text(d, {"postScript", "postscript"});
    r.headers = keyValues<Header>(d, "headers");
    std::vector<bool> flagged;
    r.parameters = keyValues<Parameter>(d, "parameters", &flagged);
    flagsFromUrl(r.url, r.parameters, flagged);
    r.variables = variablesOf(d);
    r.secrets = secretRowsIn(d);
    if (const double timeout = number<double>(d, "timeout", "float64"); timeout > 0) r.timeout = timeout;
    if (field(d, {"receiveTimeout"})) r.receiveTimeout = std::max(0.0, number<double>(d, "receiveTimeout", "float64"));
    r.followRedirects = flag(d, {"followRedirects"}, true);
    r.verifySsl = flag(d, {"verifySsl"}, true);
    r.skipParentScripts = flag(d, {"skipParentScripts"});
    nlohmann::json transport = nlohmann::json::object();
    for (const char* key : convert::kTransportKeys)
        if (const Node* n = field(d, {key})) {
            if (auto value = common::tryParseJson(jsonText(*n))) transport[key] = std::move(*value);
        }
    r.transport = convert::readTransport(transport);
    return r;
}

Loaded<YamlRequest> readYAMLRequest(const fs::path& path) {
    auto content = readFileText(path);
    if (auto* e = std::get_if<1>(&content)) return e->text;
    const std::string& textOfFile = std::get<0>(content);
    // The quick tree reads what yaml-cpp reads alike. Its lines are not always yaml-cpp's, so a
    // file it declines or one with a value of the wrong type is read by yaml-cpp, whose errors
    // say where.
    if (const auto tree = convert::ParseYamlTree(textOfFile); tree && (tree->root().IsMap() || tree->root().IsNull())) {
        try {
            return requestOf(Fields<convert::YamlRef>(tree->root()), path);
        } catch (const YamlDecodeError&) {
        }
    }
    auto doc = parseYamlText(textOfFile, "invalid YAML: ");
    if (auto* e = std::get_if<std::string>(&doc)) return *e;
    try {
        return requestOf(Fields<YAML::Node>(std::get<YAML::Node>(doc)), path);
    } catch (const YamlDecodeError& e) {
        return "invalid YAML: " + e.text;
    }
}

// Whether `name` ends with `suffix` in any letter case.
bool endsWithIgnoringCase(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           common::equalsIgnoringAsciiCase(name.substr(name.size() - suffix.size()), suffix);
}

bool isYAMLRequestFile(const std::string& name) {
    if (!name.ends_with(".yaml") && !name.ends_with(".yml")) return false;
    // Runner presets sit beside the requests in the directory the desktop
    // application exports; they are not requests.
    if (endsWithIgnoringCase(name, ".runner.yaml")) return false;
    // Hidden files (the .gitlab-ci.yml beside an exported suite) are not requests either.
    if (name.starts_with(".")) return false;
    for (const std::string_view other : {"folder.yaml", "folder.yml", "collection.yaml", "collection.yml"})
        if (common::equalsIgnoringAsciiCase(name, other)) return false;
    return true;
}

// The paths as texts: a path object also holds each of its components as a path of its own, some
// four hundred bytes for a request file, which a directory of many requests held all at once.
void listPlainRequestFiles(const fs::path& dir, bool top, std::vector<std::string>& out) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // The listing's own types: a status of each entry would cost a system call per file.
        std::error_code typeEc;
        if (it->is_symlink(typeEc) || typeEc) continue;
        const std::string name = nameOf(it->path());
        if (it->is_directory(typeEc)) {
            if (!(top && isSuiteSupportDirectory(name))) listPlainRequestFiles(it->path(), false, out);
        } else if (!typeEc && it->is_regular_file(typeEc) && isYAMLRequestFile(name)) {
            out.push_back(it->path().native());
        }
    }
}

// A request as the walk read it, packed for the run.
std::string packYamlRequest(YamlRequest y) {
    PackedRequest p;
    p.request.id = std::move(y.id);
    p.request.name = std::move(y.name);
    p.request.method = std::move(y.method);
    p.request.url = std::move(y.url);
    p.request.headers = std::move(y.headers);
    p.request.parameters = std::move(y.parameters);
    p.request.body = std::move(y.body);
    p.request.prescript = std::move(y.preScript);
    p.request.postscript = std::move(y.postScript);
    p.request.variables = std::move(y.variables);
    p.request.timeout = y.timeout;
    p.request.receiveTimeout = y.receiveTimeout;
    p.request.followRedirects = y.followRedirects;
    p.request.verifySsl = y.verifySsl;
    p.request.skipParentScripts = y.skipParentScripts;
    p.request.transport = y.transport;
    p.authType = std::move(y.auth.type);
    p.authConfigData = std::move(y.auth.config);
    p.authOverridden = y.authOverridden;
    p.secretKeys = std::move(y.secrets.secretKeys);
    p.fillKeys = std::move(y.secrets.fillKeys);
    std::string out;
    packRequest(p, out);
    return out;
}

std::optional<YamlRequest> unpackYamlRequest(std::string_view bytes) {
    auto p = unpackRequest(bytes);
    if (!p) return std::nullopt;
    YamlRequest y;
    y.id = std::move(p->request.id);
    y.name = std::move(p->request.name);
    y.method = std::move(p->request.method);
    y.url = std::move(p->request.url);
    y.headers = std::move(p->request.headers);
    y.parameters = std::move(p->request.parameters);
    y.body = std::move(p->request.body);
    y.preScript = std::move(p->request.prescript);
    y.postScript = std::move(p->request.postscript);
    y.variables = std::move(p->request.variables);
    y.timeout = p->request.timeout;
    y.receiveTimeout = p->request.receiveTimeout;
    y.followRedirects = p->request.followRedirects;
    y.verifySsl = p->request.verifySsl;
    y.skipParentScripts = p->request.skipParentScripts;
    y.transport = p->request.transport;
    y.auth = {std::move(p->authType), std::move(p->authConfigData)};
    y.authOverridden = p->authOverridden;
    y.secrets = {std::move(p->secretKeys), std::move(p->fillKeys)};
    return y;
}

// Packed requests the walk's readers add from several threads at once.
class SharedStore {
public:
    explicit SharedStore(PackedStore& store) : store_(store) {}
    PackedSpan add(std::string_view bytes) {
        const std::lock_guard held(lock_);
        return store_.add(bytes);
    }

private:
    PackedStore& store_;
    std::mutex lock_;
};

// A request file read and checked: the sort order of its request and the request packed, or why
// it cannot run.
Loaded<Checked> checkYAMLRequest(const fs::path& path, SharedStore& store) {
    auto r = readYAMLRequest(path);
    if (auto* e = std::get_if<std::string>(&r)) return std::move(*e);
    YamlRequest& y = std::get<YamlRequest>(r);
    const double sortOrder = y.sortOrder;
    return Checked{sortOrder, store.add(packYamlRequest(std::move(y)))};
}

// The text of `dir / name` for a name of a listing of `dir`, made without a path object.
std::string pathIn(const fs::path& dir, const std::string& name) {
    std::string out = dir.native();
    if (!out.empty() && out.back() != '/') out += '/';
    return out += name;
}

// The request files of a collection directory checked ahead, several at a time. The walk takes
// each file's result from here, in its own order and after its own checks, so what it reads and
// reports is what reading the files one by one gives. Only plain files in directories reached
// without a link are read ahead; the walk reads the others itself.
class RequestFiles {
public:
    RequestFiles(const fs::path& dir, PackedStore& packed) : store_(packed) {
        listPlainRequestFiles(dir, true, files_);
        if (files_.size() < kAheadFrom) {
            files_.clear();
            return;
        }
        // Sorted, a file is found by its path without an index beside the list.
        std::sort(files_.begin(), files_.end());
        checked_.resize(files_.size());
        forEachAtOnce(files_.size(), [&](std::size_t i) {
            try {
                checked_[i] = checkYAMLRequest(files_[i], store_);
            } catch (...) {
                // left to the walk, which meets the failure itself
            }
        });
    }

    // Each result is handed out once. `file` is the file's path as the listing gives it.
    Loaded<Checked> read(const std::string& file) {
        const auto it = std::lower_bound(files_.begin(), files_.end(), file);
        if (it != files_.end() && *it == file) {
            std::optional<Loaded<Checked>>& slot = checked_[static_cast<std::size_t>(it - files_.begin())];
            if (slot) {
                Loaded<Checked> r = std::move(*slot);
                slot.reset();
                return r;
            }
        }
        return checkYAMLRequest(fs::path(file), store_);
    }

private:
    static constexpr std::size_t kAheadFrom = 16;  // fewer are read as the walk meets them
    std::vector<std::string> files_;
    std::vector<std::optional<Loaded<Checked>>> checked_;  // by the place of its file in files_
    SharedStore store_;
};

// The folder.yaml of `dir`, when there is one, into `f` (whose name is the label without one).
std::optional<std::string> readFolderFile(const fs::path& dir, const std::string& label, WalkGuard& guard,
                                          YamlFolder& f) {
    f.name = label;
    if (auto e = guard.checkFile(dir / "folder.yaml", label + "/folder.yaml")) return *e;
    auto content = readFileText(dir / "folder.yaml");
    if (content.index() != 0) return std::nullopt;
    const std::string invalid = "invalid YAML in " + label + "/folder.yaml: ";
    try {
        YAML::Node d = YAML::Load(std::get<0>(content));
        if (auto tooLarge = convert::yamlExpansionError(d, std::get<0>(content).size())) return invalid + *tooLarge;
        if (!d.IsMap()) d = YAML::Node(YAML::NodeType::Map);
        const Fields<YAML::Node> folder(d);
        f.id = number<std::int64_t>(folder, "id", "int64");
        f.name = text(folder, {"name"});
        f.sortOrder = number<double>(folder, "sortOrder", "float64");
        f.auth = authOf(folder);
        f.preScript = text(folder, {"preScript", "prescript"});
        f.postScript = text(folder, {"postScript", "postscript"});
        f.variables = variablesOf(folder);
        f.secrets = secretRowsIn(folder);
    } catch (const YAML::Exception& e) {
        return invalid + convert::yamlErrorText(e);
    } catch (const YamlDecodeError& e) {
        return invalid + e.text;
    }
    return std::nullopt;
}

// The request files of the folder `folder` (the walk's entry of `dir`) and of the folders below
// it, into `out`: the list of the top folder they run among. Each folder below gets an entry of
// its own in `folders`, after the one it lies in.
std::optional<std::string> readFolderRequests(const fs::path& dir, const std::string& label, std::uint32_t folder,
                                              std::vector<CheckedFile>& out, std::vector<YamlFolderEntry>& folders,
                                              WalkGuard& guard, RequestFiles& files, WalkedFiles& walked) {
    auto listed = sortedEntries(dir);
    if (auto* e = std::get_if<std::string>(&listed)) return *e;
    // Room for the folder's requests up front: grown one by one, a large folder's list would
    // keep up to twice the room it needs, and be held twice while it moves to a larger block.
    const auto& entries = std::get<0>(listed);
    out.reserve(out.size() + static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const auto& e) {
                    return !e.isDirectory && isYAMLRequestFile(e.name);
                })));
    for (const auto& entry : entries) {
        const std::string entryLabel = label + "/" + entry.name;
        if (entry.isDirectory) {
            if (auto e = guard.enter(dir, entry, entryLabel)) return e;
            YamlFolderEntry below;
            below.dirName = entry.name;
            below.label = entryLabel;
            below.parent = folder;
            if (auto e = readFolderFile(dir / entry.name, entryLabel, guard, below.folder)) return e;
            folders.push_back(std::move(below));
            const auto index = static_cast<std::uint32_t>(folders.size() - 1);
            if (auto e = readFolderRequests(dir / entry.name, entryLabel, index, out, folders, guard, files, walked))
                return e;
            guard.leave();
        } else if (isYAMLRequestFile(entry.name)) {
            // The listing tells links apart, so only a link costs a look at where it leads.
            if (entry.isSymlink)
                if (auto e = guard.checkFile(dir / entry.name, entryLabel)) return e;
            auto r = files.read(pathIn(dir, entry.name));
            if (auto* e = std::get_if<std::string>(&r)) return "error reading " + label + "/" + entry.name + ": " + *e;
            out.push_back(walked.add(dir, folder, entry.name, entry.isSymlink, std::get<Checked>(r)));
        }
    }
    return std::nullopt;
}

Loaded<YamlWalk> walkYAMLDirectory(const fs::path& dir) {
    auto listed = sortedEntries(dir);
    if (auto* e = std::get_if<std::string>(&listed)) return *e;
    YamlWalk w;
    WalkGuard guard(dir);
    RequestFiles files(dir, w.files.packed);
    for (const auto& entry : std::get<0>(listed)) {
        if (entry.isDirectory) {
            // environments/, the runners/ of an exported suite and dot-folders hold no requests.
            if (isSuiteSupportDirectory(entry.name)) continue;
            const auto failed = [&](const std::string& e) { return "error reading folder " + entry.name + ": " + e; };
            if (auto e = guard.enter(dir, entry, entry.name)) return failed(*e);
            YamlFolderEntry top;
            top.dirName = entry.name;
            top.label = entry.name;
            if (auto e = readFolderFile(dir / entry.name, entry.name, guard, top.folder)) return failed(*e);
            w.folders.push_back(std::move(top));
            const auto index = static_cast<std::uint32_t>(w.folders.size() - 1);
            std::vector<CheckedFile> requests;
            if (auto e =
                    readFolderRequests(dir / entry.name, entry.name, index, requests, w.folders, guard, files, w.files))
                return failed(*e);
            guard.leave();
            w.folders[index].requests = std::move(requests);
        } else if (isYAMLRequestFile(entry.name)) {
            if (entry.isSymlink)
                if (auto e = guard.checkFile(dir / entry.name, entry.name))
                    return "error reading " + entry.name + ": " + *e;
            auto r = files.read(pathIn(dir, entry.name));
            if (auto* e = std::get_if<std::string>(&r)) return "error reading " + entry.name + ": " + *e;
            w.requests.push_back(w.files.add(dir, 0, entry.name, entry.isSymlink, std::get<Checked>(r)));
        }
    }
    return w;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string quotedText(const std::string& text) {
    return "\"" + text + "\"";
}

bool isYamlName(const std::string& name) {
    return name.ends_with(".yaml") || name.ends_with(".yml");
}

std::string withoutYamlExtension(const std::string& name) {
    return name.substr(0, name.size() - (name.ends_with(".yml") ? 4 : 5));
}

struct EnvironmentFile {
    fs::path path;
    std::string base;  // the file's name without its extension: "dev" for environments/dev.yaml
};

// The file of the environment `name`: the file "<name>.yaml", else the one
// whose "name" is `name`; each first exactly, then ignoring case.
Loaded<EnvironmentFile> findEnvironment(const fs::path& envDir, const std::string& name) {
    // Environments hold values the requests send: like the requests, none comes from outside.
    const WalkGuard guard(envDir.parent_path());
    if (auto e = guard.checkInside(envDir, "environments")) return "error reading environments: " + *e;
    auto listed = sortedEntries(envDir);
    if (std::holds_alternative<std::string>(listed))
        return "environment " + quotedText(name) + " not found: there is no directory " + envDir.string();
    std::vector<EnvironmentFile> files;
    std::vector<std::string> names;  // what each file calls its environment
    for (const auto& entry : std::get<0>(listed)) {
        if (entry.isDirectory || !isYamlName(entry.name)) continue;
        const std::string label = "environments/" + entry.name;
        if (auto e = guard.checkInside(envDir / entry.name, label)) return "error reading " + label + ": " + *e;
        files.push_back({envDir / entry.name, withoutYamlExtension(entry.name)});
        auto doc = readYamlFile(files.back().path, "");
        const YAML::Node* d = std::get_if<YAML::Node>(&doc);
        const YAML::Node n = d ? (*d)["name"] : YAML::Node();
        names.push_back(n.IsDefined() && n.IsScalar() ? n.Scalar() : std::string());
    }
    for (const bool ignoreCase : {false, true}) {
        const auto same = [&](const std::string& a) { return ignoreCase ? lowered(a) == lowered(name) : a == name; };
        for (const auto& f : files) {
            if (same(f.base)) return f;
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!names[i].empty() && same(names[i])) return files[i];
        }
    }
    std::string available;
    for (const auto& f : files) available += (available.empty() ? "" : ", ") + f.base;
    return "environment " + quotedText(name) + " not found in " + envDir.string() +
           (available.empty() ? " (it holds no environments)" : " (environments: " + available + ")");
}

struct EnvironmentValues {
    std::int64_t id = 0;
    VarMap values;  // enabled variables with a value
    SecretRows secrets;
};

Loaded<EnvironmentValues> readEnvironmentValues(const EnvironmentFile& file) {
    const std::string invalid = "invalid YAML in environments/" + file.path.filename().string() + ": ";
    auto doc = readYamlFile(file.path, invalid);
    if (auto* e = std::get_if<std::string>(&doc)) return *e;
    EnvironmentValues out;
    try {
        const Fields<YAML::Node> d(std::get<YAML::Node>(doc));
        // The id names the environment's secrets; a file written by hand may give it as text.
        if (const YAML::Node* id = field(d, {"id"}); id && id->IsScalar()) {
            const std::string& t = id->Scalar();
            std::int64_t value = 0;
            if (std::from_chars(t.data(), t.data() + t.size(), value).ptr == t.data() + t.size()) out.id = value;
        }
        const YAML::Node vars = std::get<YAML::Node>(doc)["variables"];
        if (!vars.IsDefined() || vars.IsNull()) return out;
        if (!vars.IsSequence()) wrongType(vars, "variables", "list");
        std::vector<convert::EnvVarExport> rows;
        for (const auto& v : vars) {
            if (!v.IsMap()) wrongType(v, "variables", "mapping");
            const Fields<YAML::Node> variable(v);
            convert::EnvVarExport row{0, text(variable, {"key"}), text(variable, {"value"}), text(variable, {"type"}),
                                      flag(variable, {"enabled"})};
            // A value written beside a secret in the file is not the secret's: that one is in .env.
            if (row.Type == "secret") row.Value.clear();
            if (row.Enabled && !row.Value.empty()) out.values[row.Key] = row.Value;
            rows.push_back(std::move(row));
        }
        out.secrets = secretRowsOf(rows);
    } catch (const YamlDecodeError& e) {
        return invalid + e.text;
    }
    return out;
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// The value of a .env line: double quotes may hold \n, \" and \\ escapes
// (as the git export writes values with breaks or quotes), single quotes hold
// the text as it is.
std::string dotEnvValue(std::string value) {
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front())
        return value;
    const bool escapes = value.front() == '"';
    value = value.substr(1, value.size() - 2);
    if (!escapes) return value;
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[i + 1];
            if (next == 'n' || next == '"' || next == '\\') {
                out += next == 'n' ? '\n' : next;
                ++i;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// The secrets of the .env in `root`; a .env that leads out of it is refused.
Loaded<VarMap> readDotEnvFile(const fs::path& root) {
    const fs::path path = root / ".env";
    if (auto e = WalkGuard(root).checkInside(path, ".env")) return "error reading .env: " + *e;
    VarMap out;
    auto content = readFileText(path);
    if (content.index() != 0) return out;
    const std::string& all = std::get<0>(content);
    std::size_t start = 0;
    while (start <= all.size()) {
        auto end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        const std::string line = trimmed(all.substr(start, end - start));
        start = end + 1;
        const auto eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        out[trimmed(line.substr(0, eq))] = dotEnvValue(trimmed(line.substr(eq + 1)));
    }
    return out;
}

// `folderPath`: the ids of the folders the request lies in, outermost first; `folderAuth`: what
// the innermost of them that has an auth of its own hands an inheriting request.
Request buildYAMLRequest(const std::vector<std::string>& folderPath, const std::optional<AuthConfig>& collectionAuth,
                         const std::optional<AuthConfig>& folderAuth, YamlRequest y) {
    const std::string folderId = folderPath.empty() ? std::string() : folderPath.back();
    Request r;
    r.id = (y.id.empty() || y.id == "0") ? folderId + "/" + y.name : std::move(y.id);
    r.name = std::move(y.name);
    r.folderId = folderId;
    if (folderPath.size() > 1) r.folderPath = folderPath;
    r.variables = std::move(y.variables);
    r.method = std::move(y.method);
    r.url = std::move(y.url);
    r.headers = std::move(y.headers);
    r.parameters = std::move(y.parameters);
    r.body = std::move(y.body);
    r.auth = parseYAMLAuth(y.auth);
    if (!r.auth && !y.authOverridden) r.auth = folderAuth ? folderAuth : collectionAuth;
    if (r.auth && r.auth->type == "none") r.auth.reset();  // under a folder set to "No auth"
    r.prescript = std::move(y.preScript);
    r.postscript = std::move(y.postScript);
    r.timeout = y.timeout;
    r.receiveTimeout = y.receiveTimeout;
    r.followRedirects = y.followRedirects;
    r.verifySsl = y.verifySsl;
    r.skipParentScripts = y.skipParentScripts;
    r.transport = y.transport;
    return r;
}

template <typename T>
void sortBySortOrder(std::vector<T>& items, double T::*order) {
    std::stable_sort(items.begin(), items.end(), [order](const T& a, const T& b) { return a.*order < b.*order; });
}

// The top folders of a walk (those in no other folder) in their run order.
std::vector<std::uint32_t> topFoldersInOrder(const std::vector<YamlFolderEntry>& folders) {
    std::vector<std::uint32_t> tops;
    for (std::uint32_t i = 0; i < folders.size(); ++i)
        if (!folders[i].parent) tops.push_back(i);
    std::stable_sort(tops.begin(), tops.end(), [&](std::uint32_t a, std::uint32_t b) {
        return folders[a].folder.sortOrder < folders[b].folder.sortOrder;
    });
    return tops;
}

// A request file in the top-level runners/ directory, which holds runner
// presets and is not run; relative to `dir`.
std::optional<std::string> requestFileInRunners(const fs::path& dir) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir / "runners", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (it->is_regular_file(typeEc) && isYAMLRequestFile(it->path().filename().string()))
            return it->path().lexically_relative(dir).string();
    }
    return std::nullopt;
}

// The requests of a YAML collection directory in run order, each read from its file again when
// the run reaches it, with the folder and collection auth it falls back to.
class YamlRequestSource final : public RequestSource {
public:
    YamlRequestSource(const fs::path& root, std::optional<AuthConfig> collectionAuth, WalkedFiles files,
                      std::shared_ptr<const secrets::SecretValues> secrets, std::string qualifier)
        : root_(root),
          collectionAuth_(std::move(collectionAuth)),
          files_(std::move(files)),
          secrets_(std::move(secrets)),
          qualifier_(std::move(qualifier)) {}

    std::uint32_t addFolder(std::vector<std::string> path, std::optional<AuthConfig> auth) {
        folders_.push_back({std::move(path), std::move(auth)});
        return static_cast<std::uint32_t>(folders_.size() - 1);
    }
    void reserve(std::size_t n) { requests_.reserve(n); }
    void add(std::uint32_t folder, const CheckedFile& file) { requests_.push_back({file, folder}); }

    std::size_t size() const override { return requests_.size(); }
    bool inMemory() const override {
        return std::all_of(requests_.begin(), requests_.end(), [](const Entry& e) { return !e.file.packed.empty(); });
    }

    std::variant<Request, std::string> load(std::size_t index) const override {
        const auto& [file, folderIndex] = requests_.at(index);
        const Folder& folder = folders_[folderIndex];
        // The request as the walk read and checked it, when it was kept.
        if (auto kept = unpackYamlRequest(files_.packed.at(file.packed))) {
            const SecretRows rows = kept->secrets;
            Request r = buildYAMLRequest(folder.path, collectionAuth_, folder.auth, std::move(*kept));
            withOwnSecrets(r, rows);
            if (r.id.empty()) r.id = "req_" + std::to_string(index);
            return r;
        }
        const fs::path path = files_.path(file);
        const std::string label = path.lexically_relative(root_).string();
        if (file.link)
            if (auto e = WalkGuard(root_).checkFile(path, label)) return "error reading " + label + ": " + *e;
        auto read = readYAMLRequest(path);
        if (auto* e = std::get_if<std::string>(&read)) return "error reading " + label + ": " + *e;
        const SecretRows rows = std::get<YamlRequest>(read).secrets;
        Request r = buildYAMLRequest(folder.path, collectionAuth_, folder.auth, std::move(std::get<YamlRequest>(read)));
        withOwnSecrets(r, rows);
        if (r.id.empty()) r.id = "req_" + std::to_string(index);  // as ApplyDefaults gives a held request
        return r;
    }

private:
    // The secrets of the request's own scope, as it is sent: they are held only while it is.
    void withOwnSecrets(Request& r, const SecretRows& rows) const {
        std::int64_t id = 0;
        if (std::from_chars(r.id.data(), r.id.data() + r.id.size(), id).ptr != r.id.data() + r.id.size()) return;
        addScopeSecrets(r.variables, {secrets::ScopeKind::request, id}, rows, qualifier_, *secrets_);
    }

    struct Folder {
        std::vector<std::string> path;  // outermost first; empty at collection level
        std::optional<AuthConfig> auth;
    };
    struct Entry {
        CheckedFile file;
        std::uint32_t folder = 0;
    };
    fs::path root_;
    std::optional<AuthConfig> collectionAuth_;
    WalkedFiles files_;
    std::shared_ptr<const secrets::SecretValues> secrets_;
    std::string qualifier_;  // how earlier versions named this collection's secrets in .env
    std::vector<Folder> folders_;
    std::vector<Entry> requests_;
};

}  // namespace

std::optional<fs::path> exportRootAbove(const fs::path& dir) {
    std::error_code ec;
    fs::path self = fs::absolute(dir, ec).lexically_normal();
    if (self.filename().empty()) self = self.parent_path();
    // The export writes its documents into .tolvo/ at the top, also when it has no environments
    // (its .env may still hold the secrets of the collections' auth and variables).
    const auto isRoot = [&ec](const fs::path& d) {
        return fs::is_directory(d / "environments", ec) || fs::is_directory(d / ".tolvo", ec);
    };
    if (isRoot(dir)) return std::nullopt;
    const fs::path parent = self.parent_path();
    if (parent != self && isRoot(parent)) return parent;
    return std::nullopt;
}

std::variant<VarMap, std::string> dotEnvOf(const std::string& dir) {
    VarMap dotEnv;
    const auto exportRoot = exportRootAbove(fs::path(dir));
    for (const auto& root :
         exportRoot ? std::vector<fs::path>{*exportRoot, fs::path(dir)} : std::vector<fs::path>{fs::path(dir)}) {
        auto read = readDotEnvFile(root);
        if (auto* e = std::get_if<std::string>(&read)) return std::move(*e);
        for (const auto& [k, v] : std::get<VarMap>(read)) dotEnv[k] = v;
    }
    return dotEnv;
}

PayloadResult loadFromYAMLDirectory(const std::string& dirText, const std::string& envName, const VarMap& vars) {
    const fs::path dir(dirText);
    // Its scripts run with the requests: like them, it may not come from outside through a link.
    if (auto e = WalkGuard(dir).checkFile(dir / "collection.yaml", "collection.yaml"))
        return "failed to read collection.yaml: " + *e;
    auto collection = readYAMLCollection(dir / "collection.yaml");
    if (auto* e = std::get_if<std::string>(&collection)) return *e;
    const YamlCollection& c = std::get<YamlCollection>(collection);
    // A collection of a workspace export finds the workspace's environments and .env above it.
    const auto exportRoot = exportRootAbove(dir);
    std::optional<EnvironmentFile> environment;
    EnvironmentValues envValues;
    if (!envName.empty()) {
        auto found = findEnvironment((exportRoot ? *exportRoot : dir) / "environments", envName);
        if (auto* e = std::get_if<std::string>(&found)) return *e;
        environment = std::get<EnvironmentFile>(found);
        auto read = readEnvironmentValues(*environment);
        if (auto* e = std::get_if<std::string>(&read)) return *e;
        envValues = std::move(std::get<EnvironmentValues>(read));
    }
    auto walked = walkYAMLDirectory(dir);
    if (auto* e = std::get_if<std::string>(&walked)) return "failed to walk directory: " + *e;
    YamlWalk& w = std::get<YamlWalk>(walked);

    InputPayload p;
    p.mode = "sequential";
    p.parallelLimit = 0;
    // The scopes, lowest first as Send has them: the environment (its file and the secrets .env
    // holds for it), the collection, the folders, the request; what is given from outside
    // (TOLVO_VAR_<NAME>, --var) over them all.
    p.environmentVariables = envValues.values;
    auto readEnv = dotEnvOf(dirText);
    if (auto* e = std::get_if<std::string>(&readEnv)) return *e;
    const VarMap& dotEnv = std::get<VarMap>(readEnv);
    const auto secretValues = std::make_shared<const secrets::SecretValues>(runSecrets(dotEnv, vars));
    // The collection's directory, by which earlier versions qualified its secrets.
    std::string qualifier;
    {
        std::error_code ignored;
        auto own = fs::absolute(dir, ignored).lexically_normal();
        if (own.filename().empty()) own = own.parent_path();
        qualifier = own.filename().string();
    }
    // Names of scoped secrets go to their own scope only; the others are the environment's,
    // under the secrets of its own rows.
    addUnscopedDotEnv(p.environmentVariables, dotEnv, qualifier);
    if (environment)
        addScopeSecrets(p.environmentVariables, {secrets::ScopeKind::environment, envValues.id}, envValues.secrets,
                        environment->base, *secretValues);
    p.variables = c.variables;
    addScopeSecrets(p.variables, {secrets::ScopeKind::collection, c.id}, c.secrets, qualifier, *secretValues);
    p.overrides = runOverrides(vars);
    std::error_code ec;
    p.filesRoot = fs::absolute(dir, ec).lexically_normal().string();
    if (!c.preScript.empty() || !c.postScript.empty()) p.collectionScripts = ScriptPair{c.preScript, c.postScript};
    const auto collectionAuth = parseYAMLAuth(c.auth);

    auto source = std::make_shared<YamlRequestSource>(dir, collectionAuth, std::move(w.files), secretValues, qualifier);
    std::size_t total = w.requests.size();
    for (const auto& f : w.folders) total += f.requests.size();
    source->reserve(total);
    // Every folder as the source knows it: the ids from the outermost down to it, and the auth it
    // hands an inheriting request (its own, else that of the folder it lies in). A folder comes
    // after the one it lies in, so that one is made first.
    const std::size_t folderCount = w.folders.size();
    std::vector<std::uint32_t> sourceFolder(folderCount), topOf(folderCount);
    std::vector<std::vector<std::string>> paths(folderCount);
    std::vector<std::optional<AuthConfig>> auths(folderCount);
    for (std::uint32_t i = 0; i < folderCount; ++i) {
        const YamlFolderEntry& f = w.folders[i];
        if (f.parent) paths[i] = paths[*f.parent];
        paths[i].push_back(f.folder.id == 0 ? f.label : std::to_string(f.folder.id));
        auths[i] = folderAuthOf(f.folder.auth);
        if (!auths[i] && f.parent) auths[i] = auths[*f.parent];
        topOf[i] = f.parent ? topOf[*f.parent] : i;
        sourceFolder[i] = source->addFolder(paths[i], auths[i]);
    }
    const auto tops = topFoldersInOrder(w.folders);
    // The folders' scripts and variables in run order: each top folder's, then those below it.
    for (const std::uint32_t top : tops)
        for (std::uint32_t i = 0; i < folderCount; ++i) {
            if (topOf[i] != top) continue;
            const YamlFolder& f = w.folders[i].folder;
            const std::string& id = paths[i].back();
            if (!f.preScript.empty() || !f.postScript.empty())
                p.folderScripts.push_back({id, f.name, f.preScript, f.postScript});
            VarMap scope = f.variables;
            if (f.id != 0)
                addScopeSecrets(scope, {secrets::ScopeKind::folder, f.id}, f.secrets, qualifier, *secretValues);
            if (!scope.empty()) p.folderVariables[id] = std::move(scope);
        }
    std::vector<std::vector<std::string>>().swap(paths);
    for (const std::uint32_t top : tops) {
        auto& requests = w.folders[top].requests;
        sortBySortOrder(requests, &CheckedFile::sortOrder);
        for (const auto& r : requests) source->add(sourceFolder[r.folder], r);
        std::vector<CheckedFile>().swap(requests);
    }
    sortBySortOrder(w.requests, &CheckedFile::sortOrder);
    const std::uint32_t top = source->addFolder({}, std::nullopt);
    for (const auto& r : w.requests) source->add(top, r);
    std::vector<CheckedFile>().swap(w.requests);
    if (source->size() > 0) p.requestSource = std::move(source);
    // A run of nothing would pass; requests that sit where the run does not look are an error instead.
    if (p.requestCount() == 0) {
        if (auto file = requestFileInRunners(dir))
            return "no requests to run: " + *file +
                   " is a request file, but runners/ holds runner presets and is not run; move the requests into a "
                   "folder of their own";
    }
    ApplyDefaults(p);
    return p;
}

}  // namespace tolvo::cli::config
