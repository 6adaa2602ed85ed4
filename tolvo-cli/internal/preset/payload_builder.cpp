#include "internal/preset/payload_builder.h"

#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <system_error>
#include <type_traits>

#include "common/text/ascii_case.h"
#include "internal/config/directory_loader.h"
#include "internal/config/payload_reader.h"
#include "internal/config/secret_scopes.h"
#include "internal/config/stored_body.h"
#include "internal/gitfs/entity_reader.h"
#include "internal/output/quote_text.h"
#include "internal/preset/auth_chain.h"
#include "internal/preset/preset_requests.h"
#include "internal/preset/scan.h"
#include "internal/preset/validation.h"
#include "internal/secrets/committed.h"

namespace tolvo::cli::preset {

namespace {

namespace fs = std::filesystem;
using convert::RequestExport;
using Entry = ScannedRequest;

BuildFailure failure(const char* code, std::string message) {
    return {CLIError::make(code, std::move(message)), {}};
}

bool pathExists(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// The requests in `order` first (each once, only those given), then the rest as given.
std::vector<const Entry*> reorderRequests(const RequestIndex& index, const std::vector<const Entry*>& requests,
                                          const std::vector<std::int64_t>& order) {
    // Tables beside the index, by each entry's place in it.
    std::vector<bool> given(index.size()), taken(index.size());
    for (const auto* r : requests) given[index.placeOf(*r)] = true;
    std::vector<const Entry*> out;
    out.reserve(requests.size());
    for (const auto id : order) {
        const Entry* r = index.find(id);
        if (!r || !given[index.placeOf(*r)] || taken[index.placeOf(*r)]) continue;
        taken[index.placeOf(*r)] = true;
        out.push_back(r);
    }
    for (const auto* r : requests) {
        if (!taken[index.placeOf(*r)]) {
            taken[index.placeOf(*r)] = true;
            out.push_back(r);
        }
    }
    return out;
}

// Every scanned request's place in the collection tree the desktop application shows: depth
// first from the top, and among the items of one folder (or of the top) a folder and all below it
// before the requests beside it, each kind by sort position. Folders whose parent is missing,
// and requests whose folder is, count as items of the top. The positions are by each request's
// place in the index.
std::vector<std::uint32_t> treePositions(const ScannedDirectory& index) {
    struct Item {
        bool folder = false;
        double sortOrder = 0;
        std::int64_t id = 0;
    };
    std::map<std::optional<std::int64_t>, std::vector<Item>> children;  // by parent folder; none: the top
    const auto parentOf = [&](std::optional<std::int64_t> folder) {
        return folder && index.Folders.contains(*folder) ? folder : std::nullopt;
    };
    // Each list made at its size: grown by doubling, a folder of many requests took twice its room.
    std::map<std::optional<std::int64_t>, std::size_t> sizes;
    for (const auto& [id, f] : index.Folders) ++sizes[parentOf(f.ParentFolderId)];
    for (const auto& r : index.Requests) ++sizes[parentOf(r.FolderId)];
    for (const auto& [parent, size] : sizes) children[parent].reserve(size);
    for (const auto& [id, f] : index.Folders) children[parentOf(f.ParentFolderId)].push_back({true, f.SortOrder, id});
    for (const auto& r : index.Requests) children[parentOf(r.FolderId)].push_back({false, r.SortOrder, r.ID});
    for (auto& [parent, items] : children) {
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            if (a.folder != b.folder) return a.folder;
            if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
            return a.id < b.id;
        });
    }
    constexpr auto unplaced = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> positions(index.Requests.size(), unplaced);
    std::uint32_t next = 0;
    const auto place = [&](const Entry& r) {
        auto& at = positions[index.Requests.placeOf(r)];
        if (at == unplaced) at = next++;
    };
    std::set<std::int64_t> entered;  // a folder whose parents loop back to it is entered once
    const std::function<void(std::optional<std::int64_t>)> visit = [&](std::optional<std::int64_t> parent) {
        const auto it = children.find(parent);
        if (it == children.end()) return;
        for (const Item& item : it->second) {
            if (!item.folder)
                place(*index.Requests.find(item.id));
            else if (entered.insert(item.id).second)
                visit(item.id);
        }
    };
    visit(std::nullopt);
    // Requests under folders whose parents loop among themselves come last.
    for (const auto& r : index.Requests) place(r);
    return positions;
}

template <typename T>
std::vector<T> pairs(const std::vector<convert::HeaderExport>& list) {
    std::vector<T> out;
    for (const auto& h : list) out.push_back({h.Key, h.Value, h.IsEnabled});
    if constexpr (std::is_same_v<T, config::Parameter>)
        for (std::size_t i = 0; i < list.size(); ++i) out[i].flag = list[i].IsFlag;
    return out;
}

void warn(std::ostream& err, const std::string& text) {
    err << "  ⚠ " << text << "\n";
}

}  // namespace

std::vector<std::string> folderChain(std::optional<std::int64_t> folder, const ScannedDirectory& index) {
    std::vector<std::string> chain;
    std::set<std::int64_t> seen;  // a chain that loops ends where it comes back
    for (auto id = folder; id && seen.insert(*id).second;) {
        const auto it = index.Folders.find(*id);
        if (it == index.Folders.end()) break;
        chain.insert(chain.begin(), std::to_string(*id));
        id = it->second.ParentFolderId;
    }
    return chain;
}

// The tree's order, then the preset's own: as the desktop application runs the same preset.
std::vector<const ScannedRequest*> inRunOrder(const ScannedDirectory& index,
                                              std::vector<const ScannedRequest*> requests,
                                              const std::vector<std::int64_t>& requestOrder) {
    const auto positions = treePositions(index);
    const auto at = [&](const Entry* r) { return positions[index.Requests.placeOf(*r)]; };
    std::stable_sort(requests.begin(), requests.end(), [&](const Entry* a, const Entry* b) { return at(a) < at(b); });
    return reorderRequests(index.Requests, requests, requestOrder);
}

config::Request convertStoredRequest(const RequestExport& r) {
    config::Request out;
    out.id = std::to_string(r.ID);
    out.name = r.Name;
    out.method = r.Method;
    out.url = r.URL;
    out.prescript = r.Prescript;
    out.postscript = r.Postscript;
    out.folderId = r.FolderId ? std::to_string(*r.FolderId) : "";
    out.headers = pairs<config::Header>(r.Headers);
    out.parameters = pairs<config::Parameter>(r.Parameters);
    std::vector<bool> flagged;
    for (const auto& p : r.Parameters) flagged.push_back(p.IsFlag);
    config::flagsFromUrl(out.url, out.parameters, flagged);
    // A secret row without a value leaves the name to the secrets the run fills in when it sends.
    for (const auto& v : r.Variables)
        if (v.Enabled && !v.Key.empty() && !(v.Value.empty() && secrets::isSecretVariable(v)))
            out.variables[v.Key] = v.Value;
    out.body = config::convertStoredBody(r.BodyType, r.BodyContentType, r.BodyData);
    out.timeout = r.Timeout > 0 ? r.Timeout : 30;
    out.receiveTimeout = r.ReceiveTimeout > 0 ? r.ReceiveTimeout : 0;
    out.followRedirects = r.FollowRedirects;
    out.verifySsl = r.VerifySsl;
    out.transport = r.Transport;
    out.skipParentScripts = r.SkipParentScripts;
    return out;
}

std::variant<config::InputPayload, BuildFailure> BuildPayloadFromPreset(
    const std::string& presetPath, const std::string& dir, const std::string& envName,
    const std::map<std::string, std::string>& overrides, std::ostream& err) {
    if (!pathExists(presetPath)) return failure("TOLVO-E001", "Preset file not found: " + presetPath);
    if (!pathExists(dir)) return failure("TOLVO-E003", "Directory not found: " + dir);
    auto preset = gitfs::ReadRunnerPreset(presetPath);
    if (!preset) return failure("TOLVO-E002", "Invalid preset YAML: " + preset.error());
    auto scanned = ScanDirectory(dir, RequestDetail::index);
    if (!scanned) return failure("TOLVO-E003", "Error scanning directory: " + scanned.error());
    const auto held = std::make_shared<const ScannedDirectory>(std::move(*scanned));
    const ScannedDirectory& index = *held;
    for (const auto& w : index.Warnings) warn(err, w);
    if (index.Collections.empty()) return failure("TOLVO-E004", "No collections found in directory");

    const Findings structure = ValidateStructureAndAuth(*preset, index, envName);
    for (const auto& w : structure.warnings) warn(err, w.text());
    if (!structure.errors.empty()) return BuildFailure{structure.errors.front(), {}};

    const convert::CollectionExport* collection = presetCollection(*preset, index);
    if (!collection) {
        return failure("TOLVO-E004",
                       "Collection ID " + std::to_string(preset->CollectionId.value_or(0)) + " not found in directory");
    }

    const auto& selected = preset->SelectedRequestIds;
    std::size_t found = 0;
    for (const auto id : selected) found += index.Requests.contains(id) ? 1 : 0;
    std::vector<const Entry*> runList;
    runList.reserve(found);
    std::vector<bool> listed(index.Requests.size());  // by place in the index
    for (const auto id : selected) {
        if (const Entry* r = index.Requests.find(id)) {
            if (!listed[index.Requests.placeOf(*r)]) runList.push_back(r);
            listed[index.Requests.placeOf(*r)] = true;
        }
    }
    // The structure check refused a preset that names a request the directory lacks.
    if (runList.empty() || found != selected.size()) {
        return failure("TOLVO-E005", "No matching requests: none of the preset's request IDs exist in directory");
    }
    runList = inRunOrder(index, std::move(runList), preset->RequestOrder);

    config::InputPayload p;
    p.version = "1.0";
    p.mode = preset->ExecutionMode;
    p.delay = preset->DelayBetweenRequests;
    p.parallelLimit = static_cast<int>(preset->ParallelLimit);

    auto dotEnv = config::dotEnvOf(dir);
    if (auto* e = std::get_if<std::string>(&dotEnv)) return failure("TOLVO-E003", "Error scanning directory: " + *e);
    const auto secretValues =
        std::make_shared<const secrets::SecretValues>(config::runSecrets(std::get<config::VarMap>(dotEnv), overrides));
    const auto collectionDir = index.CollectionDirs.find(collection->ID);
    const std::string qualifier = collectionDir != index.CollectionDirs.end() ? collectionDir->second : std::string();
    std::string environmentFile;
    if (!envName.empty()) {
        const auto it = index.Environments.find(common::asciiLower(envName));
        if (it == index.Environments.end()) {
            return failure("TOLVO-E006", "Environment not found: " + tolvo::cli::quoted(envName) +
                                             " — available: " + environmentNames(index));
        }
        p.environmentName = envName;
        std::vector<convert::EnvVarExport> rows = it->second.Variables;
        for (auto& v : rows) {
            // A secret's value is never the file's: it is in .env.
            if (v.Type == "secret") v.Value.clear();
            if (v.Enabled && !(v.Value.empty() && secrets::isSecretVariable(v)))
                p.environmentVariables[v.Key] = v.Value;
        }
        if (const auto file = index.EnvironmentFiles.find(it->first); file != index.EnvironmentFiles.end())
            environmentFile = file->second;
        // The .env's names of no scope of their own are the environment's, over its file's
        // values and under its own secret rows, as in a run of the collection's directory.
        config::addUnscopedDotEnv(p.environmentVariables, std::get<config::VarMap>(dotEnv), qualifier);
        config::addScopeSecrets(p.environmentVariables, {secrets::ScopeKind::environment, it->second.ID},
                                config::secretRowsOf(rows), environmentFile, *secretValues);
    } else {
        config::addUnscopedDotEnv(p.environmentVariables, std::get<config::VarMap>(dotEnv), qualifier);
    }
    // The scopes as Send orders them: the environment, the collection, the folders, the request;
    // then what a CI job gives, as for a directory run: TOLVO_VAR_<NAME> variables and last the
    // --var flags, over all of them (a scoped secret's name only in its own scope).
    const auto scopeOf = [&](const std::vector<convert::VariableExport>& rows, secrets::Scope scope) {
        config::VarMap out;
        for (const auto& v : rows)
            if (v.Enabled && !v.Key.empty() && !(v.Value.empty() && secrets::isSecretVariable(v))) out[v.Key] = v.Value;
        config::addScopeSecrets(out, scope, config::secretRowsOf(rows), qualifier, *secretValues);
        return out;
    };
    p.variables = scopeOf(collection->Variables, {secrets::ScopeKind::collection, collection->ID});
    for (const auto& [id, f] : index.Folders) {
        config::VarMap scope = scopeOf(f.Variables, {secrets::ScopeKind::folder, id});
        if (!scope.empty()) p.folderVariables[std::to_string(id)] = std::move(scope);
    }
    p.overrides = config::runOverrides(overrides);
    std::error_code ec;
    // The files a request sends are named from its collection's folder, wherever the run's
    // directory is, as a run of that folder names them.
    p.filesRoot =
        fs::absolute(
            collectionDir != index.CollectionDirs.end() ? fs::path(dir) / collectionDir->second : fs::path(dir), ec)
            .lexically_normal()
            .string();
    if (!collection->Prescript.empty() || !collection->Postscript.empty()) {
        p.collectionScripts = config::ScriptPair{collection->Prescript, collection->Postscript};
    }
    // The scripts of every folder above a request, as Send runs them.
    std::set<std::int64_t> folderIds;
    for (const auto* r : runList) {
        if (!r->FolderId) continue;
        for (const auto& id : folderChain(*r->FolderId, index)) {
            const auto it = index.Folders.find(std::stoll(id));
            if (!folderIds.insert(it->first).second) continue;
            if (it->second.Prescript.empty() && it->second.Postscript.empty()) continue;
            p.folderScripts.push_back(
                {std::to_string(it->first), it->second.Name, it->second.Prescript, it->second.Postscript});
        }
    }
    // What the run holds of each request is its index entry; the run reads the rest when it
    // reaches the request. The entries carry the checks the request passed when scanned.
    std::optional<std::string> firstProblem;
    for (std::size_t i = 0; i < runList.size() && !firstProblem; ++i) {
        const Entry& r = *runList[i];
        std::optional<std::string> problem;
        if (const auto own = index.Requests.problem(r); !own.empty())
            problem = std::string(own);
        else if (r.Auth != AuthKind::none)
            problem = config::AuthProblem(resolveAuth(std::string(index.Requests.authType(r)),
                                                      std::string(index.Requests.authConfigData(r)), r.FolderId, index,
                                                      collection));
        if (problem) firstProblem = "request[" + std::to_string(i) + "]: " + *problem;
    }
    p.requestSource =
        std::make_shared<PresetRequests>(fs::path(dir), held, collection, std::move(runList), secretValues, qualifier);
    if (auto problem = config::Validate(p)) return BuildFailure{std::nullopt, *problem};
    if (firstProblem) return BuildFailure{std::nullopt, *firstProblem};
    config::ApplyDefaults(p);
    return p;
}

}  // namespace tolvo::cli::preset
