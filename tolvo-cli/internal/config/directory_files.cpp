#include "internal/config/directory_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

extern char** environ;

namespace tolvo::cli::config {

namespace fs = std::filesystem;

std::variant<std::string, ReadError> readFileText(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return ReadError{"read " + path.string() + ": is a directory"};
    std::ifstream in(path, std::ios::binary);
    if (!in) return ReadError{"open " + path.string() + ": " + std::strerror(errno)};
    const auto size = fs::file_size(path, ec);
    if (!ec && size > kMaxFileBytes) return ReadError{"read " + path.string() + ": file is larger than 50 MiB"};
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return ReadError{"read " + path.string() + ": " + std::strerror(errno)};
    return text.str();
}

std::variant<std::vector<DirEntry>, std::string> sortedEntries(const fs::path& dir) {
    std::error_code ec;
    std::vector<DirEntry> entries;
    fs::directory_iterator it(dir, ec);
    if (ec) return "open " + dir.string() + ": " + ec.message();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return "readdir " + dir.string() + ": " + ec.message();
        std::error_code typeEc;
        entries.push_back({it->path().filename().string(), it->is_directory(typeEc)});
    }
    if (ec) return "readdir " + dir.string() + ": " + ec.message();
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

std::map<std::string, std::string> prefixedEnvironmentVariables(bool lowerCase) {
    static constexpr std::string_view kPrefix = "TOLVO_VAR_";
    std::map<std::string, std::string> out;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const auto eq = entry.find('=');
        if (!entry.starts_with(kPrefix) || eq == std::string_view::npos || eq < kPrefix.size()) continue;
        std::string name(entry.substr(kPrefix.size(), eq - kPrefix.size()));
        if (lowerCase) {
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        }
        out[name] = std::string(entry.substr(eq + 1));
    }
    return out;
}

}  // namespace tolvo::cli::config
