/*
 * Keeps environments, their variables and tombstones for deleted rows in memory, and serves them
 * through one pull and one push route. A push runs each change through apply, which hands it to
 * the environment or variable handler; a pull compares row times with the client's `since`. Both
 * rest on now_, which tick() raises once per write, so times order the writes strictly. Public
 * methods, pull and accessRule take mutex_ themselves; the apply, remove and JSON helpers expect
 * it to be held, and since the mutex is not recursive they must not call the locking ones.
 */
#include "testing/fake_backend_env_routes.h"

namespace tolvo::testkit {

namespace {

using json = nlohmann::json;

// Builds the per-change answer of a push. Keys in extra are merged last, so they would replace a
// base key of the same name.
json result(std::int64_t id, const std::string& type, const std::string& status, json extra = json::object()) {
    json r = {{"id", id}, {"entity_type", type}, {"status", status}};
    r.update(extra);
    return r;
}

json rejected(std::int64_t id, const std::string& type, const std::string& reason) {
    return result(id, type, "rejected", {{"reason", reason}});
}

}  // namespace

FakeEnvironments::FakeEnvironments(FakeBackend& backend, std::int64_t startMs) : now_(startMs), scope_(backend) {
    installRoutes(backend);
}

void FakeEnvironments::installRoutes(FakeBackend& backend) {
    backend.route(
        "GET", "/api/v1/workspaces/([0-9]+)/sync/env-batch-pull",
        [this](FakeBackend&, FakeBackend::Call& c) {
            const std::int64_t ws = std::stoll(c.match[1].str());
            if (!admitted(accessRule(), c, ws, false)) return;
            // Without a `since` the pull starts from 0, which pull() treats as a full sync. Text
            // that is not a number makes stoll throw.
            const std::int64_t since =
                c.request.has_param("since") ? std::stoll(c.request.get_param_value("since")) : 0;
            FakeBackend::sendJson(c.response, 200, FakeBackend::envelope(pull(c, ws, since)));
        },
        /*needsAuth=*/true);
    backend.route(
        "POST", "/api/v1/workspaces/([0-9]+)/sync/env-batch-push",
        [this](FakeBackend&, FakeBackend::Call& c) {
            // The hook is copied under the lock but called after its release, so it can use
            // methods such as addEnvironment that lock mutex_ themselves. It runs ahead of the
            // access and body checks, so a refused push triggers it too.
            std::function<void()> hook;
            {
                std::lock_guard lock(mutex_);
                hook = onPush_;
            }
            if (hook) hook();
            const std::int64_t ws = std::stoll(c.match[1].str());
            // accessRule() locks mutex_ for its copy, so this check has to come before the handler
            // takes the lock for the batch.
            if (!admitted(accessRule(), c, ws, true)) return;
            if (!c.body.is_object() || !c.body.contains("changes") || !c.body["changes"].is_array()) {
                FakeBackend::sendError(c.response, 400, "changes must be an array", "VALIDATION_ERROR");
                return;
            }
            json results = json::array();
            // One lock covers the whole batch, so a pull sees either none or all of its effects.
            // Changes run in the order sent, which lets an environment and then its variables be
            // created in one push. A rejected change does not undo the earlier ones; the reply is
            // still 200 with a status per change.
            std::lock_guard lock(mutex_);
            for (const auto& change : c.body["changes"]) results.push_back(apply(ws, change));
            // The timestamp is read after the last change. Starting from 1000, two applied changes
            // are stamped 1001 and 1002 and the reply carries 1002, so a pull with since=1002 does
            // not return them again.
            FakeBackend::sendJson(
                c.response, 200,
                FakeBackend::envelope(
                    {{"results", results}, {"server_timestamp", now_}, {"sync_mode", "incremental"}}));
        },
        /*needsAuth=*/true);
}

void FakeEnvironments::setWorkspaceDataProvider(
    std::function<std::optional<std::string>(const FakeBackend::Call&, std::int64_t)> provider) {
    std::lock_guard lock(mutex_);
    workspaceDataProvider_ = std::move(provider);
}

void FakeEnvironments::setAccess(WorkspaceAccess access) {
    std::lock_guard lock(mutex_);
    access_ = std::move(access);
}

WorkspaceAccess FakeEnvironments::accessRule() const {
    std::lock_guard lock(mutex_);
    return access_;
}

// Erases the rows without leaving tombstones or moving the clock, so later pulls do not report
// them as deleted. The access rule and the data provider stay in place.
void FakeEnvironments::removeWorkspace(std::int64_t workspaceId) {
    std::lock_guard lock(mutex_);
    for (auto it = envs_.begin(); it != envs_.end();) {
        if (it->second.workspaceId != workspaceId) {
            ++it;
            continue;
        }
        // The variables go first, because the test needs the environment's id from the iterator
        // that the next line erases.
        std::erase_if(vars_, [&](const auto& v) { return v.second.environmentId == it->first; });
        it = envs_.erase(it);
    }
    std::erase_if(tombstones_, [&](const Tombstone& t) { return t.workspaceId == workspaceId; });
    workspaceData_.erase(workspaceId);
}

// Holds mutex_ for the whole answer, so rows, tombstones and timestamp belong to the same moment.
// The comparisons are strict: a row stamped 1002 is returned for since=1001 but not for
// since=1002.
json FakeEnvironments::pull(const FakeBackend::Call& call, std::int64_t ws, std::int64_t since) const {
    std::lock_guard lock(mutex_);
    json environments = json::array();
    for (const auto& [id, env] : envs_) {
        if (env.workspaceId != ws) continue;
        bool changed = env.updatedAt > since;
        // Writing a variable does not touch the updatedAt of its environment, so the variables
        // must be checked as well. One changed variable sends the whole environment with its full
        // variable list.
        for (const auto& [vid, var] : vars_) changed = changed || (var.environmentId == id && var.updatedAt > since);
        if (changed) environments.push_back(envJson(env));
    }
    json deleted = json::array();
    for (const auto& t : tombstones_) {
        // A full pull leaves deletions out, as it already lists the live rows; with `since` above
        // 0, those made after it are included.
        if (t.workspaceId == ws && t.deletedAt > since && since > 0) {
            deleted.push_back({{"id", t.id}, {"entity_type", t.entityType}, {"deleted_at", t.deletedAt}});
        }
    }
    json out = {{"environments", environments},
                {"deleted", deleted},
                {"server_timestamp", now_},
                {"sync_mode", since > 0 ? "incremental" : "full"}};
    // A provider replaces the stored texts completely: when it returns nothing, workspace_data is
    // left out even if setWorkspaceData stored a text. It is called with mutex_ held, so it must
    // not call locking methods of this object.
    if (workspaceDataProvider_) {
        if (auto sealed = workspaceDataProvider_(call, ws)) out["workspace_data"] = *sealed;
    } else if (auto it = workspaceData_.find(ws); it != workspaceData_.end()) {
        out["workspace_data"] = it->second;
    }
    return out;
}

// Collects the variables by scanning the whole map, in ascending id order. The description key is
// left out when there is none, rather than sent as null.
json FakeEnvironments::envJson(const Env& env) const {
    json vars = json::array();
    for (const auto& [id, var] : vars_) {
        if (var.environmentId == env.id) vars.push_back(varJson(var));
    }
    json out = {{"id", env.id},           {"workspace_id", env.workspaceId}, {"name", env.name},
                {"version", env.version}, {"created_at", env.createdAt},     {"updated_at", env.updatedAt},
                {"variables", vars}};
    if (env.description) out["description"] = *env.description;
    return out;
}

json FakeEnvironments::varJson(const Var& var) const {
    return {{"id", var.id},
            {"environment_id", var.environmentId},
            {"key", var.key},
            {"value", var.value},
            {"type", var.type},
            {"enabled", var.enabled},
            {"display_order", var.displayOrder},
            {"version", var.version},
            {"created_at", var.createdAt},
            {"updated_at", var.updatedAt}};
}

// Checks the shape of one change and picks the handler by entity_type. Without an integer id there
// is nothing to refer to, so that rejection carries no id or entity_type; later ones carry both.
json FakeEnvironments::apply(std::int64_t ws, const json& change) {
    if (!change.is_object() || !change.contains("id") || !change["id"].is_number_integer()) {
        return {{"status", "rejected"}, {"reason", "invalid_change"}};
    }
    const std::int64_t id = change["id"].get<std::int64_t>();
    const std::string type = change.value("entity_type", "");
    const std::string op = change.value("operation", "");
    const json data = change.contains("data") ? change["data"] : json::object();
    if (type == "environment") return applyEnvironment(ws, op, id, data);
    if (type == "variable") return applyVariable(ws, op, id, data);
    return rejected(id, type, "invalid_entity_type");
}

// Create and update share one path: create on an id this workspace already has acts as an update,
// while update on an unknown id is rejected. An environment of another workspace counts as not
// found for update and delete.
json FakeEnvironments::applyEnvironment(std::int64_t ws, const std::string& op, std::int64_t id, const json& data) {
    auto it = envs_.find(id);
    const bool exists = it != envs_.end() && it->second.workspaceId == ws;
    if (op == "delete") {
        if (!exists) return rejected(id, "environment", "not_found");
        removeEnvironment(id);
        return result(id, "environment", "applied");
    }
    if (op != "create" && op != "update") return rejected(id, "environment", "invalid_operation");
    if (op == "update" && !exists) return rejected(id, "environment", "not_found");
    const std::string name = data.value("name", "");
    // The row's own id is excepted, so an update may keep its name. This check must stay ahead of
    // envs_[id], which inserts an empty row, and of tick(), so that a rejected change leaves
    // neither a row nor a clock step.
    if (nameTaken(ws, name, id)) return rejected(id, "environment", "name_conflict");
    Env& env = envs_[id];
    const std::int64_t at = tick();
    // A new row starts at version 0 because the shared code below adds one: the create ends at
    // version 1, the next update at 2. createdAt is set here and then kept.
    if (!exists) env = Env{id, ws, 0, at, at, "", std::nullopt};
    env.name = name;
    // The sent data replaces the row, so an update without a description removes the old one.
    env.description = data.contains("description") ? std::optional<std::string>(data["description"]) : std::nullopt;
    env.version += 1;
    env.updatedAt = at;
    return result(id, "environment", "applied", {{"updated_at", at}, {"applied_data", {{"name", name}}}});
}

// Works like applyEnvironment, but the workspace is checked through the environment named in the
// data. An update may name a different environment of that workspace, which moves the variable
// there.
json FakeEnvironments::applyVariable(std::int64_t ws, const std::string& op, std::int64_t id, const json& data) {
    auto it = vars_.find(id);
    const bool exists = it != vars_.end();
    if (op == "delete") {
        if (!exists) return rejected(id, "variable", "not_found");
        removeVariable(id);
        return result(id, "variable", "applied");
    }
    if (op != "create" && op != "update") return rejected(id, "variable", "invalid_operation");
    if (op == "update" && !exists) return rejected(id, "variable", "not_found");
    // A missing environment_id becomes 0 and is looked up like any other id, so it is rejected as
    // environment_not_found unless an environment 0 exists in the workspace.
    const std::int64_t envId = data.value("environment_id", std::int64_t{0});
    auto env = envs_.find(envId);
    if (env == envs_.end() || env->second.workspaceId != ws) return rejected(id, "variable", "environment_not_found");
    Var& var = vars_[id];
    const std::int64_t at = tick();
    if (!exists) var = Var{id, envId, 0, 0, at, at, "", "", "default", true};
    // Each field comes from the data or falls back to its default, not to the stored value. An
    // update that sends just a new value would clear the key and reset display_order to 0, so
    // clients must send the full row.
    var.environmentId = envId;
    var.key = data.value("key", "");
    var.value = data.value("value", "");
    var.type = data.value("type", "default");
    var.enabled = data.value("enabled", true);
    var.displayOrder = data.value("display_order", std::int64_t{0});
    var.version += 1;
    var.updatedAt = at;
    return result(id, "variable", "applied", {{"updated_at", at}, {"applied_data", {{"key", var.key}}}});
}

bool FakeEnvironments::nameTaken(std::int64_t ws, const std::string& name, std::int64_t except) const {
    for (const auto& [id, env] : envs_) {
        if (id != except && env.workspaceId == ws && env.name == name) return true;
    }
    return false;
}

// Takes the variables along but records one tombstone, for the environment alone; a client has to
// drop the variables with it. An unknown id changes nothing and does not move the clock.
void FakeEnvironments::removeEnvironment(std::int64_t id) {
    auto it = envs_.find(id);
    if (it == envs_.end()) return;
    const std::int64_t ws = it->second.workspaceId;
    const std::int64_t at = tick();
    for (auto v = vars_.begin(); v != vars_.end();) {
        v = v->second.environmentId == id ? vars_.erase(v) : std::next(v);
    }
    envs_.erase(it);
    tombstones_.push_back({id, ws, at, "environment"});
}

void FakeEnvironments::removeVariable(std::int64_t id) {
    auto it = vars_.find(id);
    if (it == vars_.end()) return;
    auto env = envs_.find(it->second.environmentId);
    // A variable holds no workspace id, so it is found through the environment while the row still
    // exists. If that environment is gone the tombstone gets workspace 0.
    const std::int64_t ws = env == envs_.end() ? 0 : env->second.workspaceId;
    tombstones_.push_back({id, ws, tick(), "variable"});
    vars_.erase(it);
}

// Puts the row in directly at version 1, replacing one with the same id. Unlike a push, it makes
// no name conflict check.
void FakeEnvironments::addEnvironment(std::int64_t ws, std::int64_t id, const std::string& name,
                                      std::optional<std::string> description) {
    std::lock_guard lock(mutex_);
    const std::int64_t at = tick();
    envs_[id] = Env{id, ws, 1, at, at, name, std::move(description)};
}

// The environment is not checked. A variable whose environment is absent can be read with
// variable(), but appears in no pull, since pulls reach variables through their environment.
void FakeEnvironments::addVariable(std::int64_t environmentId, std::int64_t id, const std::string& key,
                                   const std::string& value, const std::string& type, bool enabled,
                                   std::int64_t displayOrder) {
    std::lock_guard lock(mutex_);
    const std::int64_t at = tick();
    vars_[id] = Var{id, environmentId, displayOrder, 1, at, at, key, value, type, enabled};
}

void FakeEnvironments::renameEnvironment(std::int64_t id, const std::string& name) {
    std::lock_guard lock(mutex_);
    // at() throws std::out_of_range for an unknown id, whereas the delete methods ignore one.
    Env& env = envs_.at(id);
    env.name = name;
    env.version += 1;
    env.updatedAt = tick();
}

void FakeEnvironments::deleteEnvironment(std::int64_t id) {
    std::lock_guard lock(mutex_);
    removeEnvironment(id);
}

void FakeEnvironments::deleteVariable(std::int64_t id) {
    std::lock_guard lock(mutex_);
    removeVariable(id);
}

void FakeEnvironments::setWorkspaceData(std::int64_t ws, std::string data) {
    std::lock_guard lock(mutex_);
    workspaceData_[ws] = std::move(data);
}

void FakeEnvironments::onPush(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    onPush_ = std::move(hook);
}

std::optional<json> FakeEnvironments::environment(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = envs_.find(id);
    if (it == envs_.end()) return std::nullopt;
    return envJson(it->second);
}

std::optional<json> FakeEnvironments::variable(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = vars_.find(id);
    if (it == vars_.end()) return std::nullopt;
    return varJson(it->second);
}

std::int64_t FakeEnvironments::serverTime() const {
    std::lock_guard lock(mutex_);
    return now_;
}

// Saves the data and the clock but not the hook, the provider or the access rule. The maps have
// integer keys, so the JSON library writes them as arrays of key and value pairs, not as objects.
nlohmann::json FakeEnvironments::saveState() const {
    std::lock_guard lock(mutex_);
    return {{"now", now_},
            {"environments", envs_},
            {"variables", vars_},
            {"tombstones", tombstones_},
            {"workspace_data", workspaceData_}};
}

// A missing "now" keeps the present clock, while a missing collection becomes empty. The clock
// belongs with the rows: set behind their times, it would give new writes stamps below ones
// clients have already seen.
void FakeEnvironments::loadState(const nlohmann::json& state) {
    std::lock_guard lock(mutex_);
    now_ = state.value("now", now_);
    envs_ = state.value("environments", decltype(envs_)());
    vars_ = state.value("variables", decltype(vars_)());
    tombstones_ = state.value("tombstones", decltype(tombstones_)());
    workspaceData_ = state.value("workspace_data", decltype(workspaceData_)());
}

}  // namespace tolvo::testkit
