/*
 * Both notices go through `displayInfoBar` with the same display time and hand its bar back to the
 * caller; the error's title is the caller's message, the success's a fixed UTF-8 text of
 * `ErrorHandler`.
 */
#include "presentation/widgets/error_notices.h"

#include "core/validation/error_handler.h"
#include "presentation/widgets/info_bar_notice.h"

namespace tolvo {

InfoBar* ErrorNotices::showError(QWidget* context, const QString& message, TimerFactory& timers) {
    return displayInfoBar(context, {.title = message, .severity = InfoBarSeverity::error}, kDisplayTime, timers);
}

InfoBar* ErrorNotices::showSuccess(QWidget* context, TimerFactory& timers) {
    return displayInfoBar(
        context,
        {.title = QString::fromUtf8(ErrorHandler::kVerificationCodeSent), .severity = InfoBarSeverity::success},
        kDisplayTime, timers);
}

}  // namespace tolvo
