/*
 * Decides after a local edit whether a node still differs from its last-synced snapshot, and
 * writes the outcome to the node's row. The commit step takes its field list from the snapshot
 * comparison, which has its own rules for variables and auth; an update with an empty list goes
 * back to "synced". Doubt counts as a change: a missing or unreadable snapshot, or auth that
 * cannot be compared, leaves the node to be pushed. The factory at the end plugs the service into
 * a collection repository.
 */
#include "services/sync_apply/auto_commit_service.h"

#include "common/json/bounded_json.h"
#include "core/required.h"
#include "model/auth.h"

namespace tolvo {
namespace {

// The null that member() returns by reference for an absent key, so it needs static lifetime.
const Json kNull = nullptr;

// An absent key and an explicit null look the same to the caller. The result refers into the
// object, so the object must outlive it.
const Json& member(const Json& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

std::string textOrEmpty(const Json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

// A snapshot without a numeric order counts as different. Both sides are compared as doubles, so a
// stored 2 equals a local 2.0.
bool sortOrderDiffers(double local, const Json& snapshotValue) {
    return !snapshotValue.is_number() || snapshotValue.get<double>() != local;
}

// A node without a parent matches only a null or absent parent_id. With local parent 7, a snapshot
// holding null or 8 differs and one holding 7 does not.
bool parentDiffers(const std::optional<std::int64_t>& local, const Json& snapshotValue) {
    if (!local) return !snapshotValue.is_null();
    return !snapshotValue.is_number() || snapshotValue.get<double>() != static_cast<double>(*local);
}

// The round trip through Auth puts both sides of a comparison into the form the model writes,
// whatever form each was stored in.
Json canonicalAuth(const Json& map) {
    return Auth::fromMap(map).toMap();
}

// The row keeps auth as one map, the snapshot as two keys. This joins them: auth_type "basic" with
// auth_config {"username":"u"} gives {"type":"basic","username":"u"}.
Json snapshotAuthMap(const Json& snapshot) {
    Json map = Json::object();
    map["type"] = member(snapshot, "auth_type");
    const Json& config = member(snapshot, "auth_config");
    Json parsedConfig = Json::object();
    if (config.is_object()) {
        parsedConfig = config;
    } else if (config.is_string() && !config.get_ref<const std::string&>().empty()) {
        parsedConfig = json_read::parseObject(config.get<std::string>());
    }
    // Copied after the type is set, so a "type" entry inside the config replaces auth_type.
    for (const auto& [key, value] : parsedConfig.items()) map[key] = value;
    return map;
}

bool isNoAuthType(const Json& type) {
    return type.is_null() || (type.is_string() && type.get<std::string>() == "none");
}

}  // namespace

// The clock is borrowed and must outlive the service. A null one is refused before its address is
// kept.
AutoCommitService::AutoCommitService(WorkspaceDatabaseGetter getter, const Clock* clock, SyncLogger logger)
    : database_(std::move(getter)), clock_(&required(clock, "AutoCommitService: clock")), logger_(std::move(logger)) {}

void AutoCommitService::commitNodeChange(const db::Node& node, const std::string& operation) {
    // Going on would replace "conflict" with "pending_push" or "synced" and lose the mark.
    if (node.syncStatus == "conflict") {
        logger_.logAutoCommitDebug("Skipping commit for conflicted node", {{"node_id", node.id}});
        return;
    }
    try {
        // The names are not stored. They decide only whether an update is empty, and supply the
        // count in the log.
        const auto fields = operation == "create" ? syncableFields(node.type) : calculateModifiedFields(node);
        auto db = database_();
        // Renaming a folder from "A" to "B" and back to "A" ends here: the second commit finds no
        // difference, so nothing is left to push.
        if (operation == "update" && fields.empty()) {
            logger_.logAutoCommitDebug("No fields changed, reverting pending_push", {{"node_id", node.id}});
            if (!node.lastSyncedSnapshot) return;
            db::NodesCompanion change;
            change.syncStatus = std::string("synced");
            change.pendingSyncOperation = std::string("none");
            return updateState(*db, node, change);
        }
        db::NodesCompanion change;
        change.syncStatus = std::string("pending_push");
        change.pendingSyncOperation = operation;
        // Only this branch stamps the time; the revert above leaves updatedAt as it was.
        change.updatedAt = db::DateTime::fromTimePoint(clock_->now());
        updateState(*db, node, change);
        logger_.logAutoCommitDebug(
            "Committed node change",
            {{"node_id", node.id}, {"operation", operation}, {"modified_field_count", fields.size()}});
    } catch (const std::exception& e) {
        // Logged and rethrown, so the caller still learns that the state was not settled.
        logger_.logAutoCommitError(e);
        throw;
    }
}

void AutoCommitService::updateState(WorkspaceDatabase& db, const db::Node& node, db::NodesCompanion change) const {
    db.nodes().update(change, "id = ? AND work_space_id = ?", {node.id, node.workSpaceId});
}

// A collection has six fields, without parent or order, and a folder eight. Any other type gets
// nine, including request_json, and "request" a tenth.
std::vector<std::string> AutoCommitService::syncableFields(const std::string& nodeType) {
    if (nodeType == "collection")
        return {"name", "description", "auth_data", "prescript", "postscript", "variables_data"};
    if (nodeType == "folder") {
        return {"name",      "description", "parent_id",  "sortOrder",
                "auth_data", "prescript",   "postscript", "variables_data"};
    }
    std::vector<std::string> fields = {"name",      "description", "parent_id",  "sortOrder",     "request_json",
                                       "auth_data", "prescript",   "postscript", "variables_data"};
    if (nodeType == "request") fields.push_back("skip_parent_scripts");
    return fields;
}

std::vector<std::string> AutoCommitService::calculateModifiedFields(const db::Node& node) {
    const auto all = syncableFields(node.type);
    // With nothing to compare against, every field counts as modified, which keeps the node
    // pending.
    if (!node.lastSyncedSnapshot || node.lastSyncedSnapshot->empty()) return all;
    const Json snapshot = common::parseJson<Json>(*node.lastSyncedSnapshot, false);
    if (!snapshot.is_object()) return all;
    // Only collections and folders are compared field by field. A request reports its full list
    // even with a readable snapshot, so its updates stay "pending_push".
    if (node.type != "collection" && node.type != "folder") return all;

    std::vector<std::string> modified;
    if (node.name != textOrEmpty(member(snapshot, "name"))) modified.push_back("name");
    // The snapshot key is "sort_order" while the reported field is "sortOrder"; keep the two
    // spellings apart.
    if (sortOrderDiffers(node.sortOrder, member(snapshot, "sort_order"))) modified.push_back("sortOrder");
    // A script that is null or absent in the snapshot reads as empty text and so equals an empty
    // column.
    if (node.prescript != textOrEmpty(member(snapshot, "prescript"))) modified.push_back("prescript");
    if (node.postscript != textOrEmpty(member(snapshot, "postscript"))) modified.push_back("postscript");
    if (isVariablesDataModified(node.variablesData, member(snapshot, "variables_data"))) {
        modified.push_back("variables_data");
    }
    if (isAuthDataModified(node.authData, snapshot)) modified.push_back("auth_data");
    if (node.type == "folder" && parentDiffers(node.parentId, member(snapshot, "parent_id"))) {
        modified.push_back("parent_id");
    }
    return modified;
}

bool AutoCommitService::isVariablesDataModified(const std::string& localText, const Json& snapshotValue) {
    // Empty text and "[]" both mean no variables, so both sides are brought to "[]" before the
    // comparison.
    const std::string local = localText.empty() ? "[]" : localText;
    // The get is reached only when textOrEmpty returned text, which proves that the value is a
    // string.
    const std::string stored = textOrEmpty(snapshotValue).empty() ? "[]" : snapshotValue.get<std::string>();
    if (local == stored) return false;
    const Json a = common::parseJson<Json>(local, false);
    const Json b = common::parseJson<Json>(stored, false);
    // Texts that differ and are not both arrays have no content to compare, so they count as
    // modified.
    if (!a.is_array() || !b.is_array()) return true;
    return !deepEquals(a, b);
}

bool AutoCommitService::isAuthDataModified(const std::optional<std::string>& localAuth, const Json& snapshot) {
    const bool localEmpty = !localAuth || localAuth->empty();
    const bool snapshotEmpty = isNoAuthType(member(snapshot, "auth_type"));
    if (localEmpty && snapshotEmpty) return false;
    // From here on both sides hold auth, which is what makes dereferencing localAuth below valid.
    if (localEmpty != snapshotEmpty) return true;
    try {
        const Json local = json_read::parseObject(*localAuth);
        const Json& localType = member(local, "type");
        const std::string localTypeText = localType.is_null()     ? ""
                                          : localType.is_string() ? localType.get<std::string>()
                                                                  : localType.dump();
        // An auth_type that is not a string throws here, and the handler below reports it as
        // modified.
        const std::string snapshotType = member(snapshot, "auth_type").get<std::string>();
        if (normalizeAuthType(localTypeText) != normalizeAuthType(snapshotType)) return true;
        return canonicalAuth(local).dump() != canonicalAuth(snapshotAuthMap(snapshot)).dump();
    } catch (const std::exception&) {
        return true;
    }
}

// The prefix goes first so that the spellings match afterwards: "AuthType.api-key" becomes
// "api-key" and then "apiKey". Unknown types come back without the prefix but otherwise unchanged.
std::string AutoCommitService::normalizeAuthType(std::string type) {
    constexpr std::string_view prefix = "AuthType.";
    if (type.starts_with(prefix)) type.erase(0, prefix.size());
    if (type == "api_key" || type == "api-key") return "apiKey";
    if (type == "inheritFromParent") return "inherit";
    return type;
}

bool AutoCommitService::deepEquals(const Json& a, const Json& b) {
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size()) return false;
        // The sizes are equal, so finding each key of a in b is enough; b cannot hold an extra
        // one.
        for (const auto& [key, value] : a.items()) {
            auto other = b.find(key);
            if (other == b.end() || !deepEquals(value, *other)) return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!deepEquals(a[i], b[i])) return false;
        }
        return true;
    }
    if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
    // Reached with an object or array on one side and another kind on the other. What passes is
    // scalar, and true still differs from 1.
    if (a.is_structured() || b.is_structured()) return false;
    return a == b;
}

std::unique_ptr<CollectionRepository> makeAutoCommittingCollectionRepository(WorkspaceDatabaseGetter getter,
                                                                             CollectionRepositoryOptions options) {
    // The getter is copied here because the next line moves it away. Without a named committer, a
    // null clock already throws at this point.
    if (!options.committer) options.committer = std::make_shared<AutoCommitService>(getter, options.clock);
    return std::make_unique<CollectionRepository>(std::move(getter), std::move(options));
}

}  // namespace tolvo
