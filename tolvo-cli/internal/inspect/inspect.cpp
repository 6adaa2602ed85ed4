/*
 * Works out which variables a preset's requests read, where each gets its value and which secrets
 * a CI job must supply, then prints that as a terminal report or as JSON. Run puts the selected
 * requests in run order, and auditRequests walks them to learn which names a script sets before
 * they are read. secretSources walks them again to find the scope whose row gives each remaining
 * name. Run then classifies the names by a fixed precedence and draws the secret list from the
 * result. The order of the requests matters throughout, because a script of an earlier request can
 * supply a later one.
 */
#include "internal/inspect/inspect.h"

#include <algorithm>
#include <cstdio>

#include "common/json/ordered_json.h"
#include "common/text/ascii_case.h"
#include "internal/export/dependencies.h"
#include "internal/output/json_text.h"
#include "internal/preset/auth_chain.h"
#include "internal/preset/payload_builder.h"
#include "internal/preset/references.h"
#include "internal/preset/validation.h"
#include "internal/secrets/committed.h"

namespace tolvo::cli::inspect {

namespace {

using ordered_json = tolvo::common::OrderedJson;

const convert::CollectionExport* collectionOf(const convert::RunnerPresetExport& p,
                                              const preset::ScannedDirectory& dir) {
    return preset::presetCollection(p, dir);
}

// The width counts bytes, and a text that already fills it comes back unchanged rather than cut.
// The size test has to come first, since the unsigned subtraction would wrap for a longer text.
// "abc" at width 5 gains two spaces.
std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// An empty list becomes JSON null, not [], so a reader of the output has to accept both null and
// an array for these keys.
template <typename T, typename F>
ordered_json listOrNull(const std::vector<T>& items, F toJson) {
    if (items.empty()) return nullptr;
    ordered_json out = ordered_json::array();
    for (const auto& i : items) out.push_back(toJson(i));
    return out;
}

// The lists always appear, as null when empty, while "environment", "auth" and "parallelLimit" are
// left out when there is nothing to report. A reader must test those three for presence.
ordered_json resultJson(const InspectResult& r) {
    ordered_json preset{{"name", r.preset.name},
                        {"file", r.preset.file},
                        {"requestCount", r.preset.requestCount},
                        {"executionMode", r.preset.executionMode},
                        {"delay", r.preset.delay}};
    if (r.preset.parallelLimit != 0) preset["parallelLimit"] = r.preset.parallelLimit;
    ordered_json j{{"preset", preset}};
    if (r.environment) {
        j["environment"] = {{"name", r.environment->name},
                            {"file", r.environment->file},
                            {"variableCount", r.environment->variableCount}};
    }
    j["variables"] = listOrNull(r.variables, [](const VariableInfo& v) {
        ordered_json j{{"key", v.key}, {"source", v.source}, {"type", v.type}, {"resolved", v.resolved}};
        // The key is present only for a collection variable that hides one of the environment;
        // there is no false form of it.
        if (v.hidesEnvironment) j["hidden"] = "environment";
        return j;
    });
    j["ciSecrets"] = listOrNull(r.ciSecrets, [](const std::string& s) { return ordered_json(s); });
    if (r.auth) {
        j["auth"] = {
            {"type", r.auth->type},
            {"inherited", r.auth->inherited},
            {"dependencies", listOrNull(r.auth->dependencies, [](const std::string& s) { return ordered_json(s); })}};
    }
    j["scripts"] = {{"preRequest", r.scripts.preRequest}, {"postRequest", r.scripts.postRequest}};
    j["warnings"] = listOrNull(r.warnings, [](const WarningInfo& w) {
        return ordered_json{{"code", w.code}, {"message", w.message}};
    });
    j["requests"] = listOrNull(r.requests, [](const RequestInfo& q) {
        return ordered_json{{"id", q.id}, {"name", q.name}, {"method", q.method}, {"url", q.url}};
    });
    return j;
}

// The order of the tests decides the text. A secret is marked as resolved by Run because its
// source is known, so the type has to be tested before the source: type "secret" with resolved
// true still reads "✗ needs CI secret".
std::string statusOf(const VariableInfo& v) {
    if (!v.resolved) return "✗ unresolved";
    if (v.type == "secret") return "✗ needs CI secret";
    if (v.source == "cli-override") return "✓ resolved (via --var)";
    if (v.source == "script") return "✓ set by a script";
    if (v.hidesEnvironment) return "✓ resolved (the environment's value is hidden)";
    return "✓ resolved";
}

// The labels passed in are all 13 characters long, so a row is 2 + 13 + 40 = 55 columns between
// its borders, the length of the bottom rule in FormatTerminal. A new label has to be padded to 13
// as well.
std::string boxLine(const char* label, const std::string& value) {
    return std::string("│  ") + label + padded(value, 40) + "│\n";
}

// What the run reads and what its scripts set. A name counts as set first when a script sets it
// before every request that reads it runs: the collection, folder and request pre-request
// scripts of that request, or any script of an earlier request.
struct ReadsAndSets {
    std::set<std::string> read;      // by some request's URL, headers, parameters, body or auth
    std::set<std::string> setFirst;  // read, but only after a script set it
    std::set<std::string> set;       // by any script of the run
};

void addAssignments(const std::string& script, std::set<std::string>& into) {
    for (auto& name : exporter::ScriptAssignments(script)) into.insert(std::move(name));
}

// The names a request reads as the run sends it: its URL, enabled headers and parameters, body,
// and the auth it runs with, its own or inherited through its folders from the collection.
std::vector<std::string> readsOf(const convert::RequestExport& stored, const preset::ScannedDirectory& dir,
                                 const convert::CollectionExport& collection) {
    // A name can appear here several times. Both callers put the names into sets or maps, where a
    // repeat changes nothing.
    std::vector<std::string> names;
    // The scan works on the converted request, not the stored one, so that it sees the form the
    // run sends.
    config::Request request = preset::convertStoredRequest(stored);
    for (const auto& h : request.headers)
        if (h.enabled)
            for (auto& n : preset::variableReferences(h.key)) names.push_back(std::move(n));
    for (const auto& q : request.parameters)
        if (q.enabled)
            for (auto& n : preset::variableReferences(q.key)) names.push_back(std::move(n));
    for (auto& use : preset::variableUses(request)) names.push_back(std::move(use.name));
    // Auth is resolved per request, since a folder or the collection may provide it. When nothing
    // is resolved, no auth names are added.
    if (const auto auth =
            preset::resolveAuth(stored.AuthType, stored.AuthConfigData, stored.FolderId, dir, &collection)) {
        for (const std::string* field : exporter::SentAuthFields(*auth))
            for (auto& n : preset::variableReferences(*field)) names.push_back(std::move(n));
    }
    return names;
}

// Replays the run's script order without running a script, noting for each read whether the name
// had been set by then. Say request A's post-request script sets "token" and only the later
// request B reads it: "token" lands in setFirst. If A reads it too, A's read comes before the set
// and "token" stays out.
ReadsAndSets auditRequests(const std::vector<const convert::RequestExport*>& requests,
                           const preset::ScannedDirectory& dir, const convert::CollectionExport& collection) {
    ReadsAndSets out;
    // Grows over the whole loop and is never reset between requests, which is how a name set by
    // one request counts for those after it.
    std::set<std::string> setSoFar;
    std::set<std::string> readBeforeSet;
    // Gives null for a request outside any folder and for a folder id the scan does not hold; such
    // a request adds no folder scripts.
    const auto folderOf = [&](const convert::RequestExport& r) -> const convert::FolderExport* {
        if (!r.FolderId) return nullptr;
        const auto it = dir.Folders.find(*r.FolderId);
        return it == dir.Folders.end() ? nullptr : &it->second;
    };
    for (const auto* r : requests) {
        const auto* folder = folderOf(*r);
        // All three pre-request scripts are added before the reads are checked, so a name they set
        // counts as set for this same request.
        addAssignments(collection.Prescript, setSoFar);
        if (folder) addAssignments(folder->Prescript, setSoFar);
        addAssignments(r->Prescript, setSoFar);
        for (auto& name : readsOf(*r, dir, collection)) {
            // The test must come before the insert below, which moves the name away.
            if (!setSoFar.contains(name)) readBeforeSet.insert(name);
            out.read.insert(std::move(name));
        }
        // Post-request scripts run after the request has gone out, so their names are added after
        // its reads and help later requests only.
        addAssignments(r->Postscript, setSoFar);
        if (folder) addAssignments(folder->Postscript, setSoFar);
        addAssignments(collection.Postscript, setSoFar);
    }
    // A single read ahead of the first assignment is enough to keep a name out of setFirst, even
    // when later reads find it set.
    for (const auto& name : out.read)
        if (!readBeforeSet.contains(name)) out.setFirst.insert(name);
    out.set = std::move(setSoFar);
    return out;
}

// One variable can be a secret row in several scopes, for instance in two folders used by
// different requests. Each row has its own CI name, so the names form a set, while source keeps
// the kind recorded last.
struct SecretRowNames {
    std::string source;  // the scope's kind: "request", "folder", "collection", "environment"
    std::set<std::string> names;
};

// Where the read names get their values, request by request: the innermost scope that holds
// the name. A secret row there has its value in .env, and a CI job gives it by the row's name.
struct SecretSources {
    std::map<std::string, SecretRowNames> rows;           // names a secret row gives
    std::map<std::string, std::string> inner;             // names a request or a folder gives
    std::map<std::string, std::string> environmentNames;  // the environment's secrets, by key
};

// Disabled rows are passed over, so a disabled row does not hide a value of an outer scope. The
// first enabled match wins. The pointer refers into the given vector and is valid only as long as
// that is.
template <class Row>
const Row* rowOf(const std::vector<Row>& rows, const std::string& key) {
    for (const auto& row : rows)
        if (row.Enabled && row.Key == key) return &row;
    return nullptr;
}

// Finds, for each name a request reads, the innermost scope with an enabled row for it, then
// records whether that row is a secret kept in .env or an ordinary value. Names from --var or set
// first by a script are skipped, as they need neither.
SecretSources secretSources(const std::vector<const convert::RequestExport*>& requests,
                            const preset::ScannedDirectory& dir, const convert::CollectionExport& collection,
                            const convert::EnvironmentExport* environment, const ReadsAndSets& audit,
                            const std::map<std::string, std::string>& vars) {
    SecretSources out;
    std::vector<convert::EnvVarExport> envRows;
    if (environment) {
        envRows = environment->Variables;
        // Values are cleared in this copy only. The empty-value test further down then treats an
        // environment secret as one the CI job must give, whether or not its row holds a value.
        for (auto& v : envRows)
            if (v.Type == "secret") v.Value.clear();
        const secrets::Scope scope{secrets::ScopeKind::environment, environment->ID};
        // Covers the environment's secrets that no request reads as well, because Run lists those
        // variables too and needs their CI names.
        for (const auto& [key, name] : secrets::variableNames(scope, secrets::secretVariableKeys(envRows)))
            out.environmentNames[key] = name;
    }
    using Rows = std::vector<convert::VariableExport>;
    for (const auto* q : requests) {
        // Scopes go from the inside out: the request, its folder and that folder's parents, then
        // the collection. The lookup below relies on this order.
        std::vector<std::tuple<secrets::Scope, const Rows*, const char*>> chain{
            {{secrets::ScopeKind::request, q->ID}, &q->Variables, "request"}};
        for (auto id = q->FolderId; id;) {
            const auto it = dir.Folders.find(*id);
            // The size test ends the walk when folders name each other as parents. The chain
            // starts with one entry, so with 3 folders it stops at size 4, after at most 3 folder
            // steps.
            if (it == dir.Folders.end() || chain.size() > dir.Folders.size()) break;
            chain.emplace_back(secrets::Scope{secrets::ScopeKind::folder, *id}, &it->second.Variables, "folder");
            id = it->second.ParentFolderId;
        }
        chain.emplace_back(secrets::Scope{secrets::ScopeKind::collection, collection.ID}, &collection.Variables,
                           "collection");
        for (const auto& name : readsOf(*q, dir, collection)) {
            if (vars.contains(name) || audit.setFirst.contains(name)) continue;
            bool found = false;
            for (const auto& [scope, rows, kind] : chain) {
                const auto* row = rowOf(*rows, name);
                if (!row) continue;
                found = true;
                // An empty secret row means the value is kept in .env. The at() call needs
                // secretVariableKeys to list each key that isSecretVariable accepts, as it throws
                // for a missing one.
                if (row->Value.empty() && secrets::isSecretVariable(*row)) {
                    auto& entry = out.rows[name];
                    entry.source = kind;
                    entry.names.insert(secrets::variableNames(scope, secrets::secretVariableKeys(*rows)).at(name));
                } else if (std::string_view(kind) != "collection") {
                    out.inner.try_emplace(name, kind);
                }
                // The first scope that holds the name settles it, so a plain value in a folder
                // hides a secret of the same name in the collection.
                break;
            }
            // The environment is asked only when the whole chain has no row, which gives the
            // collection precedence over it.
            if (found || !environment) continue;
            if (const auto* row = rowOf(envRows, name); row && row->Value.empty() && secrets::isSecretVariable(*row)) {
                auto& entry = out.rows[name];
                entry.source = "environment";
                entry.names.insert(out.environmentNames.at(name));
            }
        }
    }
    return out;
}

}  // namespace

void extractVars(const std::string& text, std::set<std::string>& into) {
    for (auto& name : preset::variableReferences(text)) into.insert(std::move(name));
}

std::variant<InspectResult, CLIError> Run(const convert::RunnerPresetExport& p, const preset::ScannedDirectory& dir,
                                          const std::string& envName, const std::string& presetPath,
                                          const std::map<std::string, std::string>& vars) {
    InspectResult r;
    // The zero is the request count, filled in once the selection has been resolved.
    r.preset = {p.Name, presetPath, 0, p.ExecutionMode, p.DelayBetweenRequests, p.ParallelLimit};
    const convert::CollectionExport* collection = collectionOf(p, dir);
    if (!collection) return CLIError::make("TOLVO-E004", "No collections found in directory");

    // The selected requests in the order the run sends them.
    std::vector<const preset::ScannedRequest*> entries;
    std::set<std::int64_t> seen;
    for (const auto id : p.SelectedRequestIds) {
        const preset::ScannedRequest* entry = dir.Requests.find(id);
        // An id selected twice runs once, and an id missing from either index is dropped without
        // an error. The Records test is also what lets the at() call below succeed.
        if (entry && dir.Records.contains(id) && seen.insert(id).second) entries.push_back(entry);
    }
    entries = preset::inRunOrder(dir, std::move(entries), p.RequestOrder);
    std::vector<const convert::RequestExport*> found;
    for (const auto* entry : entries) {
        found.push_back(&dir.Records.at(entry->ID));
        r.requests.push_back({std::to_string(entry->ID), found.back()->Name, found.back()->Method, found.back()->URL});
    }
    r.preset.requestCount = static_cast<int>(found.size());

    std::map<std::string, std::string> envTypes;
    std::vector<std::string> envOrder;
    if (!envName.empty()) {
        if (const auto it = dir.Environments.find(common::asciiLower(envName)); it != dir.Environments.end()) {
            for (const auto& v : it->second.Variables) {
                if (!v.Enabled) continue;
                // The position comes from a key's first enabled row and the type from its last.
                // Rows A default, B default, A secret give the order A, B with A as secret, and a
                // variable count of 2.
                if (!envTypes.contains(v.Key)) envOrder.push_back(v.Key);
                envTypes[v.Key] = v.Type;
            }
            r.environment =
                EnvironmentInfo{it->second.Name, "./environments/" + common::asciiLower(it->second.Name) + ".yaml",
                                static_cast<int>(envTypes.size())};
        }
    }
    std::set<std::string> collectionVars;
    for (const auto& v : collection->Variables) collectionVars.insert(v.Key);

    const ReadsAndSets audit = auditRequests(found, dir, *collection);
    const convert::EnvironmentExport* environment = nullptr;
    if (!envName.empty())
        if (const auto it = dir.Environments.find(common::asciiLower(envName)); it != dir.Environments.end())
            environment = &it->second;
    const SecretSources sources = secretSources(found, dir, *collection, environment, audit, vars);
    std::map<std::string, VariableInfo> classified;
    // The first matching branch wins, so the order is the precedence. The two lookups in sources
    // may stand ahead of the script test because secretSources leaves out names set first by a
    // script. What no branch claims is unresolved.
    for (const auto& name : audit.read) {
        if (vars.contains(name))
            classified[name] = {name, "cli-override", "default", true};
        else if (secrets::scopeOfName(name))  // the reference of a setting whose secret is in .env
            classified[name] = {name, "secret", "secret", true};
        else if (const auto it = sources.rows.find(name); it != sources.rows.end())
            classified[name] = {name, it->second.source, "secret", true};
        else if (const auto inner = sources.inner.find(name); inner != sources.inner.end())
            classified[name] = {name, inner->second, "default", true};
        else if (audit.setFirst.contains(name))
            classified[name] = {name, "script", "default", true};
        else if (collectionVars.contains(name))  // the collection's value wins over the environment's
            classified[name] = {name, "collection", "default", true, envTypes.contains(name)};
        else if (envTypes.contains(name))
            classified[name] = {name, "environment", envTypes[name], true};
        else
            classified[name] = {name, "unresolved", "unknown", false};
    }
    // Adds the collection's variables that no request reads. try_emplace leaves the names
    // classified above as they are.
    for (const auto& name : collectionVars)
        classified.try_emplace(name, VariableInfo{name, "collection", "default", true, envTypes.contains(name)});
    for (const auto& name : envOrder) {
        // A value a script of the run sets needs no CI secret, also where the environment keeps it.
        if (audit.set.contains(name) && !vars.contains(name))
            classified.try_emplace(name, VariableInfo{name, "script", "default", true});
        else
            classified.try_emplace(name, VariableInfo{name, "environment", envTypes[name], true});
    }
    // A CI job gives a secret under the name its row has in .env, which says whose it is.
    std::set<std::string> ciSecrets;
    // The map is sorted by key, and so are the reported variables. An unresolved name also ends up
    // in the CI list: if no secret row is known for it, under its own name, so that a job can pass
    // it with --var.
    for (const auto& [name, v] : classified) {
        r.variables.push_back(v);
        if (v.type != "secret" && v.resolved) continue;
        if (const auto it = sources.rows.find(name); it != sources.rows.end())
            ciSecrets.insert(it->second.names.begin(), it->second.names.end());
        else if (const auto own = sources.environmentNames.find(name); own != sources.environmentNames.end())
            ciSecrets.insert(own->second);
        else
            ciSecrets.insert(name);
    }
    r.ciSecrets.assign(ciSecrets.begin(), ciSecrets.end());

    if (!collection->AuthType.empty() && collection->AuthType != "none") {
        // The set removes repeated references and puts the names in sorted order.
        std::set<std::string> deps;
        extractVars(collection->AuthConfigData, deps);
        r.auth = AuthInfo{collection->AuthType, false, {deps.begin(), deps.end()}};
    }
    for (const auto* q : found) {
        r.scripts.preRequest += q->Prescript.empty() ? 0 : 1;
        r.scripts.postRequest += q->Postscript.empty() ? 0 : 1;
    }
    // The collection's scripts count once, not once per request: three requests with a pre-request
    // script and one on the collection make 4.
    r.scripts.preRequest += collection->Prescript.empty() ? 0 : 1;
    r.scripts.postRequest += collection->Postscript.empty() ? 0 : 1;
    for (const auto& w : preset::ValidateStructureAndAuth(p, dir, envName).warnings)
        r.warnings.push_back({w.code, w.message});
    return r;
}

void FormatTerminal(std::ostream& out, const InspectResult& r) {
    // The comparison guards the unsigned subtraction. A 10-byte name gets 33 dashes, and one of 43
    // bytes or more gets a single dash.
    const std::size_t rule = r.preset.name.size() < 43 ? 43 - r.preset.name.size() : 1;
    std::string top = "╭─ Preset: " + r.preset.name + " ";
    for (std::size_t i = 0; i < rule; ++i) top += "─";
    out << top << "╮\n";
    char buf[128];
    std::snprintf(buf, sizeof buf, "%d (%s, %.1fs delay)", r.preset.requestCount, r.preset.executionMode.c_str(),
                  r.preset.delay);
    out << boxLine("Requests:    ", buf);
    if (r.environment) {
        out << boxLine("Environment: ",
                       r.environment->name + " (" + std::to_string(r.environment->variableCount) + " variables)");
    }
    if (r.auth) out << boxLine("Auth:        ", r.auth->type + " token");
    out << boxLine("Scripts:     ", std::to_string(r.scripts.preRequest) + " pre-request, " +
                                        std::to_string(r.scripts.postRequest) + " post-request");
    std::string bottom = "╰";
    for (int i = 0; i < 55; ++i) bottom += "─";
    out << bottom << "╯\n\n";
    if (!r.variables.empty()) {
        out << "Variables:\n"
            << "  " << padded("KEY", 20) << " " << padded("SOURCE", 15) << " " << padded("TYPE", 10) << " STATUS\n";
        for (const auto& v : r.variables) {
            out << "  " << padded(v.key, 20) << " " << padded(v.source, 15) << " " << padded(v.type, 10) << " "
                << statusOf(v) << "\n";
        }
        out << "\n";
    }
    if (r.auth && !r.auth->dependencies.empty()) {
        out << "Auth Dependencies:\n";
        for (const auto& d : r.auth->dependencies) {
            // Stays "default" when the dependency is not among the variables, which happens when
            // the collection's auth names something no selected request reads and no scope lists.
            std::string type = "default";
            for (const auto& v : r.variables) {
                if (v.key == d) type = v.type;
            }
            out << "  " << r.auth->type << " → {{" << d << "}} (" << type << ")\n";
        }
        out << "\n";
    }
    if (!r.warnings.empty()) {
        out << "Warnings:\n";
        for (const auto& w : r.warnings) out << "  " << w.code << "  " << w.message << "\n";
        out << "\n";
    }
    if (!r.ciSecrets.empty()) {
        out << "CI Secrets Required:\n";
        for (const auto& s : r.ciSecrets) out << "  " << s << "\n";
        out << "\n  ℹ Add these as secrets in your CI provider, then pass via --var:\n    ";
        for (std::size_t i = 0; i < r.ciSecrets.size(); ++i) {
            // Makes one line of arguments to paste, with the value taken from an upper-case shell
            // variable: "api_key" becomes --var api_key=$API_KEY.
            out << (i ? " " : "") << "--var " << r.ciSecrets[i] << "=$" << common::asciiUpper(r.ciSecrets[i]);
        }
        out << "\n";
    }
}

std::optional<std::string> FormatJSON(std::ostream& out, const InspectResult& r) {
    out << jsonDocument(resultJson(r));
    // A buffered stream may report a failed write only when flushed, so the state is tested after
    // the flush.
    out.flush();
    if (!out) return std::string("write error");
    return std::nullopt;
}

}  // namespace tolvo::cli::inspect
