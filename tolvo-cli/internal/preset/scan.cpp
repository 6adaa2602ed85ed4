#include "internal/preset/scan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <system_error>
#include <variant>

#include "common/text/ascii_case.h"
#include "internal/config/directory_files.h"
#include "internal/config/payload_reader.h"
#include "internal/gitfs/entity_reader.h"
#include "internal/preset/payload_builder.h"

namespace tolvo::cli::preset {

namespace {

namespace fs = std::filesystem;

enum class Kind { environment, collection, folder, request };

struct Listed {
    fs::path path;
    std::string rel;
    Kind kind;
};

// A read request as the index's node, made where it was read, so that the index takes it as it
// is: held as a record in every slot, a large directory's requests took more room while they
// were read than the index keeps.
struct ReadRequest {
    std::map<std::int64_t, ScannedRequest>::node_type entry;
    std::unique_ptr<convert::RequestExport> record;  // with RequestDetail::full only
};

// What reading one listed file gave; the text is why it was skipped.
using Read = std::variant<std::monostate, std::unique_ptr<convert::EnvironmentExport>,
                          std::unique_ptr<convert::CollectionExport>, std::unique_ptr<convert::FolderExport>,
                          ReadRequest, std::string>;

std::optional<Kind> kindOf(const fs::path& path, const std::string& rel) {
    const std::string base = path.filename().string();
    if (rel.starts_with(std::string("environments") + static_cast<char>(fs::path::preferred_separator)))
        return Kind::environment;
    if (base.ends_with(".runner.yaml")) return std::nullopt;
    if (base == "collection.yaml") return Kind::collection;
    if (base == "folder.yaml") return Kind::folder;
    if (isRequestFile(base)) return Kind::request;
    return std::nullopt;
}

std::optional<std::string> walk(const fs::path& root, const fs::path& dir, std::vector<Listed>& out) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec) return "lstat " + dir.string() + ": " + ec.message();
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename().string() < b.path().filename().string(); });
    for (const auto& e : entries) {
        std::error_code typeEc;
        if (e.is_directory(typeEc)) {
            if (auto err = walk(root, e.path(), out)) return err;
            continue;
        }
        if (!e.path().string().ends_with(".yaml")) continue;
        // By the names alone: a resolved path costs a look at every folder on the way.
        std::string rel = e.path().lexically_relative(root).string();
        if (const auto kind = kindOf(e.path(), rel)) out.push_back({e.path(), std::move(rel), *kind});
    }
    return std::nullopt;
}

template <typename T>
Read readOrSkip(convert::Result<T> read) {
    if (read) return std::make_unique<T>(std::move(*read));
    return std::move(read.error());
}

Read readListed(const Listed& file, RequestDetail detail) {
    const std::string p = file.path.string();
    switch (file.kind) {
        case Kind::environment:
            return readOrSkip(gitfs::ReadEnvironment(p));
        case Kind::collection:
            return readOrSkip(gitfs::ReadCollection(p));
        case Kind::folder:
            return readOrSkip(gitfs::ReadFolder(p));
        case Kind::request:
            break;
    }
    auto read = gitfs::ReadRequest(p);
    if (!read) return std::move(read.error());
    std::map<std::int64_t, ScannedRequest> one;
    one.emplace(read->request.ID, scannedRequest(read->request, file.rel));
    ReadRequest out{one.extract(one.begin()), nullptr};
    if (detail == RequestDetail::full) out.record = std::make_unique<convert::RequestExport>(std::move(read->request));
    return out;
}

}  // namespace

ScannedRequest requestFields(const convert::RequestExport& r) {
    ScannedRequest out;
    out.ID = r.ID;
    out.FolderId = r.FolderId;
    out.SortOrder = r.SortOrder;
    out.IsAuthOverridden = r.IsAuthOverridden;
    out.Name = r.Name;
    out.AuthType = r.AuthType;
    out.AuthConfigData = r.AuthConfigData;
    return out;
}

ScannedRequest scannedRequest(const convert::RequestExport& r, std::string file) {
    ScannedRequest out = requestFields(r);
    out.File = std::move(file);
    // The run request's own checks, but for its auth, which the run resolves up its folders.
    const config::Request run = convertStoredRequest(r);
    out.Uses = variableUses(run);
    if (auto problem = config::RequestProblem(run)) out.Problem = std::move(*problem);
    return out;
}

bool isRequestFile(const std::string& baseName) {
    const std::string up = common::asciiUpper(baseName);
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
    std::vector<Listed> files;
    if (auto err = walk(fs::path(dir), fs::path(dir), files)) return convert::fail(*err);
    std::vector<Read> reads(files.size());
    config::forEachAtOnce(files.size(), [&](std::size_t i) {
        try {
            reads[i] = readListed(files[i], detail);
        } catch (const std::exception& e) {
            reads[i] = std::string(e.what());
        } catch (...) {
            reads[i] = std::string("the file could not be read");
        }
    });
    // Taken in the walk's order, so a later file with the same id wins as when read one by one.
    ScannedDirectory out;
    for (std::size_t i = 0; i < files.size(); ++i) {
        Read& read = reads[i];
        if (auto* env = std::get_if<std::unique_ptr<convert::EnvironmentExport>>(&read)) {
            const std::string key = common::asciiLower((*env)->Name);
            out.Environments.insert_or_assign(key, std::move(**env));
        } else if (auto* c = std::get_if<std::unique_ptr<convert::CollectionExport>>(&read)) {
            out.Collections.insert_or_assign((*c)->ID, std::move(**c));
        } else if (auto* f = std::get_if<std::unique_ptr<convert::FolderExport>>(&read)) {
            out.Folders.insert_or_assign((*f)->ID, std::move(**f));
        } else if (auto* r = std::get_if<ReadRequest>(&read)) {
            const std::int64_t id = r->entry.key();
            out.Requests.erase(id);
            out.Requests.insert(std::move(r->entry));
            if (r->record) out.Records.insert_or_assign(id, std::move(*r->record));
        } else if (auto* error = std::get_if<std::string>(&read)) {
            out.Warnings.push_back("skipping " + files[i].rel + ": " + *error);
        }
        read = std::monostate{};
    }
    return out;
}

}  // namespace tolvo::cli::preset
