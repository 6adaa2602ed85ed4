#pragma once

#include <QWidget>
#include <functional>

#include "app/app_services.h"

namespace tolvo {

struct AppStateHolders;
class ProcessObjects;
class WindowsOsApp;

// The export dialogs with the application's services: the open workspace's database and
// tolvo-cli for the collection, environment and workspace exports, and for the cURL export the
// variables of the request's hierarchy. `window` is the root window, for the sign-in sheet that
// comes before a workspace export in local mode.
AppServices::ExportOpeners exportOpeners(AppServices& services, ProcessObjects& process, AppStateHolders& holders,
                                         std::function<WindowsOsApp*()> window);

}  // namespace tolvo
