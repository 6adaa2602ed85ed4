/*
 * Keeps values per workspace in one map behind one mutex, split into those bound to an environment
 * and those bound to none. Reads build a merged copy under the lock, so a caller never holds a
 * reference into the shared map. Writes change the map under the lock, release it, and then
 * publish the workspace id, which lets a listener read back through the same object without
 * blocking on a mutex its own thread holds.
 */
#include "features/scripts/domain/services/script_runtime_variables.h"

#include <algorithm>

namespace tolvo {
namespace {

void eraseNames(OrderedTextMap& values, const std::vector<std::string>& names) {
    values.eraseIf([&](const std::string& key) { return std::find(names.begin(), names.end(), key) != names.end(); });
}

std::vector<std::string> namesOf(const OrderedTextMap& values) {
    std::vector<std::string> names;
    for (const auto& [name, value] : values) names.push_back(name);
    return names;
}

}  // namespace

OrderedTextMap ScriptRuntimeVariables::forWorkspace(std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    const auto it = kept_.find(workspaceId);
    // The active environment is read under the same lock as the values, so the two match; asking
    // activeEnvironment first and forEnvironment after would leave room for a change in between.
    return it == kept_.end() ? OrderedTextMap{} : valuesFor(it->second, it->second.active);
}

OrderedTextMap ScriptRuntimeVariables::forEnvironment(std::int64_t workspaceId,
                                                      std::optional<std::int64_t> environmentId) const {
    std::lock_guard lock(mutex_);
    const auto it = kept_.find(workspaceId);
    return it == kept_.end() ? OrderedTextMap{} : valuesFor(it->second, environmentId);
}

// The values kept for no environment go over those of the environment; a name set on the
// environment again is dropped from them, so the later value is the one that counts.
OrderedTextMap ScriptRuntimeVariables::valuesFor(const Kept& kept, std::optional<std::int64_t> environmentId) {
    OrderedTextMap out;
    // An environment nothing was set on has no entry, and the result is then just the values bound
    // to none.
    if (environmentId)
        if (const auto env = kept.environments.find(*environmentId); env != kept.environments.end()) out = env->second;
    out.merge(kept.values);
    return out;
}

void ScriptRuntimeVariables::remember(std::int64_t workspaceId, const OrderedTextMap& values) {
    rememberForEnvironment(workspaceId, std::nullopt, values);
}

// A name set again replaces what was kept for it where it counts now.
void ScriptRuntimeVariables::rememberForEnvironment(std::int64_t workspaceId, std::optional<std::int64_t> environmentId,
                                                    const OrderedTextMap& values) {
    // An empty map creates no workspace entry and tells no listener.
    if (values.empty()) return;
    {
        std::lock_guard lock(mutex_);
        Kept& kept = kept_[workspaceId];
        if (environmentId) {
            kept.environments[*environmentId].merge(values);
            // Without this, valuesFor would lay the older value over the new one: with token=A
            // bound to no environment and token=B now set on environment 7, reading for 7 would
            // still give A.
            eraseNames(kept.values, namesOf(values));
        } else {
            kept.values.merge(values);
            // The new value already covers the active environment's copy; erasing that copy keeps
            // it from showing again when a later set on another environment drops the name from
            // kept.values.
            if (kept.active)
                if (auto env = kept.environments.find(*kept.active); env != kept.environments.end())
                    eraseNames(env->second, namesOf(values));
        }
    }
    changes_.publish(workspaceId);
}

void ScriptRuntimeVariables::forget(std::int64_t workspaceId, const std::vector<std::string>& names) {
    if (names.empty()) return;
    {
        std::lock_guard lock(mutex_);
        const auto it = kept_.find(workspaceId);
        if (it == kept_.end()) return;
        eraseNames(it->second.values, names);
        // Inactive environments lose the names too, so a forgotten value does not return on a
        // switch.
        for (auto& [environment, values] : it->second.environments) eraseNames(values, names);
    }
    changes_.publish(workspaceId);
}

void ScriptRuntimeVariables::setActiveEnvironment(std::int64_t workspaceId, std::optional<std::int64_t> environmentId) {
    {
        std::lock_guard lock(mutex_);
        Kept& kept = kept_[workspaceId];
        // Choosing the same environment again is silent, so listeners hear of real switches only.
        if (kept.active == environmentId) return;
        kept.active = environmentId;
    }
    changes_.publish(workspaceId);
}

std::optional<std::int64_t> ScriptRuntimeVariables::activeEnvironment(std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    const auto it = kept_.find(workspaceId);
    return it == kept_.end() ? std::nullopt : it->second.active;
}

Subscription ScriptRuntimeVariables::listen(std::function<void(std::int64_t)> listener) {
    return changes_.subscribe(std::move(listener));
}

}  // namespace tolvo
