/*
 * Keeps a tray icon in place while the configured workspace has active schedules, and reports
 * finished scheduled runs. A change of the schedules table starts a read on a worker; its result
 * is posted to the UI loop, where apply() stores it and installs, updates or removes the icon.
 * Tooltip and menu are rebuilt from the stored schedules, preset names and last run state. Menu
 * choices come back as string keys through one callback, whichever platform object is behind the
 * tray.
 */
#include "presentation/runner/runner_tray.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include <algorithm>

#include "core/event_loop.h"
#include "core/logging/app_logger.h"
#include "services/runner/runner_scheduler.h"

namespace tolvo {

namespace {

const AppLogger& log() {
    static const AppLogger logger = AppLogger().scoped("lifecycle", "RunnerTray");
    return logger;
}

QString oneDecimal(double seconds) {
    return QString::number(seconds, 'f', 1);
}

// The icon and menu exist only between install() and remove(); outside that span setTooltip() and
// setMenu() do nothing.
class QtTray : public TrayPlatform {
public:
    void install(std::function<void(const QString&)> onMenu) override {
        onMenu_ = std::move(onMenu);
        icon_ = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
        menu_ = std::make_unique<QMenu>();
        menu_->setObjectName(QStringLiteral("runner_tray_menu"));
        // QSystemTrayIcon does not take ownership of its context menu, so menu_ has to keep it
        // alive for as long as the icon uses it.
        icon_->setContextMenu(menu_.get());
        QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                         [this](QSystemTrayIcon::ActivationReason why) {
                             // Trigger is the plain click. It sends the same key as the menu's
                             // first entry, so both take one path; other kinds of activation are
                             // ignored.
                             if (why == QSystemTrayIcon::Trigger && onMenu_) onMenu_(QStringLiteral("show_window"));
                         });
        icon_->show();
    }
    void setTooltip(const QString& text) override {
        if (icon_) icon_->setToolTip(text);
    }
    void setMenu(const std::vector<TrayMenuItem>& items) override {
        if (!menu_) return;
        menu_->clear();
        for (const auto& item : items) {
            // An empty key marks a separator, so an entry meant to be visible needs a key even
            // when it is disabled.
            if (item.key.isEmpty()) {
                menu_->addSeparator();
                continue;
            }
            auto* a = menu_->addAction(item.label);
            a->setObjectName(item.key);
            a->setEnabled(item.enabled);
            QObject::connect(a, &QAction::triggered, menu_.get(), [this, key = item.key] {
                if (onMenu_) onMenu_(key);
            });
        }
    }
    void remove() override {
        if (icon_) icon_->hide();
        icon_.reset();
        menu_.reset();
    }

private:
    std::function<void(const QString&)> onMenu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
};

}  // namespace

// The choice is made once, at this call; a tray that becomes available later is not picked up by
// the object already returned.
std::unique_ptr<TrayPlatform> systemTrayPlatform() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) return std::make_unique<QtTray>();
    return std::make_unique<StandInTray>();
}

void StandInTray::install(std::function<void(const QString&)> callback) {
    installed = true;
    onMenu = std::move(callback);
}

void StandInTray::remove() {
    installed = false;
    onMenu = nullptr;
}

// An error wins over the counts, so a run that stopped with one shows its message and no figures.
// Otherwise one failure is enough for the second form: 8 passed and 2 failed of 10 in 3.24 seconds
// reads "8 passed, 2 failed of 10 in 3.2s".
std::pair<QString, QString> completionNotice(const ScheduleCompletionEvent& e) {
    const QString name = QString::fromStdString(e.presetName);
    if (e.error)
        return {QStringLiteral("Runner Failed"), name + QStringLiteral(": ") + QString::fromStdString(*e.error)};
    if (e.failure != 0)
        return {QStringLiteral("Runner Completed with Failures"),
                QStringLiteral("%1: %2 passed, %3 failed of %4 in %5s")
                    .arg(name)
                    .arg(e.success)
                    .arg(e.failure)
                    .arg(e.total)
                    .arg(oneDecimal(e.duration))};
    return {QStringLiteral("Runner Completed Successfully"), QStringLiteral("%1: %2/%3 requests passed in %4s")
                                                                 .arg(name)
                                                                 .arg(e.success)
                                                                 .arg(e.total)
                                                                 .arg(oneDecimal(e.duration))};
}

// The window may be null, and each use checks for it; the tray is used unchecked and must be
// given.
RunnerTrayManager::RunnerTrayManager(std::unique_ptr<TrayPlatform> tray, TrayWindow* window, const Clock& clock)
    : tray_(std::move(tray)), window_(window), clock_(clock) {}

// The flag is cleared first, so results still waiting on the UI loop find it false and leave the
// destroyed manager alone.
RunnerTrayManager::~RunnerTrayManager() {
    *alive_ = false;
    dispose();
}

// May be called again for another workspace: the old watch is cancelled and the read counter
// replaced, which makes reads begun under the earlier setup stale.
void RunnerTrayManager::configure(std::shared_ptr<RunnerPresetRepository> presets,
                                  std::shared_ptr<RunnerScheduleRepository> schedules, std::int64_t workspaceId) {
    if (watch_) watch_->cancel();
    watch_.reset();
    std::weak_ptr<bool> alive = alive_;
    reads_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    appliedRead_ = 0;
    // Each change of the schedules table reads the workspace's active schedules and their
    // preset names on a worker; the tray is updated on the UI loop.
    auto read = [presets, schedules, workspaceId, alive, reads = reads_, this] {
        // Numbers each read in starting order, since workers may finish in another. The worker
        // itself only carries `this` along; members are touched in the posted step.
        const std::uint64_t number = ++*reads;
        startOnThreadPool([presets, schedules, workspaceId, alive, reads, number, this] {
            std::vector<RunnerSchedule> active;
            std::map<std::int64_t, std::string> names;
            bool namesOk = true;
            try {
                for (auto& s : schedules->getForWorkspace(workspaceId))
                    if (s.isActive()) active.push_back(std::move(s));
                // A separate try, so that a failed name lookup still lets the schedules through. A
                // failure of the schedule read returns without posting, and the tray stays as it
                // was.
                try {
                    for (const auto& s : active)
                        if (const auto p = presets->getPresetById(s.presetId)) names[s.presetId] = p->name;
                } catch (const std::exception&) {
                    namesOk = false;
                }
            } catch (const std::exception& e) {
                log().warning("Failed to read schedules", {.error = LogError(e)});
                return;
            }
            postToEventLoop(
                [alive, this, reads, number, active = std::move(active), names = std::move(names), namesOk]() mutable {
                    if (auto a = alive.lock(); !a || !*a) return;
                    // Drops results from before the latest configure(), whose counter is a
                    // different object, and results overtaken by a newer one. If read 2 is applied
                    // before read 1 arrives, 1 <= 2 and read 1 is discarded.
                    if (reads != reads_ || number <= appliedRead_) return;
                    appliedRead_ = number;
                    // A failed name lookup, or no active schedule, keeps the names known so far.
                    const bool keepNames = !namesOk || active.empty();
                    auto kept = keepNames ? names_ : std::move(names);
                    apply(std::move(active), std::move(kept));
                });
        });
    };
    try {
        watch_ = std::make_shared<db::WatchSubscription>(schedules->watchScheduleTable(read));
    } catch (const std::exception& e) {
        log().warning("Failed to follow schedules", {.error = LogError(e)});
    }
}

// The new data is stored first because tooltip() and menu() read it from the members. The first
// active schedule installs the icon, later changes replace its menu, and the loss of the last one
// removes it.
void RunnerTrayManager::apply(std::vector<RunnerSchedule> active, std::map<std::int64_t, std::string> names) {
    active_ = std::move(active);
    names_ = std::move(names);
    const bool show = !active_.empty();
    if (show && !installed_)
        install();
    else if (show)
        tray_->setMenu(menu());
    else if (installed_)
        uninstall();
}

void RunnerTrayManager::install() {
    if (installed_) return;
    tray_->setTooltip(tooltip());
    tray_->setMenu(menu());
    tray_->install([this](const QString& key) {
        if (key == QStringLiteral("show_window")) {
            if (window_) window_->show();
        } else if (key == QStringLiteral("quit")) {
            quitting_ = true;
            uninstall();
            if (window_) window_->quit();
        }
    });
    installed_ = true;
    // Paired with the call in uninstall(): the window is told to prevent closing only while an
    // icon is installed.
    if (window_) window_->setPreventClose(true);
    log().info("Tray icon installed");
}

void RunnerTrayManager::uninstall() {
    if (!installed_) return;
    tray_->remove();
    installed_ = false;
    if (window_) window_->setPreventClose(false);
    log().info("Tray icon uninstalled");
}

// Can be called more than once, and the destructor calls it too: a second call finds no watch and
// no installed icon.
void RunnerTrayManager::dispose() {
    if (watch_) watch_->cancel();
    watch_.reset();
    uninstall();
}

// The state is kept even with no icon installed, so a later tooltip or menu reflects it.
void RunnerTrayManager::updateState(TrayState state) {
    state_ = state;
    if (!installed_) return;
    tray_->setTooltip(tooltip());
    tray_->setMenu(menu());
}

void RunnerTrayManager::reportCompletion(const ScheduleCompletionEvent& event, DesktopNotifier* notifier) {
    if (notifier) {
        const auto [title, body] = completionNotice(event);
        // The time in the id keeps notices of successive runs of one schedule apart: schedule 4 at
        // 1000 ms gives "runner-schedule-4-1000".
        notifier->show(QStringLiteral("runner-schedule-%1-%2").arg(event.schedule.id).arg(clock_.nowMs()), title, body);
    }
    // Runs with or without a notifier. An error counts as failed even with zero failures, and the
    // next run without either returns the state to idle.
    updateState(event.failure < 1 && !event.error ? TrayState::idle : TrayState::lastFailed);
}

// Falls back to the id when no name is known, for example "Preset #7".
QString RunnerTrayManager::presetName(const RunnerSchedule& s) const {
    const auto it = names_.find(s.presetId);
    return it != names_.end() ? QString::fromStdString(it->second) : QStringLiteral("Preset #%1").arg(s.presetId);
}

QString RunnerTrayManager::tooltip() const {
    if (state_ == TrayState::lastFailed) return QStringLiteral("Tolvo — Last scheduled run had failures");
    // Must stay ahead of the search below, whose result is dereferenced and would be the end
    // iterator for an empty list.
    if (active_.empty()) return QStringLiteral("Tolvo");
    const auto soonest = std::ranges::min_element(active_, {}, &RunnerSchedule::nextRunAt);
    const auto n = active_.size();
    // The last call fills %3 and %4 in one pass, so a marker such as "%4" inside a preset name is
    // shown as written.
    return QStringLiteral("Tolvo — %1 schedule%2 active\nNext: %3 %4")
        .arg(n)
        .arg(n == 1 ? QString() : QStringLiteral("s"))
        .arg(presetName(*soonest), QString::fromStdString(soonest->nextRunDescription(clock_.now())));
}

std::vector<TrayMenuItem> RunnerTrayManager::menu() const {
    std::vector<TrayMenuItem> items{{QStringLiteral("show_window"), QStringLiteral("Show window"), true}, {}};
    const auto n = active_.size();
    items.push_back({QStringLiteral("state_label"),
                     state_ == TrayState::lastFailed
                         ? QStringLiteral("Last run had failures")
                         : QStringLiteral("%1 schedule%2 active").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")),
                     false});
    if (!active_.empty()) {
        items.push_back({});
        // Sorts a copy, leaving active_ in the order it was read. At most three entries follow,
        // soonest first: with five schedules the two latest are left out, and equal times keep
        // their order.
        auto upcoming = active_;
        std::ranges::stable_sort(upcoming, {}, &RunnerSchedule::nextRunAt);
        for (std::size_t i = 0; i < upcoming.size() && i < 3; ++i)
            items.push_back({QStringLiteral("sched_%1").arg(upcoming[i].id),
                             presetName(upcoming[i]) + QStringLiteral(" — ") +
                                 QString::fromStdString(upcoming[i].nextRunDescription(clock_.now())),
                             false});
    }
    items.push_back({});
    items.push_back({QStringLiteral("quit"), QStringLiteral("Quit"), true});
    return items;
}

}  // namespace tolvo
