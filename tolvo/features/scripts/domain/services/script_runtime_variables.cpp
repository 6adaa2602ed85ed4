#include "features/scripts/domain/services/script_runtime_variables.h"

#include <algorithm>

namespace tolvo {

OrderedTextMap ScriptRuntimeVariables::forWorkspace(std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(workspaceId);
    return it == values_.end() ? OrderedTextMap{} : it->second;
}

void ScriptRuntimeVariables::remember(std::int64_t workspaceId, const OrderedTextMap& values) {
    if (values.empty()) return;
    {
        std::lock_guard lock(mutex_);
        values_[workspaceId].merge(values);
    }
    changes_.publish(workspaceId);
}

void ScriptRuntimeVariables::forget(std::int64_t workspaceId, const std::vector<std::string>& names) {
    if (names.empty()) return;
    {
        std::lock_guard lock(mutex_);
        const auto it = values_.find(workspaceId);
        if (it == values_.end()) return;
        const auto before = it->second.size();
        it->second.eraseIf(
            [&](const std::string& key) { return std::find(names.begin(), names.end(), key) != names.end(); });
        if (it->second.size() == before) return;
    }
    changes_.publish(workspaceId);
}

Subscription ScriptRuntimeVariables::listen(std::function<void(std::int64_t)> listener) {
    return changes_.subscribe(std::move(listener));
}

}  // namespace tolvo
