#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/broadcast_channel.h"
#include "features/scripts/data/models/ordered_text_map.h"

namespace tolvo {

// The values scripts set that are kept in memory rather than stored: every later send and run
// of the workspace resolves with them, over the stored variables of the same name, until the
// application ends. With "Runtime Only" that is every value a script sets; with "Persist to
// Database" the values a script set without naming where they are stored (lumo.variables,
// lumo.runtime). A value a script set on the environment (lumo.environment.set) belongs to the
// environment the send ran with and counts only while that environment is the active one; the
// others count whichever is active. Sends run on workers, so it is safe to use from any thread.
class ScriptRuntimeVariables {
public:
    // The values that count now: those of the active environment, and the others over them.
    OrderedTextMap forWorkspace(std::int64_t workspaceId) const;
    // The values that count for a send or a run that resolves with `environmentId` (none: no
    // environment), whichever environment is active meanwhile.
    OrderedTextMap forEnvironment(std::int64_t workspaceId, std::optional<std::int64_t> environmentId) const;
    // Later values replace earlier ones of the same name.
    void remember(std::int64_t workspaceId, const OrderedTextMap& values);
    // Values set on `environmentId`; without an environment they count whichever is active.
    void rememberForEnvironment(std::int64_t workspaceId, std::optional<std::int64_t> environmentId,
                                const OrderedTextMap& values);
    // Names a script stored elsewhere or removed: the stored value shows again.
    void forget(std::int64_t workspaceId, const std::vector<std::string>& names);
    // The workspace's active environment, as the sends read it (none: no environment).
    void setActiveEnvironment(std::int64_t workspaceId, std::optional<std::int64_t> environmentId);
    std::optional<std::int64_t> activeEnvironment(std::int64_t workspaceId) const;
    // Told the workspace whose values changed (or whose active environment did), on the thread
    // that changed them.
    [[nodiscard]] Subscription listen(std::function<void(std::int64_t workspaceId)> listener);

private:
    struct Kept {
        OrderedTextMap values;                                // whichever environment is active
        std::map<std::int64_t, OrderedTextMap> environments;  // by environment
        std::optional<std::int64_t> active;
    };
    static OrderedTextMap valuesFor(const Kept& kept, std::optional<std::int64_t> environmentId);

    BroadcastChannel<std::int64_t> changes_;
    mutable std::mutex mutex_;
    std::map<std::int64_t, Kept> kept_;
};

}  // namespace tolvo
