/*
 * Turns suspicious fields of one entity into a list of warnings. Each validate function builds a
 * temporary Checks with the entity's path, type and name, chains its conditions and ends with
 * done(), which hands the list over. A condition that holds adds one warning and the chain goes
 * on, so a single entity can yield several, in the order of the calls. An entity without findings
 * gives an empty list.
 */
#include "internal/gitfs/import_checks.h"

#include <algorithm>
#include <set>

#include "common/text/ascii_case.h"
#include "internal/convert/text_util.h"
#include "internal/output/quote_text.h"

namespace tolvo::cli::gitfs {

namespace {

// The methods are compared after upper-casing, so "get" passes. The body and auth types below are
// compared as written, so "apikey" is unknown while "apiKey" is not.
const std::set<std::string> kMethods = {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS", "TRACE"};
const std::set<std::string> kBodyTypes = {"none", "raw", "binary", "graphql", "form_data", "x_www_form_urlencoded",
                                          "text", "file"};
const std::set<std::string> kAuthTypes = {"none", "inherit", "bearer",   "basic",  "apiKey", "oauth2",
                                          "jwt",  "digest",  "awsSigV4", "oauth1", "hawk",   "ntlm"};

// An empty text is blank too, since the search finds nothing in it.
bool blank(const std::string& s) {
    return s.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

// An id of 0 counts the same as one that is not set; either parent alone is enough.
bool noParent(const std::optional<std::int64_t>& collectionId, const std::optional<std::int64_t>& folderId) {
    return collectionId.value_or(0) == 0 && folderId.value_or(0) == 0;
}

// Collects the warnings of one entity in the order of the checks.
class Checks {
public:
    Checks(std::string relPath, std::string type, std::string name)
        : relPath_(std::move(relPath)), type_(std::move(type)), name_(std::move(name)) {}

    // `fails` is true when the problem is present, not when the check passes. The message is built
    // by the caller in both cases, so its text must be valid to compose even for good values.
    Checks& add(bool fails, const std::string& message, const char* severity, const char* category, bool named = true) {
        if (fails) out_.push_back({relPath_, type_, named ? name_ : "", message, severity, category});
        return *this;
    }
    Checks& common(std::int64_t id) {
        // Ids start at 1 here: 0, which an unset id may hold, and negative numbers are both
        // reported.
        add(id < 1, "has a missing or invalid id.", "warning", "data_integrity");
        // This warning leaves EntityName empty, as the name is blank anyway; the file path
        // identifies the entity.
        return add(blank(name_), "has an empty name.", "warning", "data_integrity", false);
    }
    Checks& authType(const std::string& type) {
        // An empty auth type is accepted as not stated.
        return add(!type.empty() && !kAuthTypes.contains(type), "has unknown auth type: " + cli::quoted(type) + ".",
                   "warning", "data_integrity");
    }
    // Moves the list out, so it has to be the last call on the object.
    std::vector<ImportWarning> done() { return std::move(out_); }

private:
    std::string relPath_, type_, name_;
    std::vector<ImportWarning> out_;
};

// Works on any list whose items have a Key. An empty list has no blank key, and one bad item or
// many give the same single warning.
template <typename Items>
bool anyBlankKey(const Items& items) {
    return std::any_of(items.begin(), items.end(), [](const auto& item) { return blank(item.Key); });
}

}  // namespace

std::vector<ImportWarning> validateCollection(const CollectionExport& c, const std::string& relPath) {
    return Checks(relPath, "collection", c.Name).common(c.ID).authType(c.AuthType).done();
}

std::vector<ImportWarning> validateFolder(const FolderExport& f, const std::string& relPath) {
    return Checks(relPath, "folder", f.Name)
        .common(f.ID)
        .add(f.ParentCollectionId == 0 && !f.ParentFolderId, "has no parent collection or folder.", "warning",
             "structure")
        .add(f.ParentFolderId && *f.ParentFolderId == f.ID, "references itself as parent — will cause infinite loop.",
             "warning", "structure")
        .done();
}

std::vector<ImportWarning> validateRequest(const RequestExport& r, const std::string& relPath) {
    return Checks(relPath, "request", r.Name)
        .common(r.ID)
        .add(noParent(r.CollectionId, r.FolderId), "has no parent collection or folder — it will be skipped.",
             "warning", "structure")
        .add(blank(r.URL), "has no URL.", "suggestion", "completeness")
        .add(!kMethods.contains(common::asciiUpper(r.Method)),
             "has invalid HTTP method: " + cli::quoted(r.Method) + ".", "warning", "data_integrity")
        .add(!r.BodyType.empty() && !kBodyTypes.contains(r.BodyType),
             "has unknown body type: " + cli::quoted(r.BodyType) + ".", "warning", "data_integrity")
        .authType(r.AuthType)
        .add(anyBlankKey(r.Headers), "has one or more headers with an empty key.", "suggestion", "completeness")
        .add(anyBlankKey(r.Parameters), "has one or more parameters with an empty key.", "suggestion", "completeness")
        .done();
}

std::vector<ImportWarning> validateEnvironment(const EnvironmentExport& e, const std::string& relPath) {
    return Checks(relPath, "environment", e.Name)
        .common(e.ID)
        .add(anyBlankKey(e.Variables), "has one or more variables with an empty key.", "suggestion", "completeness")
        .done();
}

// Shares noParent with the request check; only the stated consequence differs.
std::vector<ImportWarning> validateRunnerPreset(const RunnerPresetExport& p, const std::string& relPath) {
    return Checks(relPath, "runner_preset", p.Name)
        .common(p.ID)
        .add(noParent(p.CollectionId, p.FolderId),
             "has no parent collection or folder — it won't appear in the Runner tab.", "warning", "structure")
        .done();
}

}  // namespace tolvo::cli::gitfs
