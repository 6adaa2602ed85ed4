/*
 * Builds the home page of the main window: title bar, activity bar, sidebar, resize handle and tab
 * area, stacked with a loading and an error view. Workspace states arrive through a listener and
 * go to render, which picks the view and tells the application about a loaded workspace through
 * the hooks in parts_. Taps, toggles, drags and resizes change a small shared state (activity_,
 * selection_, sidebarOpen_, sidebarWidth_, narrow_, overlay_), and applyLayout then turns that
 * state into geometry. Code that changes the open flag, the width or the overlay mode must
 * therefore call applyLayout afterwards, while a change of section goes through refreshSidebar.
 * Time-based refreshes are throttled against the injected clock.
 */
#include "presentation/home/home_page.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "core/logging/app_logger.h"
#include "core/required.h"
#include "presentation/home/loading_screens.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/reading_order.h"

namespace tolvo {

namespace {

// The page that the static entry points act on. The constructor sets it, so the page built last
// wins, and the QPointer turns null by itself if the widget is destroyed.
QPointer<MyWindowsHomePage>& mountedPage() {
    static QPointer<MyWindowsHomePage> page;
    return page;
}

const AppLogger& shellLog() {
    static const AppLogger log = AppLogger::shared().scoped("lifecycle", "App");
    return log;
}

// The switch has no default label, so a compiler can warn when an enumerator is added without a
// case. The return after it serves only a value outside the enumeration.
QString sectionTitle(SliderSelection selection) {
    switch (selection) {
        case SliderSelection::collection:
            return QStringLiteral("Collections");
        case SliderSelection::environment:
            return QStringLiteral("Environments");
        case SliderSelection::history:
            return QStringLiteral("History");
    }
    return {};
}

QString searchPlaceholder(SliderSelection selection) {
    switch (selection) {
        case SliderSelection::collection:
            return QStringLiteral("Search collections...");
        case SliderSelection::environment:
            return QStringLiteral("Search environments...");
        case SliderSelection::history:
            return QStringLiteral("Search history...");
    }
    return {};
}

char32_t sectionIcon(SliderSelection selection) {
    switch (selection) {
        case SliderSelection::collection:
            return glyph::kLibrary;
        case SliderSelection::environment:
            return glyph::kGlobe;
        case SliderSelection::history:
            return glyph::kHistory;
    }
    return glyph::kLibrary;
}

// For log lines only. The names are looked up by the variant's index, so their order must match
// the order of its alternatives; a new alternative without a name here would read past the end of
// the array.
QString stateName(const CurrentWorkspaceState& state) {
    static const char* names[] = {"CurrentWorkspaceInitial", "CurrentWorkspaceLoading", "CurrentWorkspaceLoaded",
                                  "CurrentWorkspaceNone", "CurrentWorkspaceError"};
    return QString::fromLatin1(names[state.index()]);
}

// The strip between the sidebar and the tabs: 3 wide, accent on its right edge under the pointer.
class ResizeHandle : public Themed<QWidget> {
public:
    // Fixed at 3 pixels wide, with hover tracking through enter and leave events that repaint the
    // edge. The handle holds no width itself: it reports horizontal steps to the page, which
    // clamps and applies them.
    ResizeHandle(MyWindowsHomePage* page, QWidget* parent) : Themed<QWidget>(parent), page_(page) {
        setObjectName(QStringLiteral("sidebarResizeHandle"));
        setAccessibleName(QStringLiteral("Resize sidebar"));
        setFixedWidth(3);
        setCursor(Qt::SplitHCursor);
        setAttribute(Qt::WA_Hover);
    }
    bool hovered() const { return hovered_; }

protected:
    void enterEvent(QEnterEvent*) override {
        hovered_ = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        hovered_ = false;
        update();
    }
    // Global coordinates are used because the handle moves along with the sidebar during the drag;
    // positions relative to the handle would shift under the pointer.
    void mousePressEvent(QMouseEvent* e) override { lastX_ = e->globalPosition().toPoint().x(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        const int x = e->globalPosition().toPoint().x();
        // Sends the step since the last event, not the distance from the press. A press at 400
        // followed by moves to 410 and 405 gives +10 and then -5.
        page_->dragResizeHandle(x - lastX_);
        lastX_ = x;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor edge = hovered_ ? theme().accentColor().normal
                                     : (isDarkTheme() ? withOpacity(Qt::white, 0.08) : withOpacity(Qt::black, 0.08));
        p.fillRect(QRect(width() - 1, 0, 1, height()), edge);
    }

private:
    MyWindowsHomePage* page_;
    bool hovered_ = false;
    int lastX_ = 0;
};

// A panel background that is 85 % opaque over a mica backdrop, opaque otherwise.
class Panel : public Themed<QWidget> {
public:
    // The side on which a one-pixel separator is drawn. The line lies inside the panel, so it
    // takes no extra room in the layout but can be covered by a child that fills the panel.
    enum class Edge { none, bottom, top, right };
    explicit Panel(Edge edge, QWidget* parent = nullptr) : Themed<QWidget>(parent), edge_(edge) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const bool dark = isDarkTheme();
        QColor background = dark ? argb(0xFF202020) : argb(0xFFF9F9F9);
        // Translucency is applied only when the mica backdrop is available, and it is asked for at
        // each paint, so a repaint is enough to pick up a change.
        if (EnhancedThemeManager::micaAvailable()) background = withOpacity(background, 0.85);
        p.fillRect(rect(), background);
        p.setPen(dark ? withOpacity(Qt::white, 0.08) : withOpacity(Qt::black, 0.08));
        switch (edge_) {
            case Edge::bottom:
                p.drawLine(0, height() - 1, width(), height() - 1);
                break;
            case Edge::top:
                p.drawLine(0, 0, width(), 0);
                break;
            case Edge::right:
                p.drawLine(width() - 1, 0, width() - 1, height());
                break;
            case Edge::none:
                break;
        }
    }

private:
    Edge edge_;
};

// The title bar's empty part: dragging it moves the window.
class DragArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The window handle is null until the native window exists, hence the check. After
    // startSystemMove the window system carries out the move, so this class needs no mouse move
    // handler.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && window()->windowHandle()) window()->windowHandle()->startSystemMove();
    }
    void mouseDoubleClickEvent(QMouseEvent*) override {
        if (window()->isMaximized())
            window()->showNormal();
        else
            window()->showMaximized();
    }
};

// A label whose text style follows the theme.
class StyledLabel : public Themed<TextLabel> {
public:
    using Style = TextStyle (*)(const EnhancedThemeManager&);
    StyledLabel(const QString& text, Style style, QWidget* parent) : Themed<TextLabel>(text, parent), style_(style) {
        // The base constructor cannot reach this class's override, so the first style has to be
        // applied here; otherwise the label would stay unstyled until the theme changes.
        onThemeChanged();
    }

protected:
    void onThemeChanged() override {
        // The style is set before the base handler runs, so whatever the base does on a theme
        // change already sees the new one.
        setStyle(style_(theme()));
        Themed<TextLabel>::onThemeChanged();
    }

private:
    Style style_;
};

TextStyle bodyStrong(const EnhancedThemeManager& theme) {
    return AppTextStyles::fluentBodyStrong(theme);
}
TextStyle body(const EnhancedThemeManager& theme) {
    return AppTextStyles::fluentBody(theme);
}
TextStyle secondary(const EnhancedThemeManager& theme) {
    return AppTextStyles::secondaryText(theme);
}

}  // namespace

// Maps the bar's enumeration to the sidebar's. The two are separate types, so a new section needs
// a case here as well as in the title, placeholder and icon switches above.
SliderSelection sliderSelectionOf(ActivityBarSection section) {
    switch (section) {
        case ActivityBarSection::collection:
            return SliderSelection::collection;
        case ActivityBarSection::environment:
            return SliderSelection::environment;
        case ActivityBarSection::history:
            return SliderSelection::history;
    }
    return SliderSelection::collection;
}

// The clock is taken from the member parts_, because the parameter has already been moved from at
// that point. This relies on parts_ being declared before clock_ in the class, since members are
// initialised in declaration order.
MyWindowsHomePage::MyWindowsHomePage(HomePageParts parts, QWidget* parent)
    : Themed<QWidget>(parent), parts_(std::move(parts)), clock_(required(parts_.clock, "MyWindowsHomePage: clock")) {
    // Checked before the page registers itself, so a failed construction does not replace the page
    // that is currently mounted.
    if (parts_.workspace == nullptr) throw std::invalid_argument("The home page needs the current workspace");
    setObjectName(QStringLiteral("homePage"));
    setAccessibleName(QStringLiteral("Home"));
    mountedPage() = this;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    pages_ = new QStackedWidget(this);
    loading_ = new LoadingScreen(LoadingScreen::Kind::themed, pages_);
    error_ = buildErrorView();
    layout_ = buildWorkspaceLayout();
    pages_->addWidget(loading_);
    pages_->addWidget(error_);
    pages_->addWidget(layout_);
    column->addWidget(pages_);

    // A single-shot timer that every edit restarts, so a search runs 300 ms after the last
    // keystroke. Edits at 0, 100 and 250 ms lead to one search at about 550 ms.
    searchTimer_.setSingleShot(true);
    searchTimer_.setInterval(300);
    connect(&searchTimer_, &QTimer::timeout, this, [this] { runSearch(); });
    membershipTimer_.setInterval(std::chrono::milliseconds(kMembershipInterval));
    connect(&membershipTimer_, &QTimer::timeout, this, [this] { refreshMembershipIfDue("periodic_timer"); });
    // The timer runs for the whole life of the page, also while it is hidden;
    // refreshMembershipIfDue drops the ticks that should have no effect.
    membershipTimer_.start();

    workspaceStates_ = parts_.workspace->listen([this](const CurrentWorkspaceState& state) {
        shellLog().debug("CurrentWorkspaceBloc state changed: " + stateName(state).toStdString(),
                         {.function = "_onWorkspaceStateChanged"});
        // Both values are cleared before the hook runs. With the old id kept, loading that
        // workspace again would look like a mere refresh; with lastLoaded_ kept, the next loading
        // state would bring the cleared workspace back on screen.
        if (std::holds_alternative<CurrentWorkspaceNone>(state)) {
            previousWorkspaceId_.reset();
            lastLoaded_.reset();
            shellLog().info("CurrentWorkspaceNone - cleared _previousWorkspaceId",
                            {.function = "_onWorkspaceStateChanged"});
            if (parts_.onWorkspaceCleared) parts_.onWorkspaceCleared();
        }
        render(state);
    });
    // Shows the state the workspace already has, so the page does not wait for the next change. It
    // comes last because render touches the sidebar, the search field and the activity bar, which
    // must exist by then.
    render(parts_.workspace->state());
}

MyWindowsHomePage::~MyWindowsHomePage() {
    // Unregisters only itself: if a newer page was built before this one is destroyed, the newer
    // one stays registered.
    if (mountedPage() == this) mountedPage() = nullptr;
    searchTimer_.stop();
    membershipTimer_.stop();
}

MyWindowsHomePage* MyWindowsHomePage::current() {
    return mountedPage().data();
}

void MyWindowsHomePage::toggleSidebarStatic() {
    if (auto* page = current()) page->toggleSidebar();
}

void MyWindowsHomePage::focusSidebarSearchStatic() {
    if (auto* page = current(); page && page->search_) page->search_->setFocus(Qt::ShortcutFocusReason);
}

// Unlike a tap on the activity bar, this never closes the sidebar when the section is already
// active, and it leaves the search text in place. It does nothing when no page is mounted.
void MyWindowsHomePage::navigateToSection(ActivityBarSection section) {
    auto* page = current();
    if (!page) return;
    page->activity_ = section;
    page->setSidebarSection(sliderSelectionOf(section));
    if (!page->sidebarOpen_) {
        page->sidebarOpen_ = true;
        // A docked sidebar has width 0 after it was closed by a tap or toggle, so it needs a width
        // again. In the overlay layout applyLayout takes the width from minSidebarWidth directly.
        if (!page->overlay_) page->sidebarWidth_ = page->minSidebarWidth();
    }
    page->applyLayout();
}

QLineEdit* MyWindowsHomePage::searchField() const {
    return search_;
}

// 16 % of the window's width, cut to a whole pixel and kept between 250 and 400. A window of 1200
// gives 192 and so 250, one of 1710 gives 273, and one of 3000 gives 480 and so 400.
int MyWindowsHomePage::minSidebarWidth() const {
    const int windowWidth = window() ? window()->width() : width();
    return std::clamp(static_cast<int>(windowWidth * 0.16), 250, 400);
}

// ---- following the current workspace ----

void MyWindowsHomePage::render(const CurrentWorkspaceState& state) {
    // Chooses the view for a state. shown points at the workspace to display, either the one in
    // the state or the remembered one during a reload; when it stays null, the error or loading
    // view appears. An error does not clear lastLoaded_, so a loading state that follows it
    // returns to that workspace and not to the loading screen.
    const CurrentWorkspaceLoaded* shown = std::get_if<CurrentWorkspaceLoaded>(&state);
    if (shown) lastLoaded_ = *shown;
    // A reload keeps the workspace on screen.
    if (std::holds_alternative<CurrentWorkspaceLoading>(state) && lastLoaded_) shown = &*lastLoaded_;

    if (shown) {
        pages_->setCurrentWidget(layout_);
        // Covers the first load and a switch. Going from workspace 7 to 9 passes 9 with 7 as the
        // previous id; the first load passes an empty previous id. The member is updated before
        // the hook is called, so a nested render triggered by the hook does not announce the same
        // workspace twice as new.
        if (shown->workspace.id != previousWorkspaceId_) {
            const auto previous = previousWorkspaceId_;
            previousWorkspaceId_ = shown->workspace.id;
            shellLog().info("CurrentWorkspaceLoaded - workspaceId: " + std::to_string(shown->workspace.id),
                            {.function = "_onWorkspaceLoaded"});
            if (parts_.onWorkspaceLoaded) parts_.onWorkspaceLoaded(*shown, previous);
        } else if (std::holds_alternative<CurrentWorkspaceLoaded>(state) && parts_.onWorkspaceLoaded) {
            // The same workspace again (a changed role, a refresh): the application re-reads it.
            parts_.onWorkspaceLoaded(*shown, previousWorkspaceId_);
        }
        refreshSidebar();
        return;
    }
    if (const auto* failed = std::get_if<CurrentWorkspaceError>(&state)) {
        errorText_->setText(QStringLiteral("Error loading workspace: ") + QString::fromStdString(failed->message));
        pages_->setCurrentWidget(error_);
        return;
    }
    if (std::holds_alternative<CurrentWorkspaceNone>(state))
        shellLog().debug("CurrentWorkspaceNone - showing loading with auth-aware navigation", {.function = "build"});
    pages_->setCurrentWidget(loading_);
}

// The 5-second window counts from the last refresh dispatched: a check that found no connection
// does not move it.
void MyWindowsHomePage::refreshMembershipIfDue(const std::string& trigger) {
    // Cheap checks come first, and the connection is asked about only when a refresh could follow.
    // A hidden page, an unset hook, a recent refresh or a signed-out user ends the attempt without
    // any trace, so the next trigger can try again.
    if (!isVisible() || !parts_.refreshMembership) return;
    const auto due = [this] {
        return !lastMembershipRefresh_ || clock_.now() - *lastMembershipRefresh_ >= kMembershipMinimumGap;
    };
    if (!due() || !parts_.signedIn || !parts_.signedIn()) return;
    // The answer may come later, even after the page is gone. The weak pointer to alive_ is tested
    // first, because the other conditions read members through this. Visibility and the gap are
    // tested again since another trigger may have dispatched meanwhile: if focus and resume both
    // start a check, the first answer sets the time and the second finds the gap not yet over.
    const auto dispatch = [this, trigger, due, alive = std::weak_ptr<bool>(alive_)](bool connected) {
        if (alive.expired() || !connected || !isVisible() || !due()) return;
        lastMembershipRefresh_ = clock_.now();
        parts_.refreshMembership(trigger);
    };
    if (parts_.checkConnection)
        parts_.checkConnection(dispatch);
    else
        dispatch(true);
}

// Pauses, resumes or stops polling through optional hooks; an unset hook is skipped. On resume it
// also decides about a foreground refresh, which needs both a long enough absence and enough
// distance from the previous refresh.
void MyWindowsHomePage::didChangeAppLifecycleState(AppLifecycleState state) {
    constexpr const char* kFunction = "didChangeAppLifecycleState";
    const auto& life = parts_.lifecycle;
    const auto run = [](const std::function<void()>& step) {
        if (step) step();
    };
    try {
        switch (state) {
            case AppLifecycleState::inactive:
            case AppLifecycleState::hidden:
            case AppLifecycleState::paused:
                // Each of the three states overwrites the time, so the absence is measured from
                // the last one received. With inactive at 0 s, paused at 30 s and resumed at 140 s
                // it counts as 110 s, which is below the 120 s named in the log line.
                backgroundTime_ = clock_.now();
                run(life.pausePolling);
                break;
            case AppLifecycleState::resumed: {
                run(life.resumePolling);
                const auto now = clock_.now();
                // With no background time recorded, the absence counts as long enough, so the
                // first resume may refresh.
                const bool longEnough = !backgroundTime_ || now - *backgroundTime_ >= kForegroundRefreshAfter;
                const bool spaced =
                    !lastForegroundRefresh_ || now - *lastForegroundRefresh_ >= kForegroundRefreshMinimumGap;
                if (longEnough && spaced) {
                    // Set before the hook is called, so the minimum gap also applies after a
                    // refresh that threw.
                    lastForegroundRefresh_ = now;
                    run(life.foregroundRefresh);
                } else if (!longEnough) {
                    shellLog().debug("Skipping foreground refresh - app was in background for < 120s",
                                     {.function = kFunction});
                } else {
                    shellLog().debug("Skipping foreground refresh - debounced (< 5s since last refresh)",
                                     {.function = kFunction});
                }
                break;
            }
            case AppLifecycleState::detached:
                run(life.stopPolling);
                break;
        }
    } catch (const std::exception& e) {
        shellLog().warning("Could not access NotificationPollingBloc", {.function = kFunction, .error = LogError(e)});
    }
    // Placed after the try block, so an exception from a polling hook is logged and the membership
    // check still takes place. That check has its own gap, independent of the foreground refresh.
    if (state == AppLifecycleState::resumed) refreshMembershipIfDue("app_resumed");
}

// An unset hook gives false; otherwise the hook's own answer is passed on.
bool MyWindowsHomePage::onWindowClose() {
    return parts_.keepRunningInTray && parts_.keepRunningInTray();
}

void MyWindowsHomePage::onWindowFocus() {
    refreshMembershipIfDue("window_focus");
}

// ---- layout ----

QWidget* MyWindowsHomePage::buildErrorView() {
    auto* view = new QWidget(pages_);
    view->setObjectName(QStringLiteral("workspaceErrorView"));
    auto* column = new QVBoxLayout(view);
    column->addStretch(1);
    auto* icon = new GlyphView(glyph::kStatusError, 40, view);
    icon->setColor(argb(0xFFD13438));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    errorText_ = new StyledLabel(QString(), body, view);
    errorText_->setObjectName(QStringLiteral("workspaceErrorText"));
    errorText_->setAlignment(Qt::AlignCenter);
    column->addWidget(errorText_, 0, Qt::AlignHCenter);
    ButtonProps retryProps;
    retryProps.text = QStringLiteral("Retry");
    // Only asks the workspace to load again. The view changes when the resulting state reaches
    // render through the listener.
    retryProps.onPressed = [this] { parts_.workspace->add(LoadCurrentWorkspace{}); };
    auto* retry = new ButtonWidget(retryProps, view);
    retry->setObjectName(QStringLiteral("workspaceRetryButton"));
    retry->setAccessibleName(QStringLiteral("Retry"));
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

QWidget* MyWindowsHomePage::placeholder(const QString& text, QWidget* parent) const {
    // A screen of a later part of the application that is not mounted here.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    auto* label = new StyledLabel(text, secondary, box);
    label->setObjectName(QStringLiteral("placeholderText"));
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    return box;
}

QWidget* MyWindowsHomePage::buildTitleBar() {
    // layout_ is the parent here, so buildWorkspaceLayout has to assign it before calling this
    // method. The same holds for body_ and buildSidebar.
    auto* bar = new Panel(Panel::Edge::bottom, layout_);
    bar->setObjectName(QStringLiteral("titleBar"));
    ReadingOrder::markPart(bar);
    bar->setFixedHeight(50);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* iconCell = new QWidget(bar);
    iconCell->setFixedWidth(60);
    auto* iconRow = new QHBoxLayout(iconCell);
    auto* icon = new GlyphView(glyph::kCode, 20, iconCell);
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setAccessibleName(QStringLiteral("Tolvo"));
    icon->setColor(theme().accentColor().normal);
    iconRow->addWidget(icon, 0, Qt::AlignCenter);
    row->addWidget(iconCell);

    auto* drag = new DragArea(bar);
    drag->setObjectName(QStringLiteral("titleBarDragArea"));
    auto* dragRow = new QHBoxLayout(drag);
    dragRow->setContentsMargins(0, 0, 0, 0);
    // The context selector sits inside the drag area at its left end, and the stretch after it
    // leaves the rest free for dragging. The status controls and window buttons are children of
    // the bar instead, so presses on them do not reach the drag area.
    if (parts_.contextSelector) dragRow->addWidget(parts_.contextSelector(drag), 0, Qt::AlignLeft | Qt::AlignVCenter);
    dragRow->addStretch(1);
    row->addWidget(drag, 1);
    if (parts_.statusControls) row->addWidget(parts_.statusControls(bar));
    row->addWidget(new WindowButtons(bar));
    return bar;
}

QWidget* MyWindowsHomePage::buildSidebar() {
    auto* sidebar = new Panel(Panel::Edge::none, body_);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    ReadingOrder::markPart(sidebar);
    sidebar->setAccessibleName(QStringLiteral("Sidebar"));
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new Panel(Panel::Edge::bottom, sidebar);
    header->setObjectName(QStringLiteral("sidebarHeader"));
    header->setFixedHeight(40);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 0, 8, 0);
    auto* headerIcon = new GlyphView(sectionIcon(selection_), 16, header);
    headerIcon->setObjectName(QStringLiteral("sidebarHeaderIcon"));
    headerRow->addWidget(headerIcon);
    sectionTitle_ = new StyledLabel(sectionTitle(selection_), bodyStrong, header);
    sectionTitle_->setObjectName(QStringLiteral("sidebarTitle"));
    headerRow->addWidget(sectionTitle_, 1);
    // Header actions are all created up front and shown or hidden by section, while the section
    // views are built on first use in refreshSidebar. Sections with an empty factory get no entry
    // in headerActions_.
    for (const auto& [section, factory] : parts_.headerActions) {
        if (!factory) continue;
        auto* action = factory(header);
        action->setVisible(section == selection_);
        headerRow->addWidget(action);
        headerActions_[section] = action;
    }
    column->addWidget(header);

    sectionViews_ = new QStackedWidget(sidebar);
    sectionViews_->setObjectName(QStringLiteral("sidebarSections"));
    column->addWidget(sectionViews_, 1);

    auto* footer = new Panel(Panel::Edge::top, sidebar);
    footer->setObjectName(QStringLiteral("sidebarSearchBar"));
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(8, 6, 8, 6);
    footerRow->setSpacing(6);
    search_ = new QLineEdit(footer);
    search_->setObjectName(QStringLiteral("sidebarSearchField"));
    search_->setClearButtonEnabled(true);
    search_->addAction(QIcon(glyphPixmap(glyph::kSearch, 14, argb(0xFF8A8A8A), devicePixelRatioF())),
                       QLineEdit::LeadingPosition);
    search_->installEventFilter(this);
    // textEdited reports only the user's typing and starts the delayed search. textChanged also
    // fires when code clears the field, so an emptied field resets the results at once and stops a
    // search still waiting.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { onSearchEdited(text); });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty()) {
            searchTimer_.stop();
            resetSearch();
        }
    });
    footerRow->addWidget(search_, 1);
    addButton_ = new GlyphButton(glyph::kAdd, 16, 8, footer);
    addButton_->setObjectName(QStringLiteral("sidebarAddButton"));
    addButton_->setFixedSize(32, 32);
    connect(addButton_, &QAbstractButton::clicked, this, [this] {
        // Looked up at click time, because the selected section changes during the button's life.
        // The enabled test is repeated here since its answer may have changed after the button was
        // last refreshed.
        auto it = parts_.addActions.find(selection_);
        if (it == parts_.addActions.end() || !it->second.run) return;
        if (it->second.enabled && !it->second.enabled()) return;
        // Clearing a non-empty field resets the section's search through textChanged, so the add
        // action starts with the filter removed.
        search_->clear();
        it->second.run();
    });
    footerRow->addWidget(addButton_);
    column->addWidget(footer);
    return sidebar;
}

QWidget* MyWindowsHomePage::buildWorkspaceLayout() {
    // Assigned to the member immediately and not only through the return value, because the title
    // bar and the body built below use it as their parent.
    layout_ = new QWidget(pages_);
    layout_->setObjectName(QStringLiteral("workspaceLayout"));
    auto* column = new QVBoxLayout(layout_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTitleBar());
    if (parts_.cliBanner) column->addWidget(parts_.cliBanner(layout_));

    body_ = new QWidget(layout_);
    body_->setObjectName(QStringLiteral("homeBody"));
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    activityBar_ = new ActivityBar([this](ActivityBarSection s) { selectActivity(s); }, body_);
    row->addWidget(activityBar_);
    sidebar_ = buildSidebar();
    row->addWidget(sidebar_);
    resizeHandle_ = new ResizeHandle(this, body_);
    row->addWidget(resizeHandle_);
    tabArea_ = parts_.tabArea ? parts_.tabArea(body_) : placeholder(QStringLiteral("No open tabs"), body_);
    // A name given by the factory is kept; only an unnamed tab area gets the default one.
    tabArea_->setObjectName(tabArea_->objectName().isEmpty() ? QStringLiteral("tabArea") : tabArea_->objectName());
    tabArea_->installEventFilter(this);
    row->addWidget(tabArea_, 1);
    column->addWidget(body_, 1);

    // The backdrop is a child of the body but not part of its row layout, so it takes no space.
    // applyLayout gives it its geometry and shows it in overlay mode, and eventFilter handles the
    // presses on it.
    backdrop_ = new QWidget(body_);
    backdrop_->setObjectName(QStringLiteral("sidebarBackdrop"));
    backdrop_->hide();
    backdrop_->installEventFilter(this);
    return layout_;
}

// Brings everything that depends on selection_ up to date: title, icon, view, header actions,
// search field and add button. It can be repeated freely, since an already built view is reused.
void MyWindowsHomePage::refreshSidebar() {
    sectionTitle_->setText(sectionTitle(selection_));
    if (auto* icon = sidebar_->findChild<GlyphView*>(QStringLiteral("sidebarHeaderIcon"))) {
        icon->setGlyph(sectionIcon(selection_));
        icon->setColor(theme().accentColor().normal);
    }
    auto it = builtSections_.find(selection_);
    // A section's view is made the first time the section is shown and then kept in the stack, so
    // it retains its own state when the user switches away and back. A missing or empty factory
    // yields a placeholder, which is kept in the same way.
    if (it == builtSections_.end()) {
        auto factory = parts_.sectionViews.find(selection_);
        QWidget* view = factory != parts_.sectionViews.end() && factory->second
                            ? factory->second(sectionViews_)
                            : placeholder(QStringLiteral("Nothing here yet"), sectionViews_);
        sectionViews_->addWidget(view);
        it = builtSections_.emplace(selection_, view).first;
    }
    sectionViews_->setCurrentWidget(it->second);
    for (const auto& [section, action] : headerActions_) action->setVisible(section == selection_);
    search_->setPlaceholderText(searchPlaceholder(selection_));
    search_->setAccessibleName(searchPlaceholder(selection_));
    // A field that holds text stays enabled even if the section cannot be searched, so that the
    // user can still remove the filter. Without a canSearch hook the field is enabled.
    search_->setEnabled(!search_->text().isEmpty() || !parts_.canSearch || parts_.canSearch(selection_));
    refreshAddButton();
    activityBar_->setState(activity_, sidebarOpen_);
}

void MyWindowsHomePage::refreshAddButton() {
    auto it = parts_.addActions.find(selection_);
    const bool present = it != parts_.addActions.end() && it->second.run;
    addButton_->setVisible(present);
    // Returning here also protects the lines below, which would otherwise dereference the end
    // iterator for a section without an add action.
    if (!present) return;
    const bool enabled = !it->second.enabled || it->second.enabled();
    addButton_->setEnabled(enabled);
    addButton_->setToolTip(enabled ? QString() : it->second.disabledTip);
    addButton_->setAccessibleName(enabled ? QStringLiteral("Add") : it->second.disabledTip);
    addButton_->setColor(enabled ? theme().accentColor().normal : argb(0xFF8A8A8A));
}

void MyWindowsHomePage::setSidebarSection(SliderSelection selection) {
    selection_ = selection;
    refreshSidebar();
}

// A tap on the active section while the sidebar is open closes it; any other tap opens it if
// needed and shows the section. Tapping History from an open Collections therefore switches, and a
// second tap on History closes.
void MyWindowsHomePage::selectActivity(ActivityBarSection section) {
    if (section == activity_ && sidebarOpen_) {
        sidebarOpen_ = false;
        if (!overlay_) sidebarWidth_ = 0;
        return applyLayout();
    }
    activity_ = section;
    if (!sidebarOpen_) {
        sidebarOpen_ = true;
        if (!overlay_) sidebarWidth_ = minSidebarWidth();
    }
    const auto next = sliderSelectionOf(section);
    const bool changed = next != selection_;
    setSidebarSection(next);
    // Done after the section was switched, because clearing triggers resetSearch, which uses
    // selection_: the empty search goes to the new section. Reopening the same section keeps the
    // text.
    if (changed) search_->clear();
    applyLayout();
}

// Reopening starts at the minimum width, so a width set by dragging does not survive a close. In
// overlay mode a close leaves sidebarWidth_ alone, since visibility alone hides the floating
// sidebar.
void MyWindowsHomePage::toggleSidebar() {
    sidebarOpen_ = !sidebarOpen_;
    if (overlay_) {
        if (sidebarOpen_) sidebarWidth_ = minSidebarWidth();
    } else {
        sidebarWidth_ = sidebarOpen_ ? minSidebarWidth() : 0;
    }
    applyLayout();
}

void MyWindowsHomePage::dragResizeHandle(int dx) {
    if (!sidebarOpen_ || overlay_) return;
    const int windowWidth = window() ? window()->width() : width();
    // The limit is 40 % of the window but never less than the minimum, because std::clamp requires
    // its lower bound not to exceed the upper. A window of 600 would give 240 against a minimum of
    // 250; one of 1211 allows 250 to 484.
    const int maximum = std::max(minSidebarWidth(), static_cast<int>(windowWidth * 0.4));
    sidebarWidth_ = std::clamp(sidebarWidth_ + dx, minSidebarWidth(), maximum);
    applyLayout();
}

// The narrow and wide rules, from the window's width.
void MyWindowsHomePage::followLayout() {
    const int minimum = minSidebarWidth();
    if (!widthInitialised_) {
        widthInitialised_ = true;
        sidebarWidth_ = minimum;
    }
    // Width 0 stands for a closed docked sidebar and must stay 0. Any other width is raised when
    // the window, and with it the minimum, has grown: 260 becomes 273 at a window width of 1710.
    if (sidebarWidth_ > 0 && sidebarWidth_ < minimum) sidebarWidth_ = minimum;
    const int windowWidth = window() ? window()->width() : width();
    if (windowWidth >= kNarrowWidth) {
        if (narrow_) {
            narrow_ = false;
            overlay_ = false;
            if (reopenAfterNarrow_) {
                sidebarOpen_ = true;
                sidebarWidth_ = minimum;
            }
        } else if (overlay_) {
            overlay_ = false;
        }
    } else if (!narrow_) {
        reopenAfterNarrow_ = sidebarOpen_;
        sidebarOpen_ = false;
        narrow_ = true;
        overlay_ = true;
    } else if (!overlay_) {
        overlay_ = true;
    }
    applyLayout();
}

// The one place that turns the layout state into widget geometry, for both the docked and the
// floating form. Each branch undoes what the other has set, so it can be called after any change
// and repeatedly.
void MyWindowsHomePage::applyLayout() {
    if (!sidebar_) return;
    auto* row = static_cast<QHBoxLayout*>(body_->layout());
    if (overlay_) {
        // The sidebar floats over the tabs beside the activity bar; the backdrop closes it.
        if (row->indexOf(sidebar_) >= 0) row->removeWidget(sidebar_);
        resizeHandle_->hide();
        backdrop_->setGeometry(body_->rect());
        backdrop_->setVisible(sidebarOpen_);
        // The order of the two raise calls matters: first the backdrop goes above the tabs, then
        // the sidebar above the backdrop. Reversed, the backdrop would take the clicks meant for
        // the sidebar.
        backdrop_->raise();
        sidebar_->setParent(body_);
        // Lifts the fixed width that the docked form sets, which would otherwise limit the
        // geometry set next.
        sidebar_->setMinimumWidth(0);
        sidebar_->setMaximumWidth(QWIDGETSIZE_MAX);
        sidebar_->setGeometry(60, 0, minSidebarWidth(), body_->height());
        sidebar_->setVisible(sidebarOpen_);
        sidebar_->raise();
        if (!sidebar_->graphicsEffect()) {
            auto* shadow = new QGraphicsDropShadowEffect(sidebar_);
            shadow->setBlurRadius(16);
            shadow->setOffset(0, 4);
            shadow->setColor(withOpacity(Qt::black, 0.35));
            sidebar_->setGraphicsEffect(shadow);
        }
    } else {
        // Removing the effect also deletes it, as the widget owns it; the overlay branch therefore
        // creates a new shadow when the sidebar floats again.
        sidebar_->setGraphicsEffect(nullptr);
        backdrop_->hide();
        // Index 1 puts the sidebar back between the activity bar at 0 and the resize handle. The
        // check avoids inserting it again when it is already docked.
        if (row->indexOf(sidebar_) < 0) row->insertWidget(1, sidebar_);
        sidebar_->setFixedWidth(std::max(0, sidebarOpen_ ? sidebarWidth_ : 0));
        sidebar_->setVisible(sidebarOpen_);
        resizeHandle_->setVisible(sidebarOpen_);
    }
    activityBar_->setState(activity_, sidebarOpen_);
}

// ---- search ----

void MyWindowsHomePage::onSearchEdited(const QString&) {
    searchTimer_.start();
}

void MyWindowsHomePage::runSearch() {
    // Trimmed here, so a field holding only spaces searches for the empty text, the same value
    // that resetSearch passes.
    if (parts_.search) parts_.search(selection_, search_->text().trimmed());
}

void MyWindowsHomePage::resetSearch() {
    if (parts_.search) parts_.search(selection_, QString());
}

// ---- events ----

bool MyWindowsHomePage::eventFilter(QObject* watched, QEvent* event) {
    // Escape in the search field clears it and hands the focus on through the optional hook.
    // Returning true keeps the key from the field and its parents.
    if (watched == search_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        search_->clear();
        if (parts_.focusTree) parts_.focusTree();
        return true;
    }
    if (watched == backdrop_ && event->type() == QEvent::MouseButtonPress) {
        if (overlay_ && sidebarOpen_) {
            sidebarOpen_ = false;
            applyLayout();
        }
        return true;
    }
    if (watched == tabArea_ && event->type() == QEvent::MouseButtonPress) {
        // A click among the tabs takes the focus out of a side panel, so that shortcuts reach the tabs.
        if (auto* focused = QApplication::focusWidget(); focused && sidebar_->isAncestorOf(focused))
            window()->setFocus(Qt::MouseFocusReason);
    }
    return Themed<QWidget>::eventFilter(watched, event);
}

void MyWindowsHomePage::resizeEvent(QResizeEvent* e) {
    Themed<QWidget>::resizeEvent(e);
    followLayout();
}

void MyWindowsHomePage::showEvent(QShowEvent* e) {
    Themed<QWidget>::showEvent(e);
    // Only the first show sets the starting layout; later shows keep what the user left.
    // followLayout closes the sidebar on entering the narrow range, so the flag has to be set
    // again after it and the layout applied once more.
    if (firstShow_) {
        firstShow_ = false;
        followLayout();
        // A window narrower than 800 starts in the overlay layout with the sidebar open.
        if (narrow_) {
            sidebarOpen_ = true;
            applyLayout();
        }
    }
}

void MyWindowsHomePage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), isDarkTheme() ? argb(0xFF1C1C1C) : argb(0xFFF3F3F3));
}

void MyWindowsHomePage::onThemeChanged() {
    // The check covers a theme change that arrives before the sidebar is built. The refresh is
    // needed because the header icon and add button hold colours copied from the theme, which a
    // repaint alone would not renew.
    if (sidebar_) refreshSidebar();
    update();
}

}  // namespace tolvo
