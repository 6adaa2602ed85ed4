#include "internal/preset/payload_builder.h"

#include <filesystem>
#include <functional>
#include <set>
#include <system_error>

#include "common/text/ascii_case.h"
#include "internal/config/directory_loader.h"
#include "internal/config/payload_reader.h"
#include "internal/config/stored_body.h"
#include "internal/gitfs/entity_reader.h"
#include "internal/output/quote_text.h"
#include "internal/preset/auth_chain.h"
#include "internal/preset/scan.h"
#include "internal/preset/validation.h"

namespace tolvo::cli::preset {

namespace {

namespace fs = std::filesystem;
using convert::RequestExport;

BuildFailure failure(const char* code, std::string message) {
    return {CLIError::make(code, std::move(message)), {}};
}

bool pathExists(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// The requests in `order` first (each once, only those given), then the rest as given.
std::vector<const RequestExport*> reorderRequests(const std::vector<const RequestExport*>& requests,
                                                  const std::vector<std::int64_t>& order) {
    std::map<std::int64_t, const RequestExport*> byId;
    for (const auto* r : requests) byId.emplace(r->ID, r);
    std::vector<const RequestExport*> out;
    std::set<std::int64_t> taken;
    for (const auto id : order) {
        const auto it = byId.find(id);
        if (it != byId.end() && taken.insert(id).second) out.push_back(it->second);
    }
    for (const auto* r : requests) {
        if (taken.insert(r->ID).second) out.push_back(r);
    }
    return out;
}

// Every scanned request's place in the collection tree the desktop application shows: depth
// first from the top, and among the items of one folder (or of the top) a folder and all below it
// before the requests beside it, each kind by sort position. Folders whose parent is missing,
// and requests whose folder is, count as items of the top.
std::map<std::int64_t, std::size_t> treePositions(const ScannedDirectory& index) {
    struct Item {
        bool folder = false;
        double sortOrder = 0;
        std::int64_t id = 0;
    };
    std::map<std::optional<std::int64_t>, std::vector<Item>> children;  // by parent folder; none: the top
    const auto parentOf = [&](std::optional<std::int64_t> folder) {
        return folder && index.Folders.contains(*folder) ? folder : std::nullopt;
    };
    for (const auto& [id, f] : index.Folders) children[parentOf(f.ParentFolderId)].push_back({true, f.SortOrder, id});
    for (const auto& [id, r] : index.Requests) children[parentOf(r.FolderId)].push_back({false, r.SortOrder, id});
    for (auto& [parent, items] : children) {
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            if (a.folder != b.folder) return a.folder;
            if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
            return a.id < b.id;
        });
    }
    std::map<std::int64_t, std::size_t> positions;
    std::set<std::int64_t> entered;  // a folder whose parents loop back to it is entered once
    const std::function<void(std::optional<std::int64_t>)> visit = [&](std::optional<std::int64_t> parent) {
        const auto it = children.find(parent);
        if (it == children.end()) return;
        for (const Item& item : it->second) {
            if (!item.folder)
                positions.emplace(item.id, positions.size());
            else if (entered.insert(item.id).second)
                visit(item.id);
        }
    };
    visit(std::nullopt);
    // Requests under folders whose parents loop among themselves come last.
    for (const auto& [id, r] : index.Requests) positions.emplace(id, positions.size());
    return positions;
}

template <typename T>
std::vector<T> pairs(const std::vector<convert::HeaderExport>& list) {
    std::vector<T> out;
    for (const auto& h : list) out.push_back({h.Key, h.Value, h.IsEnabled});
    return out;
}

config::Request convertRequest(const RequestExport& r, const ScannedDirectory& dir,
                               const convert::CollectionExport* collection) {
    config::Request out = convertStoredRequest(r);
    out.auth = resolveAuth(r, dir, collection);
    return out;
}

void warn(std::ostream& err, const std::string& text) {
    err << "  ⚠ " << text << "\n";
}

}  // namespace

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
    out.body = config::convertStoredBody(r.BodyType, r.BodyContentType, r.BodyData);
    out.timeout = 30;
    out.followRedirects = true;
    return out;
}

std::variant<config::InputPayload, BuildFailure> BuildPayloadFromPreset(
    const std::string& presetPath, const std::string& dir, const std::string& envName,
    const std::map<std::string, std::string>& overrides, std::ostream& err) {
    if (!pathExists(presetPath)) return failure("TOLVO-E001", "Preset file not found: " + presetPath);
    if (!pathExists(dir)) return failure("TOLVO-E003", "Directory not found: " + dir);
    auto preset = gitfs::ReadRunnerPreset(presetPath);
    if (!preset) return failure("TOLVO-E002", "Invalid preset YAML: " + preset.error());
    auto scanned = ScanDirectory(dir);
    if (!scanned) return failure("TOLVO-E003", "Error scanning directory: " + scanned.error());
    const ScannedDirectory& index = *scanned;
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
    std::vector<const RequestExport*> runList;
    std::vector<std::string> missing;
    std::set<std::int64_t> seen;
    for (const auto id : selected) {
        if (!seen.insert(id).second) continue;
        if (const auto it = index.Requests.find(id); it != index.Requests.end())
            runList.push_back(&it->second);
        else {
            missing.push_back(CLIError::make("TOLVO-W002", "Missing request: preset references ID \"" +
                                                               std::to_string(id) + "\" — skipping (" +
                                                               std::to_string(found) + " of " +
                                                               std::to_string(selected.size()) + " will run)")
                                  .text());
        }
    }
    if (runList.empty()) {
        return failure("TOLVO-E005", "No matching requests: none of the preset's request IDs exist in directory");
    }
    // The tree's order, then the preset's own: as the desktop application runs the same preset.
    const auto positions = treePositions(index);
    std::stable_sort(runList.begin(), runList.end(), [&](const RequestExport* a, const RequestExport* b) {
        return positions.at(a->ID) < positions.at(b->ID);
    });
    runList = reorderRequests(runList, preset->RequestOrder);

    config::InputPayload p;
    p.version = "1.0";
    p.mode = preset->ExecutionMode;
    p.delay = preset->DelayBetweenRequests;
    p.parallelLimit = static_cast<int>(preset->ParallelLimit);
    for (const auto* r : runList) p.requests.push_back(convertRequest(*r, index, collection));

    if (!envName.empty()) {
        const auto it = index.Environments.find(common::asciiLower(envName));
        if (it == index.Environments.end()) {
            return failure("TOLVO-E006", "Environment not found: " + tolvo::cli::quoted(envName) +
                                             " — available: " + environmentNames(index));
        }
        for (const auto& v : it->second.Variables) {
            if (v.Enabled) p.environmentVariables[v.Key] = v.Value;
        }
    }
    for (const auto& v : collection->Variables) p.variables[v.Key] = v.Value;
    for (const auto& [k, v] : p.environmentVariables) p.variables[k] = v;
    // Then what a CI job gives, as for a directory run: the directory's .env, TOLVO_VAR_<NAME>
    // variables, and last the --var flags. Each wins over the environment too.
    auto outside = config::outsideVariables(dir);
    if (auto* e = std::get_if<std::string>(&outside)) return failure("TOLVO-E003", "Error scanning directory: " + *e);
    config::VarMap given = std::move(std::get<config::VarMap>(outside));
    for (const auto& [k, v] : overrides) given[k] = v;
    for (const auto& [k, v] : given) {
        p.variables[k] = v;
        if (p.environmentVariables.contains(k)) p.environmentVariables[k] = v;
    }
    if (!collection->Prescript.empty() || !collection->Postscript.empty()) {
        p.collectionScripts = config::ScriptPair{collection->Prescript, collection->Postscript};
    }
    std::set<std::int64_t> folderIds;
    for (const auto* r : runList) {
        if (!r->FolderId || !folderIds.insert(*r->FolderId).second) continue;
        const auto it = index.Folders.find(*r->FolderId);
        if (it == index.Folders.end() || (it->second.Prescript.empty() && it->second.Postscript.empty())) continue;
        p.folderScripts.push_back(
            {std::to_string(it->first), it->second.Name, it->second.Prescript, it->second.Postscript});
    }
    for (const auto& m : missing) warn(err, m);
    if (auto problem = config::Validate(p)) return BuildFailure{std::nullopt, *problem};
    config::ApplyDefaults(p);
    return p;
}

}  // namespace tolvo::cli::preset
