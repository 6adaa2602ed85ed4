/*
 * Shows the settings of one request in a modal editor and stores them through a bloc. Edits and
 * button presses become events on the bloc; its states come back through the subscription, where
 * render redraws the page, pill and Save button at once and react shows notices or prompts one
 * event loop turn later. Saving asks for confirmation first, and the dialog closes itself only
 * when the saved state arrives. Closing by hand goes through reject, which first asks about
 * unsaved edits.
 */
#include "presentation/dialogs/settings/request_settings_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/dialogs/progress_ring.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/settings/request_settings_tabs.h"
#include "presentation/widgets/settings/settings_save_check.h"
#include "presentation/widgets/unsaved_changes_dialog/unsaved_changes_dialog.h"

namespace tolvo {

namespace {

constexpr auto kInfoBarTime = std::chrono::seconds(3);
// These indexes must match the order in which the constructor adds the pages to pages_: progress,
// editor, failure.
constexpr int kProgressPage = 0, kEditorPage = 1, kFailurePage = 2;

}  // namespace

RequestSettingsDialog::RequestSettingsDialog(RequestSettingsDialogArgs args, QWidget* parent)
    : ContentDialog(QStringLiteral("Request Settings"), parent), args_(std::move(args)) {
    setObjectName(QStringLiteral("requestSettingsDialog"));
    useOwnTitleBar();
    setPanelSize(QSize(800, 600));
    // Made before the widgets, because the callbacks given to them use bloc_ without a null check.
    bloc_ = std::make_unique<RequestSettingsBloc>(args_.repository);

    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* titleBar = new DialogTitleBar(
        QStringLiteral("Request Settings"), [this] { reject(); }, nullptr, body);
    close_ = titleBar->closeButton();
    if (close_) {
        close_->setObjectName(QStringLiteral("requestSettingsClose"));
        close_->setAccessibleName(QStringLiteral("Close"));
    }
    v->addWidget(titleBar);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(16, 12, 16, 12);
    inner->setSpacing(12);  // a layout in one of no spacing takes none of its own
    pages_ = new QStackedWidget(body);
    auto* progress = new QWidget(pages_);
    auto* pv = new QVBoxLayout(progress);
    pv->addWidget(new ProgressRing(32, progress), 0, Qt::AlignCenter);
    pages_->addWidget(progress);
    auto* pill = new StatusPill(QStringLiteral("Unsaved"), StatusPillVariant::warning);
    pill->setObjectName(QStringLiteral("unsavedPill"));
    pill->setAccessibleName(QStringLiteral("Unsaved"));
    pill_ = pill;
    // The pill has no parent here and is handed to the editor for placement; pill_ stays behind so
    // that render can show or hide it.
    editor_ = new RequestSettingsEditor(
        {.onSettingsChanged = [this](const RequestSettingsModel& s) { bloc_->add(UpdateRequestSettings{s}); },
         .showCollectionOption = showCollectionOption(),
         .level = SettingsLevel::request},
        pill, pages_);
    pages_->addWidget(editor_);
    failure_ = new QLabel(QStringLiteral("Failed to load settings"), pages_);
    failure_->setObjectName(QStringLiteral("settingsLoadFailure"));
    failure_->setAlignment(Qt::AlignCenter);
    pages_->addWidget(failure_);
    inner->addWidget(pages_, 1);
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addStretch(1);
    reset_ = new ButtonWidget({.text = QStringLiteral("Reset to Defaults"),
                               .onPressed = [this] { confirmReset(); },
                               .variant = ButtonVariant::secondary,
                               .icon = 0xE7A7},
                              body);
    reset_->setObjectName(QStringLiteral("resetSettingsButton"));
    reset_->setAccessibleName(QStringLiteral("Reset to Defaults"));
    // Save starts without a handler. render installs one while there are unsaved edits and takes
    // it away again afterwards.
    save_ = new ButtonWidget({.text = QStringLiteral("Save"), .icon = glyph::kSave}, body);
    save_->setObjectName(QStringLiteral("saveSettingsButton"));
    save_->setAccessibleName(QStringLiteral("Save"));
    footer->addWidget(reset_);
    footer->addWidget(save_);
    inner->addLayout(footer);
    v->addLayout(inner, 1);
    setContent(body);
    body->setStyleSheet(settingsStyleSheet(theme()));

    // Subscribed before the load event is added, so that none of the load's states is missed. The
    // delayed call holds its own copy of the state, since the bloc may have moved on by then, and
    // having the dialog as context drops the call if the dialog is destroyed first.
    subscription_ = bloc_->listen([this](const RequestSettingsState& state) {
        render(state);
        // Prompts run their own loop: never inside the holder's emit.
        QTimer::singleShot(0, this, [this, state] { react(state); });
    });
    // Draws the starting state by hand, so that page, pill and button are right before the load
    // reports anything.
    render(bloc_->state());
    bloc_->add(LoadRequestSettings{.requestId = args_.requestId,
                                   .collectionId = args_.collectionId,
                                   .ephemeralSourceId = args_.ephemeralSourceId,
                                   .workspaceId = args_.workspaceId});
}

RequestSettingsDialog::~RequestSettingsDialog() = default;

bool RequestSettingsDialog::showModal(QWidget* parent, RequestSettingsDialogArgs args) {
    // Owned by the window, not by the tab that asked: a tab's content may be rebuilt while the
    // dialog is open, and would take a dialog it owned with it.
    ModalDialog<RequestSettingsDialog> dialog(std::move(args), parent ? parent->window() : nullptr);
    dialog.exec();
    // Closing without a save never gives an answer of true; that comes from closeWith(true) in
    // react.
    return dialog && dialog->answer() == true;
}

// A request id wins: with requestId 7 and ephemeralSourceId 3 this is false. Without a request id,
// both the source and the workspace must be set.
bool RequestSettingsDialog::isEphemeral() const {
    return !args_.requestId && args_.ephemeralSourceId && args_.workspaceId;
}

// An ephemeral tab gets no collection option even when a collection id was passed along.
bool RequestSettingsDialog::showCollectionOption() const {
    return !isEphemeral() && args_.collectionId.has_value();
}

void RequestSettingsDialog::render(const RequestSettingsState& state) {
    const RequestSettingsModel* shown = settingsOf(state);
    // A state that carries no settings, such as an error, falls back to the last ones the bloc
    // holds, so a failure after loading keeps the editor on screen. The failure page is left for
    // when there is nothing to show.
    if (!shown && bloc_->currentSettings()) shown = &*bloc_->currentSettings();
    // Loading shows the ring even if older settings are known; the initial state does so only
    // without any.
    if (std::holds_alternative<RequestSettingsLoading>(state) ||
        (!shown && std::holds_alternative<RequestSettingsInitial>(state))) {
        pages_->setCurrentIndex(kProgressPage);
    } else if (shown) {
        editor_->render(*shown);
        pages_->setCurrentIndex(kEditorPage);
    } else {
        pages_->setCurrentIndex(kFailurePage);
    }
    const bool unsaved = hasUnsavedChanges(state);
    pill_->setVisible(unsaved);
    // Changes a copy of the present props, so the text, icon and other properties survive.
    auto props = save_->props();
    props.onPressed = unsaved ? std::function<void()>([this] { save(); }) : std::function<void()>{};
    save_->setProps(props);
}

void RequestSettingsDialog::react(const RequestSettingsState& state) {
    if (std::holds_alternative<RequestSettingsSaved>(state)) {
        // Shown on the parent where there is one, because this dialog closes on the next statement
        // and would take the notice with it.
        displayInfoBar(parentWidget() ? parentWidget() : this,
                       {.title = QStringLiteral("Settings saved successfully"), .severity = InfoBarSeverity::success},
                       kInfoBarTime, *args_.timers);
        closeWith(true);
    } else if (std::holds_alternative<RequestSettingsReset>(state)) {
        displayInfoBar(this,
                       {.title = QStringLiteral("Settings reset to defaults"), .severity = InfoBarSeverity::success},
                       kInfoBarTime, *args_.timers);
    } else if (const auto* error = std::get_if<RequestSettingsError>(&state)) {
        // Blocks save() while the error prompt runs its own event loop.
        answering_ = true;
        showSettingsError(this, QString::fromStdString(error->message));
        answering_ = false;
        // The dialog may have been closed during the prompt, hence the visibility check. The
        // settings are sent again as an update because save() does nothing while the bloc's state
        // is an error.
        if (isVisible() && bloc_->currentSettings()) bloc_->add(UpdateRequestSettings{*bloc_->currentSettings()});
    }
}

// Returns silently unless settings are loaded and no other prompt is open. The event carries just
// the ids, as the bloc already has the edited settings; the outcome arrives later in react.
void RequestSettingsDialog::save() {
    const auto* loaded = std::get_if<RequestSettingsLoaded>(&bloc_->state());
    if (!loaded || answering_) return;
    answering_ = true;
    const bool go = confirmSettingsSave(this, loaded->settings);
    answering_ = false;
    if (!go) return;
    bloc_->add(SaveRequestSettings{.requestId = args_.requestId,
                                   .collectionId = args_.collectionId,
                                   .ephemeralSourceId = args_.ephemeralSourceId,
                                   .workspaceId = args_.workspaceId});
}

void RequestSettingsDialog::confirmReset() {
    bool confirmed = false;
    // The capture by reference relies on show returning only after the prompt has closed.
    CommonActionDialog::show(this, {.title = QStringLiteral("Reset Settings"),
                                    .message = QStringLiteral("Are you sure you want to reset all settings to their "
                                                              "default values? This action cannot be undone."),
                                    .positiveButtonText = QStringLiteral("Reset"),
                                    .onPositivePressed = [&confirmed] { confirmed = true; },
                                    .barrierDismissible = false});
    if (confirmed)
        bloc_->add(ResetRequestSettingsToDefaults{.requestId = args_.requestId, .collectionId = args_.collectionId});
}

void RequestSettingsDialog::reject() {
    if (!hasUnsavedChanges(bloc_->state())) {
        ContentDialog::reject();
        return;
    }
    const auto action = UnsavedChangesDialog::show(this);
    // Does not close here: react closes once the save has succeeded, so a declined check or a
    // failed save leaves the dialog open with its edits. An answer other than these two also keeps
    // it open.
    if (action == UnsavedChangesAction::saveAndClose)
        save();
    else if (action == UnsavedChangesAction::closeWithoutSaving)
        ContentDialog::reject();
}

}  // namespace tolvo
