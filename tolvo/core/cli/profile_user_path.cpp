/*
 * Reads and rewrites the folders kept between two marker lines of a login profile. Reading picks
 * out the lines there that have the written form and takes each folder out of its quotes. Writing
 * copies the lines outside the markers, puts a fresh block after them and renames a finished
 * partial file over the profile. Both load the profile through linesOf, so one that exists but
 * cannot be read stops a write before the old file is touched.
 */
#include "core/cli/profile_user_path.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace tolvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLinePrefix = "PATH=\"$PATH\":'";
constexpr std::string_view kLineSuffix = "'; export PATH";

std::vector<std::string> linesOf(const fs::path& file) {
    std::vector<std::string> lines;
    std::error_code ec;
    // A missing profile counts as an empty one, which lets the first write create it.
    if (!fs::exists(file, ec)) return lines;
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("Could not read " + file.string());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (in.bad()) throw std::runtime_error("Could not read " + file.string());
    return lines;
}

// A single-quoted shell word: a quote inside ends the quoting, is written escaped and reopens it.
std::string quoted(const std::string& folder) {
    std::string out;
    for (char c : folder) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out;
}

// Turns the four characters that quoted writes for a quote back into one: it'\''s gives it's.
std::string unquoted(std::string_view text) {
    std::string out(text);
    for (std::size_t at; (at = out.find("'\\''")) != std::string::npos;) out.replace(at, 4, "'");
    return out;
}

}  // namespace

std::vector<std::string> ProfileUserPath::read() const {
    std::vector<std::string> folders;
    bool inside = false;
    for (const auto& line : linesOf(profile_)) {
        if (line == kBegin) {
            inside = true;
        } else if (line == kEnd) {
            inside = false;
        } else if (inside && line.starts_with(kLinePrefix) && line.ends_with(kLineSuffix) &&
                   line.size() >= kLinePrefix.size() + kLineSuffix.size()) {
            // The prefix ends and the suffix begins with a quote, so PATH="$PATH":'; export PATH
            // matches both with 27 characters where 28 are needed. Without the size test the
            // length computed here would wrap around.
            folders.push_back(unquoted(std::string_view(line).substr(
                kLinePrefix.size(), line.size() - kLinePrefix.size() - kLineSuffix.size())));
        }
    }
    return folders;
}

void ProfileUserPath::write(const std::vector<std::string>& folders) {
    for (const auto& folder : folders)
        if (folder.find_first_of("\n\r") != std::string::npos || folder.find('\0') != std::string::npos)
            throw std::invalid_argument("A folder on PATH cannot hold a line break");
    std::ostringstream out;
    bool inside = false;
    for (const auto& line : linesOf(profile_)) {
        if (line == kBegin) inside = true;
        // The begin marker is tested before this line and the end marker after it, so both markers
        // are dropped together with the old block.
        if (!inside) out << line << '\n';
        if (line == kEnd) inside = false;
    }
    if (!folders.empty()) {
        out << kBegin << '\n';
        for (const auto& folder : folders) out << kLinePrefix << quoted(folder) << kLineSuffix << '\n';
        out << kEnd << '\n';
    }
    // A profile kept elsewhere and linked in stays linked: the file behind the link is replaced.
    std::error_code linkError;
    fs::path target = profile_;
    if (fs::symlink_status(profile_, linkError).type() == fs::file_type::symlink) {
        target = fs::canonical(profile_, linkError);
        if (linkError) throw std::runtime_error("Could not follow " + profile_.string() + ": " + linkError.message());
    }
    // The partial file lies in the target's own folder, as a rename cannot cross file systems.
    const fs::path partial = target.string() + ".tolvo-partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file << out.str();
        file.close();
        if (!file) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            throw std::runtime_error("Could not write " + profile_.string());
        }
    }
    std::error_code ec;
    // The partial file was created with default permissions; it takes over those of the old
    // profile before it replaces it.
    const auto kept = fs::status(target, ec);
    if (!ec && fs::exists(kept)) fs::permissions(partial, kept.permissions(), fs::perm_options::replace, ec);
    fs::rename(partial, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw std::runtime_error("Could not write " + profile_.string() + ": " + ec.message());
    }
}

}  // namespace tolvo
