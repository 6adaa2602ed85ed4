/*
 * Writes an export payload to disk as a test-suite directory and reports what was written. Export
 * drives the run: WriteYAMLDirectory puts down collection.yaml, a directory for each folder id
 * that has requests and a YAML file for each request; the variable analysis then feeds
 * WriteSupportFiles, and ValidateExportedDirectory reads the finished tree back. A failure stops
 * the export and travels up as a convert::Result, and nothing here removes the files written
 * before it. The YAML documents are built as YamlNode maps with their keys added in alphabetical
 * order. exportResultJson turns the final result into the JSON summary.
 */
#include "internal/export/suite_export.h"

#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>

#include "internal/convert/text_util.h"
#include "internal/export/slug.h"
#include "internal/export/yaml_emitter.h"
#include "internal/output/json_text.h"
#include "internal/output/quote_text.h"

namespace tolvo::cli::exporter {

namespace fs = std::filesystem;

namespace {

// Pairs the JSON key of an auth setting with a pointer to the AuthConfig member that holds it, so
// that one loop can visit many settings.
struct AuthSetting {
    const char* key;
    std::string config::AuthConfig::*field;
};

// The settings that buildAuthConfigJSON copies. A string added to AuthConfig reaches the exported
// file only once it has a row here. The auth type has no row because writeRequestFile stores it
// under its own key, authType.
constexpr AuthSetting kAuthSettings[] = {
    {"token", &config::AuthConfig::token},         {"username", &config::AuthConfig::username},
    {"password", &config::AuthConfig::password},   {"key", &config::AuthConfig::key},
    {"value", &config::AuthConfig::value},         {"in", &config::AuthConfig::in},
    {"secret", &config::AuthConfig::secret},       {"algorithm", &config::AuthConfig::algorithm},
    {"payload", &config::AuthConfig::payload},     {"headers", &config::AuthConfig::headers},
    {"clientId", &config::AuthConfig::clientId},   {"clientSecret", &config::AuthConfig::clientSecret},
    {"tokenUrl", &config::AuthConfig::tokenUrl},   {"scope", &config::AuthConfig::scope},
    {"grantType", &config::AuthConfig::grantType}, {"accessKey", &config::AuthConfig::accessKey},
    {"secretKey", &config::AuthConfig::secretKey}, {"sessionToken", &config::AuthConfig::sessionToken},
    {"region", &config::AuthConfig::region},       {"service", &config::AuthConfig::service},
};

// A subset of kAuthSettings, read by plaintextWarnings. The key doubles as the word shown in the
// warning.
constexpr AuthSetting kWarnedSettings[] = {
    {"token", &config::AuthConfig::token},         {"password", &config::AuthConfig::password},
    {"secret", &config::AuthConfig::secret},       {"clientSecret", &config::AuthConfig::clientSecret},
    {"secretKey", &config::AuthConfig::secretKey}, {"sessionToken", &config::AuthConfig::sessionToken},
};

// An id as an integer when it reads as a decimal 64-bit integer, else as text.
YamlNode idNode(const std::string& id) {
    std::int64_t value = 0;
    // from_chars accepts a minus sign but no plus, so a leading plus is stepped over first: "+42"
    // is read as 42.
    const char* begin = id.data() + (!id.empty() && id[0] == '+' ? 1 : 0);
    const auto res = std::from_chars(begin, id.data() + id.size(), value);
    // The whole text must be consumed and the value must fit: "12a" stops at the letter and
    // "9223372036854775808" overflows, so both stay text. An empty id stays text too.
    if (!id.empty() && res.ec == std::errc() && res.ptr == id.data() + id.size()) return YamlNode::integer(value);
    return YamlNode::str(id);
}

// Serves headers and parameters alike, whatever their element type, as long as it has enabled, key
// and value. Disabled rows are kept, and order is the position in the vector, counted from 0.
template <typename Pair>
YamlNode pairList(const std::vector<Pair>& items) {
    YamlNode list = YamlNode::list();
    for (std::size_t i = 0; i < items.size(); ++i) {
        YamlNode item = YamlNode::map();
        item.add("enabled", YamlNode::boolean(items[i].enabled)).add("key", YamlNode::str(items[i].key));
        item.add("order", YamlNode::integer(static_cast<long long>(i))).add("value", YamlNode::str(items[i].value));
        list.push(std::move(item));
    }
    return list;
}

// Puts the marker comment before the emitted mapping and replaces a file already at the path.
// Binary mode keeps Windows from turning line feeds into CR LF.
convert::Result<void> writeYAML(const fs::path& path, const YamlNode& mapping) {
    const std::string text = "# Tolvo — exported by tolvo-cli\n" + emitYaml(mapping);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a write that fails only at that point, on a full disk for
    // instance, still shows in the stream state tested next. A failed open leaves the stream
    // failed too and ends in the same branch.
    out.close();
    if (!out)
        return convert::fail("write " + path.string() + ": " +
                             std::error_code(errno, std::generic_category()).message());
    ::chmod(path.c_str(), 0644);
    return {};
}

// Scripts are optional twice over: collectionScripts as a whole may be absent, and either script
// in it may be empty. In both cases the key is left out instead of being written as an empty
// string.
convert::Result<void> writeCollectionFile(const fs::path& dir, const ExportPayload& p) {
    YamlNode doc = YamlNode::map();
    if (p.collectionId != 0) doc.add("id", YamlNode::integer(p.collectionId));
    doc.add("name", YamlNode::str(p.collectionName));
    if (p.run.collectionScripts && !p.run.collectionScripts->postscript.empty())
        doc.add("postScript", YamlNode::str(p.run.collectionScripts->postscript));
    if (p.run.collectionScripts && !p.run.collectionScripts->prescript.empty())
        doc.add("preScript", YamlNode::str(p.run.collectionScripts->prescript));
    doc.add("version", YamlNode::integer(1));
    return writeYAML(dir / "collection.yaml", doc);
}

// The name arrives as displayed, before sanitizeDirName cleaned it for the directory, so
// folder.yaml is where the original spelling survives.
convert::Result<void> writeFolderFile(const fs::path& dir, const std::string& folderId, const std::string& name,
                                      const ExportPayload& p) {
    YamlNode doc = YamlNode::map();
    doc.add("id", idNode(folderId)).add("name", YamlNode::str(name));
    if (p.collectionId != 0) doc.add("parentCollectionId", YamlNode::integer(p.collectionId));
    // A folder without scripts may have no entry, which is no error: the end iterator is tested
    // before each use. If an id occurs twice, the first entry counts.
    const auto script = std::find_if(p.run.folderScripts.begin(), p.run.folderScripts.end(),
                                     [&](const auto& f) { return f.folderId == folderId; });
    if (script != p.run.folderScripts.end() && !script->postscript.empty())
        doc.add("postScript", YamlNode::str(script->postscript));
    if (script != p.run.folderScripts.end() && !script->prescript.empty())
        doc.add("preScript", YamlNode::str(script->prescript));
    doc.add("version", YamlNode::integer(1));
    return writeYAML(dir / "folder.yaml", doc);
}

// Writes one request file and enters its name in taken. Optional parts are left out when absent,
// whereas method, name and url are written even when empty, so the later validation reports them
// as empty and not as missing.
convert::Result<void> writeRequestFile(const fs::path& dir, const config::Request& r, std::int64_t sortOrder,
                                       std::int64_t collectionId, std::set<std::string>& taken) {
    YamlNode doc = YamlNode::map();
    if (r.auth) {
        const std::string config = buildAuthConfigJSON(r.auth);
        // The text is empty when no setting is filled in. authType is still written then, so a
        // type without settings survives.
        if (!config.empty()) doc.add("authConfig", YamlNode::str(config));
        doc.add("authType", YamlNode::str(r.auth->type));
    }
    if (r.body) {
        if (!r.body->content.empty()) doc.add("body", YamlNode::str(r.body->content));
        if (!r.body->contentType.empty()) doc.add("bodyContentType", YamlNode::str(r.body->contentType));
        doc.add("bodyType", YamlNode::str(r.body->type));
    }
    // A request names its parent in one of two ways: inside a folder through folderId and
    // parentId, which carry the same id, or at the top level through collectionId. A top-level
    // request of a collection with id 0 gets none of these keys.
    if (r.folderId.empty() && collectionId != 0) doc.add("collectionId", YamlNode::integer(collectionId));
    if (!r.folderId.empty()) doc.add("folderId", idNode(r.folderId));
    if (!r.headers.empty()) doc.add("headers", pairList(r.headers));
    if (!r.id.empty()) doc.add("id", idNode(r.id));
    doc.add("method", YamlNode::str(r.method)).add("name", YamlNode::str(r.name));
    if (!r.parameters.empty()) doc.add("parameters", pairList(r.parameters));
    if (!r.folderId.empty()) doc.add("parentId", idNode(r.folderId));
    if (!r.postscript.empty()) doc.add("postScript", YamlNode::str(r.postscript));
    if (!r.prescript.empty()) doc.add("preScript", YamlNode::str(r.prescript));
    doc.add("sortOrder", YamlNode::integer(sortOrder))
        .add("url", YamlNode::str(r.url))
        .add("version", YamlNode::integer(1));
    // A generated name has an underscore between method and slug, so it cannot collide with
    // collection.yaml or folder.yaml in the same directory.
    return writeYAML(dir / GenerateFilenameUnique(r.method, r.name, taken), doc);
}

// taken starts empty on each call, so names need to differ only within one directory. Two GET
// requests called "List users" become GET_list-users.yaml and GET_list-users-2.yaml. The index
// becomes sortOrder, which therefore restarts at 0 in each folder and at the top level.
convert::Result<void> writeRequests(const fs::path& dir, const std::vector<const config::Request*>& requests,
                                    std::int64_t collectionId) {
    std::set<std::string> taken;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (auto r = writeRequestFile(dir, *requests[i], static_cast<std::int64_t>(i), collectionId, taken); !r)
            return r;
    }
    return {};
}

// Checks each warned setting separately, so one request can yield several warnings.
std::vector<std::string> plaintextWarnings(const ExportPayload& p) {
    std::vector<std::string> out;
    for (const auto& r : p.run.requests) {
        if (!r.auth) continue;
        for (const auto& s : kWarnedSettings) {
            const std::string& value = (*r.auth).*s.field;
            // Two opening braces anywhere in the value count as a variable reference: "{{token}}"
            // and "Bearer {{token}}" give no warning, "abc123" gives one.
            if (!value.empty() && value.find("{{") == std::string::npos) {
                out.push_back("request " + cli::quoted(r.name) + " has plaintext " + s.key +
                              " — consider using {{variables}}");
            }
        }
    }
    return out;
}

}  // namespace

// The caller stores this JSON text as a plain string inside the YAML. nlohmann::json keeps object
// keys sorted, so the order of kAuthSettings does not decide the order of the keys. Empty text
// means no auth or no filled-in setting.
std::string buildAuthConfigJSON(const std::optional<config::AuthConfig>& auth) {
    if (!auth) return {};
    nlohmann::json settings = nlohmann::json::object();
    for (const auto& s : kAuthSettings) {
        if (!((*auth).*s.field).empty()) settings[s.key] = (*auth).*s.field;
    }
    return settings.empty() ? std::string() : jsonText(settings);
}

// try_emplace leaves an existing entry alone, so a name from folderNames wins and the name carried
// by the folder's scripts only fills gaps.
std::map<std::string, std::string> folderNameTable(const ExportPayload& p) {
    std::map<std::string, std::string> table = p.folderNames;
    for (const auto& f : p.run.folderScripts) table.try_emplace(f.folderId, f.name);
    return table;
}

convert::Result<void> WriteYAMLDirectory(const std::string& outputDir, const ExportPayload& p) {
    std::error_code ec;
    fs::create_directories(outputDir, ec);
    if (ec) return convert::fail("create output dir: " + ec.message());
    const fs::path root(outputDir);
    if (auto r = writeCollectionFile(root, p); !r) return r;
    // These pointers, and those in groups, refer to elements of p.run.requests, so that vector
    // must not change until the last request is written.
    std::vector<const config::Request*> topLevel;
    std::vector<std::pair<std::string, std::vector<const config::Request*>>> groups;  // in order of first appearance
    for (const auto& r : p.run.requests) {
        if (r.folderId.empty()) {
            topLevel.push_back(&r);
            continue;
        }
        // The order of first appearance also decides which of two like-named folders gets the
        // plain directory name and which the number. A folder without requests forms no group and
        // gets no directory.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == r.folderId; });
        if (it == groups.end()) it = groups.insert(groups.end(), {r.folderId, {}});
        it->second.push_back(&r);
    }
    const auto names = folderNameTable(p);
    // Directory names that the suite's own layout uses stay free; two folders
    // whose names clean up alike get numbered directories. Names are compared
    // without case: on the file systems of macOS and Windows "Runners" is the
    // preset's runners/ directory.
    std::set<std::string> takenDirs = {"environments", "runners"};
    const fs::path cleanRoot = root.lexically_normal();
    for (const auto& [folderId, requests] : groups) {
        const auto named = names.find(folderId);
        // A folder whose name is unknown or empty goes by its id.
        const std::string display = named != names.end() && !named->second.empty() ? named->second : folderId;
        // "My API" and "My-API" both clean up to My-API, so the second becomes My-API-2. A folder
        // called "Runners" becomes Runners-2.
        const std::string dirName = uniqueName(sanitizeDirName(display), takenDirs);
        const fs::path dir = (root / dirName).lexically_normal();
        // Seen from the root, a directory outside it has a relative path that begins with "..".
        // sanitizeDirName lets neither dots nor separators through, so this check is a second
        // barrier that does not depend on the cleaning rules.
        const fs::path inside = dir.lexically_relative(cleanRoot);
        if (inside.empty() || *inside.begin() == "..")
            return convert::fail("folder name " + cli::quoted(display) + " would escape output directory");
        fs::create_directories(dir, ec);
        if (ec) return convert::fail("create folder dir " + cli::quoted(dirName) + ": " + ec.message());
        if (auto r = writeFolderFile(dir, folderId, display, p); !r) return r;
        if (auto r = writeRequests(dir, requests, p.collectionId); !r) return r;
    }
    return writeRequests(root, topLevel, p.collectionId);
}

convert::Result<ExportResult> Export(const std::string& outputDir, const ExportPayload& p) {
    if (auto r = WriteYAMLDirectory(outputDir, p); !r) return convert::fail("write YAML directory: " + r.error());
    ExportResult result;
    const UsedVariables used = FindUsedVariables(p.run.requests);
    result.autoGenerated = FindAutoGeneratedVariables(p.run.requests, p.run.collectionScripts, p.run.folderScripts);
    result.dependencies = ComputeDependencies(used, result.autoGenerated);
    // Runs after the variable analysis because it takes both of its lists. On success it carries
    // warnings, which follow the plaintext ones in the result.
    auto supportWarnings = WriteSupportFiles(outputDir, p, result.dependencies, result.autoGenerated);
    if (!supportWarnings) return convert::fail("write support files: " + supportWarnings.error());
    result.warnings = plaintextWarnings(p);
    result.warnings.insert(result.warnings.end(), supportWarnings->begin(), supportWarnings->end());
    // Comes after the writing steps because it reads the directory back from disk. What it finds
    // goes into the result and does not make the export fail.
    result.validationIssues = ValidateExportedDirectory(outputDir);
    // The set counts a folder id once however many requests share it: five requests spread over
    // two folders give a folderCount of 2.
    std::set<std::string> folders;
    for (const auto& r : p.run.requests) {
        if (!r.folderId.empty()) folders.insert(r.folderId);
    }
    result.outputDir = outputDir;
    result.requestCount = static_cast<std::int64_t>(p.run.requests.size());
    result.folderCount = static_cast<std::int64_t>(folders.size());
    return result;
}

// ordered_json keeps the keys in the order in which they are assigned here.
nlohmann::ordered_json exportResultJson(const ExportResult& r) {
    nlohmann::ordered_json out;
    out["type"] = "export";
    out["outputDir"] = r.outputDir;
    out["requestCount"] = r.requestCount;
    out["folderCount"] = r.folderCount;
    out["dependencies"] = nullptr;
    for (const auto& d : r.dependencies)
        out["dependencies"].push_back({{"key", d.Key}, {"usedIn", d.UsedIn}, {"source", d.Source}});
    out["autoGenerated"] = nullptr;
    for (const auto& a : r.autoGenerated) out["autoGenerated"].push_back({{"key", a.Key}, {"setBy", a.SetBy}});
    if (!r.warnings.empty()) out["warnings"] = r.warnings;
    if (!r.validationIssues.empty()) {
        for (const auto& i : r.validationIssues)
            out["validationIssues"].push_back({{"file", i.File}, {"issue", i.Issue}, {"severity", i.Severity}});
    }
    return out;
}

}  // namespace tolvo::cli::exporter
