/*
 * Judges a preset before its run in two passes that share no state: one over the scanned
 * directory, one over the payload built for the run. The first pass tests the collection,
 * environment, selected requests, folder links and auth, and ends early only on an unknown
 * collection. The second gathers the scripts that could set a variable, then warns about
 * references that no scope holds and no script names, and has scripts parsed when a checker is
 * given. Problems are collected in one Findings per pass, so a single call can report many of
 * them.
 */
#include "internal/preset/validation.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "internal/config/stored_auth.h"
#include "internal/output/quote_text.h"
#include "internal/preset/auth_chain.h"
#include "internal/preset/preset_requests.h"
#include "internal/preset/references.h"

namespace tolvo::cli::preset {

namespace {

using nlohmann::json;

std::string requestLabel(const ScannedRequest& r, const RequestIndex& index) {
    return "Request " + std::to_string(r.ID) + " (" + std::string(index.name(r)) + ")";
}

// A failed parse comes back as nlohmann's discarded value, which tells broken text from valid JSON
// such as null.
bool isValidJSON(const std::string& text) {
    return !common::parseJson<json>(text, false).is_discarded();
}

// A required field of the request's own auth settings that holds no text.
void validateAuthFields(const std::string& storedType, const std::string& data, const std::string& label,
                        Findings& out) {
    // Valid JSON that is not an object, such as [] or 3, has no fields to judge and gives no
    // finding. Broken text does not get here, because checkRequest reports it first.
    if (!common::parseJson<json>(data, false).is_object()) return;
    // The comparisons below use the run's names for the types, so the stored name is mapped first.
    // A type other than these four passes without a finding.
    const std::string type = config::runAuthType(storedType);
    const config::AuthConfig auth = config::authFromSettings(type, data);
    if (type == "basic" && auth.username.empty())
        out.add(CLIError::make("TOLVO-W004", label + " has basic auth but username is empty"));
    if (type == "bearer" && auth.token.empty())
        out.add(CLIError::make("TOLVO-W003", label + " has bearer auth but token is empty"));
    if (type == "apikey" && auth.key.empty())
        out.add(CLIError::make("TOLVO-W005", label + " has apikey auth but key is empty"));
    if (type == "jwt" && auth.secret.empty())
        out.add(CLIError::make("TOLVO-W006", label + " has JWT auth but secret is empty"));
}

// The three checks are independent: a request with a missing folder can also be reported for its
// inherited auth or for its stored auth data.
void checkRequest(const ScannedRequest& r, const ScannedDirectory& dir, const convert::CollectionExport* collection,
                  Findings& out) {
    const std::string label = requestLabel(r, dir.Requests);
    if (r.FolderId && !dir.Folders.contains(*r.FolderId)) {
        out.add(CLIError::make("TOLVO-E012", label + " references missing folder ID " + std::to_string(*r.FolderId)));
    }
    // Only a request that carries the override flag along with inherit is held to this; plain
    // inheritance that ends in nothing is accepted.
    if (r.Auth == AuthKind::inherit && r.IsAuthOverridden && !hasAuthInChain(r.FolderId, dir, collection)) {
        out.add(CLIError::make("TOLVO-E013", label + " inherits auth but chain resolves to nothing (all ancestors have "
                                                     "authType=none or inherit)"));
    }
    const std::string data(dir.Requests.authConfigData(r));
    // Stored auth data counts only while the request uses its own auth, so data left under another
    // kind is not parsed or reported.
    if (!data.empty() && r.Auth == AuthKind::own) {
        if (!isValidJSON(data))
            out.add(CLIError::make("TOLVO-E014", label + " has invalid authConfigData JSON"));
        else
            validateAuthFields(std::string(dir.Requests.authType(r)), data, label, out);
    }
}

void checkScript(const ScriptChecker& checker, const std::string& script, const std::string& label, bool pre,
                 Findings& out) {
    // An empty std::function tests false, so the default checker of ValidatePayloadPhase2 turns
    // the syntax check off.
    if (!checker || script.empty()) return;
    if (auto error = checker(script)) {
        out.add(CLIError::make(pre ? "TOLVO-E015" : "TOLVO-E016",
                               "Syntax error in " + label + " " + (pre ? "prescript" : "postscript") + ": " + *error));
    }
}

// Whether a script names the variable as a text of its own ("token", 'token' or `token`): such
// a script may give it a value during the run (pm.environment.set("token", ...)), before the
// request that uses it is built. Whether it does is known only then: the run itself reports a
// name that is still unresolved when it builds the request.
bool namedByScript(const std::string& name, const std::vector<std::string>& scripts) {
    for (const auto& script : scripts) {
        for (const char quote : {'"', '\'', '`'}) {
            // Both quotes are part of the searched text, so for the name token a script with
            // "token" matches, while one with "tokens" does not.
            const std::string quoted = std::string(1, quote) + name + quote;
            if (script.find(quoted) != std::string::npos) return true;
        }
    }
    return false;
}

// Whether one of the scopes the run resolves a request's references in holds the name: the active
// environment, the collection, the folders above the request (their ids), the request's own
// variables, or what is given from outside (--var, TOLVO_VAR_<NAME>).
bool heldByARunScope(const std::string& name, const config::InputPayload& p, const std::vector<std::string>& folders,
                     const config::VarMap* own) {
    // The run-wide scopes are asked first, since they need no walk over the folders.
    if (p.environmentVariables.contains(name) || p.variables.contains(name) || p.overrides.contains(name)) return true;
    if (own && own->contains(name)) return true;
    // A folder without an entry in folderVariables simply holds nothing; it does not end the
    // search.
    return std::ranges::any_of(folders, [&](const std::string& id) {
        const auto it = p.folderVariables.find(id);
        return it != p.folderVariables.end() && it->second.contains(name);
    });
}

// The folders above a loaded run request, as its folder variables are keyed.
std::vector<std::string> foldersOf(const config::Request& r) {
    // The full path wins over the single folder id, and a request with neither has no folders
    // above it.
    if (!r.folderPath.empty()) return r.folderPath;
    if (!r.folderId.empty()) return {r.folderId};
    return {};
}

// The folders above an indexed request, innermost first; a chain that comes round again stops.
std::vector<std::string> foldersOf(const ScannedRequest& r, const ScannedDirectory& dir) {
    std::vector<std::string> out;
    std::set<std::int64_t> seen;
    // insert reports false for an id met before, which ends the loop: folder 3 with parent 7,
    // whose parent is 3 again, gives "3", "7".
    for (auto id = r.FolderId; id && seen.insert(*id).second;) {
        // The id is kept before the folder is looked up, so an unknown folder still appears as the
        // last entry. It is turned into text because folderVariables is keyed by text.
        out.push_back(std::to_string(*id));
        const auto it = dir.Folders.find(*id);
        if (it == dir.Folders.end()) break;
        id = it->second.ParentFolderId;
    }
    return out;
}

void checkUses(const std::vector<VariableUse>& uses, const std::string& label, const config::InputPayload& p,
               const std::vector<std::string>& folders, const config::VarMap* own,
               const std::vector<std::string>& scripts, Findings& out) {
    // Each use is judged by itself, so a name listed for two places gets two warnings, each
    // telling its place.
    for (const auto& use : uses) {
        if (!heldByARunScope(use.name, p, folders, own) && !namedByScript(use.name, scripts))
            out.add(
                CLIError::make("TOLVO-W001", "Unresolved variable {{" + use.name + "}} in " + label + " " + use.place));
    }
}

}  // namespace

// A named collection that was not scanned gives null and does not fall back to the first one. The
// pointer leads into dir, so it is valid only while dir lives and its collections stay unchanged.
const convert::CollectionExport* presetCollection(const convert::RunnerPresetExport& preset,
                                                  const ScannedDirectory& dir) {
    if (preset.CollectionId) {
        const auto it = dir.Collections.find(*preset.CollectionId);
        return it == dir.Collections.end() ? nullptr : &it->second;
    }
    return dir.Collections.empty() ? nullptr : &dir.Collections.begin()->second;
}

std::string environmentNames(const ScannedDirectory& dir) {
    std::string out;
    for (const auto& [name, env] : dir.Environments) out += (out.empty() ? "" : ", ") + name;
    return out;
}

Findings ValidateStructureAndAuth(const convert::RunnerPresetExport& preset, const ScannedDirectory& dir,
                                  const std::string& envName) {
    Findings out;
    // Nothing else is checked after this error: inherited auth is judged with the collection at
    // hand, so going on without it could add findings that merely follow from this one.
    if (preset.CollectionId && !dir.Collections.contains(*preset.CollectionId)) {
        out.add(CLIError::make("TOLVO-E004",
                               "Collection ID " + std::to_string(*preset.CollectionId) + " not found in directory"));
        return out;
    }
    const convert::CollectionExport* collection = presetCollection(preset, dir);
    // The name is lower-cased for the lookup, so "Staging" is looked up as "staging". An empty
    // name means no environment was asked for, and an unknown one does not stop the remaining
    // checks.
    if (!envName.empty() && !dir.Environments.contains(common::asciiLower(envName))) {
        out.add(CLIError::make("TOLVO-E006", "Environment not found: " + tolvo::cli::quoted(envName) +
                                                 " — available: " + environmentNames(dir)));
    }
    // A preset runs all of its requests or none: a run of fewer would pass for the preset's.
    std::size_t found = 0;
    // Keeps a missing ID that is selected twice from being reported twice, while found counts
    // entries. With 5, 5, 9, 9 selected and only 5 present, the message lists "9" once and says 2
    // of 4 found.
    std::set<std::int64_t> seenMissing;
    std::string missing;
    for (const auto id : preset.SelectedRequestIds) {
        if (dir.Requests.contains(id)) {
            ++found;
        } else if (seenMissing.insert(id).second) {
            out.add(
                CLIError::make("TOLVO-W002", "Missing request: preset references ID \"" + std::to_string(id) + "\""));
            missing += (missing.empty() ? "\"" : ", \"") + std::to_string(id) + "\"";
        }
    }
    // Either way one error sums up the warnings above. An empty selection meets neither condition
    // and passes.
    if (!preset.SelectedRequestIds.empty() && found == 0) {
        out.add(
            CLIError::make("TOLVO-E005", "No matching requests: none of the preset's request IDs exist in directory"));
    } else if (!missing.empty()) {
        out.add(CLIError::make("TOLVO-E005",
                               "Missing requests: the preset references request IDs that do not exist "
                               "in directory: " +
                                   missing + " (" + std::to_string(found) + " of " +
                                   std::to_string(preset.SelectedRequestIds.size()) + " found)"));
    }
    // A set, so that several selected requests in one folder lead to one finding about its parent.
    std::set<std::int64_t> folderIds;
    for (const auto id : preset.SelectedRequestIds) {
        const ScannedRequest* r = dir.Requests.find(id);
        if (!r) continue;
        checkRequest(*r, dir, collection, out);
        if (r->FolderId) folderIds.insert(*r->FolderId);
    }
    for (const auto fid : folderIds) {
        const auto it = dir.Folders.find(fid);
        // A folder that is itself missing was already reported by checkRequest for the request in
        // it, and a top-level folder has no parent to look for.
        if (it == dir.Folders.end() || !it->second.ParentFolderId) continue;
        const std::int64_t parent = *it->second.ParentFolderId;
        if (!dir.Folders.contains(parent)) {
            out.add(CLIError::make("TOLVO-E012", "Folder " + std::to_string(fid) + " (" + it->second.Name +
                                                     ") references missing parent folder ID " +
                                                     std::to_string(parent)));
        }
    }
    return out;
}

// A null requestSource means that the requests stand in p.requests; otherwise they are loaded one
// by one through the source.
Findings ValidatePayloadPhase2(const config::InputPayload& p, const ScriptChecker& checker) {
    Findings out;
    if (p.collectionScripts) {
        checkScript(checker, p.collectionScripts->prescript, "collection", true, out);
        checkScript(checker, p.collectionScripts->postscript, "collection", false, out);
    }
    for (const auto& f : p.folderScripts) {
        const std::string label = "folder " + f.folderId + " (" + f.name + ")";
        checkScript(checker, f.prescript, label, true, out);
        checkScript(checker, f.postscript, label, false, out);
    }
    // The number is the position in the run counted from 0, unlike requestLabel, which shows the
    // request's ID.
    const auto label = [](std::size_t i, const std::string& name) {
        return "request " + std::to_string(i) + " (" + name + ")";
    };
    // The scripts of the run, any of which may set a variable that a later request uses.
    std::vector<std::string> scripts;
    const auto keep = [&scripts](const std::string& script) {
        if (!script.empty()) scripts.push_back(script);
    };
    if (p.collectionScripts) keep(p.collectionScripts->prescript), keep(p.collectionScripts->postscript);
    for (const auto& f : p.folderScripts) keep(f.prescript), keep(f.postscript);
    // A preset run's index knows each request's references; its requests are read for their
    // scripts only when a reference has no value in the run's variables.
    const auto* indexed = dynamic_cast<const PresetRequests*>(p.requestSource.get());
    // Without an index the references are not known up front, and with a checker the requests have
    // to be loaded anyway.
    bool readScripts = !indexed || checker;
    // Stops at the first reference that no scope holds. If there is none, the request scripts can
    // stay unread, because checkUses asks namedByScript only about names that are not held.
    for (std::size_t i = 0; i < p.requestCount() && !readScripts; ++i) {
        const auto uses = indexed->requests().uses(indexed->entry(i));
        const auto folders = foldersOf(indexed->entry(i), indexed->directory());
        readScripts = std::ranges::any_of(
            uses, [&](const VariableUse& u) { return !heldByARunScope(u.name, p, folders, nullptr); });
    }
    if (readScripts) {
        // This has to finish before the checks below, since a variable used by one request may be
        // named in the script of another. A request that fails to load adds no scripts.
        for (std::size_t i = 0; i < p.requestCount(); ++i) {
            if (!p.requestSource) {
                keep(p.requests[i].prescript), keep(p.requests[i].postscript);
            } else if (const auto loaded = p.requestSource->load(i);
                       const auto* r = std::get_if<config::Request>(&loaded)) {
                keep(r->prescript), keep(r->postscript);
            }
        }
    }
    const auto check = [&](std::size_t i, const config::Request& r) {
        checkUses(variableUses(r), label(i, r.name), p, foldersOf(r), &r.variables, scripts, out);
        checkScript(checker, r.prescript, label(i, r.name), true, out);
        checkScript(checker, r.postscript, label(i, r.name), false, out);
    };
    for (std::size_t i = 0; i < p.requestCount(); ++i) {
        if (!p.requestSource) {
            check(i, p.requests[i]);
        } else if (indexed && !checker) {
            // With an index and no checker, the references and the name come from the index, so
            // this loop loads no request. With a checker the script texts are needed, and the
            // branch below loads each one.
            const ScannedRequest& r = indexed->entry(i);
            checkUses(indexed->requests().uses(r), label(i, std::string(indexed->requests().name(r))), p,
                      foldersOf(r, indexed->directory()), nullptr, scripts, out);
        } else {
            // One that cannot be read fails when the run reaches it.
            const auto loaded = p.requestSource->load(i);
            if (const auto* r = std::get_if<config::Request>(&loaded)) check(i, *r);
        }
    }
    return out;
}

}  // namespace tolvo::cli::preset
