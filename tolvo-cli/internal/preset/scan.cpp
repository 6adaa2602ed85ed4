#include "internal/preset/scan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "common/text/ascii_case.h"
#include "internal/gitfs/entity_reader.h"

namespace tolvo::cli::preset {

namespace {

namespace fs = std::filesystem;

void readEntity(const fs::path& path, const std::string& rel, ScannedDirectory& out) {
    const std::string base = path.filename().string();
    const std::string p = path.string();
    auto skip = [&](const std::string& error) { out.Warnings.push_back("skipping " + rel + ": " + error); };
    if (rel.starts_with(std::string("environments") + static_cast<char>(fs::path::preferred_separator))) {
        if (auto env = gitfs::ReadEnvironment(p)) {
            const std::string key = common::asciiLower(env->Name);
            out.Environments.insert_or_assign(key, std::move(*env));
        } else
            skip(env.error());
    } else if (base.ends_with(".runner.yaml")) {
        return;
    } else if (base == "collection.yaml") {
        if (auto c = gitfs::ReadCollection(p))
            out.Collections.insert_or_assign(c->ID, std::move(*c));
        else
            skip(c.error());
    } else if (base == "folder.yaml") {
        if (auto f = gitfs::ReadFolder(p))
            out.Folders.insert_or_assign(f->ID, std::move(*f));
        else
            skip(f.error());
    } else if (isRequestFile(base)) {
        if (auto r = gitfs::ReadRequest(p))
            out.Requests.insert_or_assign(r->request.ID, std::move(r->request));
        else
            skip(r.error());
    }
}

std::optional<std::string> walk(const fs::path& root, const fs::path& dir, ScannedDirectory& out) {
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
        readEntity(e.path(), fs::relative(e.path(), root, typeEc).string(), out);
    }
    return std::nullopt;
}

}  // namespace

bool isRequestFile(const std::string& baseName) {
    const std::string up = common::asciiUpper(baseName);
    for (const char* m : {"GET_", "POST_", "PUT_", "PATCH_", "DELETE_", "HEAD_", "OPTIONS_"}) {
        if (up.starts_with(m)) return true;
    }
    return false;
}

convert::Result<ScannedDirectory> ScanDirectory(const std::string& dir) {
    ScannedDirectory out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        if (!fs::exists(dir, ec)) return convert::fail("lstat " + dir + ": no such file or directory");
    }
    if (auto err = walk(fs::path(dir), fs::path(dir), out)) return convert::fail(*err);
    return out;
}

}  // namespace tolvo::cli::preset
