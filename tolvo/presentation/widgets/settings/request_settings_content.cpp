/*
 * Shows one level's request settings on a stack of three pages: a loading ring, the tabbed editor
 * and a failure text. An edit leaves the editor as an event to the page's own bloc, and the state
 * that comes back passes first through render, which redraws the page, then through react, which
 * shows notices and may add a further event. Saving needs a loaded state and a yes from
 * confirmSettingsSave, and a follow-up given to save waits in afterSave_ until the saved state
 * arrives. A reset travels as an ordinary edit, so it still has to be saved.
 */
#include "presentation/widgets/settings/request_settings_content.h"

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
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/settings/request_settings_tabs.h"
#include "presentation/widgets/settings/settings_save_check.h"

namespace tolvo {

namespace {

constexpr auto kInfoBarTime = std::chrono::seconds(3);
// These are positions in pages_, so they must match the order in which the constructor adds the
// progress, editor and failure widgets.
constexpr int kProgressPage = 0, kEditorPage = 1, kFailurePage = 2;

}  // namespace

QString RequestSettingsContent::levelTitle(SettingsLevel level) {
    switch (level) {
        case SettingsLevel::global:
            return QStringLiteral("Global Request Defaults");
        case SettingsLevel::collection:
            return QStringLiteral("Collection Settings");
        // The request case leaves the switch for the last return, which also serves a value that
        // matches no enumerator.
        case SettingsLevel::request:
            break;
    }
    return QStringLiteral("Request Settings");
}

RequestSettingsContent::RequestSettingsContent(RequestSettingsContentArgs args, QWidget* parent)
    : Themed<QWidget>(parent), args_(std::move(args)) {
    setObjectName(QStringLiteral("requestSettingsContent"));
    // Made before the editor, whose change callback dereferences bloc_.
    bloc_ = std::make_unique<RequestSettingsBloc>(args_.repository);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    if (args_.showHeader) {
        auto* header = new QHBoxLayout;
        auto* icon = new GlyphView(glyph::kSettings, 20, this);
        icon->setColor(theme().accentColor().normal);
        header->addWidget(icon);
        auto* title = new QLabel(levelTitle(args_.level), this);
        title->setObjectName(QStringLiteral("requestSettingsTitle"));
        title->setProperty("role", QStringLiteral("header"));
        header->addWidget(title);
        // Without a header pill_ stays null, which is why render tests it before showing or hiding
        // it.
        pill_ = new StatusPill(QStringLiteral("Unsaved"), StatusPillVariant::warning, std::nullopt, false, this);
        pill_->setObjectName(QStringLiteral("unsavedPill"));
        pill_->setAccessibleName(QStringLiteral("Unsaved"));
        header->addWidget(pill_);
        header->addStretch(1);
        v->addLayout(header);
    }
    pages_ = new QStackedWidget(this);
    auto* progress = new QWidget(pages_);
    progress->setObjectName(QStringLiteral("settingsLoading"));
    progress->setAccessibleName(QStringLiteral("Loading settings"));
    auto* pv = new QVBoxLayout(progress);
    pv->addWidget(new ProgressRing(32, progress), 0, Qt::AlignCenter);
    pages_->addWidget(progress);
    editor_ = new RequestSettingsEditor(
        {.onSettingsChanged = [this](const RequestSettingsModel& s) { bloc_->add(UpdateRequestSettings{s}); },
         .showCollectionOption = false,
         .level = args_.level},
        nullptr, pages_);
    pages_->addWidget(editor_);
    failure_ = new QLabel(QStringLiteral("Failed to load settings"), pages_);
    failure_->setObjectName(QStringLiteral("settingsLoadFailure"));
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setWordWrap(true);
    pages_->addWidget(failure_);
    v->addWidget(pages_, 1);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    reset_ = new ButtonWidget({.text = QStringLiteral("Reset to Defaults"),
                               .onPressed = [this] { confirmReset(); },
                               .variant = ButtonVariant::secondary,
                               .icon = 0xE7A7},
                              this);
    reset_->setObjectName(QStringLiteral("resetSettingsButton"));
    reset_->setAccessibleName(QStringLiteral("Reset to Defaults"));
    // Save starts without a press handler; render gives it one while there is something unsaved.
    save_ = new ButtonWidget({.text = QStringLiteral("Save"), .icon = glyph::kSave}, this);
    save_->setObjectName(QStringLiteral("saveSettingsButton"));
    save_->setAccessibleName(QStringLiteral("Save"));
    footer->addWidget(reset_);
    footer->addWidget(save_);
    v->addLayout(footer);
    setStyleSheet(settingsStyleSheet(theme()));

    // The listener is in place before the load event goes in, so no state of that load can be
    // missed. The order inside it matters too: react may add an event, and by then the page
    // already shows the state that caused it.
    subscription_ = bloc_->listen([this](const RequestSettingsState& state) {
        render(state);
        react(state);
    });
    // The first state is drawn but not passed to react, as it calls for no notice.
    render(bloc_->state());
    bloc_->add(LoadSettingsByLevel{.level = args_.level, .collectionId = args_.collectionId});
}

// Members are destroyed in reverse order of declaration, so subscription_ goes before the bloc it
// listens to.
RequestSettingsContent::~RequestSettingsContent() = default;

// Picks the page. Loading wins even when settings are known; otherwise settings from the state, or
// else those the bloc still holds, keep the editor up. An error after a good load therefore leaves
// the editor in place, while an error with nothing loaded shows the failure page.
void RequestSettingsContent::render(const RequestSettingsState& state) {
    const RequestSettingsModel* shown = settingsOf(state);
    if (!shown && bloc_->currentSettings()) shown = &*bloc_->currentSettings();
    if (std::holds_alternative<RequestSettingsLoading>(state) ||
        (!shown && std::holds_alternative<RequestSettingsInitial>(state))) {
        pages_->setCurrentIndex(kProgressPage);
    } else if (shown) {
        editor_->render(*shown);
        pages_->setCurrentIndex(kEditorPage);
    } else {
        const auto* error = std::get_if<RequestSettingsError>(&state);
        QString text = QStringLiteral("Failed to load settings");
        if (error && error->details) text += QStringLiteral("\n") + QString::fromStdString(*error->details);
        failure_->setText(text);
        pages_->setCurrentIndex(kFailurePage);
    }
    // The tolvo:: prefix reaches the free function, which the member of the same name would
    // otherwise hide.
    const bool unsaved = tolvo::hasUnsavedChanges(state);
    if (pill_) pill_->setVisible(unsaved);
    auto props = save_->props();
    props.onPressed = unsaved ? std::function<void()>([this] { save(); }) : std::function<void()>{};
    save_->setProps(props);
}

bool RequestSettingsContent::hasUnsavedChanges() const {
    return tolvo::hasUnsavedChanges(bloc_->state());
}

// Does nothing unless the state is loaded and no prompt is running. asking_ turns away a second
// save that arrives while confirmSettingsSave waits for an answer, and loaded is not read again
// after that call.
void RequestSettingsContent::save(std::function<void()> then) {
    const auto* loaded = std::get_if<RequestSettingsLoaded>(&bloc_->state());
    if (!loaded || asking_) return;
    asking_ = true;
    const bool go = confirmSettingsSave(this, loaded->settings);
    asking_ = false;
    if (!go) return;
    // Kept only after the yes, so a refused save leaves no follow-up behind, and set before the
    // event so react finds it however soon the saved state comes.
    afterSave_ = std::move(then);
    bloc_->add(SaveSettingsByLevel{.level = args_.level, .collectionId = args_.collectionId});
}

// Closes a save. Saved runs the follow-up once, since std::exchange empties the member first;
// validated and error states drop it and hand the bloc its current settings again as an edit.
// After a failed load there are none to hand back, so the failure page stays.
void RequestSettingsContent::react(const RequestSettingsState& state) {
    if (std::holds_alternative<RequestSettingsSaved>(state)) {
        displayInfoBar(this,
                       {.title = QStringLiteral("Settings saved successfully"), .severity = InfoBarSeverity::success},
                       kInfoBarTime, *args_.timers);
        if (args_.onSaved) args_.onSaved();
        // What follows may remove this page: never inside its holder's emit.
        if (auto then = std::exchange(afterSave_, {})) QTimer::singleShot(0, this, std::move(then));
    } else if (std::holds_alternative<RequestSettingsValidated>(state)) {
        afterSave_ = {};
        if (bloc_->currentSettings()) bloc_->add(UpdateRequestSettings{*bloc_->currentSettings()});
    } else if (const auto* error = std::get_if<RequestSettingsError>(&state)) {
        afterSave_ = {};
        displayInfoBar(this, {.title = QString::fromStdString(error->message), .severity = InfoBarSeverity::error},
                       kInfoBarTime, *args_.timers);
        if (bloc_->currentSettings()) bloc_->add(UpdateRequestSettings{*bloc_->currentSettings()});
    }
}

// The answer is read as soon as show returns, and the handler writes to a local by reference, so
// this relies on show returning only after the dialog has closed.
void RequestSettingsContent::confirmReset() {
    bool confirmed = false;
    CommonActionDialog::show(this, {.title = QStringLiteral("Reset Settings"),
                                    .message = QStringLiteral("Are you sure you want to reset all settings to their "
                                                              "default values? This action cannot be undone."),
                                    .positiveButtonText = QStringLiteral("Reset"),
                                    .onPositivePressed = [&confirmed] { confirmed = true; }});
    if (!confirmed) return;
    // The request level falls back to its collection; the collection and global levels fall back
    // to system.
    const auto mode = args_.level == SettingsLevel::request ? InheritanceMode::collection : InheritanceMode::system;
    bloc_->add(UpdateRequestSettings{defaultSettingsWithModes(mode)});
    displayInfoBar(this, {.title = QStringLiteral("Settings reset to defaults"), .severity = InfoBarSeverity::success},
                   kInfoBarTime, *args_.timers);
}

}  // namespace tolvo
