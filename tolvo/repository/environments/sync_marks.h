#pragma once

#include <optional>
#include <string>

#include "data/sql_value.h"

namespace tolvo {

// The marks of a row made locally that the next push sends as a creation: version 1,
// "pending_push" / "create", never synchronised and not deleted. Works on the change set of any
// synced table.
template <class Companion>
Companion& markedAsNewForPush(Companion& row) {
    row.version = 1;
    row.syncStatus = std::string("pending_push");
    row.pendingSyncOperation = std::string("create");
    row.lastSyncedAt = std::optional<db::DateTime>();
    row.deletedAt = std::optional<db::DateTime>();
    if constexpr (requires { row.lastSyncedSnapshot; }) row.lastSyncedSnapshot = std::optional<std::string>();
    return row;
}

}  // namespace tolvo
