#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

#include "presentation/import_dialog/unified_import_dialog.h"

namespace tolvo {

struct AppServices;
struct AppStateHolders;
class ProcessObjects;

// Opens the import dialog over a window for a workspace, on a tab.
using ImportOpener = std::function<void(QWidget* context, std::int64_t workspaceId, ImportTabType tab)>;

// The import dialog with the application's services: the open workspace's database and the
// collection tree's collections, tolvo-cli, and after an import the workspace sync, a silent tree
// refresh and the environment sync. Each import is recorded in the import history.
ImportOpener importOpener(AppServices& services, ProcessObjects& process, AppStateHolders& holders);

// The collections section's "Import history" control: the imports recorded for the workspace
// shown (and those recorded without a workspace).
struct HomePageParts;
void addImportHistoryPart(HomePageParts& parts, AppServices& services, ProcessObjects& process,
                          AppStateHolders& holders);

// What follows an import that wrote at least one file: the workspace syncs (forced, past the
// circuit breaker; at most 15 s), then imported collections refresh the tree (waiting at most 5 s
// for it) and imported environments start their sync. Never fails; waits end at their limits.
struct PostImportSteps {
    std::function<Future<void>()> syncWorkspace{};  // required
    std::function<Future<void>()> refreshTree{};    // required
    std::function<void()> syncEnvironments{};       // required
    TimerFactory* timers = nullptr;                 // required
};
Future<void> runPostImportSteps(const PostImportSteps& steps, bool collections, bool environments);

}  // namespace tolvo
