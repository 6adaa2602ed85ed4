#pragma once

#include <QWidget>

#include <functional>

#include "app/app_services.h"
#include "app/application.h"
#include "presentation/context_selector/picker_parts.h"

namespace tolvo {

class ProcessObjects;

// What the title bar's organization and workspace pickers open: the switch overlay over the
// window, the workspace dialogs. `host` gives the window the dialogs open over (none: they
// do not open).
ContextPickerActions contextPickerActions(AppServices& services, ProcessObjects& process, AppStateHolders& holders,
                                          std::function<QWidget*()> host);

}  // namespace tolvo
