/*
 * Turns a workspace payload read from a stream into a directory tree of entity files.
 * RunGitExportIncremental checks the input and the target, then hands over to one GitExport, whose
 * run writes parents before children because later steps look up the directories recorded by
 * earlier ones. Secrets taken out while entities are marshaled gather in one shared sink, which
 * goes to the env files after the entities. An ExportSession stays with the run from start to end
 * and removes stale files when a previous hash map is given. An entity without a parent or an
 * attached file that cannot be read gives a warning, while a failed entity write stops the export.
 */
#include "internal/gitfs/git_export.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include "common/http/uploadable_file.h"
#include "internal/convert/command_io.h"
#include "internal/convert/export_payload.h"
#include "internal/convert/git_export_input.h"
#include "internal/convert/json_input.h"
#include "internal/export/slug.h"
#include "internal/gitfs/entity_writer.h"
#include "internal/gitfs/export_cleanup.h"
#include "internal/gitfs/file_io.h"
#include "internal/gitfs/plain_log.h"
#include "internal/gitfs/secrets_files.h"
#include "internal/output/duration_text.h"
#include "internal/output/quote_text.h"
#include "internal/secrets/committed.h"

#include "common/json/ordered_json.h"
#include "common/text/ascii_case.h"
#include "internal/config/suite_layout.h"
#include "internal/convert/text_util.h"

namespace tolvo::cli::gitfs {

namespace fs = std::filesystem;
using convert::fail;

namespace {

// 50 MiB (50 * 1024 * 1024); a payload of exactly this size is still accepted.
constexpr std::size_t kMaxPayload = 52'428'800;

// Compared exactly, case included, with the top-level keys of an auth config.
const std::set<std::string> kCredentialKeys = {"token",      "bearerToken", "password",   "secret",      "clientSecret",
                                               "apiKey",     "value",       "accessKey",  "secretKey",   "sessionToken",
                                               "privateKey", "hawkKey",     "passphrase", "refreshToken"};

// For an entity left out because its parent has no directory in this export.
ExportWarning structureWarning(const char* message, const std::string& name, const char* type) {
    return {message, "warning", "structure", name, type};
}

// One export: the state of the steps between reading the payload and the result.
class GitExport {
public:
    // previous_ points into the caller's optional, which therefore has to outlive this object.
    GitExport(std::string outputDir, const std::optional<HashMapData>& previous)
        : out_(std::move(outputDir)), previous_(previous ? &*previous : nullptr), session_(out_, previous_) {
        // Turns the path-to-entity map around, so that siblingNames can ask where an entity stood.
        // If two paths carry the same type and id, the one met last wins.
        if (previous_)
            for (const auto& [path, ref] : previous_->EntityIds) previousPath_[{ref.Type, ref.ID}] = path;
    }

    // The order matters: collections fill collectionDir_, folders build folderDir_ on top of it,
    // and requests and presets look in both. The support files follow because the marshal steps
    // fill sink_. An error returns at once, before session_.finish() and before anything stale is
    // removed.
    convert::Result<GitExportResult> run(const convert::GitExportPayload& payload) {
        const auto started = std::chrono::steady_clock::now();
        if (auto recovered = session_.begin()) warnings_.push_back(*recovered);
        startLine(payload);
        if (auto r = exportCollections(payload.Collections); !r) return std::unexpected(r.error());
        if (auto r = exportFolders(payload.Folders); !r) return std::unexpected(r.error());
        if (auto r = exportRequests(payload.Requests); !r) return std::unexpected(r.error());
        if (auto r = exportEnvironments(payload.Environments); !r) return std::unexpected(r.error());
        if (auto r = exportPresets(payload.RunnerPresets); !r) return std::unexpected(r.error());
        if (auto r = writeSupportFiles(); !r) return std::unexpected(r.error());
        // Comes after the support files, since writing them still notes names with the session.
        session_.finish();
        plainLog("[INFO] Export completed successfully: collections=" + std::to_string(payload.Collections.size()) +
                 ", folders=" + std::to_string(ids_.folders.size()) +
                 ", requests=" + std::to_string(ids_.requests.size()) +
                 ", environments=" + std::to_string(payload.Environments.size()));
        // Reached only when all the writes went through, so a failed export never gets to
        // deleting. The set holds the top-level directories this export uses; removeStale may add
        // warnings, which is why the result is built later.
        if (previous_) {
            std::set<std::string> keep(collectionDirs_.begin(), collectionDirs_.end());
            keep.insert({"environments", "runners"});
            session_.removeStale(keep, warnings_);
        }
        // The clock is a steady one, so a change of the system time during the export cannot
        // distort the figure.
        const auto elapsed = std::chrono::steady_clock::now() - started;
        plainLog("[INFO] Export finished in " + durationText(roundDuration(elapsed, std::chrono::milliseconds(1))) +
                 ": skipped=" + std::to_string(session_.skipped()) + ", deleted=" + std::to_string(session_.deleted()));
        // Must stay last: it moves the ids, the warnings and the hash map out of this object, and
        // the log lines above still read some of them.
        return result(payload);
    }

private:
    // These are the payload's counts. The completion line counts the folders and requests really
    // written, so the two lines differ when some were skipped.
    void startLine(const convert::GitExportPayload& p) {
        const std::string counts = "collections=" + std::to_string(p.Collections.size()) +
                                   ", folders=" + std::to_string(p.Folders.size()) +
                                   ", requests=" + std::to_string(p.Requests.size()) +
                                   ", environments=" + std::to_string(p.Environments.size());
        if (previous_) {
            plainLog("[INFO] Starting incremental export (prevHashes: " + std::to_string(previous_->Files.size()) +
                     " files): " + counts);
        } else {
            plainLog("[INFO] Starting full export (no prevHashes): " + counts);
        }
    }

    // Writes first and records second, so a failed write leaves no record. `type` is what the next
    // export looks up: for collections, folders and requests it has to equal the type given to
    // siblingNames, or the old name is not found. `what` is only wording for the error, as in
    // "runner preset" beside "runner_preset".
    convert::Result<void> writeEntity(const MarshaledFile& file, std::int64_t id, const char* type, const char* what,
                                      const std::string& name) {
        if (auto r = session_.writeEntityFile(file.bytes, file.path); !r)
            return fail(std::string("write ") + what + " " + cli::quoted(name) + ": " + r.error());
        session_.record(file.path, EntityIdRef{id, type});
        return {};
    }

    // `relDir` is relative to the output directory, like the directories kept in collectionDir_
    // and folderDir_.
    convert::Result<void> makeEntityDir(const std::string& relDir) {
        const std::string path = joinPath(out_, relDir);
        if (auto r = makeDirs(path); !r) return fail("mkdir " + path + ": " + r.error());
        return {};
    }

    // About the auth settings as the committed file holds them, its secrets gone to .env.
    void authWarning(const char* type, const std::string& name, const std::string& authType, const std::string& config,
                     secrets::Scope scope) {
        // The marshal step has already put this entity's secrets into sink_. A throwaway sink
        // takes them here, as only the resulting config text is wanted.
        secrets::SecretSink scratch;
        const std::string committed = secrets::committedAuth({scope, name}, config, scratch);
        if (auto w = checkAuthWarning(type, name, authType, committed)) {
            plainLog(std::string("[DEBUG] Auth warning for ") + type + " " + cli::quoted(name));
            warnings_.push_back(*w);
        }
    }

    convert::Result<void> exportCollections(const std::vector<convert::CollectionExport>& collections) {
        // Top-level names the layout itself uses stay free for it.
        std::set<std::string> taken = {"environments", "runners"};
        // The pointers into the payload serve as map keys, in folders and requests too, so the
        // payload must not be copied or changed between naming and writing.
        std::vector<const convert::CollectionExport*> all;
        for (const auto& c : collections) all.push_back(&c);
        // A collection's file lies inside its own directory, so the place the collection stood in
        // is two steps up: "users/x.yaml" gives "users", then "", which is the parent directory
        // passed here.
        const auto dirs = siblingNames(
            all, "", "collection", taken, [](const std::string& path) { return directoryOf(directoryOf(path)); },
            [](const convert::CollectionExport& c) { return exporter::GenerateSlug(c.Name); },
            [&](const std::string& base) { return exporter::uniqueName(base, taken); });
        std::size_t position = 0;
        for (const auto& given : collections) {
            const std::string& dir = dirs.at(&given);
            const convert::CollectionExport& c = given;
            if (auto r = writeEntity(MarshalCollection(dir, c, sink_), c.ID, "collection", "collection", c.Name); !r)
                return r;
            if (auto r = makeEntityDir(dir); !r) return r;
            // Set only after the file and the directory exist. If two collections share an id, the
            // later one takes this entry and receives the children, while both directories stay
            // listed in collectionDirs_.
            collectionDir_[c.ID] = dir;
            collectionDirs_.push_back(dir);
            ids_.collections.push_back(c.ID);
            plainLog("[DEBUG] Processed collection " + std::to_string(++position) + "/" +
                     std::to_string(collections.size()) + ": " + cli::quoted(c.Name) + " -> " + joinPath(out_, dir));
            authWarning("collection", c.Name, c.AuthType, c.AuthConfigData, {secrets::ScopeKind::collection, c.ID});
        }
        return {};
    }

    // The parent's directory, or nullopt while it has none. A parent folder id decides alone: if
    // that folder is not placed yet, the collection is not used instead, so the folder waits for a
    // later pass.
    std::optional<std::string> folderParentDir(const convert::FolderExport& f) const {
        if (f.ParentFolderId) {
            const auto it = folderDir_.find(*f.ParentFolderId);
            return it == folderDir_.end() ? std::nullopt : std::optional(it->second);
        }
        const auto it = collectionDir_.find(f.ParentCollectionId);
        return it == collectionDir_.end() ? std::nullopt : std::optional(it->second);
    }

    // The payload may list a child before its parent, hence the passes. Given C (in B), B (in A)
    // and A (in a collection), the first pass places A, the second B and the third C. Folders
    // whose parent is missing, or that are each other's parents, are never placed and end as
    // warnings.
    convert::Result<void> exportFolders(const std::vector<convert::FolderExport>& folders) {
        std::vector<const convert::FolderExport*> pending;
        for (const auto& f : folders) pending.push_back(&f);
        // Each pass places the folders whose parent is placed: all siblings of a parent at once.
        for (std::size_t pass = 0; pass <= folders.size() && !pending.empty(); ++pass) {
            std::vector<const convert::FolderExport*> next;
            // Grouped by parent because names are settled among all siblings together; `placed`
            // keeps the payload's order for the writing.
            std::map<std::string, std::vector<const convert::FolderExport*>> ready;
            std::vector<std::pair<const convert::FolderExport*, std::string>> placed;
            for (const auto* f : pending) {
                const auto parent = folderParentDir(*f);
                if (!parent) {
                    next.push_back(f);
                    continue;
                }
                ready[*parent].push_back(f);
                placed.emplace_back(f, *parent);
            }
            std::map<const convert::FolderExport*, std::string> names;
            for (const auto& [parent, siblings] : ready) {
                auto& taken = takenDirs(parent);
                names.merge(siblingNames(
                    siblings, parent, "folder", taken,
                    [](const std::string& path) { return directoryOf(directoryOf(path)); },
                    [](const convert::FolderExport& f) { return exporter::GenerateSlug(f.Name); },
                    [&](const std::string& base) { return exporter::uniqueName(base, taken); }));
            }
            // Runs after the whole pass has been sorted, so a folder placed here becomes visible
            // as a parent only in the next pass.
            for (const auto& [given, parent] : placed) {
                const std::string& name = names.at(given);
                const std::string dir = joinPath(parent, name);
                const convert::FolderExport& f = *given;
                if (auto r = writeEntity(MarshalFolder(parent, f, sink_, name), f.ID, "folder", "folder", f.Name); !r)
                    return r;
                if (auto r = makeEntityDir(dir); !r) return r;
                folderDir_[f.ID] = dir;
                ids_.folders.push_back(f.ID);
                authWarning("folder", f.Name, f.AuthType, f.AuthConfigData, {secrets::ScopeKind::folder, f.ID});
            }
            // Leaving before the move keeps `pending` as the list of unplaced folders, which the
            // count and the warnings below rely on.
            if (next.size() == pending.size()) break;  // no pass can place more
            pending = std::move(next);
        }
        plainLog("[DEBUG] Processed " + std::to_string(ids_.folders.size()) + " folders, " +
                 std::to_string(pending.size()) + " unresolved");
        for (const auto* f : pending) {
            warnings_.push_back(structureWarning("was skipped — its parent collection or folder could not be found.",
                                                 f->Name, "folder"));
        }
        return {};
    }

    // The names in use under one parent, set up with the reserved ones at first use. The reference
    // lets siblingNames add to the stored set, and it stays valid when other parents are added,
    // since std::map does not move its elements.
    std::set<std::string>& takenDirs(const std::string& parent) {
        auto [it, inserted] = folderNames_.try_emplace(parent);
        // A folder directory named like a support directory would be read back
        // as environments or runner presets, and its requests never run.
        if (inserted) it->second.insert({"environments", "runners", std::string(config::kCopiedFilesDirectory)});
        return it->second;
    }

    // The folder comes first, but unlike in folderParentDir an unplaced one falls back to the
    // collection: such a request lands at the collection's top level. Only when neither has a
    // directory is the request skipped.
    std::optional<std::string> requestDir(const convert::RequestExport& r) const {
        if (r.FolderId)
            if (const auto it = folderDir_.find(*r.FolderId); it != folderDir_.end()) return it->second;
        if (r.CollectionId)
            if (const auto it = collectionDir_.find(*r.CollectionId); it != collectionDir_.end()) return it->second;
        return std::nullopt;
    }

    // The path a request's file is written with: one relative to its collection's folder, where
    // a run of the directory reads it on any machine. A file of this computer outside the
    // collection's folder is copied into its "files" folder; one that cannot be read is named as
    // a file of that folder, with a warning: no path of this computer is committed, and a run
    // refuses that request alone, naming the file, until it is put there.
    convert::Result<std::string> keptFile(const std::string& path, const std::string& collectionDir,
                                          const std::string& requestName) {
        const fs::path given(path);
        // An empty or relative path is kept as given; only an absolute one ties the request to
        // this computer.
        if (path.empty() || !given.is_absolute()) return path;
        std::error_code ec;
        // Both paths are resolved, symlinks included, before they are compared. With the
        // collection at "/out/users", "/out/users/a/b.txt" gives "a/b.txt" and stays where it is,
        // while "/tmp/b.txt" gives "../../tmp/b.txt" and goes on to be copied. An error or an
        // empty relative path also leads to the copy.
        const fs::path inside = fs::weakly_canonical(fs::absolute(joinPath(out_, collectionDir), ec), ec);
        const fs::path file = fs::weakly_canonical(given, ec);
        if (const auto rel = file.lexically_relative(inside); !ec && !rel.empty() && !rel.native().starts_with(".."))
            return rel.generic_string();
        // A file sent by several requests of one collection is copied once; another collection
        // gets its own copy, because paths are relative to the collection's folder. A file that
        // cannot be read is not remembered, so each use of it gives its own warning.
        const std::string key = collectionDir + "\n" + file.string();
        if (const auto it = copied_.find(key); it != copied_.end()) return it->second;
        auto bytes = http_wire::readUploadableFile(file.string());
        std::string name = file.filename().string();
        // A bare root such as "/" has no file name.
        if (name.empty()) name = "file";
        if (!bytes) {
            const std::string named = std::string(config::kCopiedFilesDirectory) + "/" + name;
            warnings_.push_back({"sends the file " + cli::quoted(path) + ", which could not be copied into the " +
                                     "directory (" + bytes.error() + "): it is named " + cli::quoted(named) +
                                     ", and a run of the directory cannot send it until that file is there.",
                                 "warning", "file", requestName, "request"});
            return named;
        }
        // The copy keeps the file's name, which a form part sends: files of one name lie apart.
        auto& taken = copyNames_[collectionDir];
        std::string rel = std::string(config::kCopiedFilesDirectory) + "/" + name;
        // The number becomes a directory in front of the name: a second a.txt goes to "2/a.txt"
        // below the copies folder and a third to "3/a.txt".
        for (int n = 2; taken.contains(rel); ++n)
            rel = std::string(config::kCopiedFilesDirectory) + "/" + std::to_string(n) + "/" + name;
        taken.insert(rel);
        // Goes through the session like an entity's file, but without a record call, as the copy
        // stands for no entity.
        if (auto w = session_.writeEntityFile(*bytes, joinPath(collectionDir, rel)); !w)
            return fail("write the file of request " + cli::quoted(requestName) + ": " + w.error());
        copied_[key] = rel;
        return rel;
    }

    // The request with each file it sends (a binary body, a form-data file row) named from its
    // collection's folder.
    convert::Result<convert::RequestExport> withFilesInside(const convert::RequestExport& r, const std::string& dir) {
        // The first segment is the collection's directory: "users/admin/old" gives "users".
        // Without a slash, find returns npos and the whole string is taken.
        const std::string collectionDir = dir.substr(0, dir.find('/'));
        convert::RequestExport out = r;
        // For a binary body, BodyData is itself the file's path; for form data it is JSON with
        // paths in some of its rows.
        if (r.BodyType == "binary") {
            auto kept = keptFile(r.BodyData, collectionDir, r.Name);
            if (!kept) return std::unexpected(kept.error());
            out.BodyData = std::move(*kept);
        } else if (r.BodyType == "form_data") {
            auto doc = convert::parseJson(r.BodyData);
            // A body without the expected shape is passed on unchanged and is no error.
            if (!doc || !doc->is_object() || !doc->contains("formDataFields") || !(*doc)["formDataFields"].is_array())
                return out;
            bool changed = false;
            for (auto& field : (*doc)["formDataFields"]) {
                if (!field.is_object() || !field.contains("value") || !field["value"].is_string()) continue;
                const auto type = field.find("type");
                if (type == field.end() || !type->is_string() || common::asciiLower(type->get<std::string>()) != "file")
                    continue;
                auto kept = keptFile(field["value"].get<std::string>(), collectionDir, r.Name);
                if (!kept) return std::unexpected(kept.error());
                // Has to be compared before the next line moves the new path into the field.
                changed = changed || *kept != field["value"].get<std::string>();
                field["value"] = std::move(*kept);
            }
            // Written out again only when a path changed, so other bodies keep their exact text,
            // spacing included. The replace handler puts a substitute character for invalid UTF-8,
            // where the default one would throw.
            if (changed) out.BodyData = doc->dump(-1, ' ', false, convert::Json::error_handler_t::replace);
        }
        return out;
    }

    // Names are settled first, for all requests of a directory together; the files are then
    // written in the payload's order.
    convert::Result<void> exportRequests(const std::vector<convert::RequestExport>& requests) {
        std::map<std::string, std::vector<const convert::RequestExport*>> byDir;
        for (const auto& r : requests)
            if (const auto dir = requestDir(r)) byDir[*dir].push_back(&r);
        std::map<const convert::RequestExport*, std::string> names;
        for (const auto& [dir, siblings] : byDir) {
            auto& taken = requestNames_[dir];
            // A request's file lies directly in its directory, so its former place is one step up,
            // not two as for collections and folders.
            names.merge(siblingNames(
                siblings, dir, "request", taken, [](const std::string& path) { return directoryOf(path); },
                [](const convert::RequestExport& r) { return exporter::GenerateFilename(r.Method, r.Name); },
                [&](const std::string& base) { return exporter::uniqueFilename(base, taken); }));
        }
        for (const auto& r : requests) {
            // The directory maps no longer change, so this gives the same answer as the grouping
            // above, and names.at below finds every request that has a directory.
            const auto dir = requestDir(r);
            if (!dir) {
                warnings_.push_back(structureWarning(
                    "was skipped — its parent folder or collection could not be found.", r.Name, "request"));
                continue;
            }
            auto kept = withFilesInside(r, *dir);
            if (!kept) return std::unexpected(kept.error());
            // The name is looked up by the payload's own request, since `kept` is a copy at
            // another address.
            if (auto w =
                    writeEntity(MarshalRequest(*dir, names.at(&r), *kept, sink_), r.ID, "request", "request", r.Name);
                !w)
                return w;
            ids_.requests.push_back(r.ID);
            authWarning("request", r.Name, r.AuthType, r.AuthConfigData, {secrets::ScopeKind::request, r.ID});
        }
        plainLog("[DEBUG] Processed " + std::to_string(ids_.requests.size()) + " requests");
        return {};
    }

    // Named in payload order without asking for the previous name, so for environments sharing a
    // slug the payload's order decides which gets which form.
    convert::Result<void> exportEnvironments(const std::vector<convert::EnvironmentExport>& environments) {
        std::set<std::string> taken;
        for (const auto& e : environments) {
            const std::string base = exporter::uniqueName(exporter::GenerateSlug(e.Name), taken);
            if (auto r = writeEntity(MarshalEnvironment(e, sink_, base), e.ID, "environment", "environment", e.Name);
                !r)
                return r;
            ids_.environments.push_back(e.ID);
        }
        // The count is final here: the presets that follow are marshaled without the sink.
        plainLog("[DEBUG] Collected " + std::to_string(sink_.kept().size()) + " secret keys for .env");
        return {};
    }

    // A folder id decides alone: if that folder was not placed, the preset is skipped even when
    // its collection is known, unlike a request. The collection counts only when no folder id is
    // given.
    convert::Result<void> exportPresets(const std::vector<convert::RunnerPresetExport>& presets) {
        std::map<std::string, std::set<std::string>> taken;
        for (const auto& p : presets) {
            std::optional<std::string> dir;
            if (p.FolderId) {
                if (folderDir_.contains(*p.FolderId)) dir = folderDir_[*p.FolderId];
            } else if (p.CollectionId && collectionDir_.contains(*p.CollectionId)) {
                dir = collectionDir_[*p.CollectionId];
            }
            if (!dir) {
                warnings_.push_back(structureWarning(
                    "was skipped — its parent collection or folder could not be found.", p.Name, "runner_preset"));
                continue;
            }
            // Names are kept apart by directory, so presets under different parents can share one.
            const std::string base = exporter::uniqueName(exporter::GenerateSlug(p.Name), taken[*dir]);
            if (auto r =
                    writeEntity(MarshalRunnerPreset(*dir, p, base), p.ID, "runner_preset", "runner preset", p.Name);
                !r)
                return r;
            ids_.runnerPresets.push_back(p.ID);
        }
        plainLog("[DEBUG] Processed " + std::to_string(ids_.runnerPresets.size()) + " runner presets");
        return {};
    }

    // A failure to write the docs is only logged, while one on the other files ends the export.
    convert::Result<void> writeSupportFiles() {
        if (auto r = WriteGitignore(out_); !r) return fail("write .gitignore: " + r.error());
        if (auto r = WriteDocsDirectory(out_); !r) plainLog("[WARN] Failed to write .tolvo docs: " + r.error());
        // Without secrets neither env file is written or noted with the session.
        if (sink_.empty()) return {};
        session_.noteWrite(".env.sample");
        if (auto r = WriteEnvSample(out_, sink_.kept()); !r) return fail("write .env.sample: " + r.error());
        session_.noteWrite(".env");
        if (auto r = WriteEnvFile(out_, sink_.kept()); !r) return fail("write .env: " + r.error());
        return {};
    }

    // Collections and environments are counted from the payload because those steps write every
    // one or fail. Folders, requests and presets can be skipped, so for them the recorded ids
    // count.
    GitExportResult result(const convert::GitExportPayload& p) {
        GitExportResult r;
        r.outputDir = out_;
        r.collectionsExported = static_cast<std::int64_t>(p.Collections.size());
        r.foldersExported = static_cast<std::int64_t>(ids_.folders.size());
        r.requestsExported = static_cast<std::int64_t>(ids_.requests.size());
        r.environmentsExported = static_cast<std::int64_t>(p.Environments.size());
        r.runnerPresetsExported = static_cast<std::int64_t>(ids_.runnerPresets.size());
        r.filesSkipped = session_.skipped();
        r.filesDeleted = session_.deleted();
        r.warnings = std::move(warnings_);
        r.hashMap = session_.takeHashMap();
        // Moved only now, after the counts above have read it.
        r.exportedIds = std::move(ids_);
        return r;
    }

    // The part of `path` before its last "/" ("" at the top).
    static std::string directoryOf(const std::string& path) {
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    }

    // True when `name` is `base` or one of its numbered forms ("users-2", "GET_x-3.yaml").
    static bool numberedFormOf(const std::string& name, const std::string& base) {
        if (name == base) return true;
        // For the base "GET_x.yaml" the stem is "GET_x": "GET_x-3.yaml" leaves "3" and is
        // accepted, "GET_x-old.yaml" leaves "old" and is not.
        const std::string ending = base.ends_with(".yaml") ? ".yaml" : "";
        const std::string stem = base.substr(0, base.size() - ending.size());
        if (!name.starts_with(stem + "-") || !name.ends_with(ending)) return false;
        // The prefix ends in "-" and the ending, if there is one, begins with ".", so they cannot
        // overlap and the length cannot drop below zero. "GET_x-.yaml" leaves an empty number and
        // is refused.
        const std::string number = name.substr(stem.size() + 1, name.size() - stem.size() - 1 - ending.size());
        return !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
    }

    // The name of each sibling under `parentDir`. An entity keeps the name it had at the previous
    // export while it still stands in the same place and its name still gives that name (a
    // renamed one gets a new file); the others get names in the order of their sort order and
    // id, which travel with them. So same-named siblings keep their files whatever order the
    // payload lists them in. `parentOf` gives, for a previous path, the directory the entity then
    // stood in; its name was the path's segment after that; `base` is the name it would get
    // alone, `unique` the free form of a base.
    template <class Entity, class ParentOf, class Base, class Unique>
    std::map<const Entity*, std::string> siblingNames(const std::vector<const Entity*>& siblings,
                                                      const std::string& parentDir, const char* type,
                                                      std::set<std::string>& taken, ParentOf parentOf, Base base,
                                                      Unique unique) {
        // Old names are claimed for all siblings before any new one is given out. If id 7 held
        // "users-2" and id 9 is new with the same slug, 7 claims "users-2" first, wherever the
        // payload lists it, and 9 gets a name that is still free.
        std::map<const Entity*, std::string> names;
        for (const auto* e : siblings) {
            const auto it = previousPath_.find({type, e->ID});
            // New since the last export, or moved to another parent: the old name means nothing
            // among these siblings.
            if (it == previousPath_.end() || parentOf(it->second) != parentDir) continue;
            // With the parent "users" and the old path "users/admin/x.yaml", 6 characters are
            // dropped and the first segment left is "admin". At the top level there is no slash to
            // skip, so nothing is dropped.
            const std::string rest = it->second.substr(parentDir.empty() ? 0 : parentDir.size() + 1);
            const std::string name = rest.substr(0, rest.find('/'));
            // Both must hold. An entity that was renamed, or whose old name cannot be claimed,
            // joins those that get a fresh name below.
            if (numberedFormOf(name, base(*e)) && exporter::claimName(name, taken)) names[e] = name;
        }
        std::vector<const Entity*> freshOrder;
        for (const auto* e : siblings)
            if (!names.contains(e)) freshOrder.push_back(e);
        // Being stable, the sort leaves entities with equal sort order and id in payload order.
        std::stable_sort(freshOrder.begin(), freshOrder.end(), [](const Entity* a, const Entity* b) {
            return a->SortOrder != b->SortOrder ? a->SortOrder < b->SortOrder : a->ID < b->ID;
        });
        for (const auto* e : freshOrder) names[e] = unique(base(*e));
        return names;
    }

    // out_ and previous_ must stay declared before session_: members are built in this order, and
    // session_ takes both.
    std::string out_;
    const HashMapData* previous_;
    std::map<std::pair<std::string, std::int64_t>, std::string> previousPath_;  // (type, id) -> file
    ExportSession session_;
    std::vector<ExportWarning> warnings_;
    ExportedIds ids_;
    // Ids to directories relative to out_. A missing id means not written, which is what makes
    // children wait or be skipped.
    std::map<std::int64_t, std::string> collectionDir_, folderDir_;
    std::map<std::string, std::string> copied_;               // by collection folder and file: the copy's path
    std::map<std::string, std::set<std::string>> copyNames_;  // by collection folder: the paths of its copies
    std::vector<std::string> collectionDirs_;
    // Names in use, by parent directory. Folder directories and request files are tracked apart.
    std::map<std::string, std::set<std::string>> folderNames_, requestNames_;
    // Filled by the marshal steps and read when the env files are written.
    secrets::SecretSink sink_;
};

// Starts from an explicit array so that an empty list comes out as [] rather than null.
tolvo::common::OrderedJson idsJson(const std::vector<std::int64_t>& ids) {
    tolvo::common::OrderedJson list = tolvo::common::OrderedJson::array();
    for (const auto id : ids) list.push_back(id);
    return list;
}

}  // namespace

// Gives at most one warning per entity, for the first credential found in plain text. A config
// that is empty or no JSON object gives none, and neither do the types "none" and "inherit".
std::optional<ExportWarning> checkAuthWarning(const std::string& entityType, const std::string& entityName,
                                              const std::string& authType, const std::string& authConfig) {
    if (authConfig.empty() || authType.empty() || authType == "none" || authType == "inherit") return std::nullopt;
    const auto parsed = convert::parseJson(authConfig);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    for (const auto& [key, value] : parsed->items()) {
        if (!kCredentialKeys.contains(key) || !value.is_string() || value.get<std::string>().empty()) continue;
        // Trimmed first, so " {{token}} " counts as a variable. The braces must stand at both
        // ends: "Bearer {{token}}" still gives the warning.
        const std::string text = convert::trim(value.get<std::string>());
        if (text.starts_with("{{") && text.ends_with("}}")) continue;
        return ExportWarning{"has auth type " + cli::quoted(authType) +
                                 " with plaintext credentials. Use {{variables}} instead of hardcoded secrets.",
                             "suggestion", "security", entityName, entityType};
    }
    return std::nullopt;
}

// A missing directory counts as having no content, so a first export needs no force. The search
// covers all levels and stops at the first match.
bool hasYAMLContent(const std::string& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return false;
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Kept apart from `ec`, which the loop tests: failing to tell one entry's type must not
        // end the walk. A directory named like a YAML file does not count.
        std::error_code typeError;
        if (!it->is_directory(typeError) && (name.ends_with(".yaml") || name.ends_with(".yml"))) return true;
    }
    return false;
}

// The checks come before makeDirs, so a refused payload or target leaves the disk as it was.
convert::Result<GitExportResult> RunGitExportIncremental(std::istream& input, const std::string& outputDir, bool force,
                                                         const std::optional<HashMapData>& previous) {
    // Asking for one byte beyond the limit makes an oversized payload show: 52,428,800 bytes pass,
    // 52,428,801 are refused below.
    auto bytes = convert::readLimited(input, kMaxPayload + 1);
    if (!bytes) return fail("read stdin: " + bytes.error());
    if (bytes->size() > kMaxPayload)
        return fail("payload exceeds maximum size of " + std::to_string(kMaxPayload) + " bytes");
    auto payload = convert::readGitExportInput(*bytes);
    if (!payload) return fail("parse payload: " + payload.error());
    // Compared as text, so "1" is refused as well.
    if (payload->Version != "1.0")
        return fail("unsupported payload version " + cli::quoted(payload->Version) + " (expected \"1.0\")");
    // Nothing to write on a full export. With a previous one the run goes on, since an emptied
    // workspace still has old files to remove. Folders and requests are not asked about: without a
    // collection none of them could be placed.
    if (payload->Collections.empty() && payload->Environments.empty() && payload->RunnerPresets.empty() && !previous) {
        GitExportResult nothing;
        nothing.outputDir = outputDir;
        return nothing;
    }
    // `previous` makes no difference here: an incremental export into a directory that already
    // holds YAML files needs force too.
    if (!force && hasYAMLContent(outputDir)) {
        return fail("output directory " + cli::quoted(outputDir) +
                    " already contains YAML files (use --force to overwrite)");
    }
    if (auto r = makeDirs(outputDir); !r) return fail("create output directory: " + r.error());
    return GitExport(outputDir, previous).run(*payload);
}

tolvo::common::OrderedJson gitExportResultJson(const GitExportResult& r) {
    tolvo::common::OrderedJson out;
    out["type"] = "git-export";
    out["outputDir"] = r.outputDir;
    out["collectionsExported"] = r.collectionsExported;
    out["foldersExported"] = r.foldersExported;
    out["requestsExported"] = r.requestsExported;
    out["environmentsExported"] = r.environmentsExported;
    out["runnerPresetsExported"] = r.runnerPresetsExported;
    out["filesSkipped"] = r.filesSkipped;
    out["filesDeleted"] = r.filesDeleted;
    // The key is left out when there are no warnings, so a reader has to take its absence as an
    // empty list.
    if (!r.warnings.empty()) {
        tolvo::common::OrderedJson list = tolvo::common::OrderedJson::array();
        for (const auto& w : r.warnings) {
            tolvo::common::OrderedJson item;
            item["message"] = w.message;
            item["severity"] = w.severity;
            convert::putText(item, "category", w.category);
            convert::putText(item, "entityName", w.entityName);
            convert::putText(item, "entityType", w.entityType);
            list.push_back(std::move(item));
        }
        out["warnings"] = std::move(list);
    }
    // The ids come only together with a hash map; the early result for an empty payload sets
    // neither.
    if (r.hashMap) {
        out["hashMap"] = hashMapJson(*r.hashMap);
        // Each inner pair starts with a string, which makes the JSON library build an object here
        // and not an array of arrays.
        out["exportedIds"] = {{"collections", idsJson(r.exportedIds.collections)},
                              {"folders", idsJson(r.exportedIds.folders)},
                              {"requests", idsJson(r.exportedIds.requests)},
                              {"environments", idsJson(r.exportedIds.environments)},
                              {"runnerPresets", idsJson(r.exportedIds.runnerPresets)}};
    }
    return out;
}

}  // namespace tolvo::cli::gitfs
