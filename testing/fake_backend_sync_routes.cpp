/*
 * Serves a workspace's tree of collections, folders and requests from one map of entities keyed by
 * id, where deleted entries stay, marked, so that pulls can announce them. The route handlers hold
 * the mutex for the whole request and check membership first. A push then takes its changes in
 * order through refusal, which judges them, and write or tombstone, which alter the map and move
 * clock_ on; a pull picks entries whose updatedAt lies after the cursor. The reject rule,
 * encryption source and workspace data provider run with the lock held: they may call back in on
 * the same thread, but must not wait for another thread that needs it.
 */
#include "testing/fake_backend_sync_routes.h"

#include <set>

namespace tolvo::testkit {

namespace {

using json = nlohmann::json;

std::int64_t groupId(const FakeBackend::Call& call, int group) {
    return std::stoll(call.match[group].str());
}

// A role outside these three, known or not, can still pull and run the preflight but gets 403 on a
// push.
bool mayPush(const std::string& role) {
    return role == "owner" || role == "admin" || role == "editor";
}

// Gives nothing for a non-object, a missing key, null, text or a fraction such as 1.5, so callers
// can test a field in one step without an exception.
std::optional<std::int64_t> integerAt(const json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_number_integer()) return std::nullopt;
    return object[key].get<std::int64_t>();
}

// The id is passed as JSON so that whatever the client sent, even null or text, can be echoed
// back.
json rejected(const json& id, const std::string& reason) {
    return {{"id", id}, {"status", "rejected"}, {"updated_at", nullptr}, {"reason", reason}};
}

}  // namespace

FakeSyncServer::FakeSyncServer(FakeBackend& backend) : scope_(backend) {
    installRoutes(backend);
}

void FakeSyncServer::addWorkspace(std::int64_t workspaceId, bool encryptionEnabled,
                                  std::optional<std::int64_t> keyVersion) {
    std::lock_guard lock(mutex_);
    // For a known workspace this updates the encryption fields and leaves members, config and
    // monitoring data alone, which is why setEncryption can reuse it.
    auto& space = spaces_[workspaceId];
    space.encryptionEnabled = encryptionEnabled;
    space.keyVersion = keyVersion;
}

void FakeSyncServer::addMember(std::int64_t workspaceId, std::int64_t userId, const std::string& role) {
    std::lock_guard lock(mutex_);
    // The workspace must have been added, or at() throws std::out_of_range; a second call for the
    // same user replaces the role.
    spaces_.at(workspaceId).roles[userId] = role;
}

void FakeSyncServer::removeMember(std::int64_t workspaceId, std::int64_t userId) {
    std::lock_guard lock(mutex_);
    if (auto it = spaces_.find(workspaceId); it != spaces_.end()) it->second.roles.erase(userId);
}

bool FakeSyncServer::hasWorkspace(std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    return spaces_.contains(workspaceId);
}

void FakeSyncServer::removeWorkspace(std::int64_t workspaceId) {
    std::lock_guard lock(mutex_);
    spaces_.erase(workspaceId);
    // Entities live in one map for all workspaces, so they have to be removed separately. They
    // leave no deletion mark, and their ids become free for other workspaces.
    std::erase_if(entities_, [&](const auto& entry) { return entry.second.workspaceId == workspaceId; });
}

void FakeSyncServer::setEncryptionSource(EncryptionSource source) {
    std::lock_guard lock(mutex_);
    encryption_ = std::move(source);
}

nlohmann::json FakeSyncServer::saveState() const {
    std::lock_guard lock(mutex_);
    return {{"clock", clock_}, {"spaces", spaces_}, {"entities", entities_}};
}

void FakeSyncServer::loadState(const nlohmann::json& state) {
    std::lock_guard lock(mutex_);
    // A state without a clock keeps the current time, while missing spaces or entities empty the
    // maps. The log of pushed changes and the installed callbacks are left as they are.
    clock_ = state.value("clock", clock_);
    spaces_ = state.value("spaces", decltype(spaces_)());
    entities_ = state.value("entities", decltype(entities_)());
}

void FakeSyncServer::setEncryption(std::int64_t workspaceId, bool enabled, std::optional<std::int64_t> keyVersion) {
    addWorkspace(workspaceId, enabled, keyVersion);
}

void FakeSyncServer::setConfig(std::int64_t workspaceId, json config) {
    std::lock_guard lock(mutex_);
    // A null config makes the preflight leave the key out. The workspace must exist, or at()
    // throws.
    spaces_.at(workspaceId).config = std::move(config);
}

void FakeSyncServer::setMonitoringData(std::int64_t workspaceId, std::optional<std::string> data) {
    std::lock_guard lock(mutex_);
    spaces_.at(workspaceId).monitoringData = std::move(data);
}

void FakeSyncServer::setWorkspaceDataProvider(WorkspaceDataProvider provider) {
    std::lock_guard lock(mutex_);
    workspaceData_ = std::move(provider);
}

void FakeSyncServer::setRejectRule(std::function<std::optional<std::string>(std::int64_t, const json&)> rule) {
    std::lock_guard lock(mutex_);
    // An empty function removes the rule, since refusal tests it before calling.
    rejectRule_ = std::move(rule);
}

// Skips refusal, so the parent checks and the reject rule do not apply and nothing is added to
// pushedChanges. The record must hold an integer "id"; the returned time is the entity's new
// updated_at.
std::int64_t FakeSyncServer::putEntity(std::int64_t workspaceId, const std::string& entityType, json record) {
    std::lock_guard lock(mutex_);
    const std::int64_t id = record.at("id").get<std::int64_t>();
    // The id is kept as the map key, and recordOf puts it back on the way out.
    record.erase("id");
    write(workspaceId, id, entityType, std::move(record));
    return entities_.at(id).updatedAt;
}

void FakeSyncServer::deleteEntity(std::int64_t workspaceId, std::int64_t id) {
    std::lock_guard lock(mutex_);
    tombstone(workspaceId, id);
}

std::optional<json> FakeSyncServer::entity(std::int64_t workspaceId, std::int64_t id) const {
    std::lock_guard lock(mutex_);
    const auto it = entities_.find(id);
    // An entity of another workspace looks the same to the caller as an unknown or deleted one.
    if (it == entities_.end() || it->second.workspaceId != workspaceId || it->second.deletedAt) return std::nullopt;
    return recordOf(id, it->second);
}

std::vector<json> FakeSyncServer::entities(std::int64_t workspaceId, const std::string& entityType) const {
    std::lock_guard lock(mutex_);
    std::vector<json> out;
    for (const auto& [id, e] : entities_)
        if (e.workspaceId == workspaceId && e.type == entityType && !e.deletedAt) out.push_back(recordOf(id, e));
    return out;
}

bool FakeSyncServer::isDeleted(std::int64_t workspaceId, std::int64_t id) const {
    std::lock_guard lock(mutex_);
    const auto it = entities_.find(id);
    // False for an id that was never stored, so it tells a deleted entity from an unknown one.
    return it != entities_.end() && it->second.workspaceId == workspaceId && it->second.deletedAt.has_value();
}

std::int64_t FakeSyncServer::serverTime() const {
    std::lock_guard lock(mutex_);
    return clock_;
}

std::vector<json> FakeSyncServer::pushedChanges() const {
    std::lock_guard lock(mutex_);
    // Includes changes that were rejected, because applyChange logs them before judging them.
    return pushed_;
}

// The server's id and times are set last, so fields of the same names inside the pushed data do
// not show through.
json FakeSyncServer::recordOf(std::int64_t id, const Entity& e) {
    json record = e.data;
    record["id"] = id;
    record["created_at"] = e.createdAt;
    record["updated_at"] = e.updatedAt;
    return record;
}

// Replaces the entity's data as a whole, so fields absent from the new data are gone.
void FakeSyncServer::write(std::int64_t workspaceId, std::int64_t id, const std::string& type, json data) {
    const std::int64_t now = ++clock_;
    // For a known id try_emplace changes nothing, so workspace, type and creation time stay from
    // the first write. A first write at clock 1767225600001 sets both times to it; a second at
    // 1767225600002 moves updatedAt alone.
    auto [it, created] = entities_.try_emplace(id, Entity{workspaceId, type, json::object(), now, now, std::nullopt});
    it->second.data = std::move(data);
    it->second.updatedAt = now;
    // Writing to a deleted id brings it back, with its old creation time.
    it->second.deletedAt.reset();
}

// Deletes the entity and everything below it.
void FakeSyncServer::tombstone(std::int64_t workspaceId, std::int64_t id) {
    std::set<std::int64_t> doomed{id};
    // Repeats until a pass adds nothing, because the map is walked by id and a child may come
    // before its parent. Deleting folder 10, which holds folder 8, which holds request 3: the
    // first pass passes over 3 and adds 8, the second adds 3, the third ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [childId, e] : entities_) {
            if (e.workspaceId != workspaceId || e.deletedAt || doomed.contains(childId)) continue;
            const auto collection = integerAt(e.data, "parent_collection_id");
            const auto folder = integerAt(e.data, "parent_folder_id");
            if ((collection && doomed.contains(*collection)) || (folder && doomed.contains(*folder))) {
                doomed.insert(childId);
                grew = true;
            }
        }
    }
    // The whole subtree shares one time, so a cursor cannot fall between a parent's deletion and
    // its children's.
    const std::int64_t now = ++clock_;
    for (const auto doomedId : doomed) {
        auto it = entities_.find(doomedId);
        // The starting id was not checked above, so an unknown, foreign or already deleted one is
        // skipped here; an earlier deletion keeps its time.
        if (it == entities_.end() || it->second.workspaceId != workspaceId || it->second.deletedAt) continue;
        it->second.deletedAt = now;
        // Pulls select by updatedAt, so without this a client whose cursor is past the last edit
        // would miss the deletion.
        it->second.updatedAt = now;
    }
}

bool FakeSyncServer::isLive(std::int64_t workspaceId, std::int64_t id, const std::string& type) const {
    const auto it = entities_.find(id);
    // The type is compared too, so a folder's id is not accepted where a collection is expected.
    return it != entities_.end() && it->second.workspaceId == workspaceId && it->second.type == type &&
           !it->second.deletedAt;
}

std::optional<std::string> FakeSyncServer::parentRefusal(std::int64_t workspaceId, const json& data) const {
    const auto collection = integerAt(data, "parent_collection_id");
    // A collection is required even for an entity inside a folder; the folder is optional, and
    // null means the same as leaving it out.
    if (!collection || !isLive(workspaceId, *collection, "collection")) return "Parent collection not found";
    if (data.contains("parent_folder_id") && !data["parent_folder_id"].is_null()) {
        const auto folder = integerAt(data, "parent_folder_id");
        if (!folder || !isLive(workspaceId, *folder, "folder")) return "Parent folder not found";
    }
    return std::nullopt;
}

// Gives the reason for the first check that fails, or nothing if the change may be applied. The
// shape checks come first because the later steps, and applyChange after them, read the fields
// without testing them again.
std::optional<std::string> FakeSyncServer::refusal(std::int64_t workspaceId, const json& change) const {
    if (!change.is_object() || !integerAt(change, "id")) return "Invalid change: id must be an integer";
    const std::string type = change.value("entity_type", "");
    const std::string op = change.value("operation", "");
    if (type != "collection" && type != "folder" && type != "request") return "Unknown entity type";
    if (op != "create" && op != "update" && op != "delete") return "Unknown operation";
    if (!change.contains("data") || !change["data"].is_object()) return "Invalid change: data must be an object";
    const std::int64_t id = *integerAt(change, "id");
    if (const auto it = entities_.find(id); it != entities_.end()) {
        if (it->second.workspaceId != workspaceId) return "Entity belongs to another workspace";
        if (it->second.type != type) return "Entity type mismatch";
        // A deleted id refuses an update but accepts a create, which revives it in write. An
        // update of an id not stored passes too and creates the entity.
        if (it->second.deletedAt && op == "update") return "Entity was deleted";
    }
    // Runs after the built-in checks on shape and ownership but before the parent check, so for a
    // change with a missing parent the rule's reason is the one reported.
    if (rejectRule_) {
        if (auto reason = rejectRule_(workspaceId, change)) return reason;
    }
    // Collections are roots and have no parent to check; a delete goes through even if the parent
    // is gone.
    if (op != "delete" && type != "collection") return parentRefusal(workspaceId, change["data"]);
    return std::nullopt;
}

json FakeSyncServer::applyChange(std::int64_t workspaceId, const json& change) {
    pushed_.push_back(change);
    // Changes are judged one at a time against the store as the earlier ones left it. Creating
    // collection 7 and then request 8 inside it works in one push; in the reverse order the
    // request is rejected and the collection still applied.
    if (auto reason = refusal(workspaceId, change))
        return rejected(change.is_object() ? change.value("id", json()) : json(), *reason);
    const std::int64_t id = change["id"].get<std::int64_t>();
    if (change["operation"] == "delete") {
        tombstone(workspaceId, id);
        if (entities_.find(id) == entities_.end()) ++clock_;  // never known here: nothing to delete
    } else {
        json data = change["data"];
        data.erase("id");
        write(workspaceId, id, change["entity_type"].get<std::string>(), std::move(data));
    }
    return {{"id", id}, {"status", "applied"}, {"updated_at", clock_}, {"reason", nullptr}};
}

std::optional<std::string> FakeSyncServer::roleOrAnswer(FakeBackend::Call& call, std::int64_t workspaceId) const {
    const auto space = spaces_.find(workspaceId);
    if (space == spaces_.end()) {
        FakeBackend::sendError(call.response, 404, "Workspace not found", "NOT_FOUND");
        return std::nullopt;
    }
    // call.userId is dereferenced unchecked, so it must be set before this is called.
    const auto role = space->second.roles.find(*call.userId);
    if (role == space->second.roles.end()) {
        FakeBackend::sendError(call.response, 403, "You do not have access to this workspace", "FORBIDDEN");
        return std::nullopt;
    }
    return role->second;
}

json FakeSyncServer::preflightData(std::int64_t workspaceId, const Space& space, const std::string& role) const {
    // An installed source replaces both stored values; they are not used as a fallback for a
    // missing key version.
    auto [enabled, version] =
        encryption_ ? encryption_(workspaceId) : std::pair{space.encryptionEnabled, space.keyVersion};
    json data{{"access", true},
              {"role", role},
              {"encryption", {{"enabled", enabled}, {"current_version", version ? json(*version) : json(nullptr)}}}};
    // config and monitoring_data are left out when unset, unlike current_version, which is sent as
    // null.
    if (!space.config.is_null()) data["config"] = space.config;
    if (space.monitoringData) data["monitoring_data"] = *space.monitoringData;
    return data;
}

json FakeSyncServer::pullData(FakeBackend::Call& call, std::int64_t workspaceId, std::int64_t since) const {
    json data{{"collections", json::array()},
              {"folders", json::array()},
              {"requests", json::array()},
              {"deleted", json::array()}};
    for (const auto& [id, e] : entities_) {
        // The cursor is exclusive: an entity written at the time of the previous server_timestamp
        // is not sent again.
        if (e.workspaceId != workspaceId || e.updatedAt <= since) continue;
        // Deletions are listed for cursor 0 as well. An entity created and deleted between two
        // pulls shows up here alone.
        if (e.deletedAt) {
            data["deleted"].push_back({{"id", id}, {"entity_type", e.type}, {"deleted_at", *e.deletedAt}});
        } else {
            // Turns "folder" into the "folders" list made above. Pushes are limited to the three
            // known types; putEntity is not, and another type would get a list of its own.
            data[e.type + "s"].push_back(recordOf(id, e));
        }
    }
    // The clock is shared by the workspaces, so this can be later than the newest entry sent. The
    // lock held by the handler keeps a write from slipping in between the loop and this line.
    data["server_timestamp"] = clock_;
    if (workspaceData_) {
        if (auto keys = workspaceData_(call, workspaceId)) data["workspace_data"] = *keys;
    }
    return data;
}

void FakeSyncServer::installRoutes(FakeBackend& backend) {
    backend.route(
        "GET", "/api/v0/workspaces/([0-9]+)/sync/preflight",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            const auto role = roleOrAnswer(c, groupId(c, 1));
            if (role)
                FakeBackend::sendJson(
                    c.response, 200,
                    FakeBackend::envelope(preflightData(groupId(c, 1), spaces_.at(groupId(c, 1)), *role)));
        },
        true);

    backend.route(
        "GET", "/api/v1/workspaces/([0-9]+)/sync/batch-pull",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            if (!roleOrAnswer(c, groupId(c, 1))) return;
            const std::string since = c.request.get_param_value("since");
            std::int64_t cursor = 0;
            try {
                std::size_t used = 0;
                cursor = std::stoll(since, &used);
                // stoll stops at the first character it cannot use: "12x" gives 12 with used 2 of
                // 3, so it is refused like "-1". Empty, non-numeric and overflowing text make
                // stoll throw, and the catch below turns these cases into the same 400.
                if (used != since.size() || cursor < 0) throw std::invalid_argument(since);
            } catch (const std::exception&) {
                return FakeBackend::sendError(c.response, 400, "since must be a non-negative integer",
                                              "VALIDATION_ERROR");
            }
            FakeBackend::sendJson(c.response, 200, FakeBackend::envelope(pullData(c, groupId(c, 1), cursor)));
        },
        true);

    backend.route(
        "POST", "/api/v1/workspaces/([0-9]+)/sync/batch-push",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            const std::int64_t workspaceId = groupId(c, 1);
            const auto role = roleOrAnswer(c, workspaceId);
            if (!role) return;
            if (!mayPush(*role))
                return FakeBackend::sendError(c.response, 403, "Viewers cannot push changes", "FORBIDDEN");
            if (!c.body.is_object() || !c.body.contains("changes") || !c.body["changes"].is_array()) {
                return FakeBackend::sendError(c.response, 400, "changes must be a list", "VALIDATION_ERROR");
            }
            // Checked before the loop, so a push of 201 changes applies none of them, while 200 is
            // accepted. The message spells out the number and has to follow maxChangesPerPush.
            if (static_cast<std::int64_t>(c.body["changes"].size()) > maxChangesPerPush) {
                return FakeBackend::sendError(c.response, 400, "At most 200 changes per push", "VALIDATION_ERROR");
            }
            json results = json::array();
            for (const auto& change : c.body["changes"]) results.push_back(applyChange(workspaceId, change));
            // The answer is 200 even if changes were rejected; the client has to read each
            // result's status, in the order it sent the changes.
            FakeBackend::sendJson(c.response, 200,
                                  FakeBackend::envelope({{"results", results}, {"server_timestamp", clock_}}));
        },
        true);
}

}  // namespace tolvo::testkit
