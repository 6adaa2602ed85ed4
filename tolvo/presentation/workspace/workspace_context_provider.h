#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/broadcast_channel.h"

namespace tolvo {

class CurrentOrganizationBloc;
class CurrentWorkspaceBloc;

// What every screen may ask of the current context.
struct WorkspaceContext {
    std::optional<std::int64_t> workspaceId;
    std::optional<std::string> workspaceName;
    std::optional<std::int64_t> activeEnvironmentId;
    std::optional<std::int64_t> organizationId;
    std::optional<std::int64_t> userId;
    bool operator==(const WorkspaceContext&) const = default;
};

// The current workspace, environment, organization and user ids above the screens, rebuilt from
// the current states; `changed` fires only when one of the five values differs.
class WorkspaceContextProvider : public QObject {
    Q_OBJECT
public:
    // `activeEnvironment` reads the environments holder's loaded environment (none until it exists).
    WorkspaceContextProvider(CurrentWorkspaceBloc& workspaces, CurrentOrganizationBloc& organizations,
                             QObject* parent = nullptr);

    const WorkspaceContext& context() const { return context_; }
    void setActiveEnvironmentSource(std::function<std::optional<std::int64_t>()> activeEnvironment);
    // Reads the states again (the environments holder calls it when its state changes).
    void refresh();

signals:
    void changed();

private:
    CurrentWorkspaceBloc& workspaces_;
    CurrentOrganizationBloc& organizations_;
    std::function<std::optional<std::int64_t>()> activeEnvironment_;
    WorkspaceContext context_;
    Subscription workspaceStates_;
    Subscription organizationStates_;
};

}  // namespace tolvo
