/*
 * Converts the auth that a script set on a collection or folder into the stored JSON form and
 * writes it to that node's row. A static table maps each script-side auth type to its stored type
 * name and its members, and storedAuthFor builds the object from that table. call handles the
 * collection first and the folder second, each through writeAuth and each with its own error
 * handling. A new auth type needs only a row in the table, unless one of its members is not stored
 * as text.
 */
#include "features/scripts/domain/usecases/persist_parent_auth_use_case.h"

#include <vector>

#include "features/scripts/domain/services/workspace_reads.h"

namespace tolvo {
namespace {

// One auth field: the name scripts use, the name in the stored object and the text stored when the
// script gave none.
struct Member {
    const char* scriptKey;
    const char* storedKey;
    const char* fallback;
};

struct Kind {
    const char* scriptType;
    const char* storedType;
    std::vector<Member> members;
};

// Built on the first call and kept for the life of the program, so references into it stay valid.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"bearer", "AuthType.bearer", {{"token", "token", ""}}},
        {"basic", "AuthType.basic", {{"username", "username", ""}, {"password", "password", ""}}},
        {"api-key", "AuthType.apiKey", {{"key", "key", ""}, {"value", "value", ""}, {"location", "in", "header"}}},
        {"jwt",
         "AuthType.jwt",
         {{"jwtAlgorithm", "jwtAlgorithm", "HS256"},
          {"jwtSecret", "jwtSecret", ""},
          {"jwtPayload", "jwtPayload", "{}"},
          {"jwtHeaderName", "jwtHeaderName", "Authorization"},
          {"jwtPrefix", "jwtPrefix", "Bearer"}}},
        {"oauth2", "AuthType.oauth2", {{"oauth2AccessToken", "oauth2AccessToken", ""}}},
        {"digest",
         "AuthType.digest",
         {{"digestUsername", "digestUsername", ""},
          {"digestPassword", "digestPassword", ""},
          {"digestRealm", "digestRealm", ""},
          {"digestAlgorithm", "digestAlgorithm", "MD5"}}},
        {"awsSigV4",
         "AuthType.awsSigV4",
         {{"awsSigV4AccessKey", "awsSigV4AccessKey", ""},
          {"awsSigV4SecretKey", "awsSigV4SecretKey", ""},
          {"awsSigV4Region", "awsSigV4Region", ""},
          {"awsSigV4Service", "awsSigV4Service", ""},
          {"awsSigV4SessionToken", "awsSigV4SessionToken", ""}}},
        {"oauth1",
         "AuthType.oauth1",
         {{"oauth1ConsumerKey", "oauth1ConsumerKey", ""},
          {"oauth1ConsumerSecret", "oauth1ConsumerSecret", ""},
          {"oauth1Token", "oauth1Token", ""},
          {"oauth1TokenSecret", "oauth1TokenSecret", ""},
          {"oauth1SignatureMethod", "oauth1SignatureMethod", "HMAC-SHA1"},
          {"oauth1Realm", "oauth1Realm", ""}}},
        {"hawk",
         "AuthType.hawk",
         {{"hawkId", "hawkId", ""},
          {"hawkKey", "hawkKey", ""},
          {"hawkAlgorithm", "hawkAlgorithm", "sha256"},
          {"hawkExt", "hawkExt", ""},
          {"hawkApp", "hawkApp", ""},
          {"hawkDlg", "hawkDlg", ""}}},
        {"ntlm",
         "AuthType.ntlm",
         {{"ntlmUsername", "ntlmUsername", ""},
          {"ntlmPassword", "ntlmPassword", ""},
          {"ntlmDomain", "ntlmDomain", ""}}},
        {"none", "AuthType.none", {}},
    };
    return all;
}

}  // namespace

// An "api-key" auth whose data holds only key = "K" becomes type "AuthType.apiKey", key "K", value
// "" and in "header". The script's "location" is stored as "in", and members outside the table are
// dropped.
std::optional<Json> PersistParentAuthUseCase::storedAuthFor(const ModifiedAuth& auth) {
    const std::string type = auth.authType.value_or("");
    for (const auto& kind : kinds()) {
        if (type != kind.scriptType) continue;
        Json out{{"type", kind.storedType}};
        // Without any data only the type is stored; the fallbacks apply once a data map exists,
        // even an empty one.
        if (!auth.authData) return out;
        for (const auto& m : kind.members) out[m.storedKey] = auth.authData->get(m.scriptKey).value_or(m.fallback);
        // Stored as a JSON boolean, unlike the text members: exactly "true" gives true, while a
        // missing value or "TRUE" gives false.
        if (type == "jwt") out["jwtSecretBase64"] = auth.authData->get("jwtSecretBase64") == "true";
        return out;
    }
    // Reached also when the auth has no type, since the empty text matches no row of the table.
    return std::nullopt;
}

void PersistParentAuthUseCase::writeAuth(WorkspaceDatabase& db, std::int64_t nodeId, const ModifiedAuth& auth) const {
    // A missing node or an unknown type is logged and skipped without an exception, so call does
    // not count either as a failure.
    if (!readNode(db, nodeId)) {
        log_.warning("Node " + std::to_string(nodeId) + " not found, skipping auth persistence", {.function = "call"});
        return;
    }
    const auto stored = storedAuthFor(auth);
    if (!stored) {
        log_.warning("Unknown auth type: " + auth.authType.value_or(""), {.function = "call"});
        return;
    }
    log_.debug("Saving authData to node " + std::to_string(nodeId), {.function = "call"});
    // Only the fields set on the companion are changed; the whole auth object is replaced, not
    // merged with the old one.
    db::NodesCompanion change;
    change.authData = std::optional<std::string>(stored->dump());
    change.updatedAt = db::DateTime::fromTimePoint(std::chrono::system_clock::now());
    db.nodes().update(change, "id = ?", {db::SqlValue(nodeId)});
}

bool PersistParentAuthUseCase::call(const PersistParentAuthParams& params) const {
    bool ok = true;
    // Catches per node, so a failed collection write still lets the folder be written.
    const auto persist = [&](const std::optional<std::int64_t>& id, const std::optional<ModifiedAuth>& auth,
                             const std::string& what) {
        // Nothing happens unless both the id and the auth are present; past this point the
        // database pointer must be set.
        if (!id || !auth) return;
        try {
            writeAuth(*params.database, *id, *auth);
            log_.info("Persisted " + what + " auth to node " + std::to_string(*id), {.function = "call"});
        } catch (const std::exception& e) {
            log_.error("Error persisting " + what + " auth",
                       {.function = "call", .error = LogError(e), .metadata = LogMetadata{{"stackTrace", e.what()}}});
            ok = false;
        }
    };
    persist(params.collectionId, params.collectionAuth, "collection");
    persist(params.folderId, params.folderAuth, "folder");
    return ok;
}

}  // namespace tolvo
