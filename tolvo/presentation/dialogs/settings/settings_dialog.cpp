/*
 * Shows the application's settings as a list of categories beside one page, which is built anew at
 * each switch. A tap on a row runs select, and closing runs reject; both pass through leavePage,
 * which holds the move back while the request defaults page has unsaved edits. showPage then
 * retires the old page, builds the next one and rebuilds the list so that the selected row
 * matches. What the dialog needs comes in through services_, where some pages and the update
 * service are optional and simply go unlisted or undrawn when absent.
 */
#include "presentation/dialogs/settings/settings_dialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/required.h"
#include "core/update/auto_update_service.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/widgets/theme_settings_panel.h"
#include "presentation/theme/zoomed_sizes.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/reading_order.h"
#include "presentation/widgets/settings/keyboard_shortcuts_page.h"
#include "presentation/widgets/settings/request_settings_content.h"
#include "presentation/widgets/settings/request_settings_tabs.h"
#include "presentation/widgets/unsaved_changes_dialog/unsaved_changes_dialog.h"

namespace tolvo {

namespace {

// There is no default label, so a compiler that warns about unhandled enumerators can point out a
// new category. Debug leaves the switch to share the final return.
char32_t iconOf(SettingsCategory c) {
    switch (c) {
        case SettingsCategory::theme:
            return 0xE790;
        case SettingsCategory::requestDefaults:
            return glyph::kSettings;
        case SettingsCategory::scripts:
            return 0xE943;
        case SettingsCategory::shortcuts:
            return 0xE765;
        case SettingsCategory::aiIntegration:
            return 0xE99A;
        case SettingsCategory::cliHelper:
            return 0xE756;
        case SettingsCategory::about:
            return glyph::kInfo;
        case SettingsCategory::debug:
            break;
    }
    return 0xEC7A;
}

// The category's numeric value is the index, so value 3 gives "shortcuts". The array must keep the
// order of the enumerators and gain an entry with each new one, or the lookup reads the wrong name
// or past the end. These ids form the object names that sideItem searches for.
QString idOf(SettingsCategory c) {
    static const char* ids[] = {"theme",         "requestDefaults", "scripts", "shortcuts",
                                "aiIntegration", "cliHelper",       "about",   "debug"};
    return QString::fromLatin1(ids[static_cast<int>(c)]);
}

// Fixes just the thin side at one pixel; the layout stretches the other. The colour is settled at
// creation from the dark flag.
QFrame* divider(QWidget* parent, bool vertical, bool dark) {
    auto* line = new QFrame(parent);
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(pick(dark, 0xFF404040, 0xFFE1DFDD).name()));
    return line;
}

}  // namespace

// Serves as both the visible text and the accessible name of a row.
QString SettingsDialog::label(SettingsCategory c) {
    switch (c) {
        case SettingsCategory::theme:
            return QStringLiteral("Theme");
        case SettingsCategory::requestDefaults:
            return QStringLiteral("Request Setting");
        case SettingsCategory::scripts:
            return QStringLiteral("Scripts");
        case SettingsCategory::shortcuts:
            return QStringLiteral("Shortcuts");
        case SettingsCategory::aiIntegration:
            return QStringLiteral("AI Integration");
        case SettingsCategory::cliHelper:
            return QStringLiteral("CLI Helper");
        case SettingsCategory::about:
            return QStringLiteral("About");
        case SettingsCategory::debug:
            break;
    }
    return QStringLiteral("Debug");
}

SettingsDialog::SettingsDialog(SettingsDialogServices services, SettingsCategory initial, QWidget* parent)
    : ContentDialog(QStringLiteral("Settings"), parent), services_(std::move(services)), selected_(initial) {
    // Checked before any page is built, since buildPage dereferences the shortcuts and the timers
    // without looking.
    requireDependency(services_.shortcuts, "SettingsDialog", "the shortcut manager");
    requireDependency(services_.requestSettings, "SettingsDialog", "the request settings repository");
    requireDependency(services_.timers, "SettingsDialog", "a timer factory");
    setObjectName(QStringLiteral("settingsDialog"));
    useOwnTitleBar();
    setPanelSize(QSize(800, 600));
    // Read once here and then kept current by the switch's handler, so an About page that is built
    // again shows the latest choice.
    if (services_.updates) autoUpdateFlag_ = services_.updates->autoCheckEnabled();
    const bool dark = isDarkTheme();
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* titleBar = new DialogTitleBar(
        QStringLiteral("Settings"), [this] { reject(); }, nullptr, body);
    if (auto* close = titleBar->closeButton()) {
        close->setObjectName(QStringLiteral("settingsClose"));
        close->setAccessibleName(QStringLiteral("Close"));
    }
    v->addWidget(titleBar);
    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    side_ = new QWidget(body);
    side_->setObjectName(QStringLiteral("settingsSidePanel"));
    ReadingOrder::markPart(side_);
    side_->setMinimumWidth(200);
    sideColumn_ = new QVBoxLayout(side_);
    sideColumn_->setContentsMargins(8, 12, 8, 12);
    sideColumn_->setSpacing(4);
    columns->addWidget(side_);
    columns->addWidget(divider(body, true, dark));
    content_ = new QWidget(body);
    content_->setObjectName(QStringLiteral("settingsContent"));
    ReadingOrder::markPart(content_);
    auto* cv = new QVBoxLayout(content_);
    // No bottom margin, so that scrolling pages reach the dialog's lower edge. A page that doesn't
    // scroll has to bring its own, as the request defaults page does.
    cv->setContentsMargins(20, 20, 20, 0);
    columns->addWidget(content_, 1);
    v->addLayout(columns, 1);
    setContent(body);
    body->setStyleSheet(settingsStyleSheet(theme()));
    rebuildSidePanel();
    // page_ is still unset at this point, so there is no old page to retire.
    showPage(initial);
}

// Retired pages have no parent, so the dialog's child tree does not delete them, and their
// deferred deletion may not have run yet. They hold callbacks into this dialog and must not
// outlive it. A page that is already gone reads as null here, and deleting null does nothing.
SettingsDialog::~SettingsDialog() {
    for (const auto& page : left_) delete page.data();
}

void SettingsDialog::showModal(QWidget* parent, SettingsDialogServices services, SettingsCategory initial) {
    ModalDialog<SettingsDialog> dialog(std::move(services), initial, parent);
    dialog.exec();
}

// Sets the order of the rows. With no optional page there are four: Theme, Request Setting,
// Shortcuts and About. Debug needs both a developer build and a page to show.
std::vector<SettingsCategory> SettingsDialog::listed() const {
    std::vector<SettingsCategory> out{SettingsCategory::theme, SettingsCategory::requestDefaults};
    if (services_.scriptsPage) out.push_back(SettingsCategory::scripts);
    out.push_back(SettingsCategory::shortcuts);
    if (services_.aiIntegrationPage) out.push_back(SettingsCategory::aiIntegration);
    if (services_.cliHelperPage) out.push_back(SettingsCategory::cliHelper);
    out.push_back(SettingsCategory::about);
    if (services_.developerBuild && services_.debugPage) out.push_back(SettingsCategory::debug);
    return out;
}

// Gives null for a category that has no row at present.
QWidget* SettingsDialog::sideItem(SettingsCategory category) const {
    return side_->findChild<QWidget*>(QStringLiteral("settingsCategory_") + idOf(category));
}

void SettingsDialog::rebuildSidePanel() {
    // A category chosen by keys keeps the keyboard in the panel, on its new row.
    const bool keysInPanel = side_->isAncestorOf(QApplication::focusWidget());
    // takeAt hands over the layout item, which is deleted separately from its widget; spacings and
    // the stretch have no widget. Taking the parent away at once also keeps old rows out of the
    // searches in sideItem and fitSidePanel, where they would share names with the new ones.
    while (auto* item = sideColumn_->takeAt(0)) {
        // Gone from the panel at once; deleted after the tap that may have led here.
        if (auto* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    for (auto category : listed()) {
        auto* item = new SidebarNavigationItem({.icon = iconOf(category),
                                                .label = label(category),
                                                .selected = category == selected_,
                                                .hovered = false,
                                                .onTap = [this, category] { select(category); },
                                                .onHoverEnter = {},
                                                .onHoverExit = {}},
                                               theme(), side_);
        item->setObjectName(QStringLiteral("settingsCategory_") + idOf(category));
        item->setAccessibleName(label(category));
        if (category == SettingsCategory::debug) sideColumn_->addSpacing(4);
        sideColumn_->addWidget(item);
        item->show();  // now, not after the next frame: a hidden row takes no focus
        if (keysInPanel && category == selected_) item->setFocus(Qt::TabFocusReason);
    }
    sideColumn_->addStretch(1);
    fitSidePanel();
}

void SettingsDialog::fitSidePanel() {
    // 200 wide, or wider where a category's name in bold needs it (a zoomed-in window).
    int widest = 200;
    const QMargins margins = sideColumn_->contentsMargins();
    // With side margins of 8 each, a row that asks for 210 makes the panel 226 wide, while one
    // that asks for 150 needs 166 and leaves it at 200.
    for (auto* item : side_->findChildren<SidebarNavigationItem*>(Qt::FindDirectChildrenOnly))
        if (!item->isHidden()) widest = std::max(widest, item->sizeHint().width() + margins.left() + margins.right());
    side_->setFixedWidth(widest);
}

void SettingsDialog::onThemeChanged() {
    ContentDialog::onThemeChanged();
    // A theme change can reach this override before the side panel has been built.
    if (!side_) return;
    // The style sheet is text made from the theme's values, so it has to be generated again; the
    // rows are then measured again, as their text may need a different width.
    if (auto* body = side_->parentWidget()) body->setStyleSheet(settingsStyleSheet(theme()));
    fitSidePanel();
}

void SettingsDialog::select(SettingsCategory category) {
    // A tap on the row already showing keeps its page, along with any edits in it.
    if (category == selected_ && page_) return;
    leavePage([this, category] { showPage(category); });
}

void SettingsDialog::reject() {
    leavePage([this] { ContentDialog::reject(); });
}

// Runs leave at once, after a discard, or as the follow-up that the page's save receives; any
// other answer drops it and the page stays. Callers must put the whole move into leave, because
// this can return before the move has happened.
void SettingsDialog::leavePage(std::function<void()> leave) {
    // Only the request defaults page can hold the move back. For another page, or none, the cast
    // gives null and leave runs straight away.
    auto* edits = dynamic_cast<RequestSettingsContent*>(page_);
    if (!edits || !edits->hasUnsavedChanges()) {
        leave();
        return;
    }
    // The prompt runs its own event loop, so a second tap or close can arrive while it is open;
    // that one is ignored rather than stacking another prompt.
    if (asking_) return;
    asking_ = true;
    const auto action = UnsavedChangesDialog::show(this);
    asking_ = false;
    if (action == UnsavedChangesAction::saveAndClose)
        edits->save(std::move(leave));
    else if (action == UnsavedChangesAction::closeWithoutSaving)
        leave();
}

void SettingsDialog::showPage(SettingsCategory category) {
    // Set before the list is rebuilt, which marks the selected row from it.
    selected_ = category;
    if (page_) {
        // The page may be where the switch started from (its save's follow-up).
        page_->hide();
        // Detached now but deleted later, since code of the old page may still be on the call
        // stack. left_ remembers it for the destructor, and entries whose page has since been
        // destroyed are dropped first to keep the list short.
        content_->layout()->removeWidget(page_);
        page_->setParent(nullptr);
        page_->deleteLater();
        std::erase_if(left_, [](const QPointer<QWidget>& p) { return p.isNull(); });
        left_.emplace_back(page_);
    }
    // The switch belongs to the old page. Cleared before buildPage, which sets it again if it
    // builds an About page with updates.
    autoUpdate_ = nullptr;
    page_ = buildPage(category);
    page_->setParent(content_);
    content_->layout()->addWidget(page_);
    // setParent leaves a widget hidden, so it has to be shown explicitly.
    page_->show();
    rebuildSidePanel();
}

// Returns a page without a parent, which showPage then places in the content area. A category
// whose optional factory is absent gets the About page, so the result is not null for lack of a
// factory.
QWidget* SettingsDialog::buildPage(SettingsCategory category) {
    switch (category) {
        case SettingsCategory::theme:
            return new ThemeSettingsPanel;
        case SettingsCategory::requestDefaults: {
            auto* page = new RequestSettingsContent(
                {.repository = services_.requestSettings,
                 .level = SettingsLevel::global,
                 .showHeader = true,
                 .onSaved =
                     [this] {
                         // Anchored to the dialog and not to the page, because a save that was
                         // asked for while leaving can be followed at once by the page's removal.
                         displayInfoBar(this,
                                        {.title = QStringLiteral("Global request defaults saved successfully"),
                                         .severity = InfoBarSeverity::success},
                                        std::chrono::seconds(3), *services_.timers);
                     },
                 .timers = services_.timers});
            // The pages scroll to the dialog's bottom edge; this one ends in its Save row, which keeps
            // the margin the other sides have.
            page->layout()->setContentsMargins(0, 0, 0, 20);
            return page;
        }
        case SettingsCategory::shortcuts:
            return new KeyboardShortcutsContent(*services_.shortcuts);
        case SettingsCategory::scripts:
            if (services_.scriptsPage) return services_.scriptsPage(nullptr);
            break;
        case SettingsCategory::aiIntegration:
            if (services_.aiIntegrationPage) return services_.aiIntegrationPage(nullptr);
            break;
        case SettingsCategory::cliHelper:
            if (services_.cliHelperPage) return services_.cliHelperPage(nullptr);
            break;
        case SettingsCategory::debug:
            // The page's way to close the window is the same reject as the title bar's.
            if (services_.debugPage) return services_.debugPage(nullptr, [this] { reject(); });
            break;
        case SettingsCategory::about:
            break;
    }
    return buildAbout();
}

// Builds the page from top to bottom, with the update section present only when there is an update
// service.
QWidget* SettingsDialog::buildAbout() {
    const bool dark = isDarkTheme();
    auto* scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("aboutPage"));
    // Lets the column grow to the viewport's size, so the stretch at its end can push the content
    // upwards.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setSpacing(10);
    auto* icon = new GlyphView(0xE7C3, 48, column);
    icon->setColor(theme().accentColor().normal);
    v->addWidget(icon, 0, Qt::AlignHCenter);
    auto* name = new QLabel(QStringLiteral("Tolvo"), column);
    name->setStyleSheet(fontSizeCss(theme(), 24) + QStringLiteral(" font-weight: 600;"));
    v->addWidget(name, 0, Qt::AlignHCenter);
    auto* tagline = new QLabel(QStringLiteral("Modern API Development Tool"), column);
    tagline->setProperty("role", QStringLiteral("muted"));
    v->addWidget(tagline, 0, Qt::AlignHCenter);
    auto* version =
        new QLabel(services_.version.isEmpty() ? QString() : QStringLiteral("Version ") + services_.version, column);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setStyleSheet(QStringLiteral("font-weight: 500;"));
    v->addWidget(version, 0, Qt::AlignHCenter);
    v->addWidget(divider(column, false, dark));
    if (services_.updates) {
        auto* updates = new QLabel(QStringLiteral("Updates"), column);
        updates->setProperty("role", QStringLiteral("header"));
        v->addWidget(updates);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Check for updates automatically"), column), 1);
        autoUpdate_ = new ToggleSwitch(column);
        autoUpdate_->setObjectName(QStringLiteral("autoUpdateSwitch"));
        autoUpdate_->setAccessibleName(QStringLiteral("Check for updates automatically"));
        // Set before the signal is connected, so that showing the stored value does not write it
        // back to the service.
        autoUpdate_->setChecked(autoUpdateFlag_);
        connect(autoUpdate_, &QAbstractButton::toggled, this, [this](bool on) {
            autoUpdateFlag_ = on;
            services_.updates->setAutoCheckEnabled(on);
        });
        row->addWidget(autoUpdate_);
        v->addLayout(row);
        auto* check = new ButtonWidget({.text = QStringLiteral("Check for Updates"),
                                        .onPressed = [this] { services_.updates->checkForUpdates(); },
                                        .variant = ButtonVariant::secondary,
                                        .size = ButtonSize::small},
                                       column);
        check->setObjectName(QStringLiteral("checkForUpdatesButton"));
        check->setAccessibleName(QStringLiteral("Check for Updates"));
        v->addWidget(check, 0, Qt::AlignLeft);
        v->addWidget(divider(column, false, dark));
    }
    auto* links = new QHBoxLayout;
    links->addStretch(1);
    const std::vector<std::pair<QString, QString>> targets{{QStringLiteral("Website"), QStringLiteral("/")},
                                                           {QStringLiteral("Documentation"), QStringLiteral("/docs")},
                                                           {QStringLiteral("Feedback"), QStringLiteral("/about")}};
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // Puts a dot before each link but the first, so three links have two dots between them.
        if (i > 0) links->addWidget(new QLabel(QStringLiteral("·"), column));
        // The path is copied into the handler because targets ends with this function, long before
        // a tap.
        auto* link = new LinkText(
            targets[i].first, [this, path = targets[i].second] { open(path); }, true, column);
        link->setObjectName(QStringLiteral("aboutLink") + targets[i].first);
        link->setAccessibleName(targets[i].first);
        links->addWidget(link);
    }
    links->addStretch(1);
    v->addLayout(links);
    v->addStretch(1);
    // Gives the scroll area ownership of the column, which was created without a parent.
    scroll->setWidget(column);
    return scroll;
}

void SettingsDialog::open(const QString& path) {
    // The path is appended as it stands, so "/docs" brings its own slash, while "/" adds nothing
    // and opens the bare website address.
    const QUrl url(services_.website + (path == QStringLiteral("/") ? QString() : path));
    // A supplied opener replaces the platform's default handler.
    if (services_.openUrl)
        services_.openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

}  // namespace tolvo
