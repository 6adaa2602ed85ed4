#pragma once

#include <QPointer>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "core/timer.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/info_bar.h"

namespace tolvo {

struct InfoBarNotice {
    QString title = {};
    InfoBarSeverity severity = InfoBarSeverity::info;
    std::optional<QString> content = std::nullopt;
    bool closable = true;
    char32_t closeGlyph = glyph::kClear;
    // A follow-up link: a tap closes the bar, then runs the action.
    std::optional<QString> linkText = std::nullopt;
    std::function<void()> onLink = {};
};

// Shows a transient information bar over the window of `context`, centred near its bottom
// edge (bars shown earlier move up above it); it goes away after `duration` or when its close
// button is pressed. Returns the bar (it deletes itself later), or null without a context.
InfoBar* displayInfoBar(QWidget* context, InfoBarNotice notice, std::chrono::milliseconds duration,
                        TimerFactory& timers = TimerFactory::system());

// The bars `displayInfoBar` shows over the window of `context` right now, oldest first.
std::vector<InfoBar*> shownInfoBars(QWidget* context);

}  // namespace tolvo
