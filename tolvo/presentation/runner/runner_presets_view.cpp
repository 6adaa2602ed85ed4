/*
 * Draws a node's presets as cards and puts a schedule line into each. The list renders from the
 * shared presets bloc and rebuilds its cards only when the presets or the running ids differ from
 * those last drawn. User actions leave as callbacks or as events to a bloc. Each schedule line has
 * a bloc of its own, bound to its preset, and forwards the scheduler's run notices to the presets
 * bloc, whose new state then disables the Run buttons. Scheduler and clock are required, and the
 * list also needs the presets bloc; without timers the status is refreshed only by a render.
 */
#include "presentation/runner/runner_presets_view.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>

#include "presentation/runner/runner_glyphs.h"
#include "presentation/runner/runner_progress_view.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/field_controls_css.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/focus_ring.h"
#include "services/runner/runner_scheduler.h"

namespace tolvo {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// An empty label gets its object name as accessible name, so it is not left nameless; labels that
// show an image are given a better one by their caller.
QLabel* label(const QString& text, const QString& name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAccessibleName(text.isEmpty() ? name : text);
    return l;
}

// The accessible name is taken from the text, so a button made with an empty text needs one set
// afterwards: runNow_ gets it in the constructor, toggle_ and interval_ in render().
QToolButton* toolButton(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setObjectName(name);
    b->setAccessibleName(text);
    b->setAutoRaise(true);
    FocusRing::attach(b, 4);
    return b;
}

// Read from the widget's theme manager at each call, so a render after a theme change picks up the
// new accent.
QColor accentOf(const QWidget* w) {
    return themeManagerOf(w).accentColor().normal;
}

// A style sheet set again re-polishes the widget: only a changed one is set.
void setStyleSheetOnChange(QWidget* w, const QString& sheet) {
    if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
}

}  // namespace

// ---- schedule line

PresetScheduleRowView::PresetScheduleRowView(const RunnerPreset& preset, RunnerPresetsViewServices services,
                                             QWidget* parent)
    : Themed(parent),
      presetId_(preset.id),
      services_(services),
      bloc_(std::make_unique<PresetScheduleBloc>(*services.scheduler, *services.clock)) {
    // The line's widgets are made once here, and render() then shows, hides and restyles them. The
    // frequency menu is the exception: renderMenu() builds it anew when its content changes.
    setObjectName(QStringLiteral("preset_schedule_row"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    loading_ = label(QStringLiteral("…"), QStringLiteral("preset_schedule_loading"), this);
    create_ = toolButton(QStringLiteral("Schedule"), QStringLiteral("preset_schedule_create"), this);
    create_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    create_->setAccessibleName(QStringLiteral("Schedule"));
    create_->setToolTip(QStringLiteral("Create a recurring schedule for this preset"));
    toggle_ = toolButton(QString(), QStringLiteral("preset_schedule_toggle"), this);
    interval_ = toolButton(QString(), QStringLiteral("preset_schedule_interval"), this);
    interval_->setPopupMode(QToolButton::InstantPopup);
    status_ = label(QString(), QStringLiteral("preset_schedule_status"), this);
    runNow_ = toolButton(QString(), QStringLiteral("preset_schedule_run_now"), this);
    runNow_->setAccessibleName(QStringLiteral("Run now"));
    runNow_->setFixedSize(22, 22);
    // Left-aligned: with no schedule the line holds the create chip alone.
    for (QWidget* w : std::initializer_list<QWidget*>{loading_, create_, toggle_, interval_})
        layout->addWidget(w, 0, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(status_, 1);
    layout->addWidget(runNow_);

    connect(create_, &QToolButton::clicked, this, [this] { bloc_->add(CreatePresetSchedule{}); });
    connect(toggle_, &QToolButton::clicked, this, [this] { bloc_->add(TogglePresetScheduleEnabled{}); });
    connect(runNow_, &QToolButton::clicked, this, [this] { bloc_->add(RunPresetScheduleNow{}); });

    // The listeners are in place before BindPresetSchedule is added below, so a state that the
    // binding brings about reaches render().
    subscriptions_.push_back(bloc_->listen([this](const PresetScheduleState&) { render(); }));
    if (services_.presets) {
        subscriptions_.push_back(services_.presets->listen([this](const RunnerPresetsState&) { render(); }));
        // Every row hears about the runs of all presets and passes on only its own. A notice that
        // arrives twice does no harm, since the presets bloc ignores a start for an id it already
        // holds and a finish for one it does not.
        auto forward = [this](bool started) {
            return [this, started](const std::int64_t& id) {
                if (id != presetId_ || !services_.presets) return;
                if (started)
                    services_.presets->add(PresetRunStarted{id});
                else
                    services_.presets->add(PresetRunFinished{id});
            };
        };
        subscriptions_.push_back(services_.scheduler->runStartedPresetIds().subscribe(forward(true)));
        subscriptions_.push_back(services_.scheduler->runFinishedPresetIds().subscribe(forward(false)));
    }
    // Tells the row's bloc which preset to look up. The render() after it draws whatever state the
    // bloc has at that moment, so the line is never left with all its widgets at their default
    // visibility.
    bloc_->add(BindPresetSchedule{preset.id, preset.workspaceId});
    render();
}

PresetScheduleRowView::~PresetScheduleRowView() = default;

// Colours are baked into icons and style sheets, so they have to be drawn again. The menu follows
// too, because the dark flag is part of the content that renderMenu() compares.
void PresetScheduleRowView::onThemeChanged() {
    render();
    Themed::onThemeChanged();
}

void PresetScheduleRowView::render() {
    const auto& s = bloc_->state();
    const bool dark = isDarkTheme();
    const QColor accent = accentOf(this);
    const QColor muted = runnerColor(RunnerColorRole::inactive, dark);
    const qreal dpr = devicePixelRatioF();
    create_->setIcon(QIcon(glyphPixmap(glyph::kClock, 14, muted, dpr)));
    // The line has three faces: the "…" alone until the schedule is loaded, the create chip alone
    // when the preset has none, and toggle, interval, status and run button when it has one.
    loading_->setVisible(!s.loaded);
    const bool has = s.loaded && s.schedule.has_value();
    create_->setVisible(s.loaded && !s.schedule);
    create_->setEnabled(!s.busy);
    for (QWidget* w : std::initializer_list<QWidget*>{toggle_, interval_, status_, runNow_}) w->setVisible(has);
    if (!has) {
        // Without a schedule there is nothing to count down, and the code below would dereference
        // an empty optional.
        ticker_.reset();
        return;
    }
    const RunnerSchedule& schedule = *s.schedule;
    const bool active = schedule.isActive();
    QColor toggleColor = muted;
    // Tested before isEnabled, so the auto-disabled warning wins whatever that flag says. A
    // schedule that is merely off keeps the muted colour set above.
    if (schedule.isAutoDisabled()) {
        toggle_->setToolTip(QStringLiteral("Auto-disabled — re-enable to reset"));
        toggleColor = runnerColor(RunnerColorRole::error, dark);
    } else if (schedule.isEnabled) {
        toggle_->setToolTip(QStringLiteral("Disable schedule"));
        toggleColor = accent;
    } else {
        toggle_->setToolTip(QStringLiteral("Enable schedule"));
    }
    // The button shows only an icon, so its tooltip, which names what a click will do, doubles as
    // its accessible name.
    toggle_->setAccessibleName(toggle_->toolTip());
    toggle_->setIcon(QIcon(glyphPixmap(glyph::kClock, 14, toggleColor, dpr)));
    toggle_->setEnabled(!s.busy);

    const QColor pill = active ? accent : muted;
    // The arrow is only for the eye; the accessible name below leaves it out.
    interval_->setText(qs(schedule.intervalDisplayName()) + QStringLiteral(" \u25BE"));
    interval_->setAccessibleName(qs(schedule.intervalDisplayName()));
    setStyleSheetOnChange(
        interval_, QStringLiteral("QToolButton { color: %1; background: %2; border-radius: 10px; padding: 1px 8px; }"
                                  "QToolButton::menu-indicator { image: none; width: 0; }")
                       .arg(pill.name(), withOpacity(pill, 0.12).name(QColor::HexArgb)));
    // Frequencies can be chosen only while the schedule is active and no command is under way.
    // Otherwise the chip keeps its text but has no menu to open.
    renderMenu(schedule, active && !s.busy);
    renderStatus(schedule);
    // Whether a run is in progress comes from the presets bloc, not from the row's own one, so a
    // row built in the middle of a run still draws it as running. Without a presets bloc it counts
    // as not running.
    const bool running = services_.presets && services_.presets->state().runningPresetIds.contains(presetId_);
    runNow_->setEnabled(!s.busy && !running);
    runNow_->setToolTip(runNow_->isEnabled() ? QStringLiteral("Run now") : QStringLiteral("Run in progress"));
    runNow_->setIcon(
        QIcon(glyphPixmap(runner_glyph::kPlay, 12, withOpacity(accent, runNow_->isEnabled() ? 1.0 : 0.4), dpr)));
    // A quiet outline at rest: the accent ring is what says it holds the keyboard.
    setStyleSheetOnChange(runNow_,
                          QStringLiteral("QToolButton { color: %1; border: 1px solid %2; border-radius: 4px; }")
                              .arg(withOpacity(accent, runNow_->isEnabled() ? 1.0 : 0.4).name(QColor::HexArgb),
                                   withOpacity(muted, 0.45).name(QColor::HexArgb)));

    // The status counts down while the schedule is active; the ticks touch nothing else.
    if (active && !ticker_ && services_.timers)
        ticker_ = services_.timers->startRepeating(std::chrono::seconds(1), [this] {
            // Reads the state afresh at each tick instead of keeping the schedule from the render
            // that started the ticker, which may have been replaced or removed since.
            if (const auto& current = bloc_->state().schedule) renderStatus(*current);
        });
    // One ticker is kept across renders, as the check above starts none while one exists; it goes
    // as soon as the schedule is no longer active.
    if (!active) ticker_.reset();
}

// Rebuilds the frequency menu when something it shows has changed. Renders come often, with every
// state of either bloc, and replacing the menu each time would be wasted work.
void PresetScheduleRowView::renderMenu(const RunnerSchedule& schedule, bool offered) {
    const MenuContent content{.interval = schedule.interval,
                              .notify = schedule.notifyOnCompletion,
                              .offered = offered,
                              .dark = isDarkTheme()};
    if (menuContent_ == content) return;
    // Never under the user's pointer: an open menu is brought up to date once it closes.
    if (menu_ && menu_->isVisible()) return;
    // Remembered only after the test for an open menu. A change skipped there therefore still
    // differs from menuContent_ at the next render and is not lost.
    menuContent_ = content;
    // An action of this very menu may have led here, so it is deleted from the event loop and not
    // while its signal is being delivered. The button lets go of it at once.
    if (menu_) menu_->deleteLater();
    menu_ = nullptr;
    interval_->setMenu(nullptr);
    if (!offered) return;
    menu_ = new QMenu(interval_);
    menu_->setObjectName(QStringLiteral("preset_schedule_interval_menu"));
    menu_->setAccessibleName(QStringLiteral("Schedule frequency"));
    auto* header = menu_->addAction(QStringLiteral("FREQUENCY"));
    header->setEnabled(false);
    for (const auto& code : SchedulerInterval::codes()) {
        auto* a = menu_->addAction(qs(SchedulerInterval::displayName(code)) +
                                   (code == schedule.interval ? QStringLiteral("  \u2713") : QString()));
        a->setObjectName(QStringLiteral("interval_") + qs(code));
        // The code is captured by value, since the loop variable is gone by the time an entry is
        // chosen.
        connect(a, &QAction::triggered, this, [this, code] { bloc_->add(ChangePresetScheduleInterval{code}); });
    }
    menu_->addSeparator();
    auto* notify = menu_->addAction(QStringLiteral("Notify on completion    ") +
                                    (schedule.notifyOnCompletion ? QStringLiteral("On") : QStringLiteral("Off")));
    notify->setObjectName(QStringLiteral("notify_on_completion"));
    connect(notify, &QAction::triggered, this, [this] { bloc_->add(TogglePresetScheduleNotify{}); });
    // A change that came while it was open shows once it has closed.
    connect(menu_, &QMenu::aboutToHide, this, [this] {
        // Queued because aboutToHide comes while the menu is still visible: a direct render()
        // would meet the test for an open menu in renderMenu() and return. With this row as
        // context, the call is dropped if the row is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { render(); }, Qt::QueuedConnection);
    });
    interval_->setMenu(menu_);
}

// Works out wording, tooltip and colour from the schedule and the current time. It is called by
// render() and by the one-second ticker, so it touches nothing but the status label.
void PresetScheduleRowView::renderStatus(const RunnerSchedule& schedule) {
    const bool dark = isDarkTheme();
    const QColor muted = runnerColor(RunnerColorRole::inactive, dark);
    const auto now = services_.clock->now();
    QString text;
    QString tip;
    QColor color;
    // The fifth failure in a row tips it: a count of 4 goes on to the branches below, while 5
    // gives "Disabled after 5 consecutive failures." in the tooltip. This comes before the
    // isEnabled test, so the reason is shown and not a plain "Disabled".
    if (schedule.consecutiveFailureCount > 4) {
        text = QStringLiteral("\u26A0 Auto-disabled");
        tip = QStringLiteral("Disabled after %1 consecutive failures. Re-enable to reset.")
                  .arg(schedule.consecutiveFailureCount);
        color = runnerColor(RunnerColorRole::error, dark);
    } else if (!schedule.isEnabled) {
        text = QStringLiteral("Disabled");
        color = runnerColor(RunnerColorRole::information, dark);
    } else {
        const QString next = qs(schedule.nextRunDescription(now));
        // No recorded status means no outcome to mark, so the next run stands alone in the muted
        // colour. Any status other than "success" gets the warning sign.
        if (!schedule.lastRunStatus) {
            text = next;
            color = muted;
        } else if (*schedule.lastRunStatus == "success") {
            text = QStringLiteral("\u2713 ") + next;
            color = runnerColor(RunnerColorRole::success, dark);
        } else {
            text = QStringLiteral("\u26A0 ") + next;
            color = runnerColor(RunnerColorRole::warning, dark);
        }
    }
    // A tick that yields the same wording leaves the label and its accessible name alone.
    if (status_->text() != text) {
        status_->setText(text);
        status_->setAccessibleName(text);
    }
    // Compared on its own, because the tooltip can change while the text stays: going from 5 to 6
    // failures alters only the count. An empty tip clears one left by an earlier state.
    if (status_->toolTip() != tip) status_->setToolTip(tip);
    setStyleSheetOnChange(status_, QStringLiteral("color: %1;").arg(color.name()));
}

// ---- list

RunnerPresetsView::RunnerPresetsView(RunnerPresetsViewActions actions, RunnerPresetsViewServices services,
                                     QWidget* parent)
    : Themed(parent), actions_(std::move(actions)), services_(services) {
    setObjectName(QStringLiteral("runner_presets_view"));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout();
    auto* title = label(QStringLiteral("Runner"), QStringLiteral("runner_presets_title"), this);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    header->addWidget(title, 1);
    auto* create = new ButtonWidget({.text = QStringLiteral("Create"),
                                     .onPressed =
                                         [this] {
                                             // The callback is looked up at the click, and a click
                                             // without one does nothing.
                                             if (actions_.onCreate) actions_.onCreate();
                                         },
                                     .variant = ButtonVariant::secondary,
                                     .size = ButtonSize::small,
                                     .icon = U'\uE710'},
                                    this);
    create->setObjectName(QStringLiteral("runner_presets_create"));
    create->setAccessibleName(QStringLiteral("Create"));
    header->addWidget(create);
    layout->addLayout(header);

    // Holds three pages, one above the other: the loading text, the empty page and the scrolled
    // list. They all exist from the start, and render() makes exactly one of them visible.
    body_ = new QVBoxLayout();
    layout->addLayout(body_, 1);
    loading_ = label(QStringLiteral("Loading presets..."), QStringLiteral("runner_presets_loading"), this);
    loading_->setAlignment(Qt::AlignCenter);
    body_->addWidget(loading_, 1);

    empty_ = new QWidget(this);
    empty_->setObjectName(QStringLiteral("runner_presets_empty"));
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->addStretch(1);
    auto* badge = label(QString(), QStringLiteral("runner_presets_empty_badge"), empty_);
    badge->setAccessibleName(QStringLiteral("Runner"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(glyphPixmap(runner_glyph::kPlay, 36, accentOf(this), devicePixelRatioF()));
    auto* line = label(QStringLiteral("No runner presets yet"), QStringLiteral("runner_presets_empty_title"), empty_);
    line->setAlignment(Qt::AlignCenter);
    line->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600;"));
    auto* explain = label(QStringLiteral("Save selected requests as a preset to run them as a batch — sequentially or "
                                         "in parallel — and rerun with one click."),
                          QStringLiteral("runner_presets_empty_text"), empty_);
    explain->setAlignment(Qt::AlignCenter);
    // Without wrapping, this long sentence would set the minimum width of the whole page.
    explain->setWordWrap(true);
    auto* first = new ButtonWidget({.text = QStringLiteral("Create your first preset"),
                                    .onPressed =
                                        [this] {
                                            if (actions_.onCreate) actions_.onCreate();
                                        },
                                    .icon = U'\uE710'},
                                   empty_);
    first->setObjectName(QStringLiteral("runner_presets_create_first"));
    first->setAccessibleName(first->props().text);
    for (QWidget* w : std::initializer_list<QWidget*>{badge, line, explain}) emptyLayout->addWidget(w);
    emptyLayout->addWidget(first, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    body_->addWidget(empty_, 1);

    auto* scroll = new QScrollArea(this);
    // Keeps the scroll area itself out of the tab order, so the keyboard goes straight to the
    // buttons in the cards.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("runner_presets_scroll"));
    scroll->setAccessibleName(QStringLiteral("Presets"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget(scroll);
    list_->setObjectName(QStringLiteral("runner_presets_list"));
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    // The stretch stays the last item and takes up the spare height, so a few cards sit at the top
    // and do not spread over the page. render() inserts cards in front of it.
    rows_->addStretch(1);
    scroll->setWidget(list_);
    // setWidget fills the list with the window colour: below the cards the page shows through.
    list_->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    body_->addWidget(scroll, 1);
    // render() fetches the scroll area through this property to show or hide the list page;
    // renaming the key here means renaming it there.
    list_->setProperty("scroll", QVariant::fromValue<QObject*>(scroll));

    // From here on every state of the presets bloc is drawn, so this has to follow the creation of
    // the pages and of rows_, all of which render() uses.
    subscription_ = services_.presets->listen([this](const RunnerPresetsState&) { render(); });
    setStyleSheetOnChange(this, themedControlsCss(isDarkTheme(), theme().accentColor().normal.name()));
    render();
}

RunnerPresetsView::~RunnerPresetsView() {
    // Let go of first, before the members and child widgets that render() uses are destroyed.
    subscription_ = {};
}

void RunnerPresetsView::onThemeChanged() {
    // The rows' menus ("…", the schedule's frequency) in the theme's colours.
    setStyleSheetOnChange(this, themedControlsCss(isDarkTheme(), theme().accentColor().normal.name()));
    // The presets are the same as before, so without this render() would return early and leave
    // the cards in the old colours.
    rendered_ = false;
    render();
    Themed::onThemeChanged();
}

// Names the page being shown. isVisibleTo() asks whether a page would be visible if this view
// were, so the answer also holds while the view itself is not on screen.
QString RunnerPresetsView::view() const {
    if (loading_->isVisibleTo(this)) return QStringLiteral("loading");
    if (empty_->isVisibleTo(this)) return QStringLiteral("empty");
    return QStringLiteral("list");
}

int RunnerPresetsView::rowCount() const {
    return static_cast<int>(rowWidgets_.size());
}

// An index out of range throws std::out_of_range; a negative one does too, as it turns into a huge
// unsigned value.
QWidget* RunnerPresetsView::row(int index) const {
    return rowWidgets_.at(static_cast<std::size_t>(index));
}

// Goes through all widgets in the card and matches both type and object name; null when none fits.
ButtonWidget* RunnerPresetsView::runButton(int index) const {
    for (auto* w : row(index)->findChildren<QWidget*>())
        if (auto* b = dynamic_cast<ButtonWidget*>(w); b && b->objectName() == QStringLiteral("preset_run")) return b;
    return nullptr;
}

QToolButton* RunnerPresetsView::moreButton(int index) const {
    return row(index)->findChild<QToolButton*>(QStringLiteral("preset_more"));
}

// The schedule line is found by its type alone, which is enough because buildRow() puts just one
// into a card.
PresetScheduleRowView* RunnerPresetsView::scheduleRow(int index) const {
    for (auto* w : row(index)->findChildren<QWidget*>())
        if (auto* s = dynamic_cast<PresetScheduleRowView*>(w)) return s;
    return nullptr;
}

// Turns the time since the last run into a short text, rounded down to whole units. 59 minutes
// give "59m ago", 90 minutes "1h ago" (90 / 60) and 2160 minutes, a day and a half, "1d ago" (2160
// / 1440). From 7 days, 10080 minutes, it shows the date.
QString RunnerPresetsView::lastRunText(const db::DateTime& lastRunAt, Clock::TimePoint now) {
    // The stored instant is converted to the system clock's own tick length, so that it can be
    // subtracted from now.
    const auto then = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(lastRunAt.instant.time_since_epoch()));
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now - then).count();
    // This also covers a run stamped slightly ahead of the clock, for which the difference is zero
    // or negative.
    if (minutes < 1) return QStringLiteral("Just now");
    if (minutes < 60) return QStringLiteral("%1m ago").arg(minutes);
    if (minutes < 24 * 60) return QStringLiteral("%1h ago").arg(minutes / 60);
    if (minutes < 7 * 24 * 60) return QStringLiteral("%1d ago").arg(minutes / (24 * 60));
    // Month and day in local time, without a year.
    return QDateTime::fromMSecsSinceEpoch(lastRunAt.millisecondsSinceEpoch()).toString(QStringLiteral("MMM d"));
}

void RunnerPresetsView::render() {
    const auto& s = services_.presets->state();
    // Until the holder has been asked for a node's presets (its load is queued behind the view's
    // first paint) there is nothing to tell yet: "No runner presets yet" would be shown for a node
    // that has some, and its button would come and go under the keyboard.
    const bool loading = s.isLoading || !s.workspaceId;
    // Exactly one of the three pages ends up visible. This is done ahead of the early return
    // below, so a command that only raises and lowers isLoading switches pages without rebuilding
    // a card.
    loading_->setVisible(loading);
    empty_->setVisible(!loading && s.presets.empty());
    auto* scroll = qobject_cast<QWidget*>(list_->property("scroll").value<QObject*>());
    scroll->setVisible(!loading && !s.presets.empty());
    // Only the presets and running ids are drawn in the cards, so a change to any other field does
    // not rebuild them. That spares the schedule lines, which would otherwise each start again
    // with a new bloc and a lookup.
    if (rendered_ && s.presets == shown_.presets && s.runningPresetIds == shown_.runningPresetIds) return;
    rendered_ = true;
    shown_ = s;
    // A button or menu entry inside a card may be what set off this render, so the old cards are
    // deleted from the event loop and not under their own signal handlers.
    for (auto* w : rowWidgets_) w->deleteLater();
    rowWidgets_.clear();
    for (const auto& preset : s.presets) {
        auto* r = buildRow(preset, s.runningPresetIds.contains(preset.id));
        // The count of cards so far is the next position, so the new ones land in order at the
        // front, ahead of the stretch and of old cards still waiting to be deleted.
        rows_->insertWidget(static_cast<int>(rowWidgets_.size()), r);
        rowWidgets_.push_back(r);
    }
}

// Builds one card from a preset and its run state. Nothing in it is updated in place apart from
// the schedule line, which follows its own bloc; for everything else a change means a new card.
// Handlers capture the preset or its id by value, because the state it came from may be replaced
// before a click.
QWidget* RunnerPresetsView::buildRow(const RunnerPreset& preset, bool running) {
    const bool dark = isDarkTheme();
    const QColor accent = accentOf(this);
    const QColor amber = runnerColor(RunnerColorRole::warning, dark);
    const QColor muted = runnerColor(RunnerColorRole::inactive, dark);
    auto* row = new QFrame(list_);
    row->setObjectName(QStringLiteral("preset_row_") + QString::number(preset.id));
    row->setAccessibleName(qs(preset.name));
    // The selector names this one frame. QLabel derives from QFrame, so a bare "QFrame" rule would
    // draw the border around every label in the card as well.
    row->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 8px; }")
                           .arg(row->objectName(), withOpacity(muted, 0.35).name(QColor::HexArgb)));
    auto* layout = new QHBoxLayout(row);
    auto* icon = label(preset.isDefault ? QStringLiteral("\u2605") : QString(), QStringLiteral("preset_icon"), row);
    icon->setAccessibleName(preset.isDefault ? QStringLiteral("Default preset") : QStringLiteral("Preset"));
    const QColor iconColor = preset.isDefault ? amber : accent;
    // The default preset shows the star set as text above, while the others get the play glyph as
    // an image. Both go through iconColor, which also tints the background.
    if (!preset.isDefault) icon->setPixmap(glyphPixmap(runner_glyph::kPlay, 14, iconColor, devicePixelRatioF()));
    icon->setFixedSize(32, 32);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 6px; font-size: 14px;")
                            .arg(withOpacity(iconColor, 0.12).name(QColor::HexArgb), iconColor.name()));
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto* info = new QVBoxLayout();
    auto* first = new QHBoxLayout();
    auto* name = label(qs(preset.name), QStringLiteral("preset_name"), row);
    name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    first->addWidget(name);
    if (preset.isDefault) {
        auto* badge = label(QStringLiteral("Default"), QStringLiteral("preset_default_badge"), row);
        badge->setStyleSheet(
            QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 0 6px; font-size: 11px;")
                .arg(amber.name(), withOpacity(amber, 0.15).name(QColor::HexArgb)));
        first->addWidget(badge);
    }
    first->addStretch(1);
    info->addLayout(first);
    // An example of the finished line is "Parallel   ·   5 requests   ·   2h ago"; the last part
    // is left out for a preset that has not been run.
    QString chips = (preset.executionMode == PresetExecutionMode::parallel ? QStringLiteral("Parallel")
                                                                           : QStringLiteral("Sequential")) +
                    QStringLiteral("   ·   %1 requests").arg(preset.selectedRequestIds.size());
    if (preset.lastRunAt) chips += QStringLiteral("   ·   ") + lastRunText(*preset.lastRunAt, services_.clock->now());
    auto* chipLine = label(chips, QStringLiteral("preset_chips"), row);
    chipLine->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(muted.name()));
    info->addWidget(chipLine);
    // The card is the parent of the schedule line, so the line and its subscriptions go when the
    // card is deleted.
    info->addWidget(new PresetScheduleRowView(preset, services_, row));
    layout->addLayout(info, 1);

    // With no counted requests there is no rate to show, and the division below would be by zero.
    if (preset.lastRunTotalCount > 0) {
        // The cast keeps this from being an integer division, which would turn 4 of 5 into 0. As
        // it is, 4 of 5 gives 0.8 and the success colour, 3 of 5 gives 0.6 and the warning colour,
        // and 2 of 5 gives 0.4 and the error colour.
        const double rate = static_cast<double>(preset.lastRunSuccessCount) / preset.lastRunTotalCount;
        const QColor c = runnerColor(rate >= 0.8   ? RunnerColorRole::success
                                     : rate >= 0.5 ? RunnerColorRole::warning
                                                   : RunnerColorRole::error,
                                     dark);
        auto* pill = label(QStringLiteral("%1/%2").arg(preset.lastRunSuccessCount).arg(preset.lastRunTotalCount),
                           QStringLiteral("preset_success_rate"), row);
        pill->setProperty("rateColor", c);
        pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px;")
                                .arg(c.name(), withOpacity(c, 0.15).name(QColor::HexArgb)));
        pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(pill, 0, Qt::AlignVCenter);
    }
    // While the preset runs, the button shows its loading state and takes no clicks, so a second
    // run cannot be started from here.
    auto* run = new ButtonWidget({.text = QStringLiteral("Run"),
                                  .onPressed =
                                      [this, preset] {
                                          if (actions_.onRun) actions_.onRun(preset);
                                      },
                                  .size = ButtonSize::small,
                                  .icon = U'\uE768',
                                  .isLoading = running,
                                  .isDisabled = running},
                                 row);
    run->setObjectName(QStringLiteral("preset_run"));
    run->setAccessibleName(QStringLiteral("Run"));
    layout->addWidget(run);

    auto* more = toolButton(QStringLiteral("\u22EF"), QStringLiteral("preset_more"), row);
    more->setAccessibleName(QStringLiteral("More actions"));
    more->setToolTip(QStringLiteral("More actions"));
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(more);
    menu->setObjectName(QStringLiteral("preset_menu"));
    // Adds a menu entry with the key as its object name. The lambda captures by reference but is
    // used only within this function; what the entry keeps is its own copy of the action.
    auto add = [&](const QString& text, const QString& key, std::function<void()> action) {
        auto* a = menu->addAction(text);
        a->setObjectName(key);
        connect(a, &QAction::triggered, this, [action = std::move(action)] { action(); });
    };
    add(QStringLiteral("Edit"), QStringLiteral("edit"), [this, preset] {
        if (actions_.onEdit) actions_.onEdit(preset);
    });
    add(QStringLiteral("Duplicate"), QStringLiteral("duplicate"),
        [this, id = preset.id] { services_.presets->add(DuplicatePreset{id}); });
    add(preset.isDefault ? QStringLiteral("Remove default") : QStringLiteral("Set as default"),
        QStringLiteral("toggle_default"), [this, id = preset.id] { services_.presets->add(ToggleDefaultPreset{id}); });
    // This handler decides whether the entry exists at all, so its action calls it without a
    // further check. Edit and the schedule settings are always listed and test their handlers when
    // chosen.
    if (actions_.onExport)
        add(QStringLiteral("Export to YAML"), QStringLiteral("export"), [this, preset] { actions_.onExport(preset); });
    add(QStringLiteral("Advanced schedule settings…"), QStringLiteral("schedule"), [this, preset] {
        if (actions_.onSchedule) actions_.onSchedule(preset);
    });
    menu->addSeparator();
    add(QStringLiteral("Delete"), QStringLiteral("delete"), [this, preset] { confirmDelete(preset); });
    more->setMenu(menu);
    layout->addWidget(more);
    // Set only on cards of running presets; the others do not have the property.
    if (running) row->setProperty("running", true);
    return row;
}

void RunnerPresetsView::confirmDelete(const RunnerPreset& preset) {
    // The dialog returns only once it is answered, and the view may be destroyed in the meantime.
    // The guarded pointer turns null then, and no event is sent through a view that is gone.
    QPointer<RunnerPresetsView> self(this);
    const auto confirmed = CommonDeletionDialog::show(
        this, QStringLiteral("Delete Preset"),
        QStringLiteral("Are you sure you want to delete \"%1\"?\nThis action cannot be undone.").arg(qs(preset.name)));
    // Only an explicit yes deletes. The card disappears later, when the bloc has deleted the
    // preset and reloaded the list.
    if (confirmed == true && self) self->services_.presets->add(DeletePreset{preset.id});
}

}  // namespace tolvo
