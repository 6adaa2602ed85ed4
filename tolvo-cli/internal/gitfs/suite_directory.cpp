#include "internal/gitfs/suite_directory.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

#include "common/crypto/digest.h"
#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "internal/config/suite_layout.h"
#include "internal/export/dependencies.h"
#include "internal/export/slug.h"
#include "internal/gitfs/entity_writer.h"
#include "internal/gitfs/file_io.h"
#include "internal/gitfs/secrets_files.h"
#include "internal/output/quote_text.h"

namespace tolvo::cli::gitfs {

namespace fs = std::filesystem;

namespace {

using exporter::ExportPayload;

// The payload's ids as the YAML files keep them: a decimal id as it is, any other text (the
// "req_3" a request without an id gets) a negative number of its own.
class SuiteIds {
public:
    std::int64_t of(const std::string& text) {
        std::int64_t value = 0;
        const char* begin = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
        const auto res = std::from_chars(begin, text.data() + text.size(), value);
        if (!text.empty() && res.ec == std::errc() && res.ptr == text.data() + text.size()) return value;
        const auto [it, added] = others_.try_emplace(text, -static_cast<std::int64_t>(others_.size() + 1));
        return it->second;
    }

private:
    std::map<std::string, std::int64_t> others_;
};

// The short raw type a request file keeps for a media type ("json" for application/json);
// empty for one it has no name for.
std::string shortRawType(const std::string& mediaType) {
    static const std::map<std::string, std::string> names = {{"application/json", "json"},
                                                             {"application/xml", "xml"},
                                                             {"text/html", "html"},
                                                             {"text/plain", "text"},
                                                             {"application/javascript", "javascript"}};
    const auto it = names.find(common::asciiLower(mediaType));
    return it == names.end() ? std::string() : it->second;
}

struct StoredBody {
    std::string type = "none", contentType, data;
};

// A raw text as a body document under the member its content type names.
StoredBody rawBody(const std::string& mediaType, const std::string& content) {
    const std::string named = shortRawType(mediaType);
    StoredBody out{"raw", named.empty() ? mediaType : named, ""};
    if (content.empty()) return out;
    const nlohmann::json doc{{"activeRawContentType", common::asciiLower(out.contentType)},
                             {rawBodyKey(out.contentType), content}};
    out.data = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return out;
}

// A file of this computer that the app could not read, as the suite names it: "files/<name>".
std::string suiteFileName(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    if (name.empty()) name = "file";
    return std::string(config::kCopiedFilesDirectory) + "/" + name;
}

// A form-data body's fields with the file rows the app could not read (those named by a path)
// named as files of the suite.
std::string withSuiteFileNames(const std::string& content) {
    auto items = common::parseJson<nlohmann::json>(content, false);
    if (!items.is_array()) return content;
    bool changed = false;
    for (auto& item : items) {
        const auto path = item.is_object() ? item.find("filePath") : item.end();
        if (path == item.end() || !path->is_string()) continue;
        *path = suiteFileName(path->get<std::string>());
        changed = true;
    }
    return changed ? items.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) : content;
}

// The run body as a request file keeps it, such that reading the file gives the same run body:
// raw texts as body documents, the other kinds under the stored type the reader turns back into
// the run's (form_data -> formdata, x_www_form_urlencoded -> form) with their content as text.
StoredBody storedBody(const std::optional<config::RequestBody>& body) {
    if (!body || body->type.empty() || body->type == "none") return {};
    const std::string& type = body->type;
    if (type == "raw") return rawBody(body->contentType, body->content);
    if (type == "json")
        return rawBody(body->contentType.empty() ? "application/json" : body->contentType, body->content);
    if (type == "form") return {"x_www_form_urlencoded", body->contentType, body->content};
    if (type == "formdata" || type == "multipart")
        return {"form_data", body->contentType, withSuiteFileNames(body->content)};
    // A binary body's bytes as a document, which a directory's reader tells from the path of a
    // file that a git sync directory keeps there.
    if (type == "binary") {
        // A file the app could not read is named as a file of the suite (no path of this computer
        // is committed): the suite's run refuses that request alone, naming the file.
        if (body->content.empty() && !body->filePath.empty())
            return {"binary", body->contentType, suiteFileName(body->filePath)};
        const nlohmann::json doc{{"contentBase64", body->content}};
        return {"binary", body->contentType, doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
    }
    // A GraphQL body as its query and variables' text, which the run puts together as Send does.
    if (type == "graphql") return {"graphql", "json", body->content};
    // Any other kind goes as the raw text it is sent as.
    return rawBody(body->contentType.empty() ? "application/json" : body->contentType, body->content);
}

// The variables of a scope as the suite's files keep them, each on; those in `secret` are the
// scope's secrets, whose values go to .env.
std::vector<convert::VariableExport> variableItems(const config::VarMap& variables,
                                                   const std::set<std::string>& secret = {}) {
    std::vector<convert::VariableExport> out;
    for (const auto& [key, value] : variables)
        out.push_back({.ID = "",
                       .Key = key,
                       .Value = value,
                       .Order = static_cast<double>(out.size()),
                       .Enabled = true,
                       .IsSecret = secret.contains(key)});
    return out;
}

std::set<std::string> secretKeysOf(const std::map<std::string, std::set<std::string>>& byScope, const std::string& id) {
    const auto it = byScope.find(id);
    return it == byScope.end() ? std::set<std::string>{} : it->second;
}

std::vector<convert::HeaderExport> pairs(const auto& list) {
    std::vector<convert::HeaderExport> out;
    for (std::size_t i = 0; i < list.size(); ++i)
        out.push_back({.Key = list[i].key,
                       .Value = list[i].value,
                       .IsEnabled = list[i].enabled,
                       .Order = static_cast<double>(i)});
    if constexpr (requires { list[0].flag; })
        for (std::size_t i = 0; i < list.size(); ++i) out[i].IsFlag = list[i].flag;
    return out;
}

// What a request file is written from.
struct SuiteContext {
    const ExportPayload& payload;
    SecretSink& secrets;
    SuiteIds& ids;
    std::int64_t collectionId = 0;
};

// The request with its effective auth as its own: the suite has no auth to inherit. The secrets
// it holds itself go to .env as its file is written; the file refers to them.
convert::RequestExport storedRequest(const config::Request& r, const SuiteContext& suite,
                                     std::optional<std::int64_t> folder, double sortOrder) {
    auto& ids = suite.ids;
    const std::int64_t collectionId = suite.collectionId;
    convert::RequestExport out;
    out.ID = ids.of(r.id);
    out.Name = r.name;
    out.Method = r.method;
    out.URL = r.url;
    out.Variables = variableItems(r.variables, secretKeysOf(suite.payload.requestSecretVariables, r.id));
    if (folder)
        out.FolderId = folder;
    else if (collectionId != 0)
        out.CollectionId = collectionId;
    const StoredBody body = storedBody(r.body);
    out.BodyType = body.type;
    out.BodyContentType = body.contentType;
    out.BodyData = body.data;
    out.Transport = r.transport;
    const std::string authType = r.auth ? r.auth->type : std::string();
    if (authType.empty() || authType == "none" || authType == "inherit") {
        out.AuthType = "none";
    } else {
        out.AuthType = authType;
        out.AuthConfigData = exporter::buildAuthConfigJSON(exporter::CommittedAuth(*r.auth));
    }
    out.IsAuthOverridden = true;
    out.Prescript = r.prescript;
    out.Postscript = r.postscript;
    out.Timeout = r.timeout > 0 ? r.timeout : 30;
    out.ReceiveTimeout = r.receiveTimeout > 0 ? r.receiveTimeout : 0;
    out.FollowRedirects = r.followRedirects;
    out.VerifySsl = r.verifySsl;
    out.SkipParentScripts = r.skipParentScripts;
    out.SortOrder = sortOrder;
    out.Headers = pairs(r.headers);
    out.Parameters = pairs(r.parameters);
    return out;
}

// An id the payload leaves out, stable for the same name: the files of a suite need ids of their
// own (validate and the readers tie files together by them), and two files with one id are two
// entities in one.
std::int64_t idFromName(const std::string& kind, const std::string& name) {
    const std::string hex = common::sha256Hex(kind + "\n" + name).substr(0, 15);
    return static_cast<std::int64_t>(std::stoull(hex, nullptr, 16)) + 1;
}

// The collection's id in the suite's files: the payload's, else the preset's, else one of its own.
std::int64_t suiteCollectionId(const ExportPayload& p) {
    if (p.collectionId != 0) return p.collectionId;
    if (p.runnerPreset && p.runnerPreset->CollectionId && *p.runnerPreset->CollectionId != 0)
        return *p.runnerPreset->CollectionId;
    return idFromName("collection", p.collectionName);
}

// A suite is committed: a secret's value goes to its .env, and a CI job supplies it by its name.
std::vector<convert::VariableExport> collectionVariables(const ExportPayload& p) {
    if (p.collectionVariables) return *p.collectionVariables;
    std::vector<convert::VariableExport> out;
    for (const auto& [key, value] : p.run.variables)
        out.push_back(
            {.ID = "", .Key = key, .Value = value, .Order = static_cast<double>(out.size()), .Enabled = true});
    return out;
}

convert::Result<void> writeFile(const std::string& root, const MarshaledFile& file) {
    return atomicWriteFile(joinPath(root, file.path), file.bytes, 0644);
}

// Writes the requests of one directory. The names are unique without regard to case (see
// exporter::GenerateFilenameUnique): a suite is checked out on file systems that do not tell
// "GET_a.yaml" from "get_a.yaml".
convert::Result<void> writeRequests(const std::string& root, const std::string& dirName,
                                    const std::vector<const config::Request*>& requests, const SuiteContext& suite,
                                    std::optional<std::int64_t> folderId) {
    std::set<std::string> taken;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto stored = storedRequest(*requests[i], suite, folderId, static_cast<double>(i));
        if (auto r = writeFile(root, MarshalRequest(dirName, taken, stored, suite.secrets)); !r) return r;
    }
    return {};
}

}  // namespace

convert::Result<void> WriteSuiteDirectory(const std::string& outputDir, const ExportPayload& p, SecretSink& secrets) {
    std::error_code ec;
    fs::create_directories(outputDir, ec);
    if (ec) return convert::fail("create output dir: " + ec.message());
    SuiteIds ids;
    const std::int64_t collectionId = suiteCollectionId(p);
    convert::CollectionExport collection;
    collection.ID = collectionId;
    collection.Name = p.collectionName;
    collection.Variables = collectionVariables(p);
    if (p.run.collectionScripts) {
        collection.Prescript = p.run.collectionScripts->prescript;
        collection.Postscript = p.run.collectionScripts->postscript;
    }
    if (auto r = writeFile(outputDir, MarshalCollection("", collection, secrets)); !r) return r;
    const SuiteContext suite{p, secrets, ids, collectionId};

    std::vector<const config::Request*> topLevel;
    std::vector<std::pair<std::string, std::vector<const config::Request*>>> groups;  // in order of first appearance
    for (const auto& r : p.run.requests) {
        if (r.folderId.empty()) {
            topLevel.push_back(&r);
            continue;
        }
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == r.folderId; });
        if (it == groups.end()) it = groups.insert(groups.end(), {r.folderId, {}});
        it->second.push_back(&r);
    }
    const auto names = exporter::folderNameTable(p);
    // Directory names that the suite's own layout uses stay free; two folders whose names clean
    // up alike get numbered directories. Names are compared without case: on the file systems of
    // macOS and Windows "Runners" is the preset's runners/ directory.
    std::set<std::string> takenDirs = {"environments", "runners"};
    const fs::path root(outputDir);
    const fs::path cleanRoot = root.lexically_normal();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const auto& [folderId, requests] = groups[g];
        const auto named = names.find(folderId);
        const std::string display = named != names.end() && !named->second.empty() ? named->second : folderId;
        const std::string dirName = exporter::uniqueName(exporter::sanitizeDirName(display), takenDirs);
        const fs::path inside = (root / dirName).lexically_normal().lexically_relative(cleanRoot);
        if (inside.empty() || *inside.begin() == "..")
            return convert::fail("folder name " + cli::quoted(display) + " would escape output directory");
        convert::FolderExport folder;
        folder.ID = ids.of(folderId);
        folder.Name = display;
        folder.ParentCollectionId = collectionId;
        folder.SortOrder = static_cast<double>(g);
        folder.AuthType = "none";
        for (const auto& script : p.run.folderScripts) {
            if (script.folderId != folderId) continue;
            folder.Prescript = script.prescript;
            folder.Postscript = script.postscript;
            break;
        }
        // The suite's folders are one level deep: a folder's directory holds the variables of
        // the folders above it too, the inner ones over the outer.
        config::VarMap folderVariables;
        const auto& chain = requests.front()->folderPath;
        for (const auto& id : chain.empty() ? std::vector<std::string>{folderId} : chain)
            if (const auto it = p.run.folderVariables.find(id); it != p.run.folderVariables.end())
                for (const auto& [k, v] : it->second) folderVariables[k] = v;
        std::set<std::string> secretKeys;
        for (const auto& id : chain.empty() ? std::vector<std::string>{folderId} : chain)
            secretKeys.merge(secretKeysOf(p.folderSecretVariables, id));
        folder.Variables = variableItems(folderVariables, secretKeys);
        if (auto made = makeDirs(joinPath(outputDir, dirName)); !made)
            return convert::fail("create folder dir " + cli::quoted(dirName) + ": " + made.error());
        if (auto r = writeFile(outputDir, MarshalFolder("", folder, secrets, dirName)); !r) return r;
        if (auto r = writeRequests(outputDir, dirName, requests, suite, folder.ID); !r) return r;
    }
    return writeRequests(outputDir, "", topLevel, suite, std::nullopt);
}

convert::Result<std::vector<std::string>> WriteSuiteEnvironments(const std::string& outputDir, const ExportPayload& p,
                                                                 SecretSink& secrets) {
    std::set<std::string> used;
    for (const auto& [name, places] : exporter::FindUsedVariables(p.run.requests)) used.insert(name);
    std::vector<std::string> written;
    std::set<std::string> taken;
    std::set<std::int64_t> envIds;
    for (const auto& given : p.environments) {
        convert::EnvironmentExport e = given;
        if (e.ID == 0 || envIds.contains(e.ID)) e.ID = idFromName("environment", e.Name);
        while (envIds.contains(e.ID)) ++e.ID;
        envIds.insert(e.ID);
        const bool read = e.Name == p.activeEnvironment ||
                          std::any_of(e.Variables.begin(), e.Variables.end(),
                                      [&](const convert::EnvVarExport& v) { return used.contains(v.Key); });
        if (!read) continue;
        const std::string base = exporter::uniqueName(exporter::GenerateSlug(e.Name), taken);
        if (auto made = makeDirs(joinPath(outputDir, "environments")); !made)
            return convert::fail("create environments dir: " + made.error());
        if (auto r = writeFile(outputDir, MarshalEnvironment(e, secrets, base)); !r) return std::unexpected(r.error());
        written.push_back(e.Name);
    }
    return written;
}

convert::Result<WrittenSuite> WriteSuite(const std::string& outputDir, const ExportPayload& payload) {
    SecretSink secrets;
    if (auto r = WriteSuiteDirectory(outputDir, payload, secrets); !r)
        return convert::fail("write YAML directory: " + r.error());
    auto environments = WriteSuiteEnvironments(outputDir, payload, secrets);
    if (!environments) return convert::fail("write environments: " + environments.error());
    if (!secrets.empty())
        if (auto r = WriteEnvFile(outputDir, secrets.kept()); !r)
            return convert::fail("write environments: write .env: " + r.error());
    return WrittenSuite{std::move(*environments), secrets.kept()};
}

std::string ActiveSuiteEnvironment(const ExportPayload& payload, const std::vector<std::string>& written) {
    return std::find(written.begin(), written.end(), payload.activeEnvironment) != written.end()
               ? payload.activeEnvironment
               : std::string();
}

}  // namespace tolvo::cli::gitfs
