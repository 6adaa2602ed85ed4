#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/clock.h"
#include "presentation/bloc/bloc.h"
#include "services/context/context_repository.h"
#include "services/context/workspace_context_manager.h"

namespace tolvo {

struct InitializeContext {};
struct SwitchToPersonalContext {
    std::int64_t userId = 0;
    bool force = false;
};
struct SwitchToOrgContext {
    std::int64_t orgId = 0;
    bool force = false;
};
struct RestoreLastContext {};
struct ReloadCurrentContext {};
struct LoadContextOptions {};
using DatabaseContextEvent = std::variant<InitializeContext, SwitchToPersonalContext, SwitchToOrgContext,
                                          RestoreLastContext, ReloadCurrentContext, LoadContextOptions>;

struct DatabaseContextState;
using DatabaseContextStateRef = std::shared_ptr<const DatabaseContextState>;

// The user's organizations as the options state lists them.
using UserOrganizationInfo = OrganizationWithRole;

struct ContextUninitialized {};
struct ContextInitializing {
    std::string message = "Initializing database context...";
};
struct ContextSwitching {
    std::string message;
    double progress = 0.0;
    std::string contextType;
    std::optional<std::int64_t> orgId;
};
struct PersonalContextActive {
    std::int64_t userId = 0;
    std::string fullName;
    std::string email;
    Clock::TimePoint activatedAt;
};
struct OrgContextActive {
    std::int64_t orgId = 0;
    std::string name;
    std::optional<std::string> domain;
    std::string role;
    Clock::TimePoint activatedAt;
};
struct ContextOptionsLoaded {
    std::int64_t userId = 0;
    std::string email;
    std::vector<UserOrganizationInfo> organizations;
    DatabaseContextStateRef previous;
};
struct ContextError {
    std::string message;
    std::optional<std::string> detail;
    std::string errorType;  // "validation", "permission", "database" or "unknown"
    DatabaseContextStateRef previous;
};

struct DatabaseContextState {
    std::variant<ContextUninitialized, ContextInitializing, ContextSwitching, PersonalContextActive, OrgContextActive,
                 ContextOptionsLoaded, ContextError>
        value;
};

// States compared on their fields where the state has an equality; the others always count as new.
bool sameContextState(const DatabaseContextState& a, const DatabaseContextState& b);

// The second route to a context switch, beside the current organization state: validates the
// target with the context repository and switches through the workspace context manager. The
// repository reads the account database, so every step runs on a worker, one event at a time.
class DatabaseContextBloc : public Bloc<DatabaseContextBloc, DatabaseContextEvent, DatabaseContextState> {
public:
    DatabaseContextBloc(std::shared_ptr<ContextRepository> repository, WorkspaceContextManager& manager,
                        const Clock& clock, QObject* parent = nullptr);

    static bool sameState(const DatabaseContextState& a, const DatabaseContextState& b) {
        return sameContextState(a, b);
    }

private:
    friend Bloc;
    void on(const InitializeContext&);
    void on(const RestoreLastContext&);
    void on(const SwitchToPersonalContext& e);
    void on(const SwitchToOrgContext& e);
    void on(const ReloadCurrentContext&);
    void on(const LoadContextOptions&);

    void fail(std::string message, std::optional<std::string> detail, std::string type,
              DatabaseContextStateRef previous);
    DatabaseContextStateRef current() const { return std::make_shared<DatabaseContextState>(state()); }
    // A failure of the account database while switching.
    std::function<void(std::exception_ptr)> failedWith(std::string message, DatabaseContextStateRef previous);

    std::shared_ptr<ContextRepository> repository_;
    WorkspaceContextManager& manager_;
    const Clock& clock_;
};

}  // namespace tolvo
