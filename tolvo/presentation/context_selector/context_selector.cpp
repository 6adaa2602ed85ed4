/*
 * Shows the current organization, workspace and environment as a breadcrumb bar, or as one button
 * in a narrow window, and opens a popup for the level clicked. Changes in the state holders lead
 * to render(), which builds the bar on the first run or a layout change and otherwise just refills
 * it. Flyouts go through showFlyout, which closes the one before, wraps the content in a
 * ContextFlyoutFrame and places it under its anchor. The frame turns Tab and Left or Right into
 * calls back to the selector. The anchor and its object name are kept, so the keyboard can return
 * even to a rebuilt segment.
 */
#include "presentation/context_selector/context_selector.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/required.h"
#include "presentation/context_selector/context_segment.h"
#include "presentation/context_selector/environment_picker.h"
#include "presentation/context_selector/flyout_parts.h"
#include "presentation/context_selector/organization_picker.h"
#include "presentation/context_selector/workspace_picker.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/zoomed_sizes.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

namespace {

// Drawn from the bundled images like the named glyphs.
constexpr char32_t kPersonGlyph = 0xE77B;
constexpr char32_t kGroupGlyph = 0xE902;
constexpr char32_t kWorkspaceGlyph = 0xE821;

// The selector that openEnvironmentSelector acts on, or null. It is handed out by reference so
// that the constructor and destructor can write it; it owns nothing.
HierarchicalContextSelector*& mounted() {
    static HierarchicalContextSelector* selector = nullptr;
    return selector;
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The frame of a segment's flyout. Tab and Shift+Tab go through the stops inside it (a picker's
// list, its rows' settings buttons); past its last or first stop they leave it for the title bar's
// next or previous control, as they would from the segment. Left and Right, which nothing inside
// takes, go to the neighbouring segment's flyout.
class ContextFlyoutFrame : public QFrame {
public:
    // Called when Tab goes past the last stop (true) or Shift+Tab past the first (false).
    std::function<void(bool next)> onLeave;
    // Called with -1 for Left and 1 for Right; while it is empty, the frame treats the arrows as a
    // plain QFrame does.
    std::function<void(int step)> onStep;

    explicit ContextFlyoutFrame(QWidget* parent)
        : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) {}

    // Where the keyboard goes first: the first stop inside, unless the content took it itself.
    void focusFirstStop() {
        const auto stops = tabStops();
        if (!stops.empty() && !isAncestorOf(QApplication::focusWidget())) stops.front()->setFocus(Qt::PopupFocusReason);
    }

protected:
    // Returns true on every path, so Qt does not move the focus by its own rules after this.
    bool focusNextPrevChild(bool next) override {
        const auto stops = tabStops();
        const auto at = std::find(stops.begin(), stops.end(), focusWidget());
        const auto index = at == stops.end() ? -1 : static_cast<int>(at - stops.begin());
        // Without a stop the key is swallowed and the flyout stays open.
        if (stops.empty()) return true;
        // A stop going away (a list drawn anew) hands the keys to the first: the flyout stays.
        const int to = index < 0 ? 0 : index + (next ? 1 : -1);
        // With three stops, Tab on the last gives 3 and Shift+Tab on the first gives -1; both
        // leave.
        if (to < 0 || to >= static_cast<int>(stops.size())) {
            // The callback closes this frame. Its deletion is deferred, so returning from here
            // still works, but nothing should be done with the frame afterwards.
            if (onLeave) onLeave(next);
            return true;
        }
        QWidget* stop = stops[static_cast<std::size_t>(to)];
        stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        // Walks up from the stop to the frame and scrolls each scroll area on the way, so a row
        // reached by Tab comes into view with a margin of 4.
        for (QWidget* holder = stop->parentWidget(); holder && holder != this; holder = holder->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(holder)) scroll->ensureWidgetVisible(stop, 4, 4);
        return true;
    }

    // Keys arrive here after the focused widget and its parents inside the frame have passed them
    // on, so a text field that uses Left and Right keeps them.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && event->modifiers() == Qt::NoModifier &&
            onStep) {
            event->accept();
            // The step may close this frame by opening the neighbour's, hence the return right
            // after it.
            onStep(event->key() == Qt::Key_Left ? -1 : 1);
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    // Collects the stops afresh at each call, because pickers redraw their rows while open. The
    // focus chain is a ring, so the walk ends when it comes back to the frame.
    std::vector<QWidget*> tabStops() const {
        std::vector<QWidget*> stops;
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
            // Visibility is judged relative to the frame, so it also holds before the frame is on
            // screen. A widget with a focus proxy is skipped, as it would only pass the focus on
            // to another one.
            if (!isAncestorOf(w) || !w->isVisibleTo(this) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) ||
                w->focusProxy())
                continue;
            if (std::find(stops.begin(), stops.end(), w) == stops.end()) stops.push_back(w);
        }
        return stops;
    }
};

}  // namespace

namespace context_text {

// The result is never longer than `maxLength`, dots included: "Marketing Group" (15) cut to 12
// keeps 9 characters and becomes "Marketing...". `maxLength` has to be at least 3; the callers
// here pass 12 and 20.
QString truncate(const QString& text, int maxLength) {
    if (text.size() <= maxLength) return text;
    return text.left(maxLength - 3) + QStringLiteral("...");
}

QString organizationName(const CurrentOrganizationState& state, bool localMode) {
    if (std::holds_alternative<CurrentOrganizationPersonal>(state)) return QStringLiteral("Personal");
    if (const auto* loaded = std::get_if<CurrentOrganizationLoaded>(&state)) return q(loaded->organization.name);
    if (std::holds_alternative<CurrentOrganizationLoading>(state)) return QStringLiteral("Loading...");
    // What remains is a state with no organization, neither loaded nor loading: local mode has
    // just the personal one, otherwise the user is asked to choose.
    return localMode ? QStringLiteral("Personal") : QStringLiteral("Select Organization");
}

QString workspaceLabel(const CurrentWorkspaceState& state) {
    if (const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&state)) return q(loaded->workspace.name);
    if (std::holds_alternative<CurrentWorkspaceLoading>(state)) return QStringLiteral("Loading...");
    return QStringLiteral("Select Workspace");
}

// Looks up the active id in the current list. While an operation runs or after one has failed, the
// state itself is not asked; the id comes from the state holder, so the name stays put instead of
// falling back for a moment.
QString environmentName(const EnvironmentBloc& environments) {
    const auto& state = environments.state();
    std::optional<std::int64_t> active;
    if (const auto* loaded = std::get_if<LoadEnvironment>(&state))
        active = loaded->activeEnvironmentId;
    else if (std::holds_alternative<EnvironmentOperationInProgressState>(state) ||
             std::holds_alternative<EnvironmentOperationErrorState>(state))
        active = environments.activeEnvironmentId();
    if (active)
        for (const auto& env : environments.currentEnvironments())
            if (env.id == *active) return q(env.name);
    // Also the answer when the active id is not in the list. fillBar and the compact menu compare
    // against this very text to dim the level, so it has to change in all places together.
    return QStringLiteral("No Environment");
}

}  // namespace context_text

HierarchicalContextSelector::HierarchicalContextSelector(ContextSelectorDependencies deps, QWidget* parent)
    : Themed<QWidget>(parent), deps_(std::move(deps)) {
    // Checked before anything else, as render() below reads both holders without a test. The
    // organization and auth holders may be missing; each use of them tests for null.
    requireDependency(deps_.workspace, "HierarchicalContextSelector", "the current workspace state holder");
    requireDependency(deps_.environments, "HierarchicalContextSelector", "the environment list state holder");
    if (deps_.organizationList || deps_.workspaceList)
        requireDependency(deps_.clock, "HierarchicalContextSelector", "a clock for the lists' ages");
    setObjectName(QStringLiteral("contextSelector"));
    setAccessibleName(QStringLiteral("Context"));
    // The selector built last is the one openEnvironmentSelector reaches.
    mounted() = this;
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    connect(deps_.environments, &BlocBase::changed, this, [this] { render(); });
    connect(deps_.workspace, &BlocBase::changed, this, [this] {
        render();
        // A workspace switch asks for the new workspace's environments even when a list is loaded.
        if (std::holds_alternative<CurrentWorkspaceLoaded>(deps_.workspace->state())) {
            environmentsRequested_ = false;
            // Deferred to the event loop, so the request goes out after the listeners of this
            // change have run. The workspace is read again then, and nothing is asked if it is no
            // longer loaded.
            QTimer::singleShot(0, this, [this] { loadEnvironmentsIfNeeded(); });
        }
    });
    if (deps_.organization) connect(deps_.organization, &BlocBase::changed, this, [this] { render(); });
    if (deps_.auth) connect(deps_.auth, &BlocBase::changed, this, [this] { render(); });
    render();
    // Covers a workspace that was already loaded before the selector began to listen.
    QTimer::singleShot(0, this, [this] { loadEnvironmentsIfNeeded(); });
}

// Anchor and key are cleared first, so that closeFlyouts finds no segment to give the keyboard to
// while the selector is being torn down.
HierarchicalContextSelector::~HierarchicalContextSelector() {
    flyoutAnchor_ = nullptr;
    anchorKey_.clear();
    closeFlyouts();
    // A selector built later may have taken the place already; it stays registered.
    if (mounted() == this) mounted() = nullptr;
}

void HierarchicalContextSelector::openEnvironmentSelector() {
    auto* selector = mounted();
    if (!selector) return;
    // The compact layout has no environment segment: its flyout opens on the environment view.
    if (selector->compact_) {
        // Should the segment not be found, the selector itself serves as the anchor.
        auto* button = selector->segment(QStringLiteral("compact_segment"));
        selector->showCompactFlyout(button ? static_cast<QWidget*>(button) : selector, CompactView::environment);
        return;
    }
    auto* anchor = selector->segment(QStringLiteral("environment_segment"));
    selector->openEnvironmentFlyout(anchor ? static_cast<QWidget*>(anchor) : selector);
}

// No auth state holder counts as local mode.
bool HierarchicalContextSelector::localMode() const {
    return !deps_.auth || std::holds_alternative<LocalModeActive>(deps_.auth->state());
}

// Finds a segment by object name, or null if the current layout lacks it. An open flyout is a
// child of the selector and is searched too, so names inside flyouts must differ from the
// segments' keys.
QAbstractButton* HierarchicalContextSelector::segment(const QString& key) const {
    return findChild<QAbstractButton*>(key);
}

QFrame* HierarchicalContextSelector::openFlyout() const {
    return flyout_.data();
}

namespace {

// The pickers have no meta-object of their own, so findChild cannot tell them from other widgets.
template <class T>
T* findInFlyout(QFrame* flyout) {
    if (!flyout) return nullptr;
    // Goes through the widgets and returns the first that has the type; an open flyout holds one
    // picker.
    for (auto* widget : flyout->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<T*>(widget)) return found;
    return nullptr;
}

}  // namespace

EnvironmentPickerPopover* HierarchicalContextSelector::environmentPicker() const {
    return findInFlyout<EnvironmentPickerPopover>(flyout_.data());
}

ContextListPicker* HierarchicalContextSelector::contextPicker() const {
    return findInFlyout<ContextListPicker>(flyout_.data());
}

// Returns null without the organization's state holder or its list. The caller either opens
// nothing or, in the compact flyout, shows the header alone. The picker has no parent yet; the
// layout it is put in gives it one.
QWidget* HierarchicalContextSelector::makeOrganizationPicker(bool showHeader) {
    if (!deps_.organization || !deps_.organizationList) return nullptr;
    return new OrganizationPickerPopover({.organization = deps_.organization,
                                          .organizations = deps_.organizationList,
                                          .clock = deps_.clock,
                                          .onDismiss = [this] { closeFlyouts(); },
                                          .showHeader = showHeader,
                                          .actions = deps_.actions});
}

QWidget* HierarchicalContextSelector::makeWorkspacePicker(bool showHeader) {
    // The workspace picker needs the organization's state holder as well as its own list.
    if (!deps_.organization || !deps_.workspaceList) return nullptr;
    return new WorkspacePickerPopover({.organization = deps_.organization,
                                       .workspace = deps_.workspace,
                                       .workspaces = deps_.workspaceList,
                                       .clock = deps_.clock,
                                       .onDismiss = [this] { closeFlyouts(); },
                                       .showHeader = showHeader,
                                       .actions = deps_.actions});
}

// Unlike the other two makers this one always returns a picker, since the constructor insisted on
// both holders.
QWidget* HierarchicalContextSelector::makeEnvironmentPicker() {
    return new EnvironmentPickerPopover(
        {.environments = deps_.environments, .workspace = deps_.workspace, .onDismiss = [this] { closeFlyouts(); }});
}

void HierarchicalContextSelector::openOrganizationPicker(QWidget* anchor) {
    if (auto* picker = makeOrganizationPicker(true)) showFlyout(anchor, picker);
}

void HierarchicalContextSelector::openWorkspacePicker(QWidget* anchor) {
    if (auto* picker = makeWorkspacePicker(true)) showFlyout(anchor, picker);
}

// Does nothing to the screen when no flyout is open, so callers need not ask first. The compact
// pointers go first, so that setCompactView and fillCompactMainMenu leave the closing card alone.
void HierarchicalContextSelector::closeFlyouts() {
    compactCard_ = nullptr;
    compactViewWidget_ = nullptr;
    if (flyout_) {
        auto* flyout = flyout_.data();
        // Cleared before close(), so a call that comes back here while the popup closes finds
        // nothing left to close.
        flyout_ = nullptr;
        flyout->close();
        // The call often comes from a handler of a widget inside the flyout, so the deletion has
        // to wait until that handler is done.
        flyout->deleteLater();
        // The keys go back to the segment, also to one drawn anew while the flyout was open.
        if (!QApplication::focusWidget() && !QApplication::activePopupWidget())
            if (QWidget* anchor = anchorSegment(); anchor && anchor->isVisible())
                anchor->setFocus(Qt::PopupFocusReason);
    }
}

// Asks for the loaded workspace's environments, at most once per workspace change unless the list
// is still unloaded.
void HierarchicalContextSelector::loadEnvironmentsIfNeeded() {
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&deps_.workspace->state());
    if (!loaded) return;
    const auto& state = deps_.environments->state();
    // A list still loading counts as unloaded, so the request goes out even if one was marked as
    // sent.
    const bool unloaded =
        std::holds_alternative<EnvironmentInit>(state) || std::holds_alternative<LoadingEnvironment>(state);
    if (!unloaded && environmentsRequested_) return;
    deps_.environments->add(GetEnvironments{loaded->workspace.id, false});
    environmentsRequested_ = true;
}

// Picks the layout from the window's width. It runs when the selector is shown and on each resize
// of the window it watches.
void HierarchicalContextSelector::followWidth() {
    auto* win = window();
    // After a move to another window the filter has to follow, or resizes of the new one would go
    // unnoticed.
    if (win != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = win;
        if (win && win != this) win->installEventFilter(this);
    }
    // A selector that is a window of its own always keeps the full bar.
    const bool compact = win && win != this && win->width() < kCompactBelow;
    if (compact != compact_) {
        // Set before the flyout closes and the bar is rebuilt, since render() compares it with
        // barCompact_ to see that the layout has changed.
        compact_ = compact;
        closeFlyouts();  // their anchors go with the old layout
        render();
    }
}

bool HierarchicalContextSelector::eventFilter(QObject* watched, QEvent* event) {
    // When the resize event arrives the window already has its new size, so width() can be read at
    // once.
    if (watched == watchedWindow_ && event->type() == QEvent::Resize) followWidth();
    return Themed<QWidget>::eventFilter(watched, event);
}

void HierarchicalContextSelector::showEvent(QShowEvent* event) {
    Themed<QWidget>::showEvent(event);
    // During construction the selector may not sit in its window yet, so the width is looked at
    // here.
    followWidth();
}

void HierarchicalContextSelector::onThemeChanged() {
    render();
    // The open main menu's headings and lines take their colours when it is built.
    if (compactCard_ && compactView_ == CompactView::main) setCompactView(CompactView::main, false);
}

// The one source of the level names, read by the bar and the compact menu, so they show the same.
// Without an organization state holder the level reads "Personal".
HierarchicalContextSelector::LevelTexts HierarchicalContextSelector::levelTexts() const {
    const auto organizationState =
        deps_.organization ? deps_.organization->state() : CurrentOrganizationState{CurrentOrganizationPersonal{}};
    return {.organization = context_text::organizationName(organizationState, localMode()),
            .organizationIcon =
                std::holds_alternative<CurrentOrganizationPersonal>(organizationState) ? kPersonGlyph : kGroupGlyph,
            .workspace = context_text::workspaceLabel(deps_.workspace->state()),
            .environment = context_text::environmentName(*deps_.environments)};
}

void HierarchicalContextSelector::render() {
    // A new layout draws the bar anew: a segment that held the keys hands them to its successor.
    QString focusedKey;
    if (QWidget* focus = window()->focusWidget(); bar_ && focus && bar_->isAncestorOf(focus))
        focusedKey = focus->objectName();
    // Worked out before renderBar, which sets barCompact_ to the new layout.
    const bool rebuilt = !bar_ || barCompact_ != compact_;
    renderBar();
    // A bar that was just refilled still has its segments and their focus, and an open popup keeps
    // the keyboard.
    if (!rebuilt || focusedKey.isEmpty() || QApplication::activePopupWidget()) return;
    // The two layouts share no keys, so after a switch from the full bar to the compact one there
    // is no successor and the focus is not moved.
    if (auto* successor = segment(focusedKey)) successor->setFocus(Qt::TabFocusReason);
}

void HierarchicalContextSelector::renderBar() {
    if (!bar_ || barCompact_ != compact_) buildBar();
    fillBar();
}

void HierarchicalContextSelector::buildBar() {
    // Takes the segments and chevrons with it, so the pointers to them are reset at once below.
    delete bar_;
    orgSegment_ = workspaceSegment_ = environmentSegment_ = compactSegment_ = nullptr;
    chevrons_.clear();
    barCompact_ = compact_;
    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("contextSelectorBar"));
    layout()->addWidget(bar_);
    row_ = new QHBoxLayout(bar_);
    row_->setContentsMargins(2, 2, 2, 2);
    row_->setSpacing(0);
    // Segments start out empty; fillBar gives them icon and text right after. The key becomes the
    // object name by which segment() and the flyout's anchor find them.
    auto add = [this](const QString& key, std::optional<char32_t> trailing = std::nullopt) {
        auto* s = new ContextSegment(0, QString(), false, trailing, bar_);
        s->setObjectName(key);
        row_->addWidget(s);
        return s;
    };
    if (compact_) {
        auto* s = add(QStringLiteral("compact_segment"), glyph::kChevronDown);
        compactSegment_ = s;
        connect(s, &QAbstractButton::clicked, this, [this, s] { showCompactFlyout(s, CompactView::main); });
        // A compact flyout that is open while the bar is rebuilt gets the new button as its
        // anchor; the old one is gone and could not be used for placing.
        if (compactCard_) flyoutAnchor_ = s;
        // The three level segments stay null here. fillBar tells the layouts apart by
        // compactSegment_.
        return;
    }
    auto chevron = [this] {
        auto* c = new GlyphView(glyph::kChevronRight, 12, bar_);
        c->setObjectName(QStringLiteral("contextSelectorChevron"));
        chevrons_ << c;
        row_->addWidget(c);
    };
    auto* org = orgSegment_ = add(QStringLiteral("org_segment"));
    connect(org, &QAbstractButton::clicked, this, [this, org] {
        // showFlyout closes the old flyout as well, but it is not reached when a picker cannot be
        // made; the old one would then stay open. The environment segment needs no such call, as
        // its picker always exists.
        closeFlyouts();
        if (localMode())
            openLocalFlyout(org, true);
        else
            openOrganizationPicker(org);
    });
    chevron();
    auto* ws = workspaceSegment_ = add(QStringLiteral("workspace_segment"));
    connect(ws, &QAbstractButton::clicked, this, [this, ws] {
        closeFlyouts();
        if (localMode())
            openLocalFlyout(ws, false);
        else
            openWorkspacePicker(ws);
    });
    chevron();
    auto* env = environmentSegment_ = add(QStringLiteral("environment_segment"));
    connect(env, &QAbstractButton::clicked, this, [this, env] { openEnvironmentFlyout(env); });
}

void HierarchicalContextSelector::fillBar() {
    const LevelTexts texts = levelTexts();
    const QString& organization = texts.organization;
    const QString& workspace = texts.workspace;
    const QString& environment = texts.environment;
    auto show = [](ContextSegment* s, char32_t icon, const QString& full, const QString& shown, bool secondary,
                   const QString& tip) {
        s->setContent(icon, shown, secondary);
        // Has to follow setContent, which would otherwise leave the shortened text as the
        // accessible name.
        s->setAccessibleName(full);
        s->setToolTip(tip);
    };
    if (compactSegment_) {
        const QString both = organization + QStringLiteral(" > ") + workspace;
        // Each part is cut by itself, so a long organization cannot push out the workspace:
        // "Personal" and "Marketing Group" show as "Personal > Marketing...". The tooltip has both
        // in full.
        const QString shown =
            context_text::truncate(organization, 12) + QStringLiteral(" > ") + context_text::truncate(workspace, 12);
        show(compactSegment_, texts.organizationIcon, both, shown, false, both);
        // The main menu shows the levels as they are now.
        fillCompactMainMenu();
        return;
    }
    auto level = [&show](ContextSegment* s, char32_t icon, const QString& full, bool secondary) {
        // The tooltip appears just for a name that was cut, that is one of 21 characters or more.
        show(s, icon, full, context_text::truncate(full, 20), secondary, full.size() > 20 ? full : QString());
    };
    level(orgSegment_, texts.organizationIcon, organization, false);
    level(workspaceSegment_, kWorkspaceGlyph, workspace, false);
    level(environmentSegment_, glyph::kGlobe, environment, environment == QStringLiteral("No Environment"));
    for (auto* c : chevrons_) c->setColor(flyout::secondaryGrey(isDarkTheme()));
}

// Takes over `content` in every case: it either goes into the new frame or is deleted. Returns
// null when nothing was opened, and a caller that goes on with the content has to check that.
QFrame* HierarchicalContextSelector::showFlyout(QWidget* anchor, QWidget* content) {
    closeFlyouts();
    // Under a dialog that holds the window (an account's state, a question) the bar takes no
    // click; a press that got here as the dialog opened opens nothing over it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && !modal->isAncestorOf(this)) {
        // Deferred deletion; callers must not touch the content after a null result.
        content->deleteLater();
        return nullptr;
    }
    auto* flyout = new ContextFlyoutFrame(this);
    flyout->onLeave = [this](bool next) { leaveFlyout(next); };
    flyout->onStep = [this](int step) { stepFlyout(step); };
    flyout->setObjectName(QStringLiteral("contextFlyout"));
    flyout->setAccessibleName(content->accessibleName());
    // Areas the content leaves unpainted, such as the corners around a card, show what lies behind
    // the popup.
    flyout->setAttribute(Qt::WA_TranslucentBackground, true);
    flyout->setMinimumWidth(118);
    auto* layout = new QVBoxLayout(flyout);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(flyout);
    layout->addWidget(content);
    // Set before placeFlyout, which works on this member and does nothing while it is null.
    flyout_ = flyout;
    flyoutAnchor_ = anchor;
    // The name outlives the widget: if the bar is rebuilt while the flyout is open, anchorSegment
    // finds the new segment by it.
    anchorKey_ = anchor ? anchor->objectName() : QString();
    placeFlyout(anchor);
    flyout->show();
    // The pickers take the keyboard a moment later; content without a picker gets it here.
    QTimer::singleShot(0, flyout, [flyout] { flyout->focusFirstStop(); });
    return flyout;
}

QWidget* HierarchicalContextSelector::anchorSegment() const {
    if (flyoutAnchor_) return flyoutAnchor_.data();
    // Drawn anew while its flyout was open: the segment that took its place.
    return anchorKey_.isEmpty() ? nullptr : segment(anchorKey_);
}

void HierarchicalContextSelector::leaveFlyout(bool next) {
    // Held through a guarded pointer, because closing the flyout moves the focus and may run other
    // code before the anchor is used again.
    const QPointer<QWidget> anchor = anchorSegment();
    closeFlyouts();
    if (!anchor) return;
    // On from the segment, as Tab goes from it.
    anchor->setFocus(Qt::OtherFocusReason);
    QKeyEvent key(QEvent::KeyPress, next ? Qt::Key_Tab : Qt::Key_Backtab, next ? Qt::NoModifier : Qt::ShiftModifier);
    // Sent, not posted: the event is a local object and has to be handled before this method
    // returns.
    QCoreApplication::sendEvent(anchor, &key);
}

void HierarchicalContextSelector::stepFlyout(int step) {
    // The compact bar has one button, so there is no neighbour to go to.
    if (compact_) return;
    const QList<QAbstractButton*> levels{segment(QStringLiteral("org_segment")),
                                         segment(QStringLiteral("workspace_segment")),
                                         segment(QStringLiteral("environment_segment"))};
    const auto at = levels.indexOf(qobject_cast<QAbstractButton*>(anchorSegment()));
    if (at < 0) return;
    const auto to = at + step;
    // No wrapping at the ends: Right from the environment gives 3 and Left from the organization
    // gives -1, and in both cases the open flyout stays.
    if (to < 0 || to >= levels.size() || !levels[to]) return;
    levels[to]->setFocus(Qt::OtherFocusReason);
    // The click runs the segment's own handler, which closes this flyout and opens the
    // neighbour's, so local mode is respected without a second test here.
    levels[to]->click();
}

void HierarchicalContextSelector::placeFlyout(QWidget* anchor) {
    if (!flyout_ || !anchor) return;
    // The size has to be settled first, as centring uses the width.
    flyout_->adjustSize();
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height() + 4));
    int x = below.x() - flyout_->width() / 2;
    // Centred under its segment, but never past the edges of the segment's screen.
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // On a screen from 0 to 1280 a flyout of 320 stays between 0 and 960: centred under x =
        // 100 it would start at -60 and is moved to 0. The left edge is applied last, so it wins
        // if the flyout is wider than the screen.
        x = std::max(area.left(), std::min(x, area.left() + area.width() - flyout_->width()));
    }
    flyout_->move(x, below.y());
}

void HierarchicalContextSelector::openEnvironmentFlyout(QWidget* anchor) {
    showFlyout(anchor, makeEnvironmentPicker());
}

void HierarchicalContextSelector::openLocalFlyout(QWidget* anchor, bool organization) {
    showFlyout(anchor, buildLocalFlyout(organization, true));
}

// Builds the fixed card for local mode: one highlighted row for the current organization or
// workspace, and for the organization a button to create one. It stands in for the pickers, and
// its texts are read once, when it is built.
QWidget* HierarchicalContextSelector::buildLocalFlyout(bool organization, bool showHeader) {
    // With its header the flyout is a card of its own; without, it sits in the compact flyout's.
    QWidget* card = showHeader ? new FlyoutCard : new QWidget;
    card->setObjectName(organization ? QStringLiteral("localOrganizationFlyout")
                                     : QStringLiteral("localWorkspaceFlyout"));
    card->setAccessibleName(organization ? QStringLiteral("Organizations") : QStringLiteral("Workspaces"));
    card->setFixedWidth(zoomedLength(theme(), organization ? 300 : 320));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, showHeader ? 10 : 4, 8, 8);
    column->setSpacing(6);
    if (showHeader) {
        auto* title = new TextLabel(card->accessibleName(), card);
        title->setObjectName(QStringLiteral("localFlyoutTitle"));
        title->setAccessibleName(title->text());
        title->setStyle(AppTextStyles::fluentCaption(theme()));
        column->addWidget(title);
    }
    const auto accent = theme().accentColor().normal;
    auto* row = new QWidget(card);
    row->setObjectName(QStringLiteral("localFlyoutCurrent"));
    row->setAttribute(Qt::WA_StyledBackground, true);
    // The rule names the row by its id, so the tint and rounding do not spread to the labels and
    // icons inside it.
    row->setStyleSheet(QStringLiteral("#localFlyoutCurrent { background: rgba(%1,%2,%3,0.1); border-radius: 4px; }")
                           .arg(accent.red())
                           .arg(accent.green())
                           .arg(accent.blue()));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 6, 8, 6);
    line->setSpacing(8);
    // Two icons in this order: the check mark at 12, then the level's own icon at 16.
    for (char32_t code : {glyph::kCheckMark, organization ? kPersonGlyph : kWorkspaceGlyph}) {
        auto* icon = new GlyphView(code, code == glyph::kCheckMark ? 12 : 16, row);
        icon->setColor(accent);
        line->addWidget(icon);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&deps_.workspace->state());
    const QString name = organization ? QStringLiteral("Personal")
                                      : (loaded ? q(loaded->workspace.name) : QStringLiteral("My Workspace"));
    auto* heading = new TextLabel(name, row);
    heading->setObjectName(QStringLiteral("localFlyoutName"));
    heading->setAccessibleName(name);
    heading->setStyle(AppTextStyles::fluentBody(theme()));
    texts->addWidget(heading);
    const QString note = organization ? QStringLiteral("Your personal Space") : QStringLiteral("Local workspace");
    auto* sub = new TextLabel(note, row);
    sub->setAccessibleName(note);
    sub->setStyle(AppTextStyles::fluentCaption(theme()));
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    column->addWidget(row);
    if (organization) {
        auto* create =
            new ContextSegment(glyph::kAdd, QStringLiteral("Create Organization"), false, std::nullopt, card);
        create->setObjectName(QStringLiteral("localCreateOrganization"));
        connect(create, &QAbstractButton::clicked, this, [this] {
            // The flyout is closed before the action runs, so whatever the action opens does not
            // compete with a popup. The action may be unset; the button then just closes the
            // flyout.
            closeFlyouts();
            if (deps_.actions.createOrganization) deps_.actions.createOrganization();
        });
        column->addWidget(create);
    }
    return card;
}

}  // namespace tolvo
