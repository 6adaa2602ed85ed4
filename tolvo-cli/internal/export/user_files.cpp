/*
 * Merges lines into text files a user may also edit, working on strings alone; only
 * readExistingFile touches the disk, and writing the result back is left to the caller. Both
 * merges split the old text with linesOf, record in a set what is already there, and append the
 * rest through appendLine.
 */
#include "internal/export/user_files.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace tolvo::cli::exporter {

namespace {

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Splits at line feeds, which are dropped while a carriage return stays in its line. A final line
// feed opens no extra line: "a\nb\n" gives "a" and "b".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The key a line assigns ("KEY=value" or "export KEY=value"), or empty.
std::string assignedKey(const std::string& line) {
    std::string t = trimmed(line);
    if (t.empty() || t.front() == '#') return {};
    if (t.starts_with("export ")) t = trimmed(t.substr(7));
    const auto eq = t.find('=');
    return eq == std::string::npos ? std::string() : trimmed(t.substr(0, eq));
}

void appendLine(std::string& text, const std::string& line) {
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += line + "\n";
}

}  // namespace

std::optional<std::string> readExistingFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file yields an empty string, not nullopt: copying nothing sets a fail flag on
    // `text` only, which is not tested.
    if (in.bad()) return std::nullopt;
    return text.str();
}

std::string withLines(std::string existing, const std::vector<std::string>& needed) {
    std::set<std::string> present;
    for (const auto& line : linesOf(existing)) present.insert(trimmed(line));
    for (const auto& line : needed) {
        // The set also takes in each appended line, so a duplicate in `needed` is added once.
        // Needed lines are compared untrimmed and should carry no outer blanks.
        if (present.insert(line).second) appendLine(existing, line);
    }
    return existing;
}

std::string withAssignments(const std::string& existing,
                            const std::vector<std::pair<std::string, std::string>>& entries, bool replace) {
    std::string out;
    std::set<std::string> assigned;
    for (const auto& line : linesOf(existing)) {
        const std::string key = assignedKey(line);
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
        if (!key.empty() && entry != entries.end()) {
            // Each line that assigns the key is handled, so with `replace` two assignments of one
            // key both become the entry's line.
            assigned.insert(key);
            out += (replace ? entry->second : line) + "\n";
        } else {
            out += line + "\n";
        }
    }
    for (const auto& [key, line] : entries) {
        if (assigned.insert(key).second) appendLine(out, line);
    }
    return out;
}

}  // namespace tolvo::cli::exporter
