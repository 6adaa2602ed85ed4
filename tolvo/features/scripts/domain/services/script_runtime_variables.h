#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/broadcast_channel.h"
#include "features/scripts/data/models/ordered_text_map.h"

namespace tolvo {

// The values scripts set that are kept in memory rather than stored: every later send and run
// of the workspace resolves with them, over the stored variables of the same name, until the
// application ends. With "Runtime Only" that is every value a script sets; with "Persist to
// Database" the values a script set without naming where they are stored (lumo.variables,
// lumo.runtime). Sends run on workers, so it is safe to use from any thread.
class ScriptRuntimeVariables {
public:
    OrderedTextMap forWorkspace(std::int64_t workspaceId) const;
    // Later values replace earlier ones of the same name.
    void remember(std::int64_t workspaceId, const OrderedTextMap& values);
    // Names a script stored elsewhere or removed: the stored value shows again.
    void forget(std::int64_t workspaceId, const std::vector<std::string>& names);
    // Told the workspace whose values changed, on the thread that changed them.
    [[nodiscard]] Subscription listen(std::function<void(std::int64_t workspaceId)> listener);

private:
    BroadcastChannel<std::int64_t> changes_;
    mutable std::mutex mutex_;
    std::map<std::int64_t, OrderedTextMap> values_;
};

}  // namespace tolvo
