/*
 * Checks YAML files of a sync directory, and JSON exchange files, and reports what it finds to a
 * Collector. validateText handles one file: it settles the entity type, stops at conflict markers,
 * tries the exchange formats, then parses the YAML and runs validateDocument on the tree.
 * ValidateDirectory does this for each file found and keeps the ids and parent references that
 * come back, because duplicates and broken references show only once all files are read. The
 * returned optional string reports a failure to read files or walk directories; faults in the
 * content go to the Collector instead.
 */
#include "internal/validate/validator.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include "internal/convert/format_detector.h"
#include "internal/convert/json_input.h"
#include "internal/convert/node_budget.h"
#include "internal/convert/tolvo_parser.h"
#include "internal/convert/yaml_input.h"
#include "internal/convert/yaml_tree.h"
#include "internal/output/quote_text.h"

namespace tolvo::cli::validate {

namespace {

namespace fs = std::filesystem;

// A top-level field: where its key and value stand and the value's scalar text (empty for a
// collection or null).
struct FieldNode {
    // Lines count from 1 here, while the parsers' marks count from 0; topLevelFields adds the one.
    int keyLine = 1;
    int valueLine = 1;
    std::string scalar;
};

using FieldMap = std::map<std::string, FieldNode>;

// A quoted value in a finding's message shows this many bytes at most: a value may be a
// 40 MiB scalar, and a message names it, it does not repeat it.
constexpr std::size_t kShownValueBytes = 120;

// The first `limit` bytes of the text, not cutting a UTF-8 sequence.
std::string_view prefixOf(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // Byte `end` is the first one dropped. While it is a continuation byte the cut would fall
    // inside a character, so it moves back to that character's first byte.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// The value as a message quotes it: whole when short, else its start and its length.
std::string shown(std::string_view value) {
    if (value.size() <= kShownValueBytes) return tolvo::cli::quoted(value);
    // A 300-byte ASCII value shows its first 120 bytes and then "… (300 bytes)"; the number is the
    // full size, not what was cut.
    return tolvo::cli::quoted(prefixOf(value, kShownValueBytes)) + "… (" + std::to_string(value.size()) + " bytes)";
}

// The allowed values, in ascending byte order. Besides the canonical names,
// the names the desktop application's directory writer produces are accepted,
// so that an exported directory validates clean.
const std::vector<std::string>& methods() {
    // validateEnum compares exactly, so "get" is refused, and it hands the same list out as the
    // finding's suggestions.
    static const std::vector<std::string> s{"DELETE", "GET", "HEAD", "OPTIONS", "PATCH", "POST", "PUT"};
    return s;
}
const std::vector<std::string>& bodyTypes() {
    static const std::vector<std::string> s{"binary", "file", "form_data", "formdata",   "graphql",
                                            "none",   "raw",  "text",      "urlencoded", "x_www_form_urlencoded"};
    return s;
}
const std::vector<std::string>& authTypes() {
    static const std::vector<std::string> s{"apiKey", "apikey",  "aws", "awsSigV4", "basic", "bearer", "digest",
                                            "hawk",   "inherit", "jwt", "none",     "ntlm",  "oauth1", "oauth2"};
    return s;
}

// Looks for a header comment in the first lines. A line has to equal a header once surrounding
// blanks are trimmed, so a "\r" left by Windows line ends does no harm, but further words on the
// line do. Returns an empty string when none matches.
std::string entityTypeFromHeader(const std::string& text) {
    static const std::pair<const char*, const char*> kHeaders[] = {
        {"# Tolvo Collection", "collection"},
        {"# Tolvo Folder", "folder"},
        {"# Tolvo Request", "request"},
        {"# Tolvo Environment", "environment"},
        {"# Tolvo Runner Preset", "runner_preset"},
    };
    std::size_t start = 0;
    for (int piece = 0; piece < 5 && start <= text.size(); ++piece) {
        std::size_t end = piece == 4 ? std::string::npos : text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const auto first = line.find_first_not_of(" \t\r\n\f\v");
        line = first == std::string::npos ? "" : line.substr(first, line.find_last_not_of(" \t\r\n\f\v") - first + 1);
        for (const auto& [header, type] : kHeaders) {
            if (line == header) return type;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

std::string entityTypeFromPath(const fs::path& path) {
    const std::string base = path.filename().string();
    if (base == "collection.yaml") return "collection";
    if (base == "folder.yaml") return "folder";
    if (base.ends_with(".runner.yaml")) return "runner_preset";
    if (path.parent_path().filename() == "environments") return "environment";
    return "request";
}

std::string entityTypeOf(const std::string& text, const fs::path& path) {
    std::string t = entityTypeFromHeader(text);
    return t.empty() ? entityTypeFromPath(path) : t;
}

template <class Node>
std::string scalarText(const Node& n) {
    // Gives the same empty string for a missing node, a null and a collection, so callers that
    // must tell a missing field apart look it up in the FieldMap.
    return n.IsDefined() && n.IsScalar() ? n.Scalar() : std::string();
}

// The first entry of a key counts, as the readers of the directory take it.
template <class Node>
FieldMap topLevelFields(const Node& doc) {
    FieldMap fields;
    if (!doc.IsMap()) return fields;
    for (const auto& kv : doc) {
        // A YAML key may itself be a list or a map; such a key names no field and is passed over.
        if (!kv.first.IsScalar()) continue;
        fields.try_emplace(kv.first.Scalar(),
                           FieldNode{kv.first.Mark().line + 1, kv.second.Mark().line + 1, scalarText(kv.second)});
    }
    return fields;
}

// Leaves the severity to the Collector and the column at its default of 1.
ValidationError finding(int line, std::string code, std::string message, std::string field = {}, std::string value = {},
                        std::vector<std::string> suggestions = {}) {
    ValidationError e;
    // yaml-cpp marks an unknown position with line -1, which the added one turns into 0; this
    // raises it to the first line.
    e.Line = std::max(line, 1);
    e.Code = std::move(code);
    e.Message = std::move(message);
    e.Field = std::move(field);
    e.Value = std::move(value);
    e.Suggestions = std::move(suggestions);
    return e;
}

bool isInt64(std::string_view text) {
    // std::from_chars takes a minus sign but no plus, so a leading plus is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Both tests are needed: "12a" parses as 12 but stops before the end, and 9223372036854775808
    // is read to the end but reports out of range.
    return ec == std::errc() && end == text.data() + text.size();
}

void validateID(const std::string& path, const FieldMap& fields, Collector& c) {
    const auto it = fields.find("id");
    if (it == fields.end()) {
        c.AddError(path, finding(1, "MISSING_REQUIRED_FIELD", "required field 'id' is missing", "id"));
        return;
    }
    const std::string& v = it->second.scalar;
    // An id that is present but null, or a list or map, has empty scalar text and is reported here
    // as a bad format, not as missing.
    if (!isInt64(v)) {
        c.AddError(path, finding(it->second.valueLine, "INVALID_ID_FORMAT",
                                 "field 'id' must be parseable as int64, got " + shown(v), "id", v));
    }
}

bool isDecimalCount(const std::string& text) {
    // Signs, blanks and empty text are refused. Eighteen digits at most keep the number within
    // int64, whose maximum has nineteen.
    return !text.empty() && text.size() <= 18 &&
           std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// The format's version is 1. A runner preset's "version" is the preset's own edit count, which
// git-export writes as the app keeps it (2 after an edit, 0 for a preset that has none).
void validateVersion(const std::string& path, const FieldMap& fields, const std::string& type, Collector& c) {
    const auto it = fields.find("version");
    if (it == fields.end()) {
        c.AddError(path, finding(1, "MISSING_REQUIRED_FIELD", "required field 'version' is missing", "version"));
        return;
    }
    const std::string& v = it->second.scalar;
    if (type == "runner_preset") {
        if (!isDecimalCount(v))
            c.AddError(path, finding(it->second.valueLine, "INVALID_VERSION",
                                     "field 'version' must be a whole number, got " + shown(v), "version", v, {"1"}));
        return;
    }
    // Compares text, not numbers: 1 and a quoted "1" both pass, while 1.0 and 01 do not.
    if (v != "1") {
        c.AddError(path, finding(it->second.valueLine, "INVALID_VERSION", "field 'version' must be 1, got " + shown(v),
                                 "version", v, {"1"}));
    }
}

void validateEnum(const std::string& path, const FieldMap& fields, const std::string& name,
                  const std::vector<std::string>& allowed, Collector& c) {
    const auto it = fields.find(name);
    // An absent field is accepted, but one present without a value is not, as the empty string is
    // in none of the lists.
    if (it == fields.end()) return;
    const std::string& v = it->second.scalar;
    if (std::find(allowed.begin(), allowed.end(), v) != allowed.end()) return;
    c.AddError(path, finding(it->second.valueLine, "INVALID_ENUM_VALUE",
                             "field " + tolvo::cli::quoted(name) + " has invalid value " + shown(v), name, v, allowed));
}

void validateRequestFields(const std::string& path, const FieldMap& fields, Collector& c) {
    validateEnum(path, fields, "method", methods(), c);
    validateEnum(path, fields, "bodyType", bodyTypes(), c);
    validateEnum(path, fields, "authType", authTypes(), c);
}

template <class Node>
void validateEnvironmentFields(const std::string& path, const Node& doc, Collector& c) {
    // The map test comes first because yaml-cpp throws when a scalar is subscripted. The explicit
    // Node gives both branches the same type.
    const Node vars = doc.IsMap() ? Node(doc["variables"]) : Node();
    // Covers both ways of having no variables: the key is absent, or it stands there without a
    // value.
    if (!vars.IsDefined() || vars.IsNull()) return;
    if (!vars.IsSequence()) return;
    struct Var {
        std::string key, value, type;
    };
    // The list is decoded in full before the first warning. An entry that is no map, or whose key,
    // value or type is a list or map, ends the check with no warning for this file.
    std::vector<Var> decoded;
    std::map<std::string, int> keyLines;
    for (const auto& v : vars) {
        if (!v.IsMap()) return;
        Var var;
        for (const auto& kv : v) {
            const std::string k = scalarText(kv.first);
            if ((k == "key" || k == "value" || k == "type") && !kv.second.IsScalar() && !kv.second.IsNull()) return;
            if (k == "key") {
                var.key = scalarText(kv.second);
                // Remembers where the variable's name stands, since the warning points there. If
                // two variables share a name, the later line is used for both.
                if (!var.key.empty()) keyLines[var.key] = kv.second.Mark().line + 1;
            } else if (k == "value") {
                var.value = scalarText(kv.second);
            } else if (k == "type") {
                var.type = scalarText(kv.second);
            }
        }
        decoded.push_back(std::move(var));
    }
    for (const auto& v : decoded) {
        if (v.type != "secret" || v.value.empty()) continue;
        const auto line = keyLines.find(v.key);
        // The finding carries the variable's name but not its value, so the secret is not copied
        // into the output.
        c.AddWarning(path, finding(line == keyLines.end() ? 1 : line->second, "SECRET_IN_YAML",
                                   "secret variable " + shown(v.key) +
                                       " has a non-empty value stored in YAML; use a .env file instead",
                                   "variables." + v.key + ".value"));
    }
}

std::optional<std::string> readText(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    // On Linux a directory opens like a file and fails only on reading, so it is tested for
    // separately.
    if (!in || fs::is_directory(path, ec))
        return "reading file " + path + ": " + (in ? "is a directory" : std::strerror(errno));
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return std::nullopt;
}

int lineOf(const std::string& text, std::size_t pos) {
    // Counts the newlines before `pos`: an offset in the first line gives 1, one just behind the
    // first newline gives 2.
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

// Ids are kept as the text in the file, and the checks across files compare them as text. An empty
// string means the field is absent or not a scalar.
struct FileRefs {
    std::string id, collectionID, folderID, entityType;
};

template <class Node>
void readRefs(const Node& doc, FileRefs& refs) {
    if (!doc.IsMap()) return;
    refs.id = scalarText(doc["id"]);
    refs.collectionID = scalarText(doc["collectionId"]);
    refs.folderID = scalarText(doc["folderId"]);
}

// A template because two kinds of tree arrive here, the one from ParseYamlTree and yaml-cpp's;
// both have to offer the same node interface.
template <class Node>
void validateDocument(const std::string& path, const Node& doc, const std::string& type, Collector& c, FileRefs& refs) {
    const FieldMap fields = topLevelFields(doc);
    validateID(path, fields, c);
    validateVersion(path, fields, type, c);
    if (type == "request") validateRequestFields(path, fields, c);
    if (type == "environment") validateEnvironmentFields(path, doc, c);
    readRefs(doc, refs);
}

// The product's own exchange files (a collection, a workspace or an environment file, JSON as
// the application's export writes them) are no files of a sync directory: they are checked by
// the reader that imports them, and what it refuses is the finding.
bool validateExchangeFile(const std::string& path, const std::string& text, Collector& c) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // A cheap test that spares ordinary YAML files the JSON parser.
    if (first == std::string::npos || text[first] != '{') return false;
    auto doc = convert::parseJson(text);
    // Text that starts with a brace may also be a YAML flow map, so failing as JSON is no finding;
    // returning false leaves the file to the YAML path.
    if (!doc || !doc->is_object()) return false;
    using convert::FormatDetector;
    // A placeholder that one of the two readers below overwrites; the remaining branch returns
    // before it is used.
    convert::Result<convert::ParseResult> read = convert::fail("");
    if (FormatDetector::isTolvoEnvironment(*doc))
        read = convert::TolvoEnvParser().Parse(text);
    else if (FormatDetector::isTolvoCollection(*doc) || FormatDetector::isTolvoWorkspace(*doc))
        read = convert::TolvoParser().ParseDocument(text, *doc);
    else
        return false;
    c.SetEntityType(path, "exchange_file");
    if (!read) c.AddError(path, finding(1, "INVALID_FIELD_TYPE", read.error()));
    return true;
}

// Checks the text of one file; the references it holds for the checks across files.
FileRefs validateText(const std::string& path, const std::string& text, Collector& c) {
    FileRefs refs;
    refs.entityType = entityTypeOf(text, path);
    // Runs before any parsing, as a file with conflict markers would mostly yield misleading
    // syntax errors. The first marker found ends the check, so a file gets one such finding, and
    // its type becomes "unknown".
    for (const char* marker : {"<<<<<<<", "=======", ">>>>>>>"}) {
        if (const auto pos = text.find(marker); pos != std::string::npos) {
            c.AddError(path,
                       finding(lineOf(text, pos), "CONFLICT_MARKER", "file contains git conflict markers", {}, marker));
            c.SetEntityType(path, "unknown");
            return refs;
        }
    }
    if (validateExchangeFile(path, text, c)) {
        // With this type and no ids, the file takes no part in the checks across files.
        refs.entityType = "exchange_file";
        return refs;
    }
    c.SetEntityType(path, refs.entityType);
    // The run's own reader first; what it declines (and every error, whose line it names) is
    // read by yaml-cpp.
    if (const auto tree = convert::ParseYamlTree(text)) {
        validateDocument(path, tree->root(), refs.entityType, c, refs);
        return refs;
    }
    YAML::Node doc;
    try {
        doc = convert::loadYamlOrThrow(text);
    } catch (const convert::DecodeError& e) {
        // Without a tree there are no fields to check, so this is the file's one finding from
        // parsing.
        c.AddError(path, finding(1, "INVALID_FIELD_TYPE", std::string("YAML parse error: ") + e.what()));
        return refs;
    }
    validateDocument(path, doc, refs.entityType, c, refs);
    return refs;
}

void checkDuplicateIds(const std::vector<std::pair<std::string, FileRefs>>& refs, Collector& c) {
    std::map<std::string, std::vector<std::string>> byId;
    for (const auto& [path, r] : refs) {
        if (!r.id.empty()) byId[r.id].push_back(path);
    }
    for (const auto& [id, paths] : byId) {
        // Each file of a group gets its own error naming the others: with one id in a, b and c,
        // the error on b lists "a, c".
        if (paths.size() < 2) continue;
        for (const auto& p : paths) {
            std::string others;
            for (const auto& o : paths) {
                if (o == p) continue;
                if (!others.empty()) others += ", ";
                others += o;
            }
            c.AddError(p,
                       finding(1, "DUPLICATE_ID", "duplicate id " + shown(id) + " also found in: " + others, "id", id));
        }
    }
}

void checkReferences(const std::vector<std::pair<std::string, FileRefs>>& refs, Collector& c) {
    // Ids of all entity types go into one set, so a reference counts as known if any file has that
    // id, whatever its type. The set must be complete before the second loop, since a request may
    // come before its collection.
    std::set<std::string> known;
    for (const auto& [path, r] : refs) {
        if (!r.id.empty()) known.insert(r.id);
    }
    for (const auto& [path, r] : refs) {
        if (r.entityType != "request") continue;
        if (!r.collectionID.empty() && !known.contains(r.collectionID)) {
            c.AddWarning(path, finding(1, "BROKEN_REFERENCE",
                                       "collectionId " + shown(r.collectionID) +
                                           " does not match any known entity id in the workspace",
                                       "collectionId", r.collectionID));
        }
        if (!r.folderID.empty() && !known.contains(r.folderID)) {
            c.AddWarning(
                path, finding(1, "BROKEN_REFERENCE",
                              "folderId " + shown(r.folderID) + " does not match any known entity id in the workspace",
                              "folderId", r.folderID));
        }
        // One of the two parents is enough; the warning is for a request that names neither.
        if (r.collectionID.empty() && r.folderID.empty()) {
            c.AddWarning(path, finding(1, "MISSING_PARENT", "request has neither collectionId nor folderId"));
        }
    }
}

std::optional<std::string> collectYamlFiles(const fs::path& dir, std::vector<fs::path>& out) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // The error_code forms report a failure through `ec` instead of throwing, and the loop
    // condition checks it after each step.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec) return ec.message();
    // Directory iteration has no defined order; sorting by name makes the order of files, and so
    // of findings, the same on each run.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename().string() < b.path().filename().string(); });
    for (const auto& e : entries) {
        const std::string name = e.path().filename().string();
        std::error_code typeEc;
        if (e.is_directory(typeEc)) {
            // Skips directories such as .git. A file whose name starts with a dot is still taken
            // if it ends in ".yaml".
            if (name.starts_with(".")) continue;
            if (auto err = collectYamlFiles(e.path(), out)) return err;
        } else if (name.ends_with(".yaml")) {
            out.push_back(e.path());
        }
    }
    return std::nullopt;
}

// True when `file` lies in the runners/ directory beside a collection.yaml:
// a run of that collection reads runner presets there, never requests.
bool inRunnersOfACollection(const fs::path& file, const fs::path& root) {
    std::error_code ec;
    // Climbs from the file's directory, so a file nested deeper below runners/ is found too. It
    // stops at a path equal to `root`, at an empty path, or at the file system's top, where a path
    // is its own parent.
    for (fs::path dir = file.parent_path(); !dir.empty() && dir != root && dir != dir.parent_path();
         dir = dir.parent_path()) {
        if (dir.filename() == "runners" && fs::exists(dir.parent_path() / "collection.yaml", ec)) return true;
    }
    return false;
}

}  // namespace

// Checks one file by itself: duplicate ids and broken references are not looked for, and the
// result stays under the path as given.
std::optional<std::string> ValidateFile(const std::string& path, Collector& c) {
    std::string text;
    if (auto e = readText(path, text)) return e;
    validateText(path, text, c);
    return std::nullopt;
}

std::optional<std::string> ValidateDirectory(const std::string& dirText, Collector& c) {
    const fs::path dir(dirText);
    std::vector<fs::path> files;
    if (auto e = collectYamlFiles(dir, files)) return "walking directory " + dirText + ": " + *e;
    std::vector<std::pair<std::string, FileRefs>> refs;
    for (const auto& file : files) {
        std::string text;
        // One unreadable file ends the run here, before the checks across files; findings made so
        // far stay in the Collector.
        if (auto e = readText(file.string(), text)) return e;
        FileRefs fileRefs = validateText(file.string(), text, c);
        // Asks the Collector for the type, because validateText may have set "unknown" or
        // "exchange_file" in place of the type guessed from header or path.
        if (const auto* result = c.find(file.string());
            result && result->EntityType == "request" && inRunnersOfACollection(file, dir)) {
            c.AddWarning(file.string(),
                         finding(1, "NOT_RUN",
                                 "a request in runners/ is not run: that directory holds runner presets; "
                                 "move the request into a folder"));
        }
        std::error_code ec;
        fs::path rel = fs::relative(file, dir, ec);
        const std::string relText = ec || rel.empty() ? file.string() : rel.string();
        // Reports show paths relative to the directory. The rename has to come before the checks
        // across files, which add findings under `relText`; otherwise one file would end up with
        // two results.
        c.Rename(file.string(), relText);
        refs.emplace_back(relText, std::move(fileRefs));
    }
    checkDuplicateIds(refs, c);
    checkReferences(refs, c);
    return std::nullopt;
}

}  // namespace tolvo::cli::validate
