/*
 * Reads a suite directory back from disk and lists what is wrong with it.
 * ValidateExportedDirectory checks collection.yaml, then walks the sorted root entries, handing
 * request files to validateRequestFile and request folders to validateFolder. Problems with a
 * file's content are appended to one shared vector as errors or warnings, and the walk goes on
 * after them. Only a root that cannot be listed ends it early.
 */
#include "internal/export/suite_validation.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "common/text/ascii_case.h"
#include "internal/config/suite_layout.h"
#include "internal/convert/json_input.h"
#include "internal/convert/text_util.h"
#include "internal/convert/yaml_input.h"

namespace tolvo::cli::exporter {

namespace fs = std::filesystem;

namespace {

// Held in upper case; validateRequestFile converts the method before the lookup, so "get" is
// accepted as well.
const std::set<std::string> kSuiteMethods = {"GET", "POST", "PUT", "DELETE", "PATCH", "HEAD", "OPTIONS"};

// Holds one of two outcomes: map is set and error is empty, or map is empty and error says why.
struct Parsed {
    std::optional<convert::Json> map;
    std::string error;  // "cannot read: ..." or "invalid YAML: ..."
};

Parsed parseMapping(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {std::nullopt, "cannot read: open " + path.string() + ": " +
                                  std::error_code(errno, std::generic_category()).message()};
    std::ostringstream text;
    text << in.rdbuf();
    try {
        convert::Json doc = convert::parseYamlOrThrow(text.str());
        // An empty file parses to null. Treating it as an empty mapping makes the caller report
        // each missing field by name instead of one general YAML error.
        if (doc.is_null()) doc = convert::Json::object();
        if (!doc.is_object()) return {std::nullopt, "invalid YAML: the document is not a mapping"};
        return {std::move(doc), ""};
    } catch (const std::exception& e) {
        return {std::nullopt, std::string("invalid YAML: ") + e.what()};
    }
}

// An unreadable file yields a single issue, since none of its fields can be judged. Otherwise an
// absent field is an error and an empty string a warning; values that are not strings are not
// tested for emptiness.
void validateYAMLFile(const fs::path& path, const std::string& name, const Parsed& parsed,
                      const std::vector<std::string>& required, std::vector<ValidationIssue>& out) {
    if (!parsed.map) {
        out.push_back({name, parsed.error, "error"});
        return;
    }
    for (const auto& field : required) {
        const auto it = parsed.map->find(field);
        if (it == parsed.map->end())
            out.push_back({name, "missing required field: " + field, "error"});
        else if (it->is_string() && it->get<std::string>().empty())
            out.push_back({name, "empty required field: " + field, "warning"});
    }
    (void)path;
}

void validateRequestFile(const fs::path& path, const std::string& name, std::vector<ValidationIssue>& out) {
    const Parsed parsed = parseMapping(path);
    validateYAMLFile(path, name, parsed, {"name", "method", "url"}, out);
    // The parse error has already been reported by validateYAMLFile, and the checks below need the
    // mapping.
    if (!parsed.map) return;
    const auto method = parsed.map->find("method");
    // An absent method was reported above and is skipped here. An empty one gets two issues: the
    // warning for the empty field and this error, because the empty string is not in the set.
    if (method != parsed.map->end() && method->is_string() &&
        !kSuiteMethods.contains(common::asciiUpper(method->get<std::string>()))) {
        out.push_back({name, "invalid HTTP method: " + method->get<std::string>(), "error"});
    }
    // Only a warning, since writeRequestFile leaves the key out for a request whose id is empty.
    if (!parsed.map->contains("id")) out.push_back({name, "missing id field", "warning"});
}

// The file system lists entries in no fixed order, so sorting by name makes the issues come out in
// the same order on each run. increment with an error code reports a failure through ec, where the
// plain ++ would throw.
std::vector<fs::directory_entry> sortedEntries(const fs::path& dir, std::error_code& ec) {
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    return entries;
}

// Looks at one level only: directories inside the folder are passed over. The folder name is put
// before each file name so that an issue can be traced from the suite root.
void validateFolder(const fs::path& dir, const std::string& name, std::vector<ValidationIssue>& out) {
    const fs::path folderFile = dir / "folder.yaml";
    if (!fs::exists(folderFile)) {
        out.push_back({name + "/folder.yaml", "missing folder.yaml", "warning"});
    } else {
        validateYAMLFile(folderFile, name + "/folder.yaml", parseMapping(folderFile), {"name"}, out);
    }
    std::error_code ec;
    bool any = false;
    for (const auto& entry : sortedEntries(dir, ec)) {
        const std::string file = entry.path().filename().string();
        std::error_code typeError;
        // If the type cannot be determined, is_directory returns false, so the entry is judged by
        // its name like a file.
        if (entry.is_directory(typeError) || !isExportedRequestFile(file)) continue;
        any = true;
        validateRequestFile(entry.path(), name + "/" + file, out);
    }
    if (!any) out.push_back({name + "/", "folder has no request files", "warning"});
}

}  // namespace

// The suffix must be in lower case, but the two reserved names are compared without case, so
// "Folder.yaml" is not taken for a request.
bool isExportedRequestFile(const std::string& name) {
    if (name.size() < 5 || !name.ends_with(".yaml")) return false;
    const std::string lower = common::asciiLower(name);
    return lower != "collection.yaml" && lower != "folder.yaml";
}

// For a directory that does not exist the result holds two errors: the missing collection.yaml and
// the failed listing.
std::vector<ValidationIssue> ValidateExportedDirectory(const std::string& dir) {
    std::vector<ValidationIssue> out;
    const fs::path root(dir);
    const fs::path collection = root / "collection.yaml";
    if (!fs::exists(collection)) {
        out.push_back({"collection.yaml", "missing collection.yaml", "error"});
    } else {
        validateYAMLFile(collection, "collection.yaml", parseMapping(collection), {"name"}, out);
    }
    std::error_code ec;
    const auto entries = sortedEntries(root, ec);
    if (ec) {
        out.push_back({dir, "cannot read directory: " + ec.message(), "error"});
        return out;
    }
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        std::error_code typeError;
        if (entry.is_directory(typeError)) {
            // The preset's runners/ directory, environments/ and dot-folders hold no requests.
            if (!config::isSuiteSupportDirectory(name)) validateFolder(entry.path(), name, out);
        } else if (isExportedRequestFile(name)) {
            validateRequestFile(entry.path(), name, out);
        }
    }
    return out;
}

}  // namespace tolvo::cli::exporter
