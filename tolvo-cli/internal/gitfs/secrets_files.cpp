/*
 * Writes and reads the support files of a sync directory. The writers compose the complete new
 * text in memory, merging in what the file already holds where it may be the user's, and then
 * replace the file through atomicWriteFile. For .env, envLine and unquoteEnvValue are the two
 * directions of one format, and a change to the escapes must be made in both. Secret values go to
 * .env alone; the sample gets only names and places.
 */
#include "internal/gitfs/secrets_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "internal/export/user_files.h"
#include "internal/gitfs/file_io.h"
#include "internal/gitfs/workspace_docs.h"

#include "internal/convert/text_util.h"

namespace tolvo::cli::gitfs {

namespace {

constexpr std::size_t kMaxEnvLine = 65535;

// Quotes a value only if it holds a line break or a double quote. Others are written raw,
// backslashes included, because the reader leaves unquoted values as they are. Within quotes, a"b
// is written as a\"b.
std::string envLine(const std::string& key, const std::string& value) {
    if (value.find_first_of("\n\r\"") == std::string::npos) return key + "=" + value + "\n";
    std::string escaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
            escaped += "\\n", ++i;
        else if (c == '\n' || c == '\r')
            escaped += "\\n";
        else
            escaped += c;
    }
    return key + "=\"" + escaped + "\"\n";
}

std::string unquoteEnvValue(const std::string& value) {
    // The size check keeps a lone quote, which is both first and last character, from being taken
    // as a quoted value.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return value;
    std::string out;
    const std::string inner = value.substr(1, value.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size()) {
            const char next = inner[i + 1];
            if (next == 'n') {
                out += '\n';
                ++i;
                continue;
            }
            if (next == '"') {
                out += '"';
                ++i;
                continue;
            }
            // The pair is consumed as a whole, so a doubled backslash followed by n yields a
            // backslash and an n, not a line break.
            if (next == '\\') {
                out += '\\';
                ++i;
                continue;
            }
        }
        // An unknown escape keeps its backslash: \t stays two characters.
        out += inner[i];
    }
    return out;
}

// Doubles as the mark by which WriteEnvSample recognises its own file. If this text changes,
// samples written earlier are treated as the user's and merged into.
constexpr const char* kEnvSampleHeader = "# Tolvo Environment Secrets";

// A name taken into a comment line: its line breaks as blanks.
std::string oneLine(std::string text) {
    // A line break left in the name would end the comment, and the rest would stand in the file as
    // a line of its own.
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

}  // namespace

convert::Result<void> WriteGitignore(const std::string& dir) {
    const std::string path = dir + "/.gitignore";
    const std::string text =
        exporter::withLines(exporter::readExistingFile(path).value_or(""), {".env", "*.tmp", ".DS_Store"});
    return atomicWriteFile(path, text, 0644);
}

convert::Result<void> WriteDocsDirectory(const std::string& dir) {
    const std::string docs = dir + "/.tolvo";
    // The directory has to exist before the two writes. If the second write fails, the first
    // document stays on disk.
    if (auto made = makeDirs(docs); !made) return convert::fail("mkdir .tolvo: " + made.error());
    if (auto r = atomicWriteFile(docs + "/SCHEMA.md", kSchemaDocument, 0644); !r)
        return convert::fail("write SCHEMA.md: " + r.error());
    if (auto r = atomicWriteFile(docs + "/RULES.md", kRulesDocument, 0644); !r)
        return convert::fail("write RULES.md: " + r.error());
    return {};
}

convert::Result<void> WriteEnvSample(const std::string& dir, const std::map<std::string, secrets::KeptSecret>& kept) {
    const std::string path = dir + "/.env.sample";
    const auto existing = exporter::readExistingFile(path);
    std::string text;
    if (existing && !existing->starts_with(kEnvSampleHeader)) {
        // The user's own sample: the export's keys are added to it.
        std::vector<std::pair<std::string, std::string>> entries;
        for (const auto& [key, secret] : kept) entries.emplace_back(key, key + "=");
        text = exporter::withAssignments(*existing, entries, false);
    } else {
        // A sample that starts with the header is rebuilt from nothing, so names that are no
        // longer in `kept` disappear, as do edits made to it.
        text = std::string(kEnvSampleHeader) + "\n# Copy this file to .env and fill in the values\n";
        for (const auto& [key, secret] : kept) {
            if (!secret.place.empty()) text += "# " + oneLine(secret.place) + "\n";
            text += key + "=\n";
        }
    }
    return atomicWriteFile(path, text, 0644);
}

// Drops the places and keeps the values, then leaves the merging to the other overload.
convert::Result<void> WriteEnvFile(const std::string& dir, const std::map<std::string, secrets::KeptSecret>& kept) {
    SecretsMap values;
    for (const auto& [key, secret] : kept) values[key] = secret.value;
    return WriteEnvFile(dir, values);
}

convert::Result<void> WriteEnvFile(const std::string& dir, const SecretsMap& secrets) {
    const std::string path = dir + "/.env";
    // The user's other lines stay; each secret's line is replaced in place or added.
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& [key, value] : secrets) {
        std::string line = envLine(key, value);
        // Removes the newline envLine ends with, since the entries for withAssignments are lines
        // without one, as in WriteEnvSample.
        line.pop_back();
        entries.emplace_back(key, std::move(line));
    }
    const std::string text = exporter::withAssignments(exporter::readExistingFile(path).value_or(""), entries, true);
    if (auto r = atomicWriteFile(path, text, 0600); !r) return r;
    // The file may have existed with wider rights; secrets stay owner-only.
    ::chmod(path.c_str(), 0600);
    return {};
}

convert::Result<SecretsMap> ReadEnvFile(const std::string& dir) {
    const std::string path = dir + "/.env";
    // A directory without .env is a normal case and gives an empty map; any other failure to read
    // is an error.
    if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) return SecretsMap{};
    auto bytes = readWholeFile(path);
    if (!bytes) return convert::fail(bytes.error());
    SecretsMap out;
    std::size_t start = 0;
    const std::string& text = *bytes;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // A last line without a newline ends at the end of the text; `start` then passes the size
        // and the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Measured before trimming, so blanks count towards the length. One overlong line fails
        // the whole read, even if it is a comment.
        if (line.size() > kMaxEnvLine) return convert::fail("read " + path + ": token too long");
        line = convert::trim(line);
        if (line.empty() || line.front() == '#') continue;
        // Splits at the first '=', so A=b=c gives the key A with the value b=c. Lines without one
        // are skipped.
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        // When a key occurs twice, the later line wins.
        out[line.substr(0, eq)] = unquoteEnvValue(line.substr(eq + 1));
    }
    return out;
}

}  // namespace tolvo::cli::gitfs
