/*
 * Lets the user create, edit, delete or try out the schedule of one runner preset, in a modal
 * dialog. The controls change nothing themselves: each hands an event to the bloc, whose change
 * signal calls render(), and render() copies the bloc's state back into the widgets. The
 * constructor lays out a loading page, a form page and a footer once, then renders and asks for
 * the stored schedule. The title bar, status box and frequency dropdown depend on loaded data, so
 * empty host layouts hold their places until a render fills them. The dialog closes with true when
 * the state says it is closed, and with false from Cancel or the title bar.
 */
#include "presentation/runner/runner_schedule_dialog.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "presentation/dialogs/progress_ring.h"
#include "presentation/runner/runner_glyphs.h"
#include "presentation/runner/runner_progress_view.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/modal_dialog.h"
#include "services/runner/runner_scheduler.h"

namespace tolvo {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QLabel* textLine(const QString& text, const QString& name, QWidget* parent, bool wrap = false) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    // An empty label is announced by its object name, so a caller that starts with empty text and
    // wants a readable name has to set one afterwards, as the error label does.
    l->setAccessibleName(text.isEmpty() ? name : text);
    l->setWordWrap(wrap);
    return l;
}

ButtonWidget* button(ButtonProps props, const QString& name, QWidget* parent) {
    auto* b = new ButtonWidget(std::move(props), parent);
    b->setObjectName(name);
    // The caption is read back from the button because props was moved into it on construction and
    // may no longer hold the text.
    b->setAccessibleName(b->props().text);
    return b;
}

// A section header: a bold line with a rule under it.
QLabel* sectionHeader(const QString& text, const QString& name, QWidget* parent) {
    auto* l = textLine(text, name, parent);
    l->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 13px; padding-top: 8px;"));
    // A styled label indents its text by half an "x": the header stands at the column's left edge.
    l->setIndent(0);
    return l;
}

// The text button of a dangerous action: the error colour, tinted under the pointer.
class DangerGhostButton : public QToolButton {
public:
    DangerGhostButton(const QString& text, bool dark, QWidget* parent) : QToolButton(parent) {
        const QColor error = runnerColor(RunnerColorRole::error, dark);
        setText(text);
        // The pixmap is drawn for the widget's pixel ratio and in the error colour, since the
        // style sheet's color property reaches the text but not a ready-made pixmap.
        setIcon(QIcon(glyphPixmap(glyph::kDelete, 14, error, devicePixelRatioF())));
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setCursor(Qt::PointingHandCursor);
        // The tints are written as HexArgb because QColor::name() without a format leaves out the
        // alpha, which would turn the faint hover and pressed backgrounds into solid error colour.
        setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; border-radius: 4px; padding: 5px 10px; "
                                     "background: transparent; }"
                                     "QToolButton:hover { background: %2; }"
                                     "QToolButton:pressed { background: %3; }")
                          .arg(error.name(), withOpacity(error, 0.08).name(QColor::HexArgb),
                               withOpacity(error, 0.16).name(QColor::HexArgb)));
        FocusRing::attach(this, 4);
    }
};

}  // namespace

// Whether a status is stored decides the wording, not the counts: without one the result is "Never
// run" even if the other fields hold numbers. With status "completed", 3 of 5 passed and a
// duration of 12.34, the text is "completed — 3/5 passed in 12.3s".
QString scheduleLastRunText(const RunnerSchedule& s) {
    if (!s.lastRunStatus) return QStringLiteral("Never run");
    return QStringLiteral("%1 — %2/%3 passed in %4s")
        .arg(qs(*s.lastRunStatus))
        .arg(s.lastRunSuccessCount)
        .arg(s.lastRunTotalCount)
        .arg(QString::number(s.lastRunDuration, 'f', 1));
}

// Builds the whole widget tree once; later state changes go through render(). The args are moved
// into args_ first, so the body must read args_ and not the parameter.
RunnerScheduleDialog::RunnerScheduleDialog(RunnerScheduleDialogArgs args, RunnerScheduleDialogServices services,
                                           std::shared_ptr<RunnerScheduleRepository> schedules, QWidget* parent)
    : ContentDialog(QStringLiteral("Schedule run"), parent), args_(std::move(args)), services_(services) {
    setObjectName(QStringLiteral("runner_schedule_dialog"));
    setBarrierDismissible(false);
    useOwnTitleBar();
    setPanelSize(QSize(540, 640));
    // The bloc is created before the widgets whose handlers post to it. It gets the same scheduler
    // and clock that the dialog keeps in services_, so both judge times by one clock.
    bloc_ = std::make_unique<ScheduleDialogBloc>(ScheduleDialogOptions{.schedules = std::move(schedules),
                                                                       .manager = services_.scheduler,
                                                                       .notifier = services_.notifier,
                                                                       .clock = services_.clock,
                                                                       .presetId = args_.presetId,
                                                                       .workspaceId = args_.workspaceId});
    const bool dark = isDarkTheme();

    auto* frame = new QWidget(this);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Stays empty here; renderTitle() puts the bar in once it knows whether a schedule exists, and
    // swaps it when that changes.
    auto* titleArea = new QWidget(frame);
    titleHost_ = new QVBoxLayout(titleArea);
    titleHost_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(titleArea);

    // The order in which pages are added is a contract with render(), which picks them by index: 0
    // is the loading ring, 1 is the form.
    pages_ = new QStackedWidget(frame);
    pages_->setObjectName(QStringLiteral("schedule_pages"));
    auto* loading = new QWidget(pages_);
    loading->setObjectName(QStringLiteral("schedule_loading"));
    loading->setFixedHeight(120);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new ProgressRing(32, loading), 0, Qt::AlignCenter);
    pages_->addWidget(loading);

    auto* scroll = new QScrollArea(pages_);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("schedule_body_scroll"));
    scroll->setAccessibleName(QStringLiteral("Schedule"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without this the viewport would paint its own background over the dialog panel's.
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("schedule_body"));
    auto* form = new QVBoxLayout(body);
    form->setContentsMargins(20, 16, 20, 16);
    form->setSpacing(8);
    const QColor muted = runnerColor(RunnerColorRole::inactive, dark);
    auto* caption = textLine(QStringLiteral("For preset \"%1\"").arg(args_.presetName),
                             QStringLiteral("schedule_caption"), body, true);
    caption->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(muted.name()));
    form->addWidget(caption);
    // Reserves the place of the status box between the caption and the first section. The layout
    // is nested in the form, so its parentWidget() resolves to the body, and buildStatus() uses
    // that as the box's parent.
    statusHost_ = new QVBoxLayout();
    statusHost_->setContentsMargins(0, 0, 0, 0);
    form->addLayout(statusHost_);
    form->addWidget(sectionHeader(QStringLiteral("Schedule"), QStringLiteral("schedule_section_schedule"), body));
    form->addWidget(textLine(QStringLiteral("Frequency"), QStringLiteral("schedule_frequency_label"), body));
    frequencyHost_ = new QVBoxLayout();
    frequencyHost_->setContentsMargins(0, 0, 0, 0);
    form->addLayout(frequencyHost_);
    // Created with a label only. The value, the handler and the disabled state come from render(),
    // so the checkbox does not post events until the first render of the form page.
    enabled_ = new CheckboxWidget({.label = QStringLiteral("Enabled")}, body);
    enabled_->setObjectName(QStringLiteral("schedule_enabled"));
    enabled_->setAccessibleName(QStringLiteral("Enabled"));
    form->addWidget(enabled_, 0, Qt::AlignLeft);
    form->addWidget(
        sectionHeader(QStringLiteral("Notifications"), QStringLiteral("schedule_section_notifications"), body));
    notify_ = new CheckboxWidget({.label = QStringLiteral("Notify on completion")}, body);
    notify_->setObjectName(QStringLiteral("schedule_notify"));
    notify_->setAccessibleName(QStringLiteral("Notify on completion"));
    form->addWidget(notify_, 0, Qt::AlignLeft);
    // Groups the test button and its hint under one widget so that render() can hide both together
    // when notifications are off. The left margin of 28 sets them in from the checkbox they belong
    // to.
    testRow_ = new QWidget(body);
    testRow_->setObjectName(QStringLiteral("schedule_test_row"));
    auto* testLayout = new QVBoxLayout(testRow_);
    testLayout->setContentsMargins(28, 0, 0, 0);
    test_ = button({.text = QStringLiteral("Send test notification"),
                    .onPressed = [this] { bloc_->add(SendScheduleTestNotification{}); },
                    .variant = ButtonVariant::secondary,
                    .size = ButtonSize::small,
                    .icon = glyph::kInfo},
                   QStringLiteral("schedule_test_notification"), testRow_);
    testLayout->addWidget(test_, 0, Qt::AlignLeft);
#ifdef Q_OS_WIN
    const QString hint = QStringLiteral(
        "If toasts don't appear, check Windows Settings → System → Notifications and make sure they're enabled for "
        "Tolvo and that Focus Assist isn't suppressing them.");
#else
    const QString hint = QStringLiteral(
        "If notifications don't appear, check your desktop's notification settings and make sure they're enabled for "
        "Tolvo and that Do Not Disturb isn't suppressing them.");
#endif
    hint_ = textLine(hint, QStringLiteral("schedule_test_hint"), testRow_, true);
    hint_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(muted.name()));
    testLayout->addWidget(hint_);
    form->addWidget(testRow_);
    error_ = textLine(QString(), QStringLiteral("schedule_error"), body, true);
    // Replaces the object name that textLine() used as the accessible name, as the text is empty
    // at this point.
    error_->setAccessibleName(QStringLiteral("Error"));
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QColor errorColor = runnerColor(RunnerColorRole::error, dark);
    error_->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 6px; "
                                         "padding: 8px;")
                              .arg(errorColor.name(), withOpacity(errorColor, 0.08).name(QColor::HexArgb),
                                   withOpacity(errorColor, 0.35).name(QColor::HexArgb)));
    form->addWidget(error_);
    form->addStretch(1);
    scroll->setWidget(body);
    pages_->addWidget(scroll);
    column->addWidget(pages_, 1);

    footer_ = new QWidget(frame);
    footer_->setObjectName(QStringLiteral("schedule_footer"));
    auto* footer = new QHBoxLayout(footer_);
    footer->setContentsMargins(20, 8, 20, 16);
    delete_ = new DangerGhostButton(QStringLiteral("Delete schedule"), dark, footer_);
    delete_->setObjectName(QStringLiteral("schedule_delete"));
    delete_->setAccessibleName(QStringLiteral("Delete schedule"));
    // This is a plain QToolButton, not a ButtonWidget, so it has no onPressed prop and is wired
    // through the Qt signal instead.
    connect(delete_, &QAbstractButton::clicked, this, [this] { bloc_->add(DeleteScheduleDialog{}); });
    footer->addWidget(delete_);
    footer->addStretch(1);
    cancel_ = button({.text = QStringLiteral("Cancel"),
                      .onPressed = [this] { closeWith(false); },
                      .variant = ButtonVariant::secondary},
                     QStringLiteral("schedule_cancel"), footer_);
    footer->addWidget(cancel_);
    save_ = button({.text = QStringLiteral("Schedule"), .onPressed = [this] { bloc_->add(SaveScheduleDialog{}); }},
                   QStringLiteral("schedule_save"), footer_);
    footer->addWidget(save_);
    column->addWidget(footer_);
    setContent(frame);

    // The order matters: the connection has to exist before the load event is added, or a state
    // change caused by loading could go unseen. The render in between sets the title and the page
    // for the initial state. Passing this as the context ends the connection with the dialog.
    connect(bloc_.get(), &BlocBase::changed, this, [this] { render(); });
    render();
    bloc_->add(LoadScheduleDialog{});
}

RunnerScheduleDialog::~RunnerScheduleDialog() = default;

// Runs the dialog modally and returns once it has closed. A missing scheduler and a scheduler
// without a repository are treated alike: the user gets a short message instead of a form that
// would have nowhere to save.
void RunnerScheduleDialog::show(QWidget* context, RunnerScheduleDialogArgs args,
                                RunnerScheduleDialogServices services) {
    auto schedules = services.scheduler ? services.scheduler->scheduleRepository() : nullptr;
    if (!schedules) {
        ModalDialog<ContentDialog> dialog(QStringLiteral("Scheduler unavailable"), context);
        auto* d = dialog.get();
        d->setObjectName(QStringLiteral("scheduler_unavailable"));
        d->setAccessibleName(QStringLiteral("Scheduler unavailable"));
        d->setPanelSize(QSize(420, 200));
        d->setContent(textLine(QStringLiteral("The runner scheduler is not configured for this workspace yet. Try "
                                              "again after the workspace finishes loading."),
                               QStringLiteral("scheduler_unavailable_text"), d, true));
        // Capturing the raw pointer works because the local ModalDialog outlives exec(), and the
        // button can only be pressed while that runs.
        d->addAction(button({.text = QStringLiteral("OK"), .onPressed = [d] { d->closeWith(true); }},
                            QStringLiteral("scheduler_unavailable_ok"), d));
        dialog.exec();
        return;
    }
    ModalDialog<RunnerScheduleDialog> dialog(std::move(args), services, std::move(schedules), context);
    dialog.exec();
}

bool RunnerScheduleDialog::isLoading() const {
    return bloc_->state().loading;
}

void RunnerScheduleDialog::renderTitle() {
    const QString title = bloc_->state().schedule ? QStringLiteral("Edit schedule") : QStringLiteral("Schedule run");
    // Most renders leave the title alone, and returning here keeps the existing bar and its close
    // button. It is rebuilt when a schedule appears in or leaves the state.
    if (title == title_) return;
    title_ = title;
    setAccessibleName(title);
    setWindowTitle(title);
    while (auto* item = titleHost_->takeAt(0)) {
        // Taking an item out of a layout hands over the item but not its widget, so each is
        // released separately. The widget goes through deleteLater() because a render may be
        // running inside one of its own event handlers.
        if (auto* w = item->widget()) w->deleteLater();
        delete item;
    }
    auto* bar = new DialogTitleBar(
        title, [this] { closeWith(false); }, nullptr, titleHost_->parentWidget());
    bar->setObjectName(QStringLiteral("schedule_title_bar"));
    bar->setAccessibleName(title);
    if (auto* close = bar->closeButton()) {
        close->setObjectName(QStringLiteral("schedule_close"));
        close->setAccessibleName(QStringLiteral("Close"));
    }
    titleHost_->addWidget(bar);
}

// Takes one of three routes: an interval already shown changes nothing, a listed one is set on the
// existing dropdown, and an unlisted one gets a new dropdown built around it. The first call has
// no dropdown yet and so always builds.
void RunnerScheduleDialog::renderFrequency() {
    const auto& s = bloc_->state();
    if (frequency_ && shownInterval_ == s.interval) return;
    shownInterval_ = s.interval;
    // A choice keeps the control, and the keyboard on it.
    const auto& codes = SchedulerInterval::codes();
    if (frequency_ && std::find(codes.begin(), codes.end(), s.interval) != codes.end())
        return static_cast<CustomDropdown<std::string>*>(frequency_)->setValue(s.interval);
    if (frequency_) frequency_->deleteLater();
    auto* dropdown = new CustomDropdown<std::string>(
        s.interval, SchedulerInterval::codes(),
        [this](std::string code) { bloc_->add(ChooseScheduleInterval{std::move(code)}); },
        [](const std::string& code) { return qs(SchedulerInterval::displayName(code)); },
        frequencyHost_->parentWidget());
    dropdown->setObjectName(QStringLiteral("schedule_frequency"));
    dropdown->setAccessibleName(QStringLiteral("Frequency"));
    dropdown->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    frequencyHost_->addWidget(dropdown);
    frequency_ = dropdown;
}

// Called by render() only while status_ is unset, so the box shows the schedule as it stood when
// the first state carrying one was rendered.
QWidget* RunnerScheduleDialog::buildStatus(const RunnerSchedule& schedule) {
    const bool dark = isDarkTheme();
    const QColor muted = runnerColor(RunnerColorRole::inactive, dark);
    auto* box = new QFrame(statusHost_->parentWidget());
    box->setObjectName(QStringLiteral("schedule_status"));
    box->setAccessibleName(QStringLiteral("Status"));
    // The selector names this box because QLabel derives from QFrame: a bare QFrame rule would
    // draw the border around every label inside as well.
    box->setStyleSheet(QStringLiteral("QFrame#schedule_status { border: 1px solid %1; border-radius: 8px; }")
                           .arg(withOpacity(muted, 0.4).name(QColor::HexArgb)));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    auto* head = new QHBoxLayout();
    auto* title = textLine(QStringLiteral("Status"), QStringLiteral("schedule_status_title"), box);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    head->addWidget(title, 1);
    head->addWidget(button({.text = QStringLiteral("Run schedule now"),
                            .onPressed = [this] { bloc_->add(RunScheduleDialogNow{}); },
                            .variant = ButtonVariant::secondary,
                            .size = ButtonSize::small,
                            .icon = runner_glyph::kPlaySolid},
                           QStringLiteral("schedule_run_now"), box));
    layout->addLayout(head);
    // Adds one label and value row. The fixed label width makes the values of separate rows line
    // up, and the "_label" suffix keeps the two object names distinct.
    auto line = [&](const QString& label, const QString& value, const QString& name) {
        auto* row = new QHBoxLayout();
        auto* l = textLine(label, name + QStringLiteral("_label"), box);
        l->setFixedWidth(80);
        l->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(muted.name()));
        row->addWidget(l);
        row->addWidget(textLine(value, name, box), 1);
        layout->addLayout(row);
    };
    line(QStringLiteral("Next run"), qs(schedule.nextRunDescription(services_.clock->now())),
         QStringLiteral("schedule_next_run"));
    line(QStringLiteral("Last run"), scheduleLastRunText(schedule), QStringLiteral("schedule_last_run"));
    // The pill is derived from the failure count alone, not from the enabled flag. A count of 0
    // shows nothing, 1 gives "1 consecutive failure", 2 gives "2 consecutive failures" while below
    // the limit, and from kScheduleFailureLimit upwards it turns to the error look with the
    // "Auto-disabled" wording.
    if (const int n = schedule.consecutiveFailureCount; n > 0) {
        const bool off = n >= kScheduleFailureLimit;
        const QString text =
            off ? QStringLiteral("Auto-disabled · %1 consecutive failures").arg(n)
                : QStringLiteral("%1 consecutive failure%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
        auto* pill = new StatusPill(text, off ? StatusPillVariant::error : StatusPillVariant::warning, glyph::kWarning,
                                    false, box);
        pill->setObjectName(QStringLiteral("schedule_failures"));
        pill->setAccessibleName(text);
        layout->addWidget(pill, 0, Qt::AlignLeft);
    }
    return box;
}

// Brings every widget in line with the bloc's state. It runs after each change, so every step must
// be harmless when repeated with the same state.
void RunnerScheduleDialog::render() {
    const auto& s = bloc_->state();
    // Checked before anything else, so a finished dialog closes without touching its widgets
    // again.
    if (s.closed) {
        closeWith(true);
        return;
    }
    renderTitle();
    pages_->setCurrentIndex(s.loading ? 0 : 1);
    footer_->setVisible(!s.loading);
    // While loading, the form fields are left as they are, because the state does not yet hold the
    // values to show; only the title, page and footer have been updated by now.
    if (s.loading) return;
    if (s.schedule && !status_) {
        status_ = buildStatus(*s.schedule);
        statusHost_->addWidget(status_);
    }
    renderFrequency();
    // The label is repeated because setProps() is given a complete set of props, and one left out
    // would fall back to its default. While the bloc is busy both checkboxes are disabled, so the
    // choices cannot change under a running operation.
    enabled_->setProps({.onChanged = [this](bool v) { bloc_->add(SetScheduleEnabled{v}); },
                        .value = s.enabled,
                        .label = QStringLiteral("Enabled"),
                        .isDisabled = s.busy});
    notify_->setProps({.onChanged = [this](bool v) { bloc_->add(SetScheduleNotify{v}); },
                       .value = s.notify,
                       .label = QStringLiteral("Notify on completion"),
                       .isDisabled = s.busy});
    testRow_->setVisible(s.notify);
    error_->setVisible(s.error.has_value());
    error_->setText(s.error ? qs(*s.error) : QString());
    // There is only something to delete once a schedule is stored, so a new one shows just Cancel
    // and Schedule.
    delete_->setVisible(s.schedule.has_value());
    delete_->setEnabled(!s.busy);
    // Starts from the current props so that the onPressed handler given in the constructor
    // survives; only the caption and the loading state are replaced.
    auto props = save_->props();
    props.text = s.schedule ? QStringLiteral("Save") : QStringLiteral("Schedule");
    props.isLoading = s.busy;
    save_->setProps(props);
    save_->setAccessibleName(props.text);
}

// Lists the captions from left to right. isVisibleTo(footer_) asks whether a button would show if
// the footer did, so the answer holds even while the footer or the whole dialog is hidden.
QStringList RunnerScheduleDialog::footerCaptions() const {
    QStringList out;
    if (delete_->isVisibleTo(footer_)) out << delete_->text();
    for (auto* b : {cancel_, save_})
        if (b->isVisibleTo(footer_)) out << b->props().text;
    return out;
}

// Finds a button by its present caption, hidden ones included, so "Delete schedule" is found even
// when footerCaptions() leaves it out. The save button answers to "Schedule" or "Save" depending
// on the last render, and an unknown caption gives nullptr.
QAbstractButton* RunnerScheduleDialog::footerButton(const QString& caption) const {
    if (delete_->text() == caption) return delete_;
    for (auto* b : {cancel_, save_})
        if (b->props().text == caption) return b;
    return nullptr;
}

}  // namespace tolvo
