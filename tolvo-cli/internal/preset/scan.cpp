/*
 * Reads a directory tree of YAML files into one index that is then queried by id. walk() lists the
 * files in a fixed order, parallel calls read them in whatever order they finish, and the listed
 * position settles which of two files with the same id or environment name counts. Requests go
 * straight into RequestIndex under a lock; other kinds and error texts wait in a map until the
 * parallel part is over. RequestIndex keeps its texts in shared buffers and must be built in
 * order: paths, add() for each request, done(), and lookups by id after that.
 */
#include "internal/preset/scan.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <variant>

#include "common/text/ascii_case.h"
#include "internal/config/directory_files.h"
#include "internal/config/directory_loader.h"
#include "internal/config/packed_request.h"
#include "internal/config/payload_reader.h"
#include "internal/config/secret_scopes.h"
#include "internal/config/stored_auth.h"
#include "internal/config/suite_layout.h"
#include "internal/gitfs/entity_reader.h"
#include "internal/preset/payload_builder.h"

namespace tolvo::cli::preset {

namespace {

namespace fs = std::filesystem;

enum class Kind : std::uint8_t { environment, collection, folder, request };

// A listed file: its path in the directory, in the index's paths.
struct Listed {
    // A span and not a view, because the path buffer may move as more paths are added.
    TextSpan rel;
    Kind kind;
};

// What reading a listed file other than a request gave; the text is why it was skipped.
using Read = std::variant<std::monostate, convert::EnvironmentExport, convert::CollectionExport, convert::FolderExport,
                          std::string>;

std::optional<Kind> kindOf(std::string_view base, std::string_view rel) {
    // Tested before the base names, so environments/folder.yaml counts as an environment. The
    // match is on the path from the scanned directory, so users/environments/dev.yaml is not one.
    if (rel.starts_with(std::string("environments") + static_cast<char>(fs::path::preferred_separator)))
        return Kind::environment;
    // Must come before the request test: GET_smoke.runner.yaml would otherwise pass as a request.
    if (base.ends_with(".runner.yaml")) return std::nullopt;
    if (base == "collection.yaml") return Kind::collection;
    if (base == "folder.yaml") return Kind::folder;
    if (isRequestFile(base)) return Kind::request;
    return std::nullopt;
}

// The names in one folder, in one buffer: a folder of many thousand request files is listed
// without a path object for each.
struct FolderListing {
    // Offsets stay valid while the text buffer grows, where views taken during the listing would
    // not.
    struct Name {
        std::uint32_t at = 0, size = 0;
        bool folder = false;
    };
    std::string text;
    std::vector<Name> names;
    std::string_view of(const Name& n) const { return std::string_view(text).substr(n.at, n.size); }
};

// Lists one folder completely, sorts it, then goes down into its subfolders, so the order of `out`
// does not depend on the order the file system gives. Returns an error text, or nothing on
// success; an error in a subfolder ends the whole walk.
std::optional<std::string> walk(const fs::path& dir, const std::string& relDir, RequestIndex& index,
                                std::vector<Listed>& out) {
    std::error_code ec;
    FolderListing listing;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        // If the type cannot be read, the entry counts as a file and then needs the .yaml ending
        // to stay.
        const bool folder = it->is_directory(typeEc);
        const std::string name = it->path().filename().string();
        if (!folder && !name.ends_with(".yaml")) continue;
        if (listing.text.size() + name.size() > std::numeric_limits<std::uint32_t>::max())
            return "lstat " + dir.string() + ": too many names";
        listing.names.push_back(
            {static_cast<std::uint32_t>(listing.text.size()), static_cast<std::uint32_t>(name.size()), folder});
        listing.text += name;
    }
    if (ec) return "lstat " + dir.string() + ": " + ec.message();
    std::sort(listing.names.begin(), listing.names.end(),
              [&](const auto& a, const auto& b) { return listing.of(a) < listing.of(b); });
    for (const auto& n : listing.names) {
        const std::string_view name = listing.of(n);
        // By the names alone: a resolved path costs a look at every folder on the way.
        std::string rel = relDir;
        if (!rel.empty()) rel += static_cast<char>(fs::path::preferred_separator);
        rel += name;
        if (n.folder) {
            // The copies of the files a collection's requests send are no part of its tree.
            std::error_code copiesEc;
            if (name == config::kCopiedFilesDirectory && fs::exists(dir / "collection.yaml", copiesEc)) continue;
            if (auto err = walk(dir / name, rel, index, out)) return err;
        } else if (const auto kind = kindOf(name, rel)) {
            out.push_back({index.addPath(rel), *kind});
        }
    }
    return std::nullopt;
}

template <typename T>
Read readOrSkip(convert::Result<T> read) {
    if (read) return std::move(*read);
    return std::move(read.error());
}

Read readOther(Kind kind, const std::string& p) {
    switch (kind) {
        case Kind::environment:
            return readOrSkip(gitfs::ReadEnvironment(p));
        case Kind::collection:
            return readOrSkip(gitfs::ReadCollection(p));
        case Kind::folder:
            return readOrSkip(gitfs::ReadFolder(p));
        case Kind::request:
            break;
    }
    return std::monostate{};
}

AuthKind authKind(const std::string& storedType) {
    const std::string t = config::runAuthType(storedType);
    if (t.empty()) return AuthKind::unset;
    if (t == "inherit") return AuthKind::inherit;
    if (t == "none") return AuthKind::none;
    // Any other type counts as the request's own, and add() then keeps its settings in a note.
    return AuthKind::own;
}

// What the index takes of a request: its fields, and its run request's references and problem
// but for its auth, which the run resolves up its folders.
RequestFacts requestFacts(const convert::RequestExport& r) {
    RequestFacts out;
    out.ID = r.ID;
    out.FolderId = r.FolderId;
    out.SortOrder = r.SortOrder;
    out.IsAuthOverridden = r.IsAuthOverridden;
    out.Name = r.Name;
    out.AuthType = r.AuthType;
    out.AuthConfigData = r.AuthConfigData;
    const config::SecretRows secretRows = config::secretRowsOf(r.Variables);
    // Packed with the stored auth type and data beside it, because PresetRequests::load needs them
    // to resolve the auth when the run reaches the request.
    config::PackedRequest run{convertStoredRequest(r), r.AuthType,         r.AuthConfigData, r.IsAuthOverridden,
                              secretRows.secretKeys,   secretRows.fillKeys};
    out.Uses = variableUses(run.request);
    // A reference to one of the request's own variables has its value wherever the request runs;
    // one to its own secrets (a secret row, a setting's) has it where the run has them at hand,
    // and the run names it where it has not.
    const std::set<std::string> ownSecrets(secretRows.fillKeys.begin(), secretRows.fillKeys.end());
    std::erase_if(out.Uses, [&](const VariableUse& u) {
        const auto scope = secrets::scopeOfName(u.name);
        return run.request.variables.contains(u.name) || ownSecrets.contains(u.name) ||
               (scope && *scope == secrets::Scope{secrets::ScopeKind::request, r.ID});
    });
    if (auto problem = config::RequestProblem(run.request)) out.Problem = std::move(*problem);
    config::packRequest(run, out.Packed);
    return out;
}

}  // namespace

const ScannedRequest* RequestIndex::find(std::int64_t id) const {
    // A binary search, so it relies on the id order that done() sets up; before that it can miss
    // entries that are there.
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                     [](const ScannedRequest& r, std::int64_t key) { return r.ID < key; });
    return it != entries_.end() && it->ID == id ? &*it : nullptr;
}

std::vector<VariableUse> RequestIndex::uses(const ScannedRequest& r) const {
    std::vector<VariableUse> out;
    out.reserve(r.UseCount);
    // A request's uses lie side by side, because add() appends them in one call: FirstUse 5 and
    // UseCount 2 read places 5 and 6.
    for (std::uint32_t i = r.FirstUse; i < r.FirstUse + r.UseCount; ++i)
        out.push_back({std::string(text(texts_, uses_[i].place)), std::string(text(texts_, uses_[i].name))});
    return out;
}

std::string_view RequestIndex::authType(const ScannedRequest& r) const {
    // Empty for a request that inherits, has no type or asks for no auth, even if it has a note
    // for a problem.
    const RequestNote* n = note(r);
    return n ? std::string_view(n->AuthType) : std::string_view();
}

std::string_view RequestIndex::authConfigData(const ScannedRequest& r) const {
    const RequestNote* n = note(r);
    return n ? std::string_view(n->AuthConfigData) : std::string_view();
}

std::string_view RequestIndex::problem(const ScannedRequest& r) const {
    const RequestNote* n = note(r);
    return n ? std::string_view(n->Problem) : std::string_view();
}

std::string RequestIndex::packed(const ScannedRequest& r) const {
    return packed_.at(r.Packed);
}

TextSpan RequestIndex::append(std::string& buffer, std::string_view text) {
    // Spans hold 32-bit offsets, so a buffer may grow to 4294967295 bytes. While files are being
    // read the throw is caught for that file, which becomes a warning.
    if (buffer.size() + text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("the directory's names do not fit in the index");
    const TextSpan span{static_cast<std::uint32_t>(buffer.size()), static_cast<std::uint32_t>(text.size())};
    buffer += text;
    return span;
}

// ScanDirectory holds a lock around this, since the buffers, uses and notes grow together. The
// entry itself goes in last, so a throw on the way leaves no half-filled entry behind.
void RequestIndex::add(const RequestFacts& facts, TextSpan file, std::uint32_t order) {
    ScannedRequest r;
    r.ID = facts.ID;
    r.FolderId = facts.FolderId;
    r.SortOrder = facts.SortOrder;
    r.IsAuthOverridden = facts.IsAuthOverridden;
    r.Auth = authKind(facts.AuthType);
    r.File = file;
    r.Order = order;
    r.Name = append(texts_, facts.Name);
    r.FirstUse = static_cast<std::uint32_t>(uses_.size());
    r.UseCount = static_cast<std::uint32_t>(facts.Uses.size());
    for (const auto& use : facts.Uses) uses_.push_back({append(texts_, use.place), append(texts_, use.name)});
    // An own auth type or a problem is enough for a note; with a problem alone the two auth texts
    // stay empty.
    if (r.Auth == AuthKind::own || !facts.Problem.empty()) {
        RequestNote n;
        if (r.Auth == AuthKind::own) {
            n.AuthType = facts.AuthType;
            n.AuthConfigData = facts.AuthConfigData;
        }
        n.Problem = facts.Problem;
        notes_.push_back(std::move(n));
        // Taken after the push, so the first note gets 1 and note() subtracts one again.
        r.Note = static_cast<std::uint32_t>(notes_.size());
    }
    r.Packed = packed_.add(facts.Packed);
    entries_.push_back(r);
}

void RequestIndex::done() {
    // Files finish reading in any order, so the entries arrive unsorted. Spans and note places are
    // positions in other buffers and stay right when entries move.
    std::sort(entries_.begin(), entries_.end(), [](const ScannedRequest& a, const ScannedRequest& b) {
        return a.ID != b.ID ? a.ID < b.ID : a.Order < b.Order;
    });
    // Of the entries of one id the last, which is the later file's.
    const auto last = std::unique(entries_.rbegin(), entries_.rend(),
                                  [](const ScannedRequest& a, const ScannedRequest& b) { return a.ID == b.ID; });
    entries_.erase(entries_.begin(), last.base());
    entries_.shrink_to_fit();
    texts_.shrink_to_fit();
    paths_.shrink_to_fit();
    packed_.shrink();
    uses_.shrink_to_fit();
}

bool isRequestFile(std::string_view baseName) {
    // The underscore is part of the match: get_users.yaml counts and getusers.yaml does not.
    const std::string up = common::asciiUpper(std::string(baseName));
    for (const char* m : {"GET_", "POST_", "PUT_", "PATCH_", "DELETE_", "HEAD_", "OPTIONS_"}) {
        if (up.starts_with(m)) return true;
    }
    return false;
}

convert::Result<ScannedDirectory> ScanDirectory(const std::string& dir, RequestDetail detail) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        if (!fs::exists(dir, ec)) return convert::fail("lstat " + dir + ": no such file or directory");
    }
    ScannedDirectory out;
    RequestIndex& index = out.Requests;
    std::vector<Listed> files;
    if (auto err = walk(fs::path(dir), "", index, files)) return convert::fail(*err);
    // A collection's folder of a workspace export finds the workspace's environments above it,
    // as its directory run does.
    if (const auto root = config::exportRootAbove(fs::path(dir));
        root && fs::is_directory(*root / "environments", ec)) {
        // These files come after the walk's, so an environment here replaces one of the same name,
        // in any letter case, from the scanned directory. The path starts with ".." and is later
        // joined to that directory.
        auto listed = config::sortedEntries(*root / "environments");
        if (auto* e = std::get_if<std::string>(&listed)) return convert::fail(*e);
        for (const auto& entry : std::get<std::vector<config::DirEntry>>(listed))
            if (!entry.isDirectory && !entry.isSymlink && entry.name.ends_with(".yaml"))
                files.push_back(
                    {index.addPath((fs::path("..") / "environments" / entry.name).string()), Kind::environment});
    }
    index.reserve(static_cast<std::size_t>(
        std::count_if(files.begin(), files.end(), [](const Listed& f) { return f.kind == Kind::request; })));
    // A request goes into the index as soon as it is read; the few other files, and the reasons
    // files were skipped, are taken afterwards in the walk's order, so a later file with the same
    // id wins as when read one by one.
    std::mutex lock;
    std::map<std::size_t, Read> others;
    std::map<std::int64_t, std::pair<std::size_t, convert::RequestExport>> records;
    const fs::path root(dir);
    // Each call handles one file and turns an exception from reading it into a skip reason, so one
    // bad file does not stop the others.
    config::forEachAtOnce(files.size(), [&](std::size_t i) {
        const Listed& file = files[i];
        Read other;
        try {
            // Needs no lock: the paths were all added before the parallel part, and add() writes
            // to other buffers.
            const std::string p = (root / index.path(file.rel)).string();
            if (file.kind != Kind::request) {
                other = readOther(file.kind, p);
            } else if (auto read = gitfs::ReadRequest(p); !read) {
                other = std::move(read.error());
            } else {
                // Converting and packing happen before the lock is taken, which keeps the time
                // under it short.
                const RequestFacts facts = requestFacts(read->request);
                const std::lock_guard held(lock);
                // The list position goes in as Order, which lets done() pick the later file
                // whichever finished first.
                index.add(facts, file.rel, static_cast<std::uint32_t>(i));
                if (detail == RequestDetail::full) {
                    auto [it, added] = records.try_emplace(read->request.ID, i, convert::RequestExport{});
                    // Same rule as in done(): if files 4 and 9 both hold id 7, the record of 9
                    // stays, whether it was read first or second.
                    if (added || it->second.first < i) it->second = {i, std::move(read->request)};
                }
            }
        } catch (const std::exception& e) {
            other = std::string(e.what());
        } catch (...) {
            other = std::string("the file could not be read");
        }
        if (std::holds_alternative<std::monostate>(other)) return;
        try {
            const std::lock_guard held(lock);
            others.emplace(i, std::move(other));
        } catch (...) {
            // no room left to note it; the file counts as not there
        }
    });
    index.done();
    for (auto& [id, record] : records) out.Records.emplace(id, std::move(record.second));
    // The map's keys are list positions, which gives back the walk's order here, for the warnings
    // too.
    for (auto& [i, read] : others) {
        if (auto* env = std::get_if<convert::EnvironmentExport>(&read)) {
            // Dev and dev share one key. It is made before the record is moved away, since both
            // maps need it.
            const std::string key = common::asciiLower(env->Name);
            out.Environments.insert_or_assign(key, std::move(*env));
            out.EnvironmentFiles.insert_or_assign(key, fs::path(index.path(files[i].rel)).stem().string());
        } else if (auto* c = std::get_if<convert::CollectionExport>(&read)) {
            out.CollectionDirs.insert_or_assign(c->ID, fs::path(index.path(files[i].rel)).parent_path().string());
            out.Collections.insert_or_assign(c->ID, std::move(*c));
        } else if (auto* f = std::get_if<convert::FolderExport>(&read)) {
            out.Folders.insert_or_assign(f->ID, std::move(*f));
        } else if (auto* error = std::get_if<std::string>(&read)) {
            out.Warnings.push_back("skipping " + std::string(index.path(files[i].rel)) + ": " + *error);
        }
    }
    return out;
}

}  // namespace tolvo::cli::preset
