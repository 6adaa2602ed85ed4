/*
 * Puts a tab row straight into the tab entry table, so a test can arrange a tab without a
 * repository; each row gets order 1 and an empty breadcrumb.
 */
#pragma once

#include <cstdint>
#include <string>

#include "data/workspace_database.h"

namespace tolvo::testing {

// Inserts a tab row showing `sourceId`.
inline void insertTab(WorkspaceDatabase& db, std::int64_t id, std::int64_t workspaceId, std::int64_t sourceId,
                      const std::string& name = "tab", const std::string& type = "apiRequest") {
    db::TabEntryCompanion tab;
    tab.id = id;
    tab.workspaceId = workspaceId;
    tab.tabName = name;
    tab.tabType = type;
    tab.tabOrder = std::int64_t{1};
    tab.sourceId = sourceId;
    tab.breadcrumbText = std::string("");
    db.tabEntry().insert(tab);
}

}  // namespace tolvo::testing
