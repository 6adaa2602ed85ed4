#pragma once

// While the workspace has an active schedule the application keeps a tray icon (tooltip and a
// menu of the next runs) and closing the window only hides it, so schedules go on running;
// "Quit" ends it. Finished scheduled runs are announced with desktop notifications. The tray,
// the window and the notifications are reached through small platform interfaces with a Qt
// form and a stand-in for desktops without a tray.

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "data/database.h"
#include "features/runner/data/repositories/runner_preset_repository.h"
#include "features/runner/data/repositories/runner_schedule_repository.h"

namespace tolvo {

struct ScheduleCompletionEvent;

enum class TrayState { idle, lastFailed };

struct TrayMenuItem {
    QString key;  // empty: a separator
    QString label;
    bool enabled = true;
    bool operator==(const TrayMenuItem&) const = default;
};

class TrayPlatform {
public:
    virtual ~TrayPlatform() = default;
    // Shows the icon; `onShow` for a left press and "show_window", `onMenu` for every other key.
    virtual void install(std::function<void(const QString& key)> onMenu) = 0;
    virtual void setTooltip(const QString& text) = 0;
    virtual void setMenu(const std::vector<TrayMenuItem>& items) = 0;
    virtual void remove() = 0;
};

class TrayWindow {
public:
    virtual ~TrayWindow() = default;
    virtual void setPreventClose(bool prevent) = 0;
    virtual void show() = 0;
    virtual void quit() = 0;
};

class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    virtual void show(const QString& id, const QString& title, const QString& body) = 0;
};

// QSystemTrayIcon where the desktop has a tray; elsewhere a stand-in that keeps what it was
// given (tests read it).
std::unique_ptr<TrayPlatform> systemTrayPlatform();
class StandInTray : public TrayPlatform {
public:
    void install(std::function<void(const QString&)> onMenu) override;
    void setTooltip(const QString& text) override { tooltip = text; }
    void setMenu(const std::vector<TrayMenuItem>& items) override { menu = items; }
    void remove() override;
    void click(const QString& key) const {
        if (onMenu) onMenu(key);
    }

    bool installed = false;
    QString tooltip;
    std::vector<TrayMenuItem> menu;
    std::function<void(const QString&)> onMenu;
};

// The toast of a finished scheduled run: title and body.
std::pair<QString, QString> completionNotice(const ScheduleCompletionEvent& event);

class RunnerTrayManager {
public:
    RunnerTrayManager(std::unique_ptr<TrayPlatform> tray, TrayWindow* window, const Clock& clock);
    ~RunnerTrayManager();

    // Follows the workspace's schedules; the icon is shown while one of them is active.
    void configure(std::shared_ptr<RunnerPresetRepository> presets, std::shared_ptr<RunnerScheduleRepository> schedules,
                   std::int64_t workspaceId);
    void updateState(TrayState state);
    void dispose();
    // The completion callback of the scheduler: the notice, then the tray state.
    void reportCompletion(const ScheduleCompletionEvent& event, DesktopNotifier* notifier);

    bool isInstalled() const { return installed_; }
    bool isQuitting() const { return quitting_; }
    TrayState state() const { return state_; }
    QString tooltip() const;
    std::vector<TrayMenuItem> menu() const;

private:
    void apply(std::vector<RunnerSchedule> active, std::map<std::int64_t, std::string> names);
    void install();
    void uninstall();
    void refresh();
    QString presetName(const RunnerSchedule& s) const;

    std::unique_ptr<TrayPlatform> tray_;
    TrayWindow* window_;
    const Clock& clock_;
    bool installed_ = false;
    bool quitting_ = false;
    TrayState state_ = TrayState::idle;
    std::vector<RunnerSchedule> active_;
    std::map<std::int64_t, std::string> names_;
    std::shared_ptr<db::WatchSubscription> watch_;
    // Reads of the schedules are numbered as they start; a read that ends after a later one is
    // dropped, so the tray never goes back to what the table held before.
    std::shared_ptr<std::atomic<std::uint64_t>> reads_;
    std::uint64_t appliedRead_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvo
