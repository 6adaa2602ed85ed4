/*
 * Loads a run payload from a collection directory and picks the layout: a YAML collection, a
 * workspace export holding YAML collections, or the JSON layout read here. For JSON it reads
 * collection.json, then the environment template, then walks the folders and request files, and at
 * last merges variables, resolves inherited auth and puts the requests in order. One WalkGuard is
 * passed down the whole walk, each enter() paired with a leave(). Errors travel up as text, and
 * each level puts its own place in front.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "internal/config/directory_files.h"
#include "internal/config/directory_loader.h"
#include "internal/config/json_decode.h"

namespace tolvo::cli::config {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace jsondecode;

struct CollectionFile {
    std::string version;
    std::string prescript;
    std::string postscript;
    // Unset when the file has no "auth", which differs from an auth with empty fields: a request
    // that inherits then ends up with none.
    std::optional<AuthConfig> auth;
    std::map<std::string, std::string> variables;
};

struct FolderFile {
    std::string name;
    std::string prescript;
    std::string postscript;
    std::optional<AuthConfig> auth;
};

// A request file as read, before buildRequest() gives it its id and its inherited auth.
struct RequestEntry {
    std::string baseName;  // file name without ".json"
    Request request;
    // Sort key within a folder; a file without "order" counts as 0.
    int order = 0;
};

struct FolderEntry {
    std::string dirName;
    FolderFile folder;
    // Includes the requests of nested sub-directories, flattened into the top-level folder.
    std::vector<RequestEntry> requests;
};

struct Walked {
    std::vector<FolderEntry> folders;
    std::vector<RequestEntry> requests;
};

// A value or the error message; callers test for the std::string alternative first.
template <typename T>
using Loaded = std::variant<T, std::string>;

// The JSON object of a text; `invalid` prefixes a decoding failure.
Loaded<json> decodeJson(const std::string& text, const std::string& invalid) {
    try {
        json doc = common::parseJson<json>(text);
        // The readers need an object, so a file holding [1] is refused here: cannot decode array
        // into field "file" of type object.
        objectOf(doc, "file");
        return doc;
    } catch (const json::exception& e) {
        return invalid + e.what();
    } catch (const DecodeError& e) {
        return invalid + e.text;
    }
}

// The JSON object of a file: a reading error as it is, a decoding one after `invalid`.
Loaded<json> readJsonFile(const fs::path& path, const std::string& invalid) {
    auto text = readFileText(path);
    // Passed on without `invalid`, since a file that cannot be opened is not bad JSON.
    if (auto* e = std::get_if<1>(&text)) return e->text;
    return decodeJson(std::get<0>(text), invalid);
}

std::optional<AuthConfig> authOf(const json& doc) {
    const json* a = member(doc, "auth");
    if (!a) return std::nullopt;
    return readAuth(objectOf(*a, "auth"));
}

Loaded<CollectionFile> readCollectionFile(const fs::path& path) {
    auto decoded = readJsonFile(path, "invalid JSON in collection.json: ");
    if (auto* e = std::get_if<std::string>(&decoded)) return "failed to read collection.json: " + *e;
    const json& o = std::get<json>(decoded);
    CollectionFile c;
    try {
        readText(o, "version", c.version);
        readText(o, "prescript", c.prescript);
        readText(o, "postscript", c.postscript);
        c.auth = authOf(o);
        readMap(o, "variables", c.variables);
    } catch (const DecodeError& e) {
        // Repeats both prefixes that a syntax error gets from readJsonFile() and the return above,
        // so the two kinds of error read alike.
        return "failed to read collection.json: invalid JSON in collection.json: " + e.text;
    }
    return c;
}

bool isRequestFile(const std::string& name) {
    // The suffix test minds case and the reserved names do not: "Folder.json" is no request
    // because it lowers to "folder.json", and "list.JSON" fails at the suffix. "dev.env.json" is
    // left out as an environment template wherever it lies.
    if (!name.ends_with(".json")) return false;
    const std::string low = common::asciiLower(name);
    return low != "folder.json" && low != "collection.json" && low != "template.env.json" &&
           !low.ends_with(".env.json");
}

Loaded<RequestEntry> readRequestFile(const fs::path& path) {
    auto decoded = readJsonFile(path, "invalid JSON: ");
    if (auto* e = std::get_if<std::string>(&decoded)) return *e;
    RequestEntry entry;
    const std::string file = path.filename().string();
    // Needs a name ending in ".json", which isRequestFile() has checked in the callers:
    // "get-user.json" has 13 characters, and dropping 5 leaves "get-user".
    entry.baseName = file.substr(0, file.size() - 5);
    try {
        entry.request = readRequest(std::get<json>(decoded));
        readInt(std::get<json>(decoded), "order", entry.order);
    } catch (const DecodeError& e) {
        return "invalid JSON: " + e.text;
    } catch (const RequestShapeError& e) {
        // No "invalid JSON" in front, since the JSON itself is well formed.
        return e.text;
    }
    return entry;
}

// Adds the request files of `dir` and of its sub-directories to `out`.
std::optional<std::string> readFolderRequests(const fs::path& dir, const std::string& label,
                                              std::vector<RequestEntry>& out, WalkGuard& guard) {
    auto listed = sortedEntries(dir);
    if (auto* e = std::get_if<std::string>(&listed)) return *e;
    for (const auto& entry : std::get<0>(listed)) {
        const std::string entryLabel = label + "/" + entry.name;
        if (entry.isDirectory) {
            // On an error the walk returns without leave(). That is fine because the error ends
            // the whole walk and the guard goes with it; a caller that went on after an error
            // would have to restore the balance.
            if (auto e = guard.enter(dir, entry, entryLabel)) return e;
            if (auto e = readFolderRequests(dir / entry.name, entryLabel, out, guard)) return e;
            guard.leave();
        } else if (isRequestFile(entry.name)) {
            if (auto e = guard.checkFile(dir / entry.name, entryLabel)) return e;
            auto r = readRequestFile(dir / entry.name);
            // The label is the path from the collection's root, such as "users/admin", so the
            // message names the file without the directory given on the command line.
            if (auto* e = std::get_if<std::string>(&r)) return "error reading " + label + "/" + entry.name + ": " + *e;
            out.push_back(std::move(std::get<RequestEntry>(r)));
        }
    }
    return std::nullopt;
}

Loaded<FolderEntry> readFolder(const fs::path& dir, const std::string& label, WalkGuard& guard) {
    FolderEntry f;
    f.dirName = dir.filename().string();
    // Stands when folder.json cannot be read, the usual case being a folder without one.
    f.folder.name = f.dirName;
    if (auto e = guard.checkFile(dir / "folder.json", label + "/folder.json")) return *e;
    // A reading error is passed over here, while a file that is read but does not decode fails the
    // load.
    if (auto text = readFileText(dir / "folder.json"); text.index() == 0) {
        auto decoded = decodeJson(std::get<0>(text), "invalid JSON in " + label + "/folder.json: ");
        if (auto* e = std::get_if<std::string>(&decoded)) return *e;
        const json& o = std::get<json>(decoded);
        try {
            // Once folder.json decodes, its own name counts, and the directory name no longer
            // fills in for a missing one.
            f.folder.name.clear();
            readText(o, "name", f.folder.name);
            readText(o, "prescript", f.folder.prescript);
            readText(o, "postscript", f.folder.postscript);
            f.folder.auth = authOf(o);
        } catch (const DecodeError& e) {
            return "invalid JSON in " + label + "/folder.json: " + e.text;
        }
    }
    if (auto e = readFolderRequests(dir, label, f.requests, guard)) return *e;
    return f;
}

Loaded<Walked> walkDirectory(const fs::path& dir) {
    auto listed = sortedEntries(dir);
    if (auto* e = std::get_if<std::string>(&listed)) return *e;
    Walked w;
    // Made from `dir` itself, so a collection directory given through a symbolic link is resolved
    // first and its real place becomes the root.
    WalkGuard guard(dir);
    for (const auto& entry : std::get<0>(listed)) {
        if (entry.isDirectory) {
            // Skipped at the top level alone; a directory of this name deeper down is walked like
            // any other.
            if (entry.name == "environments") continue;
            if (auto e = guard.enter(dir, entry, entry.name)) return "error reading folder " + entry.name + ": " + *e;
            // The guard must already have entered this directory, as readFolder() goes straight to
            // its files and sub-directories.
            auto f = readFolder(dir / entry.name, entry.name, guard);
            if (auto* e = std::get_if<std::string>(&f)) return "error reading folder " + entry.name + ": " + *e;
            guard.leave();
            w.folders.push_back(std::move(std::get<FolderEntry>(f)));
        } else if (isRequestFile(entry.name)) {
            if (auto e = guard.checkFile(dir / entry.name, entry.name))
                return "error reading " + entry.name + ": " + *e;
            auto r = readRequestFile(dir / entry.name);
            if (auto* e = std::get_if<std::string>(&r)) return "error reading " + entry.name + ": " + *e;
            w.requests.push_back(std::move(std::get<RequestEntry>(r)));
        }
    }
    return w;
}

// Defaults of the environment template: "<name>.env.json" when it exists,
// else "template.env.json"; problems contribute nothing, but a template that leads out of the
// directory is refused.
Loaded<std::map<std::string, std::string>> readTemplateVars(const fs::path& dir, const std::string& envName) {
    const fs::path envDir = dir / "environments";
    fs::path file = envDir / "template.env.json";
    std::error_code ec;
    // With envName "dev" this picks environments/dev.env.json when it exists. Otherwise the
    // template stays chosen, so a mistyped environment name gives no error here.
    if (!envName.empty() && fs::exists(envDir / (envName + ".env.json"), ec)) file = envDir / (envName + ".env.json");
    const std::string label = "environments/" + file.filename().string();
    // checkInside() and not checkFile(), because `environments` may itself be a link, and no
    // enter() has vetted it.
    if (auto e = WalkGuard(dir).checkInside(file, label)) return "error reading " + label + ": " + *e;
    std::map<std::string, std::string> out;
    auto decoded = readJsonFile(file, "");
    if (!std::holds_alternative<json>(decoded)) return out;
    const json* vars = member(std::get<json>(decoded), "variables");
    // A template's "variables" is a list of objects with "key" and "default", unlike the
    // name-to-value object in collection.json.
    if (!vars || !vars->is_array()) return out;
    for (const auto& v : *vars) {
        if (!v.is_object()) continue;
        const json* key = member(v, "key");
        const json* def = member(v, "default");
        // An empty default is left out, so the variable stays undefined in this scope instead of
        // becoming an empty text. When a key repeats, the later default wins.
        if (key && key->is_string() && def && def->is_string() && !def->get<std::string>().empty()) {
            out[key->get<std::string>()] = def->get<std::string>();
        }
    }
    return out;
}

Request buildRequest(const std::string& folderId, const std::optional<AuthConfig>& collectionAuth,
                     const std::optional<AuthConfig>& folderAuth, RequestEntry entry) {
    Request r = std::move(entry.request);
    // Replaces whatever id and folder the file gave: list.json in folder users becomes
    // "users/list", and ping.json at the root "/ping".
    r.id = folderId + "/" + entry.baseName;
    if (r.name.empty()) r.name = entry.baseName;
    r.folderId = folderId;
    // A timeout of 0 is taken as not given, so a file cannot ask for 0.
    if (r.timeout == 0) r.timeout = 30;
    // A request that has no auth at all does not inherit. One of type "inherit" takes the folder's
    // auth if that has a type of its own; with a folder type of "" or "inherit" it takes the
    // collection's, which may be unset.
    if (r.auth && r.auth->type == "inherit") {
        if (folderAuth && !folderAuth->type.empty() && folderAuth->type != "inherit")
            r.auth = folderAuth;
        else
            r.auth = collectionAuth;
    }
    return r;
}

void sortByOrder(std::vector<RequestEntry>& requests) {
    // Stable, so equal orders keep the walk's name order: a, b and c with orders 2, 0 and 0 come
    // out as b, c, a.
    std::stable_sort(requests.begin(), requests.end(),
                     [](const RequestEntry& a, const RequestEntry& b) { return a.order < b.order; });
}

PayloadResult loadFromJSONDirectory(const fs::path& dir, const std::string& envName, const VarMap& vars,
                                    logger::Logger& log) {
    // Its scripts run with the requests: like them, it may not come from outside through a link.
    if (auto e = WalkGuard(dir).checkFile(dir / "collection.json", "collection.json"))
        return "failed to read collection.json: " + *e;
    // Read before the template and the walk, so a directory without collection.json fails here,
    // before its sub-directories are touched.
    auto collection = readCollectionFile(dir / "collection.json");
    if (auto* e = std::get_if<std::string>(&collection)) return *e;
    CollectionFile& c = std::get<CollectionFile>(collection);
    const auto templateRead = readTemplateVars(dir, envName);
    if (auto* e = std::get_if<std::string>(&templateRead)) return *e;
    const auto& templateVars = std::get<std::map<std::string, std::string>>(templateRead);
    auto walked = walkDirectory(dir);
    if (auto* e = std::get_if<std::string>(&walked)) return "failed to walk directory: " + *e;
    Walked& w = std::get<Walked>(walked);
    log.Debug("Directory scanned", {logger::Int("folderCount", static_cast<std::int64_t>(w.folders.size())),
                                    logger::Int("requestCount", static_cast<std::int64_t>(w.requests.size()))});

    InputPayload p;
    p.version = c.version.empty() ? "1.0" : c.version;
    p.mode = "sequential";
    p.parallelLimit = 0;
    // The scopes as Send orders them: the environment's defaults below the collection's
    // variables; what is given from outside (TOLVO_VAR_<NAME>, --var) over both.
    p.environmentVariables = templateVars;
    p.variables = c.variables;
    // Names from the environment arrive lower-cased, names in `vars` as they were given. The
    // second loop overwrites the first: TOLVO_VAR_HOST=a with a `host` of b gives b.
    for (const auto& [k, v] : prefixedEnvironmentVariables(true)) p.overrides[k] = v;
    for (const auto& [k, v] : vars) p.overrides[k] = v;
    // The set is built when debug output is wanted, and logs a name once even if several scopes
    // hold it. Names are logged, not values.
    if (log.wants(logger::kDebug)) {
        std::set<std::string> names;
        for (const auto* scope : {&p.environmentVariables, &p.variables, &p.overrides})
            for (const auto& [k, v] : *scope) names.insert(k);
        for (const auto& k : names) log.Debug("Variable resolved from env", {logger::String("key", k)});
    }
    // Left unset when both scripts are empty; one of the two is enough to set the pair.
    if (!c.prescript.empty() || !c.postscript.empty()) p.collectionScripts = ScriptPair{c.prescript, c.postscript};

    std::sort(w.folders.begin(), w.folders.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.dirName < b.dirName; });
    // Folders come in order of directory name, and the requests lying at the root follow after all
    // of them.
    for (auto& f : w.folders) {
        if (!f.folder.prescript.empty() || !f.folder.postscript.empty()) {
            // The directory name is the key here and the folderId that buildRequest() gets below;
            // the two must stay equal for a request to match its folder's scripts.
            p.folderScripts.push_back({f.dirName, f.folder.name, f.folder.prescript, f.folder.postscript});
        }
        sortByOrder(f.requests);
        for (auto& r : f.requests) p.requests.push_back(buildRequest(f.dirName, c.auth, f.folder.auth, std::move(r)));
    }
    sortByOrder(w.requests);
    // Requests at the root have no folder auth, so "inherit" goes straight to the collection's.
    for (auto& r : w.requests) p.requests.push_back(buildRequest("", c.auth, std::nullopt, std::move(r)));
    // Comes after the last request is added, so that the defaults are applied to the complete
    // payload.
    ApplyDefaults(p);
    return p;
}

}  // namespace

bool isYAMLDirectory(const std::string& dir) {
    std::error_code ec;
    // symlink_status() does not follow a link, so a dangling collection.yaml still marks the
    // directory as YAML, and the YAML reader deals with it. A lookup that fails for a reason other
    // than absence sets `ec` and gives false.
    return fs::symlink_status(fs::path(dir) / "collection.yaml", ec).type() != fs::file_type::not_found && !ec;
}

// The collection directories a git export of a workspace writes side by side.
std::vector<std::string> exportedCollections(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    // A collection.json makes this a JSON collection, even when YAML collections lie in its
    // sub-directories.
    if (fs::exists(fs::path(dir) / "collection.json", ec)) return out;
    auto listed = sortedEntries(dir);
    // A listing error gives an empty result; the caller then takes the JSON path, which reports
    // what it cannot read.
    if (auto* entries = std::get_if<0>(&listed)) {
        for (const auto& entry : *entries) {
            // Links are not followed here, so a linked collection does not count towards the
            // number found.
            if (entry.isDirectory && !entry.isSymlink && !entry.name.starts_with(".") && entry.name != "environments" &&
                isYAMLDirectory((fs::path(dir) / entry.name).string()))
                out.push_back(entry.name);
        }
    }
    return out;
}

PayloadResult LoadFromDirectoryWithLogger(const std::string& dir, const std::string& envName, const VarMap& vars,
                                          logger::Logger& log) {
    log.Debug("Loading collection", {logger::String("dirPath", dir)});
    // Tested first, so a directory holding both collection.yaml and collection.json is read as
    // YAML.
    if (isYAMLDirectory(dir)) {
        log.Debug("Detected YAML format");
        return loadFromYAMLDirectory(dir, envName, vars);
    }
    if (const auto collections = exportedCollections(dir); !collections.empty()) {
        // One collection leaves no doubt about what to run. With several, such as a and b under
        // ws, the load fails and the message lists "a, b" and suggests ws/a, the first by name.
        if (collections.size() == 1) {
            log.Debug("Detected a workspace export of one collection");
            return loadFromYAMLDirectory((fs::path(dir) / collections.front()).string(), envName, vars);
        }
        std::string names;
        for (const auto& c : collections) names += (names.empty() ? "" : ", ") + c;
        return dir + " holds " + std::to_string(collections.size()) + " collections (" + names +
               "): run one of them, e.g. tolvo-cli " + (fs::path(dir) / collections.front()).string();
    }
    log.Debug("Detected JSON format");
    return loadFromJSONDirectory(dir, envName, vars, log);
}

}  // namespace tolvo::cli::config
