/*
 * Walks a directory tree and sorts its YAML files into five kinds of entity, decoding no more of
 * them than id and version. WalkDirectory checks the root, lets a Walker descend with visit(), and
 * has finish() join the groups into one ordered list. A file that is unreadable, in conflict or
 * without a usable id becomes a diagnostic and the walk goes on, whereas a directory that cannot
 * be listed ends it with an error. One id table serves all kinds, so walk order decides which of
 * two files with the same id is kept.
 */
#include "internal/gitfs/directory_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "common/text/ascii_case.h"
#include "internal/convert/json_input.h"
#include "internal/convert/text_util.h"
#include "internal/convert/yaml_input.h"
#include "internal/gitfs/file_io.h"
#include "internal/gitfs/id_rules.h"

namespace tolvo::cli::gitfs {

namespace fs = std::filesystem;
using convert::fail;

namespace {

bool endsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.ends_with(suffix);
}

// Case is folded and the cut is at the last dot: "a.YAML" counts, "a.yaml.bak" does not.
bool hasYamlExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = common::asciiLower(name.substr(dot));
    return ext == ".yaml" || ext == ".yml";
}

convert::ImportedEntity diagnostic(const char* type, const std::string& relPath, std::string message) {
    convert::ImportedEntity d;
    d.Type = type;
    d.FilePath = relPath;
    d.Message = std::move(message);
    return d;
}

class Walker {
public:
    explicit Walker(std::string root) : root_(std::move(root)) {}

    convert::Result<void> visit(const std::string& dir, const std::string& relDir) {
        std::error_code ec;
        std::vector<std::string> names;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            names.push_back(it->path().filename().string());
        }
        // A failed open leaves the iterator at its end and a failed step stops the loop, so both
        // errors arrive here.
        if (ec) return fail("walking " + root_ + ": " + dir + ": " + ec.message());
        // directory_iterator gives names in no fixed order. Without the sort, the file that claims
        // an id first, and the order of the diagnostics, could differ between machines.
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            const std::string path = dir + "/" + name;
            const std::string rel = relDir.empty() ? name : relDir + "/" + name;
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0)
                return fail("walking " + root_ + ": lstat " + path + ": " + systemError(errno));
            if (S_ISDIR(st.st_mode)) {
                if (auto r = visit(path, rel); !r) return r;
                continue;
            }
            // A link to a directory is passed over, so a link that points back up the tree cannot
            // make the recursion endless. A link to a file goes on to the extension test.
            if (S_ISLNK(st.st_mode)) {
                struct stat target {};
                if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) continue;
            }
            if (hasYamlExtension(name)) visitFile(path, rel);
        }
        return {};
    }

    WalkResult finish() {
        auto byPath = [](const EntityFile& a, const EntityFile& b) { return a.RelPath < b.RelPath; };
        auto depth = [](const EntityFile& f) { return std::count(f.RelPath.begin(), f.RelPath.end(), '/'); };
        // Depth comes before the path so that a parent folder precedes its children: by path alone
        // "a/b/folder.yaml" would sort before "a/folder.yaml", but their depths are 2 and 1.
        std::stable_sort(folders_.begin(), folders_.end(), [&](const EntityFile& a, const EntityFile& b) {
            if (depth(a) != depth(b)) return depth(a) < depth(b);
            return a.RelPath < b.RelPath;
        });
        std::stable_sort(requests_.begin(), requests_.end(), byPath);
        std::stable_sort(presets_.begin(), presets_.end(), byPath);
        std::stable_sort(environments_.begin(), environments_.end(), byPath);
        WalkResult out;
        for (auto* group : {&collections_, &folders_, &requests_, &presets_, &environments_}) {
            out.files.insert(out.files.end(), group->begin(), group->end());
        }
        out.diagnostics = std::move(diagnostics_);
        return out;
    }

private:
    void visitFile(const std::string& path, const std::string& rel) {
        auto bytes = readWholeFile(path);
        if (!bytes) {
            diagnostics_.push_back(diagnostic("error", rel, "cannot read file: " + bytes.error()));
            return;
        }
        // This stands before the classification, so a YAML file that holds no entity is still
        // reported when it has conflict markers.
        if (bytes->find("<<<<<<<") != std::string::npos) {
            diagnostics_.push_back(diagnostic("conflict", rel, "git conflict markers detected"));
            return;
        }
        const std::string type = classifyEntityPath(rel);
        if (type.empty()) return;
        auto id = extractID(*bytes);
        if (!id) {
            diagnostics_.push_back(diagnostic("error", rel, id.error()));
            return;
        }
        // Ids must be unique across kinds: a folder and a request with the same id clash too. The
        // first file in walk order stays, the later one is left out of the result.
        if (auto seen = ids_.find(*id); seen != ids_.end()) {
            diagnostics_.push_back(
                diagnostic("error", rel, "duplicate id " + std::to_string(*id) + ", first seen in " + seen->second));
            return;
        }
        ids_.emplace(*id, rel);
        EntityFile file{type, path, rel};
        if (type == "collection")
            collections_.push_back(file);
        else if (type == "folder")
            folders_.push_back(file);
        else if (type == "request")
            requests_.push_back(file);
        else if (type == "runner_preset")
            presets_.push_back(file);
        else
            environments_.push_back(file);
    }

    std::string root_;
    std::map<std::int64_t, std::string> ids_;
    std::vector<EntityFile> collections_, folders_, requests_, presets_, environments_;
    std::vector<convert::ImportedEntity> diagnostics_;
};

}  // namespace

std::string classifyEntityPath(const std::string& relPath) {
    const auto parts = convert::split(relPath, "/");
    const std::string& name = parts.back();
    // An "environments" directory at any depth wins over the file name, so
    // "api/environments/folder.yaml" is an environment. The loop stops before the last part, which
    // is the file itself.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == "environments") return "environment";
    }
    if (name == "collection.yaml" || name == "collection.yml") return "collection";
    if (name == "folder.yaml" || name == "folder.yml") return "folder";
    if (endsWith(name, ".runner.yaml") || endsWith(name, ".runner.yml")) {
        // "api/runners/smoke.runner.yaml" has three parts and is a preset;
        // "runners/smoke.runner.yaml" has two and gives "".
        const bool inRunners = parts.size() >= 3 && parts[parts.size() - 2] == "runners" && parts[0] != "runners";
        return inRunners ? "runner_preset" : "";
    }
    return "request";
}

convert::Result<std::int64_t> extractID(const std::string& bytes) {
    YAML::Node doc;
    try {
        doc = convert::loadYamlOrThrow(bytes);
        if (doc.IsDefined() && !doc.IsNull() && !doc.IsMap())
            throw convert::DecodeError("the document is not a mapping");
        // Called for its exception alone: a version that is present must be a number, but its
        // value is not used.
        if (!convert::yamlMember(doc, "version").IsNull()) convert::yamlInt(doc, "version");
    } catch (const convert::DecodeError& e) {
        return fail(std::string("invalid YAML: ") + e.what());
    }
    const YAML::Node id = memberOf(doc, "id");
    auto required = parseRequiredInt64ID(id, "id");
    // A missing id is reported ahead of a missing version, and a malformed id after it. The cases
    // are told apart by the exact error text, so this literal must match the wording of
    // parseRequiredInt64ID.
    if (!required && required.error() == "missing required field \"id\"") return required;
    if (convert::yamlMember(doc, "version").IsNull()) return fail("missing required field \"version\"");
    return required;
}

convert::Result<WalkResult> WalkDirectory(const std::string& root) {
    struct stat st {};
    // stat follows links, so the root itself may be a link to a directory, unlike the directories
    // below it.
    if (::stat(root.c_str(), &st) != 0) return fail("stat " + root + ": " + systemError(errno));
    if (!S_ISDIR(st.st_mode)) return fail(root + " is not a directory");
    Walker walker(root);
    if (auto r = walker.visit(root, ""); !r) return std::unexpected(r.error());
    return walker.finish();
}

}  // namespace tolvo::cli::gitfs
