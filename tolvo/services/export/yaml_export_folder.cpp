#include "services/export/yaml_export_folder.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "common/json/bounded_json.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;

std::string isoUtc(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(t.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(micros >= 0 ? micros / 1000000 : (micros - 999999) / 1000000);
    const long long rest = micros - static_cast<long long>(secs) * 1000000;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char head[32];
    std::strftime(head, sizeof head, "%Y-%m-%dT%H:%M:%S", &tm);
    char tail[32];
    if (rest % 1000 == 0)
        std::snprintf(tail, sizeof tail, ".%03lldZ", rest / 1000);
    else
        std::snprintf(tail, sizeof tail, ".%06lldZ", rest);
    return std::string(head) + tail;
}

std::optional<std::chrono::system_clock::time_point> parseIso(const std::string& text) {
    std::tm tm{};
    std::istringstream in(text);
    in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
    if (in.fail()) return std::nullopt;
    const std::time_t secs = timegm(&tm);
    return std::chrono::system_clock::from_time_t(secs);
}

std::optional<std::int64_t> idFrom(const Json& v) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) return static_cast<std::int64_t>(v.get<std::uint64_t>());
    if (v.is_number_float()) return static_cast<std::int64_t>(v.get<double>());
    std::string text = v.is_string() ? v.get<std::string>() : v.dump();
    try {
        std::size_t used = 0;
        const auto b = text.find_first_not_of(" \t\r\n");
        const auto e = text.find_last_not_of(" \t\r\n");
        if (b == std::string::npos) return std::nullopt;
        text = text.substr(b, e - b + 1);
        const long long id = std::stoll(text, &used, 0);
        if (used != text.size()) return std::nullopt;
        return id;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A path an export of ours may have written: relative, plain segments, nothing hidden but the
// two environment files at the top.
bool isExportOwned(const std::string& rel) {
    if (rel.empty() || rel.front() == '/') return false;
    if (rel == ".env" || rel == ".env.sample") return true;
    std::size_t start = 0;
    while (start <= rel.size()) {
        auto slash = rel.find('/', start);
        const std::string part = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == ".." || part.front() == '.') return false;
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7F || c == '\\') return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

}  // namespace

std::string TolvoDirectoryMeta::text() const {
    return "{\n  \"createdAt\": " + Json(isoUtc(createdAt)).dump() +
           ",\n  \"workspaceId\": " + std::to_string(workspaceId) +
           ",\n  \"workspaceName\": " + Json(workspaceName).dump() + "\n}";
}

void TolvoDirectoryMeta::write(const fs::path& folder) const {
    const fs::path tmp = folder / (std::string(kFileName) + ".tmp");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text();
        out.flush();
        if (!out) throw std::runtime_error("could not write " + tmp.string());
    }
    fs::rename(tmp, folder / kFileName);
}

std::optional<TolvoDirectoryMeta> TolvoDirectoryMeta::read(const fs::path& folder,
                                                           std::chrono::system_clock::time_point now) {
    try {
        std::ifstream in(folder / kFileName, std::ios::binary);
        if (!in) return std::nullopt;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const Json doc = common::parseJson<Json>(text);
        if (!doc.is_object()) return std::nullopt;
        auto id = doc.contains("workspaceId") ? idFrom(doc["workspaceId"]) : std::nullopt;
        if (!id || *id <= 0) return std::nullopt;
        if (!doc.contains("workspaceName") || !doc["workspaceName"].is_string()) return std::nullopt;
        TolvoDirectoryMeta meta{
            .workspaceId = *id, .workspaceName = doc["workspaceName"].get<std::string>(), .createdAt = now};
        if (doc.contains("createdAt") && doc["createdAt"].is_string())
            if (auto t = parseIso(doc["createdAt"].get<std::string>())) meta.createdAt = *t;
        return meta;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace yaml_export_folder {

void recordExportedFiles(const fs::path& folder, const Json& result) {
    Json files = Json::array();
    if (result.contains("hashMap") && result["hashMap"].contains("files") && result["hashMap"]["files"].is_object())
        for (auto it = result["hashMap"]["files"].begin(); it != result["hashMap"]["files"].end(); ++it)
            if (isExportOwned(it.key())) files.push_back(it.key());
    std::error_code ec;
    for (const char* support : {".env", ".env.sample"})
        if (fs::is_regular_file(folder / support, ec)) files.push_back(support);
    std::ofstream out(folder / kRecordName, std::ios::binary | std::ios::trunc);
    out << Json{{"files", files}}.dump(2);
}

std::vector<fs::path> cleanPreviousExport(const fs::path& folder) {
    std::vector<fs::path> removed;
    std::error_code ec;
    std::set<fs::path> parents;
    try {
        std::ifstream in(folder / kRecordName, std::ios::binary);
        if (in) {
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const Json doc = common::parseJson<Json>(text);
            if (doc.is_object() && doc.contains("files") && doc["files"].is_array()) {
                for (const Json& f : doc["files"]) {
                    if (!f.is_string() || !isExportOwned(f.get<std::string>())) continue;
                    const fs::path path = folder / f.get<std::string>();
                    if (fs::is_symlink(fs::symlink_status(path, ec)) || !fs::is_regular_file(path, ec)) continue;
                    if (fs::remove(path, ec)) removed.push_back(path);
                    for (fs::path p = path.parent_path(); p != folder && !p.empty(); p = p.parent_path())
                        parents.insert(p);
                }
            }
        }
    } catch (const std::exception&) {
        // An unreadable record names nothing to remove.
    }
    // Deepest first: a folder the export made is removed once nothing is left in it.
    for (auto it = parents.rbegin(); it != parents.rend(); ++it)
        if (fs::is_directory(*it, ec) && fs::is_empty(*it, ec) && fs::remove(*it, ec)) removed.push_back(*it);
    for (const char* own : {kRecordName, TolvoDirectoryMeta::kFileName})
        if (fs::remove(folder / own, ec)) removed.push_back(folder / own);
    return removed;
}

}  // namespace yaml_export_folder
}  // namespace tolvo
