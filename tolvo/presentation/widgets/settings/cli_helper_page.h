#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "core/broadcast_channel.h"
#include "core/timer.h"
#include "presentation/bloc/cli_helper/cli_helper_bloc.h"
#include "presentation/theme/themed.h"

class QLabel;
class QVBoxLayout;

namespace tolvo {

class ButtonWidget;

struct CliHelperPageServices {
    CliHelperBloc* bloc = nullptr;   // required: shared by the application, outlives the page
    const Clock* clock = nullptr;    // required: the time since the last check
    TimerFactory* timers = nullptr;  // required: its one-second redraw
    // The allow-list instructions for the state shown; none: the card's button does nothing.
    std::function<void(QWidget* context, const CliHelperState& state)> showWhitelist{};
};

// "CLI Helper": the health of the application's tolvo-cli and of the copy for terminals, drawn
// from the shared state holder, with re-check, install, update and removal as its events.
class CliHelperSettingsTab : public Themed<QWidget> {
    Q_OBJECT

public:
    explicit CliHelperSettingsTab(CliHelperPageServices services, QWidget* parent = nullptr);
    ~CliHelperSettingsTab() override;

    static QString statusTitle(CliHelperStatus status);
    // "just now", "5s ago", "3m ago", "2h ago", "1d ago".
    static QString relativeTime(Clock::TimePoint then, Clock::TimePoint now);
    static QString lastCheckedText(const std::optional<Clock::TimePoint>& then, Clock::TimePoint now);
    static QString diagnosticSummary(const CliHelperState& state);

    QWidget* card(const char* name) const;  // "statusCard", "binaryCard", ...
    QLabel* lastChecked() const { return lastChecked_; }
    ButtonWidget* button(const QString& text) const;
    QStringList pills() const;

protected:
    void onThemeChanged() override;
    void showEvent(QShowEvent*) override;

private:
    void render();
    void confirm(const QString& title, const QString& text, const QString& positive, bool danger, bool install);

    CliHelperPageServices services_;
    Subscription subscription_;
    std::unique_ptr<Timer> tick_;
    bool started_ = false;
    QVBoxLayout* column_ = nullptr;
    QLabel* lastChecked_ = nullptr;
};

// The security products and how to allow tolvo-cli in each.
const std::vector<std::pair<QString, QString>>& cliSecurityVendors();

}  // namespace tolvo
