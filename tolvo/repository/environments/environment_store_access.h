#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "data/workspace_database.h"

namespace tolvo::environment_store {

// Gives the workspace database open now; the repositories call it before every statement.
using DatabaseGetter = std::function<std::shared_ptr<WorkspaceDatabase>()>;

inline constexpr const char* kNoWorkspaceMessage =
    "No workspace is currently loaded. Reopen a workspace in Tolvo and retry.";

// Calls the getter; an empty getter or a null answer fails with the no-workspace StateError.
std::shared_ptr<WorkspaceDatabase> open(const DatabaseGetter& getter);

// A new id from the installed SnowflakeIDGenerator (fails with its "not initialized" text).
std::int64_t newId();

// "%<text>%" with '%', '_' and '\' escaped, for "LIKE ? ESCAPE '\'".
std::string containsPattern(std::string_view text);

}  // namespace tolvo::environment_store
