/*
 * Turns a directory of YAML files into a stream of entities handed to a callback. The run walks
 * the directory, loads the .env secrets and hashes the walked files, then reads those that differ
 * from the previous hash map. The hashes gathered up front serve three later steps: skipping
 * unchanged files, finding deleted ones and emitting the new map. Counters filled along the way
 * feed the summary, so it comes last. A file that fails to parse becomes an error entity and the
 * run goes on, while a failed walk or .env read ends it before anything is emitted.
 */
#include "internal/gitfs/git_import.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <set>

#include "internal/gitfs/directory_walk.h"
#include "internal/gitfs/entity_maps.h"
#include "internal/gitfs/entity_reader.h"
#include "internal/gitfs/file_io.h"
#include "internal/gitfs/import_checks.h"
#include "internal/gitfs/secrets_files.h"
#include "internal/output/duration_text.h"
#include "internal/output/quote_text.h"
#include "internal/secrets/secret_values.h"

namespace tolvo::cli::gitfs {

namespace {

using convert::ImportedEntity;

void progress(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

// The file's name without ".yaml"/".yml": how ".env" qualifies the secrets of one environment.
std::string environmentFileBase(const std::string& relPath) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    // "environments/dev.yaml" gives "dev", and a name with none of the endings below comes back
    // unchanged.
    std::string name = relPath.substr(relPath.rfind('/') + 1);
    for (const char* ext : {".yaml", ".yml", ".YAML", ".YML"}) {
        if (name.ends_with(ext)) return name.substr(0, name.size() - std::string_view(ext).size());
    }
    return name;
}

// Tallies of one run. The walk report fills a separate instance, so files that were merely found
// don't mix with entities that were emitted.
struct Counts {
    std::int64_t collections = 0, folders = 0, requests = 0, environments = 0, presets = 0;
    std::int64_t skipped = 0, warnings = 0, errors = 0, deleted = 0;
    std::int64_t total() const { return collections + folders + requests + environments + presets; }
    // A type that is none of the four named ones counts as a preset, the same fallback that read()
    // uses.
    void countKind(const std::string& type) {
        if (type == "collection")
            ++collections;
        else if (type == "folder")
            ++folders;
        else if (type == "request")
            ++requests;
        else if (type == "environment")
            ++environments;
        else
            ++presets;
    }
};

// What the reader of one file gave: the entity line's parts.
struct ReadEntity {
    std::int64_t id = 0;
    std::string name;
    nlohmann::json data;
    std::vector<std::string> readWarnings;
    std::vector<ImportWarning> checks;
};

// State of a single import. It keeps a pointer to the previous map and a reference to the
// callback, so both must outlive it. An instance serves one run(), since counters, hashes and
// secrets add up and aren't reset.
class GitImport {
public:
    GitImport(std::string dir, std::string envName, const std::optional<HashMapData>& previous,
              const EmitFunction& emit)
        : dir_(std::move(dir)), envName_(std::move(envName)), previous_(previous ? &*previous : nullptr), emit_(emit) {}

    convert::Result<void> run() {
        const auto started = std::chrono::steady_clock::now();
        progress("[INFO] Starting git import: dir=" + cli::quoted(dir_) +
                 ", prev-hashes=" + (previous_ ? "true" : "false"));
        struct stat st {};
        if (::stat(dir_.c_str(), &st) != 0) return convert::fail("directory " + dir_ + ": " + systemError(errno));
        if (!S_ISDIR(st.st_mode)) return convert::fail(dir_ + " is not a directory");
        auto walk = WalkDirectory(dir_);
        if (!walk) return convert::fail("walk directory: " + walk.error());
        walkLine(*walk);
        auto secrets = ReadEnvFile(dir_);
        if (!secrets) return convert::fail("read .env: " + secrets.error());
        secretKeys_ = secrets->size();
        secrets_.add(*secrets);
        if (secrets_.empty())
            progress("[DEBUG] No .env file found or file is empty");
        else
            progress("[INFO] Loaded .env file: secret_keys=" + std::to_string(secretKeys_));
        // All hashes are taken before the first import, because unchanged() looks its file up with
        // at(), which throws for a missing key, and emitDeleted() takes a path absent here as a
        // file that is gone. A file that can't be hashed gets an empty hash, so it still counts as
        // present.
        for (const auto& f : walk->files) {
            auto hash = ComputeFileHash(f.Path);
            hashes_.Files[f.RelPath] = hash ? *hash : "";
        }
        for (const auto& f : walk->files) importFile(f);
        progress("[INFO] Entity parsing complete: total_processed=" + std::to_string(counts_.total()) +
                 " skipped=" + std::to_string(counts_.skipped) + " errors=" + std::to_string(counts_.errors) +
                 " (collection=" + std::to_string(counts_.collections) + ", folder=" + std::to_string(counts_.folders) +
                 ", request=" + std::to_string(counts_.requests) + ", environment=" +
                 std::to_string(counts_.environments) + ", runner_preset=" + std::to_string(counts_.presets) + ")");
        // Adds the walk's own errors and warnings to the counters, so the parse totals logged
        // above don't include them but the summary does.
        emitDiagnostics(walk->diagnostics);
        emitDeleted();
        progress("[DEBUG] Emitting hash_map: entries=" + std::to_string(hashes_.Files.size()) +
                 ", entityIds=" + std::to_string(hashes_.EntityIds.size()));
        ImportedEntity mapLine;
        mapLine.Type = "hash_map";
        mapLine.HashMapData = hashMapJson(hashes_);
        emit_(mapLine);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        progress("[INFO] Import complete: total_entities_emitted=" + std::to_string(counts_.total() + counts_.deleted) +
                 " hash_map_size=" + std::to_string(hashes_.Files.size()) +
                 " warnings=" + std::to_string(counts_.warnings) + " errors=" + std::to_string(counts_.errors) +
                 " duration=" + durationText(roundDuration(elapsed, std::chrono::milliseconds(1))));
        ImportedEntity summary;
        summary.Type = "summary";
        summary.Collections = counts_.collections;
        summary.Folders = counts_.folders;
        summary.Requests = counts_.requests;
        summary.Environments = counts_.environments;
        summary.RunnerPresets = counts_.presets;
        summary.WarningCount = counts_.warnings;
        summary.ErrorCount = counts_.errors;
        emit_(summary);
        return {};
    }

private:
    void walkLine(const WalkResult& walk) {
        Counts kinds;
        for (const auto& f : walk.files) kinds.countKind(f.Type);
        progress("[INFO] Directory walk complete: total=" + std::to_string(walk.files.size()) +
                 " (collection=" + std::to_string(kinds.collections) + ", folder=" + std::to_string(kinds.folders) +
                 ", request=" + std::to_string(kinds.requests) + ", environment=" + std::to_string(kinds.environments) +
                 ", runner_preset=" + std::to_string(kinds.presets) + ")");
    }

    // Needs a previous map that holds the same path with the same hash; a new path or a first
    // import means the file is read.
    bool unchanged(const EntityFile& f) const {
        if (!previous_) return false;
        const auto it = previous_->Files.find(f.RelPath);
        return it != previous_->Files.end() && it->second == hashes_.Files.at(f.RelPath);
    }

    // Reads one file by its type into the common ReadEntity form. Where a branch restores secrets,
    // it does so before the conversion and the checks, so that both see the restored values.
    // Runner presets have no restore step.
    convert::Result<ReadEntity> read(const EntityFile& f) {
        ReadEntity out;
        if (f.Type == "collection") {
            auto c = ReadCollection(f.Path);
            if (!c) return std::unexpected(c.error());
            secrets::restoreCollection(*c, collectionDirOf(f.RelPath), secrets_);
            out = {c->ID, c->Name, collectionToMap(*c), {}, validateCollection(*c, f.RelPath)};
        } else if (f.Type == "folder") {
            auto d = ReadFolder(f.Path);
            if (!d) return std::unexpected(d.error());
            secrets::restoreFolder(*d, collectionDirOf(f.RelPath), secrets_);
            out = {d->ID, d->Name, folderToMap(*d), {}, validateFolder(*d, f.RelPath)};
        } else if (f.Type == "request") {
            auto r = ReadRequest(f.Path);
            if (!r) return std::unexpected(r.error());
            // Without .env (a fresh checkout) a setting's secret keeps its reference, which names
            // the variable a run or Send fills it from.
            secrets::restoreRequest(r->request, collectionDirOf(f.RelPath), secrets_);
            out = {r->request.ID, r->request.Name, requestToMap(r->request), r->warnings,
                   validateRequest(r->request, f.RelPath)};
        } else if (f.Type == "environment") {
            auto e = ReadEnvironment(f.Path);
            if (!e) return std::unexpected(e.error());
            mergeSecrets(*e, f.RelPath);
            out = {e->ID, e->Name, environmentToMap(*e), {}, validateEnvironment(*e, f.RelPath)};
        } else {
            auto p = ReadRunnerPreset(f.Path);
            if (!p) return std::unexpected(p.error());
            out = {p->ID, p->Name, runnerPresetToMap(*p), {}, validateRunnerPreset(*p, f.RelPath)};
        }
        return out;
    }

    // How earlier versions qualified a secret of the collection in .env: by its directory.
    static std::string collectionDirOf(const std::string& relPath) { return relPath.substr(0, relPath.find('/')); }

    void mergeSecrets(EnvironmentExport& e, const std::string& relPath) {
        // envName_ is compared with the name inside the file, not with the file's name. With
        // envName_ "Staging", an environment named "Dev" keeps what was read from its file.
        // Collections, folders and requests are not filtered this way.
        if (secrets_.empty() || (!envName_.empty() && envName_ != e.Name)) return;
        secrets::restoreEnvironment(e, environmentFileBase(relPath), secrets_);
        progress("[INFO] Merged .env secrets into environment: name=" + cli::quoted(e.Name) +
                 " secret_keys=" + std::to_string(secretKeys_));
    }

    void importFile(const EntityFile& f) {
        if (unchanged(f)) {
            // The file isn't read, so its ID and type come from the previous map. Without this
            // copy the new map would lose them, and a later deletion of the file would have to
            // infer the type from the path and go out without the recorded ID.
            if (const auto it = previous_->EntityIds.find(f.RelPath); it != previous_->EntityIds.end())
                hashes_.EntityIds[f.RelPath] = it->second;
            progress("[DEBUG] Skipping unchanged file: " + f.RelPath);
            ++counts_.skipped;
            return;
        }
        auto entity = read(f);
        if (!entity) {
            progress("[ERROR] Failed to parse " + f.Type + ": path=" + f.RelPath + " error=" + entity.error());
            ImportedEntity error;
            error.Type = "error";
            error.EntityType = f.Type;
            error.FilePath = f.RelPath;
            error.Message = userFriendlyParseError(entity.error(), f.Path);
            emit_(error);
            ++counts_.errors;
            return;
        }
        progress("[DEBUG] Parsed " + f.Type + ": path=" + f.RelPath + " name=" + cli::quoted(entity->name) +
                 (f.Type == "request" ? " warnings=" + std::to_string(entity->readWarnings.size()) : ""));
        for (const auto& message : entity->readWarnings) {
            // The other kinds have no read warnings, so the entity type can be fixed here.
            emitWarning({f.RelPath, "request", entity->name, message, "suggestion", "auto_fix"});
        }
        // Checks warn but don't block: the entity is emitted below whatever they found.
        for (const auto& check : entity->checks) emitWarning(check);
        ImportedEntity line;
        line.Type = f.Type;
        line.ID = entity->id;
        line.Name = entity->name;
        line.EntityType = f.Type;
        line.FilePath = f.RelPath;
        line.Data = std::move(entity->data);
        emit_(line);
        hashes_.EntityIds[f.RelPath] = EntityIdRef{entity->id, f.Type};
        counts_.countKind(f.Type);
    }

    void emitWarning(const ImportWarning& warning) {
        ImportedEntity w;
        w.Type = "warning";
        w.EntityType = warning.EntityType;
        w.EntityName = warning.EntityName;
        w.FilePath = warning.FilePath;
        w.Message = warning.Message;
        w.Severity = warning.Severity;
        w.Category = warning.Category;
        emit_(w);
        ++counts_.warnings;
    }

    // Passes the walk's findings on as they are. Conflicts count as errors, and a type other than
    // error, conflict or warning is emitted without being counted.
    void emitDiagnostics(const std::vector<ImportedEntity>& diagnostics) {
        if (diagnostics.empty()) return;
        progress("[DEBUG] Emitting " + std::to_string(diagnostics.size()) + " walk diagnostics");
        for (const auto& d : diagnostics) {
            emit_(d);
            if (d.Type == "error" || d.Type == "conflict")
                ++counts_.errors;
            else if (d.Type == "warning")
                ++counts_.warnings;
        }
    }

    // Compares paths, not contents: a file renamed from "shop/a.yaml" to "shop/b.yaml" shows up as
    // a deletion of the first and is imported as the second. A file that is present but failed to
    // parse is not reported here, because its path is in hashes_.Files.
    void emitDeleted() {
        if (!previous_) return;
        for (const auto& [rel, hash] : previous_->Files) {
            if (hashes_.Files.contains(rel)) continue;
            progress("[INFO] Deleted file detected: " + rel);
            ImportedEntity d;
            d.Type = "deleted";
            d.FilePath = rel;
            // The recorded reference gives ID and type. A file that failed to parse when it was
            // last read has none, so its type is inferred and ID keeps its default.
            if (const auto it = previous_->EntityIds.find(rel); it != previous_->EntityIds.end()) {
                d.ID = it->second.ID;
                d.EntityType = it->second.Type;
            } else {
                d.EntityType = inferEntityTypeFromPath(rel);
            }
            emit_(d);
            ++counts_.deleted;
        }
        if (counts_.deleted > 0) progress("[INFO] Deleted entities: count=" + std::to_string(counts_.deleted));
    }

    std::string dir_, envName_;
    // Null on a full import, which then skips nothing and reports no deletions.
    const HashMapData* previous_;
    const EmitFunction& emit_;
    secrets::SecretValues secrets_;
    std::size_t secretKeys_ = 0;
    HashMapData hashes_;
    Counts counts_;
};

}  // namespace

// File names are tested before the directory, so "environments/folder.yaml" is a folder. The
// environments directory counts only at the start of the path: "environments/dev.yaml" gives
// "environment", but "shop/environments/dev.yaml" gives "request", the answer for whatever matches
// nothing else.
std::string inferEntityTypeFromPath(const std::string& relPath) {
    const std::string name =
        relPath.substr(relPath.find_last_of("/\\") == std::string::npos ? 0 : relPath.find_last_of("/\\") + 1);
    if (name == "collection.yaml" || name == "collection.yml") return "collection";
    if (name == "folder.yaml" || name == "folder.yml") return "folder";
    if (name.ends_with(".runner.yaml") || name.ends_with(".runner.yml")) return "runner_preset";
    if (relPath.starts_with("environments/") || relPath.starts_with("environments\\")) return "environment";
    return "request";
}

convert::Result<void> RunGitImportIncremental(const std::string& dir, const std::string& envName,
                                              const std::optional<HashMapData>& previous, const EmitFunction& emit) {
    return GitImport(dir, envName, previous, emit).run();
}

}  // namespace tolvo::cli::gitfs
