#pragma once

#include <functional>
#include <memory>

#include "core/clock.h"
#include "core/timer.h"
#include "presentation/cookies/cookie_dialog_bloc.h"
#include "presentation/cookies/cookie_management_bloc.h"

class QWidget;

namespace tolvo {

class FilePickerService;

// What the cookie dialogs work with: the app-wide cookie list, the jar the import and export
// dialog makes its own state holder over, and the platform pieces (tests replace them).
struct CookieDialogServices {
    CookieManagementBloc* management = nullptr;
    std::shared_ptr<ICookieRepository> repository;
    // Makes the file picker of one import and export dialog; none: the platform's dialogs.
    std::function<std::shared_ptr<FilePickerService>(QWidget* parent)> filePicker;
    std::shared_ptr<ClipboardWriter> clipboard;  // none: the system clipboard
    TimerFactory* timers = &TimerFactory::system();
    const Clock* clock = &Clock::system();
};

}  // namespace tolvo
