#pragma once

#include <chrono>

#include "core/timer.h"
#include "presentation/widgets/info_bar.h"

namespace tolvo {

// The account screens' transient notices: an error with the given message, and the one
// success notice after a verification code was sent again. Each shows for 4 seconds with a
// close button.
class ErrorNotices {
public:
    ErrorNotices() = delete;
    static constexpr std::chrono::seconds kDisplayTime{4};

    static InfoBar* showError(QWidget* context, const QString& message, TimerFactory& timers = TimerFactory::system());
    static InfoBar* showSuccess(QWidget* context, TimerFactory& timers = TimerFactory::system());
};

}  // namespace tolvo
