/*
 * Compares the entities of a payload read from a stream with those in the YAML files of a
 * directory. RunGitDiff() indexes the files by entity ID, one map per kind, and diffEntities()
 * matches the payload's records against that map and appends to a shared GitDiffResult. An ID
 * found on one side goes to dbOnly or fileOnly; an ID on both sides goes through the kind's
 * compare function, where an empty list of changed fields means unchanged. gitDiffResultJson()
 * turns the finished result into JSON.
 */
#include "internal/gitfs/git_diff.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "internal/convert/command_io.h"
#include "internal/convert/export_payload.h"
#include "internal/convert/git_export_input.h"
#include "internal/gitfs/directory_walk.h"
#include "internal/gitfs/entity_reader.h"
#include "internal/gitfs/plain_log.h"
#include "internal/output/duration_text.h"
#include "internal/output/quote_text.h"

#include "common/json/ordered_json.h"
#include "internal/convert/text_util.h"

namespace tolvo::cli::gitfs {

namespace {

constexpr std::size_t kMaxPayload = 52'428'800;

// Drops the '\r' of each "\r\n", so that a script saved with other line ends does not show as
// changed: "a\r\nb" becomes "a\nb". A '\r' without a '\n' after it is kept.
std::string normText(const std::string& s) {
    std::string t = convert::trim(s), out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') continue;
        out += t[i];
    }
    return out;
}

std::string flag(bool b) {
    return b ? "true" : "false";
}

// Equal when every signature occurs equally often on both sides.
template <typename Item, typename Signature>
bool sameMultiset(const std::vector<Item>& a, const std::vector<Item>& b, Signature signature) {
    // With equal sizes, a signature that is short in b means another occurs too often there, so
    // watching for a negative count is enough. For a = x, x, y and b = x, y, y the counts start at
    // x 2 and y 1; the second y brings y to -1 and the result is false.
    if (a.size() != b.size()) return false;
    std::map<std::string, int> counts;
    for (const auto& item : a) ++counts[signature(item)];
    for (const auto& item : b) {
        if (--counts[signature(item)] < 0) return false;
    }
    return true;
}

// The order of the headers is not compared, so moving them around is no change. The ID is part of
// the signature, so the same header under a new ID is one.
bool headersEqual(const std::vector<HeaderExport>& a, const std::vector<HeaderExport>& b) {
    return sameMultiset(a, b, [](const HeaderExport& h) {
        return h.ID + "|" + h.Key + "|" + h.Value + "|" + flag(h.IsEnabled) + "|" + flag(h.IsSecret);
    });
}
bool parametersEqual(const std::vector<ParameterExport>& a, const std::vector<ParameterExport>& b) {
    return sameMultiset(
        a, b, [](const ParameterExport& p) { return p.ID + "|" + p.Key + "|" + p.Value + "|" + flag(p.IsEnabled); });
}
bool variablesEqual(const std::vector<VariableExport>& a, const std::vector<VariableExport>& b) {
    return sameMultiset(a, b, [](const VariableExport& v) { return v.ID + "|" + v.Key + "|" + v.Value; });
}
// Unlike the other lists, this signature leaves out the ID: a variable with the same key, value,
// type and enabled state counts as the same one.
bool envVarsEqual(const std::vector<EnvVarExport>& a, const std::vector<EnvVarExport>& b) {
    return sameMultiset(
        a, b, [](const EnvVarExport& v) { return v.Key + "|" + v.Value + "|" + v.Type + "|" + flag(v.Enabled); });
}

// Field comparisons that name what differs, in the kind's order.
class Changes {
public:
    // Only the ends are trimmed; "\r\n" against "\n" inside the value still counts as a change, so
    // multi-line scripts and bodies go through script() instead.
    Changes& text(const char* field, const std::string& a, const std::string& b) {
        return add(field, convert::trim(a) != convert::trim(b));
    }
    Changes& script(const char* field, const std::string& a, const std::string& b) {
        return add(field, normText(a) != normText(b));
    }
    Changes& truth(const char* field, bool a, bool b) { return add(field, a != b); }
    // A NaN on either side counts as a change, even when both sides are NaN.
    Changes& number(const char* field, double a, double b) {
        return add(field, std::isnan(a) || std::isnan(b) || a != b);
    }
    Changes& add(const char* field, bool changed) {
        if (changed) fields_.push_back(field);
        return *this;
    }
    std::vector<std::string> done() { return std::move(fields_); }

private:
    std::vector<std::string> fields_;
};

std::vector<std::string> compareCollections(const CollectionExport& a, const CollectionExport& b) {
    // The whole chain works on one temporary, which lives until the end of the full expression, so
    // the reference each step returns stays valid up to done().
    return Changes()
        .text("name", a.Name, b.Name)
        .text("authType", a.AuthType, b.AuthType)
        .text("authConfigData", a.AuthConfigData, b.AuthConfigData)
        .script("prescript", a.Prescript, b.Prescript)
        .script("postscript", a.Postscript, b.Postscript)
        .number("sortOrder", a.SortOrder, b.SortOrder)
        .truth("isHidden", a.IsHidden, b.IsHidden)
        .truth("isSharedWithAI", a.IsSharedWithAI, b.IsSharedWithAI)
        .add("variables", !variablesEqual(a.Variables, b.Variables))
        .done();
}

std::vector<std::string> compareFolders(const FolderExport& a, const FolderExport& b) {
    return Changes()
        .text("name", a.Name, b.Name)
        .text("authType", a.AuthType, b.AuthType)
        .truth("isAuthOverridden", a.IsAuthOverridden, b.IsAuthOverridden)
        .text("authConfigData", a.AuthConfigData, b.AuthConfigData)
        .script("prescript", a.Prescript, b.Prescript)
        .script("postscript", a.Postscript, b.Postscript)
        .number("sortOrder", a.SortOrder, b.SortOrder)
        .add("variables", !variablesEqual(a.Variables, b.Variables))
        .done();
}

// bodyData goes through script(), so line ends do not matter, but the comparison is still one of
// text: a body that was only re-indented is reported as changed.
std::vector<std::string> compareRequests(const RequestExport& a, const RequestExport& b) {
    return Changes()
        .text("name", a.Name, b.Name)
        .text("method", a.Method, b.Method)
        .text("url", a.URL, b.URL)
        .text("bodyType", a.BodyType, b.BodyType)
        .text("bodyContentType", a.BodyContentType, b.BodyContentType)
        .script("bodyData", a.BodyData, b.BodyData)
        .text("authType", a.AuthType, b.AuthType)
        .truth("isAuthOverridden", a.IsAuthOverridden, b.IsAuthOverridden)
        .text("authConfigData", a.AuthConfigData, b.AuthConfigData)
        .script("prescript", a.Prescript, b.Prescript)
        .script("postscript", a.Postscript, b.Postscript)
        .number("sortOrder", a.SortOrder, b.SortOrder)
        .text("description", a.Description, b.Description)
        .add("headers", !headersEqual(a.Headers, b.Headers))
        .add("parameters", !parametersEqual(a.Parameters, b.Parameters))
        .add("variables", !variablesEqual(a.Variables, b.Variables))
        .truth("skipParentScripts", a.SkipParentScripts, b.SkipParentScripts)
        .done();
}

std::vector<std::string> compareEnvironments(const EnvironmentExport& a, const EnvironmentExport& b) {
    return Changes().text("name", a.Name, b.Name).add("variables", !envVarsEqual(a.Variables, b.Variables)).done();
}

template <typename Record>
struct FileEntry {
    Record record;
    std::string relPath;
};

template <typename Record, typename Compare>
void diffEntities(const std::vector<Record>& payload, const std::map<std::int64_t, FileEntry<Record>>& files,
                  const char* kind, const char* label, Compare compare, GitDiffResult& out) {
    std::map<std::int64_t, const Record*> db;
    // db holds pointers into payload, which must stay unchanged while db is in use. If an ID
    // occurs twice in payload, the later record replaces the earlier one.
    for (const auto& r : payload) db[r.ID] = &r;
    // out.modified already holds the kinds compared before, so the log needs the difference: with
    // 2 collections in the list and 1 folder added, it reports 3 - 2 = 1 changed.
    const std::size_t modifiedBefore = out.modified.size();
    for (const auto& [id, r] : db) {
        if (!files.contains(id)) out.dbOnly.push_back({kind, id, r->Name, ""});
    }
    for (const auto& [id, f] : files) {
        if (!db.contains(id)) out.fileOnly.push_back({kind, id, f.record.Name, f.relPath});
    }
    for (const auto& [id, r] : db) {
        const auto it = files.find(id);
        if (it == files.end()) continue;
        auto fields = compare(*r, it->second.record);
        if (fields.empty()) {
            ++out.unchanged;
            continue;
        }
        std::string joined;
        for (const auto& f : fields) joined += (joined.empty() ? "" : ", ") + f;
        plainLog(std::string("[DEBUG] ") + kind + " " + cli::quoted(r->Name) + " (id=" + std::to_string(id) +
                 "): fields changed: " + joined);
        // The name comes from the payload, even when the name is what changed, and the path from
        // the file. fields is moved here, after joined has been built from it.
        out.modified.push_back({kind, id, r->Name, it->second.relPath, std::move(fields)});
    }
    const auto byId = [](const auto& a, const auto& b) { return a.id < b.id; };
    // The lists mix the kinds, so each call sorts again what earlier calls added. Only IDs are
    // compared, and the sort is stable: a collection and a request that share ID 7 stay in the
    // order of the diffEntities() calls, collection first.
    std::stable_sort(out.dbOnly.begin(), out.dbOnly.end(), byId);
    std::stable_sort(out.fileOnly.begin(), out.fileOnly.end(), byId);
    std::stable_sort(out.modified.begin(), out.modified.end(), byId);
    plainLog(std::string("[DEBUG] ") + label + ": compared=" + std::to_string(db.size()) +
             ", changed=" + std::to_string(out.modified.size() - modifiedBefore));
}

tolvo::common::OrderedJson entityJson(const DiffEntity& e) {
    tolvo::common::OrderedJson j = {{"entityType", e.entityType}, {"id", e.id}, {"name", e.name}};
    // dbOnly entries have an empty path, and their JSON then has no filePath key at all.
    if (!e.filePath.empty()) j["filePath"] = e.filePath;
    return j;
}

}  // namespace

convert::Result<GitDiffResult> RunGitDiff(std::istream& input, const std::string& dir) {
    const auto started = std::chrono::steady_clock::now();
    auto bytes = convert::readLimited(input, kMaxPayload);
    if (!bytes) return convert::fail("parse stdin: " + bytes.error());
    auto payload = convert::readGitExportInput(*bytes);
    if (!payload) return convert::fail("parse stdin: " + payload.error());
    plainLog("[INFO] Starting diff: collections=" + std::to_string(payload->Collections.size()) + ", folders=" +
             std::to_string(payload->Folders.size()) + ", requests=" + std::to_string(payload->Requests.size()) +
             ", environments=" + std::to_string(payload->Environments.size()));
    auto walk = WalkDirectory(dir);
    if (!walk) return convert::fail("walk directory: " + walk.error());
    std::map<std::int64_t, FileEntry<CollectionExport>> collections;
    std::map<std::int64_t, FileEntry<FolderExport>> folders;
    std::map<std::int64_t, FileEntry<RequestExport>> requests;
    std::map<std::int64_t, FileEntry<EnvironmentExport>> environments;
    // A file that fails to read is left out without an error, and if the payload has its entity,
    // that entity shows up as dbOnly. When two files of a kind hold the same ID, the one walked
    // later wins. Types other than these four take no part in the diff.
    for (const auto& f : walk->files) {
        if (f.Type == "collection") {
            if (auto c = ReadCollection(f.Path)) collections[c->ID] = {std::move(*c), f.RelPath};
        } else if (f.Type == "folder") {
            if (auto d = ReadFolder(f.Path)) folders[d->ID] = {std::move(*d), f.RelPath};
        } else if (f.Type == "request") {
            if (auto r = ReadRequest(f.Path)) requests[r->request.ID] = {std::move(r->request), f.RelPath};
        } else if (f.Type == "environment") {
            if (auto e = ReadEnvironment(f.Path)) environments[e->ID] = {std::move(*e), f.RelPath};
        }
    }
    GitDiffResult out;
    diffEntities(payload->Collections, collections, "collection", "Collections", compareCollections, out);
    diffEntities(payload->Folders, folders, "folder", "Folders", compareFolders, out);
    diffEntities(payload->Requests, requests, "request", "Requests", compareRequests, out);
    diffEntities(payload->Environments, environments, "environment", "Environments", compareEnvironments, out);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // The log words take the payload as the newer side: an entity without a file is "added", and a
    // file without an entity is "deleted".
    plainLog("[INFO] Diff complete: added=" + std::to_string(out.dbOnly.size()) +
             ", modified=" + std::to_string(out.modified.size()) + ", deleted=" + std::to_string(out.fileOnly.size()) +
             ", unchanged=" + std::to_string(out.unchanged) + " (duration=" + durationText(elapsed) + ")");
    return out;
}

tolvo::common::OrderedJson gitDiffResultJson(const GitDiffResult& r) {
    tolvo::common::OrderedJson out;
    out["type"] = "git-diff";
    // The lists are created as arrays up front, so an empty one comes out as [] with its key
    // present.
    out["dbOnly"] = tolvo::common::OrderedJson::array();
    for (const auto& e : r.dbOnly) out["dbOnly"].push_back(entityJson(e));
    out["fileOnly"] = tolvo::common::OrderedJson::array();
    for (const auto& e : r.fileOnly) out["fileOnly"].push_back(entityJson(e));
    out["modified"] = tolvo::common::OrderedJson::array();
    for (const auto& m : r.modified) {
        out["modified"].push_back({{"entityType", m.entityType},
                                   {"id", m.id},
                                   {"name", m.name},
                                   {"filePath", m.filePath},
                                   {"changedFields", m.changedFields}});
    }
    // This is a bare count, because diffEntities() keeps no list of the entities that match.
    out["unchanged"] = r.unchanged;
    out["summary"] = {{"dbOnlyCount", r.dbOnly.size()},
                      {"fileOnlyCount", r.fileOnly.size()},
                      {"modifiedCount", r.modified.size()},
                      {"unchangedCount", r.unchanged}};
    return out;
}

}  // namespace tolvo::cli::gitfs
