/*
 * Shows the open tabs as a strip of headers above the content of the active one, with a loading
 * page and a welcome page for the other states. User actions send events to the tabs holder; its
 * changed signal runs render(), which compares the new state with the previous one, replaces the
 * headers if needed and picks the content. layoutStrip() turns the header count, the held width
 * and the scroll offset into geometry, so it has to run after any of them changes. While a new
 * request is being opened, typed keys are held back until its field has the keyboard.
 */
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "core/required.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <stdexcept>

#include "core/logging/tab_logger.h"
#include "model/method_type.h"
#include "presentation/common/welcome_screen_widget/welcome_screen_widget.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/utils/permission_helper.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/reading_order.h"
#include "presentation/widgets/skeleton/skeletons.h"
#include "presentation/widgets/unsaved_changes_dialog/unsaved_changes_dialog.h"

namespace tolvo {
namespace {

constexpr QRgb kUnsavedDot = 0xFF0078D4;

// The static entry points find the strip through this guarded pointer, which reads null once the
// widget is gone. A strip built later takes the place of an earlier one.
QPointer<TabViewWidget>& mountedStrip() {
    static QPointer<TabViewWidget> strip;
    return strip;
}

// Kept outside the widget, so the last active source is still known after the strip has been
// destroyed. Empty until a tab has been shown.
std::optional<std::int64_t>& lastActiveSource() {
    static std::optional<std::int64_t> source;
    return source;
}

QColor stripBackground(bool dark) {
    return pick(dark, 0xFF1F1F1F, 0xFFF0F0F0);
}
QColor contentBackground(bool dark) {
    return pick(dark, 0xFF2D2D2D, 0xFFFFFFFF);
}
QColor borderColor(bool dark) {
    return pick(dark, 0xFF3A3A3A, 0xFFDDDDDD);
}
QColor mutedColor(bool dark) {
    return pick(dark, 0xFF9D9D9D, 0xFF6B6B6B);
}

char32_t kindGlyph(TabType type) {
    switch (type) {
        case TabType::folder:
            return glyph::kFolder;
        case TabType::collection:
            return glyph::kLibrary;
        case TabType::environment:
            return glyph::kGlobe;
        default:
            return glyph::kPage;
    }
}

// The lookup is given capitals, so "get" and "GET" have the same short name. The cast to unsigned
// char is needed because std::toupper is undefined for negative values.
QString shortMethod(const std::string& method) {
    std::string upper = method;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string_view name = MethodTypeEnum::getShortNameByValue(upper);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// The strip rebuilds only for changes it shows: not for the workspace id, order or response
// file of a tab alone.
bool showsDifferently(const TabsState& before, const TabsState& after) {
    if (before.index() != after.index()) return true;
    const auto* a = std::get_if<LoadTabList>(&before);
    const auto* b = std::get_if<LoadTabList>(&after);
    // Both states are of the same kind here; if that kind is not a tab list there is nothing to
    // compare, and they count as different.
    if (!a || !b) return true;
    if (a->tabs.size() != b->tabs.size()) return true;
    // Compared by position, so two tabs that change places count as a change. TabHeader paints
    // from its own copy of the tab: a field it starts to show must be added to this test, or the
    // strip goes stale.
    for (std::size_t i = 0; i < a->tabs.size(); ++i) {
        const TabModel& x = a->tabs[i];
        const TabModel& y = b->tabs[i];
        if (x.id != y.id || x.tabName != y.tabName || x.tabType != y.tabType || x.isActive != y.isActive ||
            x.sourceId != y.sourceId || x.method != y.method || x.breadcrumbText != y.breadcrumbText)
            return true;
    }
    return false;
}

// The bar behind the headers, with its bottom border.
class StripBar : public Themed<QWidget> {
public:
    StripBar(std::function<void()> onResize, QWidget* parent)
        : Themed<QWidget>(parent), onResize_(std::move(onResize)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), stripBackground(isDarkTheme()));
        painter.fillRect(QRect(0, height() - 1, width(), 1), borderColor(isDarkTheme()));
    }
    // The bar has no layout of its own; the owner places its children by hand in this callback,
    // which must therefore be set.
    void resizeEvent(QResizeEvent*) override { onResize_(); }

private:
    std::function<void()> onResize_;
};

// What a tab shows while no screen is registered for its kind.
class TabPlaceholder : public Themed<QWidget> {
public:
    TabPlaceholder(const TabModel& tab, QWidget* parent)
        : Themed<QWidget>(parent), name_(QString::fromStdString(tab.tabName)), glyph_(kindGlyph(tab.tabType)) {
        setObjectName(QStringLiteral("tabPlaceholder"));
        setAccessibleName(name_);
    }
    QString name() const { return name_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkTheme();
        painter.fillRect(rect(), contentBackground(dark));
        const QPointF centre = QRectF(rect()).center();
        // The glyph ends 12 above the centre and the name starts at the centre, so the two read as
        // one group.
        paintGlyph(painter, QRectF(centre.x() - 20, centre.y() - 52, 40, 40), glyph_, mutedColor(dark));
        AppTextStyles::fluentSubtitle(theme()).paint(painter, QRectF(16, centre.y(), width() - 32, 28), name_,
                                                     Qt::AlignCenter);
    }

private:
    QString name_;
    char32_t glyph_;
};

// The content area: a stack of the tabs' contents over the content background.
class ContentArea : public Themed<QStackedWidget> {
public:
    using Themed<QStackedWidget>::Themed;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), contentBackground(isDarkTheme()));
    }
};

// One entry of the tab menu.
class TabMenuEntry : public PointerControl {
public:
    TabMenuEntry(const TabContextMenu::Item& item, QWidget* parent) : PointerControl(parent), item_(item) {
        setObjectName(item.objectName);
        setAccessibleName(item.label);
        setProperty("keys", item.keys);
        setFixedHeight(TabContextMenu::kItemHeight);
        setEnabled(item.enabled);
        // A disabled entry is left out of the Tab order as well.
        setFocusPolicy(item.enabled ? Qt::TabFocus : Qt::NoFocus);
        setCursor(item.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    bool acceptsHover() const override { return item_.enabled; }
    void tapped(QMouseEvent*) override { choose(); }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            return choose();
        PointerControl::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkTheme();
        QColor color = AppTextStyles::fluentBody(theme()).color;
        if (item_.destructive) color = pick(dark, 0xFFFF6B6B, 0xFFD13438);
        if (!item_.enabled) color = pick(dark, 0xFF6E6E6E, 0xFFA19F9D);
        if (isHovered()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(color, 0.08));
            painter.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 4, 4);
        }
        const double s = item_.iconSize;
        // The icon is centred in a 16-wide slot that starts at 12, so labels line up whatever the
        // icon's size: an 11-wide icon starts at 12 + 2.5 = 14.5.
        paintGlyph(painter, QRectF(12 + (16 - s) / 2.0, (height() - s) / 2.0, s, s), item_.icon, color);
        double keysWidth = 0;
        if (!item_.keys.isEmpty()) {
            const TextStyle keys = keysStyle();
            keysWidth = qCeil(keys.measure(item_.keys).width());
            keys.paint(painter, QRectF(width() - 12 - keysWidth, 0, keysWidth, height()), item_.keys,
                       Qt::AlignRight | Qt::AlignVCenter);
            keysWidth += 24;
        }
        AppTextStyles::fluentBody(theme(), color)
            .paint(painter, QRectF(12 + 16 + 12, 0, width() - 52 - keysWidth, height()), item_.label);
        if (hasFocus()) paintFocusFrame(painter, QRectF(rect()).adjusted(4, 1, -4, -1));
    }

public:
    // The width the entry needs to show its label and keys whole.
    int naturalWidth() const {
        const double label = AppTextStyles::fluentBody(theme()).measure(item_.label).width();
        const double keys = item_.keys.isEmpty() ? 0 : 24 + keysStyle().measure(item_.keys).width();
        // Repeats the paddings of paintEvent(): 12 + 16 + 12 before the label, 24 between label
        // and keys, 12 at the end. Change both together, or the label no longer fits the width
        // asked for here.
        return qCeil(12 + 16 + 12 + label + keys + 12);
    }

private:
    TextStyle keysStyle() const {
        return AppTextStyles::fluentCaption(theme(), pick(isDarkTheme(), 0xFF9D9D9D, 0xFF5C5C5C));
    }

private:
    // The action may dismiss the menu this entry belongs to. That works because dismiss() defers
    // the deletion, so the entry and its function still stand when the call returns.
    void choose() {
        if (!item_.enabled || !item_.onTap) return;
        item_.onTap();
    }

    TabContextMenu::Item item_;
};

// The visible box with the entries; the TabContextMenu around it spans the whole window.
class MenuPanel : public Themed<QWidget> {
public:
    using Themed<QWidget>::Themed;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkTheme();
        painter.setPen(QPen(pick(dark, 0xFF505050, 0xFFE1DFDD), 1));
        painter.setBrush(pick(dark, 0xFF2C2C2C, 0xFFFFFFFF));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

template <class T>
void require(const T& value, const char* name) {
    requireDependency(value, "TabViewWidget", name);
}

}  // namespace

// ---- TabViewWidget

TabViewWidget::TabViewWidget(TabViewDependencies deps, QWidget* parent)
    : Themed<QWidget>(parent), deps_(std::move(deps)) {
    // Tested before any child is built, because the code below uses these five without asking
    // again. The callbacks in deps_ are optional and are tested where they are used.
    require(deps_.tabs, "the tabs holder");
    require(deps_.currentWorkspace, "the current workspace holder");
    require(deps_.lifecycle, "the tab lifecycle manager");
    require(deps_.timers, "a timer factory");
    require(deps_.clock, "a clock");
    setObjectName(QStringLiteral("tabView"));
    setAccessibleName(QStringLiteral("Tabs"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);

    loading_ = new QWidget(pages_);
    loading_->setObjectName(QStringLiteral("tabViewLoading"));
    auto* loadingColumn = new QVBoxLayout(loading_);
    loadingColumn->setContentsMargins(kStartIndent, 4, 0, 0);
    auto* skeleton = new TabBarSkeleton(3, loading_);
    // With the top margin of 4 this adds up to kStripHeight, so the skeleton takes the same height
    // as the strip that replaces it.
    skeleton->setFixedHeight(kStripHeight - 4);
    loadingColumn->addWidget(skeleton);
    loadingColumn->addStretch(1);
    pages_->addWidget(loading_);

    welcome_ =
        deps_.welcome
            ? deps_.welcome(pages_)
            : new WelcomeScreenWidget(
                  {.tabs = deps_.tabs, .currentWorkspace = deps_.currentWorkspace, .clock = deps_.clock}, pages_);
    pages_->addWidget(welcome_);
    // For the right-click menu, which is offered on the welcome page too.
    welcome_->installEventFilter(this);

    tabsPage_ = new QWidget(pages_);
    auto* column = new QVBoxLayout(tabsPage_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The strip's children are placed by layoutStrip() rather than by a layout, so each resize of
    // the bar has to call it.
    strip_ = new StripBar([this] { layoutStrip(); }, tabsPage_);
    strip_->setObjectName(QStringLiteral("tabStrip"));
    ReadingOrder::markPart(strip_);
    strip_->setAccessibleName(QStringLiteral("Open tabs"));
    strip_->setFixedHeight(kStripHeight);
    column->addWidget(strip_);
    // The parent of the headers: what is scrolled out is clipped at its edges and does not run
    // over the arrows or the add button.
    viewport_ = new QWidget(strip_);
    viewport_->setObjectName(QStringLiteral("tabStripViewport"));
    viewport_->installEventFilter(this);
    strip_->installEventFilter(this);
    back_ = new GlyphButton(glyph::kChevronLeft, 12, 6, strip_);
    back_->setObjectName(QStringLiteral("scrollTabsBackButton"));
    back_->setAccessibleName(QStringLiteral("Scroll tabs left"));
    back_->setToolTip(QStringLiteral("Scroll tabs left"));
    forward_ = new GlyphButton(glyph::kChevronRight, 12, 6, strip_);
    forward_->setObjectName(QStringLiteral("scrollTabsForwardButton"));
    forward_->setAccessibleName(QStringLiteral("Scroll tabs right"));
    forward_->setToolTip(QStringLiteral("Scroll tabs right"));
    add_ = new GlyphButton(glyph::kAdd, 14, 7, strip_);
    add_->setObjectName(QStringLiteral("addTabButton"));
    add_->setAccessibleName(QStringLiteral("New Request"));
    add_->setToolTip(QStringLiteral("New Request"));
    // Counts from the target rather than from the offset on screen, so quick clicks during an
    // animation add up: two clicks from 0 with 200-wide tabs aim for 800, if the strip scrolls
    // that far.
    connect(back_, &QAbstractButton::clicked, this, [this] { scrollTo(scrollTarget_ - 2 * tabWidth_, true); });
    connect(forward_, &QAbstractButton::clicked, this, [this] { scrollTo(scrollTarget_ + 2 * tabWidth_, true); });
    connect(add_, &QAbstractButton::clicked, this, [this] { addTab(); });
    contentStack_ = new ContentArea(tabsPage_);
    contentStack_->setObjectName(QStringLiteral("tabContent"));
    ReadingOrder::markPart(contentStack_);
    column->addWidget(contentStack_, 1);
    pages_->addWidget(tabsPage_);

    // Ends the hold on the tab width that render() begins when tabs are closed.
    releaseWidth_ = deps_.timers->createTimer(TimerMode::singleShot, [this] {
        heldWidth_.reset();
        layoutStrip();
    });
    scrollAnimation_.setDuration(300);
    scrollAnimation_.setEasingCurve(QEasingCurve::InOutCubic);
    // Each step of the animation lays the whole strip out again; the headers have no other way of
    // moving with the offset.
    connect(&scrollAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        scrollOffset_ = v.toInt();
        layoutStrip();
    });

    connect(deps_.tabs, &BlocBase::changed, this, [this] { render(); });
    // A new request that could not be made takes no keys.
    openingFailures_ = deps_.tabs->openingFailures().subscribe([this](const TabOpeningFailed& failure) {
        if (failure.isNewRequest && awaited_ && !awaited_->shown) giveBackAwaitedKeys();
    });
    mountedStrip() = this;
    onThemeChanged();
    // Called by hand for the state the holder already has, as no change signal announces that one.
    render();
}

TabViewWidget::~TabViewWidget() {
    // The filter is on the application only during a wait, see awaitNewRequest().
    if (awaited_) qApp->removeEventFilter(this);
    // The menu is a child of the window, not of the strip, so it would otherwise stay open after
    // the strip is gone.
    if (menu_) menu_->dismiss();
    scrollAnimation_.stop();
    // A newer strip may have registered itself since; its entry must stay.
    if (mountedStrip() == this) mountedStrip() = nullptr;
    bodies_.clear();
}

TabViewWidget* TabViewWidget::current() {
    return mountedStrip().data();
}

std::optional<std::int64_t> TabViewWidget::lastActiveSourceId() {
    return lastActiveSource();
}

void TabViewWidget::awaitNewRequestStatic() {
    if (auto* strip = current()) strip->awaitNewRequest();
}

// Notes the ids of the tabs open now, by which showContentOf() later tells the new request from an
// older one that was merely activated. A second call during a wait starts it afresh with the
// current tabs and does not install the filter again.
void TabViewWidget::awaitNewRequest() {
    std::set<std::int64_t> open;
    if (const auto* tabs = deps_.tabs->tabs())
        for (const auto& tab : *tabs) open.insert(tab.id);
    if (!awaited_) qApp->installEventFilter(this);
    awaited_.emplace(AwaitedRequest{.openBefore = std::move(open)});
}

// Drops the whole wait with any keys still in it, so a caller that wants the keys moves them out
// first.
void TabViewWidget::stopAwaiting() {
    if (!awaited_) return;
    qApp->removeEventFilter(this);
    awaited_.reset();
}

// Until the new request has taken them, the keys typed in this window (wherever the keyboard is,
// the dialog that asked for it gone) are kept for it; a click elsewhere ends the wait.
bool TabViewWidget::awaitedInput(QObject* watched, QEvent* event) {
    // True is returned only for a key press that has been kept, which stops its delivery. A press
    // passes the application's filter for the native window before it does so for the widget; the
    // first is no QWidget and is passed over, so a key is not kept twice.
    auto* on = qobject_cast<QWidget*>(watched);
    // Other windows, dialogs and popups keep their own keys.
    if (!on || on->window() != window() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    const auto& content = awaited_->content;
    if (event->type() == QEvent::FocusIn) {
        // A focus-in before focused is set proves nothing yet: the field may still be waiting for
        // its loaded text.
        if (awaited_->focused && content && (on == content || content->isAncestorOf(on))) deliverAwaitedKeys();
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // Keys kept for a request that shows go into it; a click before it shows ends the wait.
        if (!content || awaited_->keys.empty()) giveBackAwaitedKeys();
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    // With nothing kept yet, what goes into the new request itself needs no keeping.
    if (content && (on == content || content->isAncestorOf(on)) && awaited_->keys.empty()) {
        // The user is already typing in the right place, so the wait ends and this press travels
        // on as usual.
        stopAwaiting();
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // Shift and the keypad flag belong to plain typing. With any other modifier the press is taken
    // for a command and passes through, so shortcuts go on working during a wait.
    const auto modifiers = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const bool typed = !key->text().isEmpty() && key->text().at(0).isPrint() && modifiers == Qt::NoModifier;
    // Backspace has no printable text but is kept as well, so a correction typed during the wait
    // is replayed in its place among the letters.
    if (!typed && !(key->key() == Qt::Key_Backspace && modifiers == Qt::NoModifier)) return false;
    // A copy, because the event does not outlive its delivery. The widget it was meant for is
    // noted beside it for giveBackAwaitedKeys().
    awaited_->keys.push_back({std::make_unique<QKeyEvent>(QEvent::KeyPress, key->key(), key->modifiers(), key->text(),
                                                          key->isAutoRepeat(), key->count()),
                              on});
    return true;
}

// The new request's content shows: once it has loaded, its address field takes the keyboard,
// and the keys kept go in when it has it (keys put in before would be replaced by the loaded
// address).
void TabViewWidget::showAwaitedRequest(QWidget* content) {
    awaited_->shown = true;
    awaited_->content = content;
    // Once the content is in place on the screen.
    QTimer::singleShot(0, this, [this, body = QPointer<QWidget>(content)] {
        // By now the content may have been closed, or the wait may have ended or moved on to
        // another request.
        if (!awaited_ || !body || awaited_->content != body) return;
        // Without a focus hook the content as a whole takes the keyboard, and the hook's callback
        // is made up for by the direct call.
        if (!deps_.focusNewRequest) {
            body->setFocus(Qt::OtherFocusReason);
            return awaitedFieldFocused(body);
        }
        // The callback may come much later, hence the two guarded pointers. What the hook returns
        // is kept in awaited_ and so goes when the wait ends.
        awaited_->focusing = deps_.focusNewRequest(body, [self = QPointer(this), body] {
            if (self && body) self->awaitedFieldFocused(body);
        });
    });
}

// The field has been given the keyboard: it has it now, or it gets it when the window is active
// again (its focus-in event).
void TabViewWidget::awaitedFieldFocused(QWidget* content) {
    if (!awaited_ || awaited_->content != content) return;
    awaited_->focused = true;
    // Null while the application does not have the keyboard; the FocusIn branch of awaitedInput()
    // then does the delivery later.
    QWidget* field = QApplication::focusWidget();
    if (field && (field == content || content->isAncestorOf(field))) deliverAwaitedKeys();
}

// After the focus change has settled: the keys kept go to the control that has the keyboard in
// the new request, in the order typed (keys typed meanwhile are kept too).
void TabViewWidget::deliverAwaitedKeys() {
    // Both awaitedFieldFocused() and a focus-in can ask for the delivery; the flag lets only the
    // first one start a timer.
    if (awaited_->delivering) return;
    awaited_->delivering = true;
    QTimer::singleShot(0, this, [this] {
        if (!awaited_ || !awaited_->delivering) return;  // ended, or another request awaited since
        QWidget* field = QApplication::focusWidget();
        const QPointer<QWidget> content = awaited_->content;
        // The focus may have moved out of the request before the timer ran; the keys then go back
        // to where they were typed.
        if (!content || !field || (field != content && !content->isAncestorOf(field))) return giveBackAwaitedKeys();
        // The keys are moved out and the wait is ended before anything is sent. With the filter
        // still on, the presses sent below could be caught and kept again.
        auto keys = std::move(awaited_->keys);
        stopAwaiting();
        for (const auto& held : keys) {
            QKeyEvent press(QEvent::KeyPress, held.key->key(), held.key->modifiers(), held.key->text(),
                            held.key->isAutoRepeat(), held.key->count());
            QApplication::sendEvent(field, &press);
        }
    });
}

// No new request takes the keys: each goes to the control it was typed into, while that stands.
void TabViewWidget::giveBackAwaitedKeys() {
    // Callers need not know whether a wait is on; without one nothing happens.
    if (!awaited_) return;
    auto keys = std::move(awaited_->keys);
    // Before the sending, for the same reason as in deliverAwaitedKeys().
    stopAwaiting();
    for (const auto& held : keys) {
        if (!held.typedInto) continue;
        QKeyEvent press(QEvent::KeyPress, held.key->key(), held.key->modifiers(), held.key->text(),
                        held.key->isAutoRepeat(), held.key->count());
        QApplication::sendEvent(held.typedInto, &press);
    }
}

// The static forms do nothing while no strip is mounted.
void TabViewWidget::closeActiveTabStatic() {
    if (auto* strip = current()) strip->closeActiveTab();
}

void TabViewWidget::forceCloseActiveTabStatic() {
    if (auto* strip = current()) strip->forceCloseActiveTab();
}

void TabViewWidget::closeActiveTab() {
    const auto* open = deps_.tabs->tabs();
    if (!open) return;
    auto it = std::ranges::find_if(*open, &TabModel::isActive);
    if (it != open->end()) closeTab(it->id);
}

// Goes past the unsaved-changes question that closeTab() would ask.
void TabViewWidget::forceCloseActiveTab() {
    const auto* open = deps_.tabs->tabs();
    if (!open) return;
    auto it = std::ranges::find_if(*open, &TabModel::isActive);
    if (it != open->end()) forceCloseTab(it->id);
}

QWidget* TabViewWidget::addButton() const {
    return add_;
}

// Null if the content was not built yet, was given up by showContentOf(), or was destroyed
// elsewhere, as bodies_ holds guarded pointers. Callers have to expect that for an open tab too.
QWidget* TabViewWidget::contentOf(std::int64_t tabId) const {
    auto it = bodies_.find(tabId);
    return it == bodies_.end() ? nullptr : it->second.data();
}

// Null while the loading or the welcome page is up, even if the stack behind it still has a
// current widget.
QWidget* TabViewWidget::shownContent() const {
    return pages_->currentWidget() == tabsPage_ ? contentStack_->currentWidget() : nullptr;
}

std::optional<std::int64_t> TabViewWidget::loadedWorkspaceId() const {
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&deps_.currentWorkspace->state());
    return loaded ? std::optional<std::int64_t>(loaded->workspace.id) : std::nullopt;
}

// ---- rendering

void TabViewWidget::render() {
    // A copy rather than a reference: list points into it through all the calls below, and it
    // becomes previous_ at the end.
    const TabsState next = deps_.tabs->state();
    const auto* list = std::get_if<LoadTabList>(&next);
    if (!list) {
        pages_->setCurrentWidget(loading_);
        previous_ = next;
        // With -1 the active tab counts as new when a list comes back, so followActiveTab()
        // scrolls to it and reveals it again.
        previousActivePosition_ = -1;
        // A request that has not shown yet goes on waiting through a reload; one that was on
        // screen has lost its place and gives the keys back.
        if (awaited_ && awaited_->shown) giveBackAwaitedKeys();
        return;
    }
    // Before any content is shown, so that the stack holds no pages of closed tabs when the next
    // one is chosen.
    cleanupRemovedTabs(list->tabs);
    const bool changed = showsDifferently(previous_, next);
    // Fewer tabs than headers means that some were closed. This has to come before
    // rebuildHeaders(), which replaces shown_ and lays out the strip with the held width.
    if (list->tabs.size() < shown_.size()) {
        // The remaining tabs keep their width for a moment, so the next close button stays
        // under the pointer.
        heldWidth_ = tabWidth_;
        releaseWidth_->start(std::chrono::milliseconds(kKeepWidthMs));
    }
    if (changed) rebuildHeaders(list->tabs);
    if (list->tabs.empty()) {
        pages_->setCurrentWidget(welcome_);
    } else {
        pages_->setCurrentWidget(tabsPage_);
        showContentOf(list->tabs);
        if (!firstListShown_) {
            firstListShown_ = true;
            // The tabs page has only just become current, so the strip may not have its final
            // width; the headers are laid out again once the event loop has run.
            QTimer::singleShot(0, this, [this] { layoutStrip(); });
        }
    }
    followActiveTab(list->tabs);
    previous_ = next;
    // The new request shown was closed, or another tab took its place, before it took the keys.
    if (awaited_ && awaited_->shown && awaited_->content != shownContent()) giveBackAwaitedKeys();
}

void TabViewWidget::rebuildHeaders(const std::vector<TabModel>& tabs) {
    // Hidden at once but deleted later, because a rebuild may run inside a mouse handler of one of
    // these headers, by way of selectTab() or closeTab().
    for (auto* header : headers_) {
        header->hide();
        header->deleteLater();
    }
    headers_.clear();
    shown_ = tabs;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        // If no tab is marked active, the old index stays, and showContentOf() clamps it into the
        // new list.
        if (tabs[i].isActive) currentIndex_ = static_cast<int>(i);
        auto* header = new TabHeader(tabs[i], static_cast<int>(i), this, viewport_);
        header->show();
        headers_.push_back(header);
    }
    layoutStrip();
}

// Removes the content of tabs that are no longer in the list. The key lists and the two sizes are
// gathered for the log entry alone.
void TabViewWidget::cleanupRemovedTabs(const std::vector<TabModel>& tabs) {
    std::vector<std::int64_t> current;
    for (const auto& tab : tabs) current.push_back(tab.id);
    std::vector<std::int64_t> keys;
    std::vector<std::int64_t> removed;
    const auto before = static_cast<std::int64_t>(bodies_.size());
    for (auto it = bodies_.begin(); it != bodies_.end();) {
        keys.push_back(it->first);
        if (std::ranges::find(current, it->first) != current.end()) {
            ++it;
            continue;
        }
        removed.push_back(it->first);
        if (QWidget* body = it->second.data()) {
            // The deletion is deferred, so without this the stack would go on counting the widget
            // as a page and could make it current again.
            contentStack_->removeWidget(body);
            body->hide();
            body->deleteLater();
        }
        // erase() gives the next entry, which is why the loop header does not advance the
        // iterator.
        it = bodies_.erase(it);
    }
    TabLogger::shared().logTabCacheCleanup(current, keys, removed, before, static_cast<std::int64_t>(bodies_.size()));
}

// A kind without a builder, an empty builder and one that returns null all end in the placeholder,
// so the caller gets a widget in each case. The stack takes over the widget; bodies_ only finds it
// again by tab id.
QWidget* TabViewWidget::buildContent(const TabModel& tab) {
    QWidget* body = nullptr;
    if (auto it = deps_.content.find(tab.tabType); it != deps_.content.end() && it->second)
        body = it->second(tab, contentStack_);
    if (!body) body = new TabPlaceholder(tab, contentStack_);
    contentStack_->addWidget(body);
    bodies_[tab.id] = body;
    return body;
}

// The list must not be empty, which render() sees to: otherwise the clamp below would have its
// bounds reversed and there would be no tab to show.
void TabViewWidget::showContentOf(const std::vector<TabModel>& tabs) {
    auto shownIt = std::ranges::find_if(tabs, &TabModel::isActive);
    // With no active tab the last known index is used, cut to the list: index 5 with three tabs
    // shows the tab at 2.
    std::size_t shown = shownIt != tabs.end()
                            ? static_cast<std::size_t>(shownIt - tabs.begin())
                            : static_cast<std::size_t>(std::clamp(currentIndex_, 0, static_cast<int>(tabs.size()) - 1));
    const TabModel& active = tabs[shown];
    // Before the loop at the end, whose shouldKeepAlive() questions must already count this tab as
    // used.
    deps_.lifecycle->markActive(active.id);
    lastActiveSource() = active.sourceId;
    QWidget* body = contentOf(active.id);
    // Also the way back for a tab whose content was given up earlier: it is built anew from the
    // model.
    if (!body) body = buildContent(active);
    contentStack_->setCurrentWidget(body);
    // The openBefore test keeps a switch to an older request during the wait from taking the keys
    // meant for the new one.
    if (awaited_ && !awaited_->shown && isRequestLikeTab(active) && !awaited_->openBefore.contains(active.id))
        showAwaitedRequest(body);
    // Hidden request tabs beyond the most recently used ones give up their content.
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const TabModel& tab = tabs[i];
        // Only request-like tabs lose their content while open; the other kinds keep theirs until
        // cleanupRemovedTabs() finds them closed.
        if (i == shown || !isRequestLikeTab(tab) || deps_.lifecycle->shouldKeepAlive(tab.id)) continue;
        auto it = bodies_.find(tab.id);
        if (it == bodies_.end()) continue;
        if (QWidget* w = it->second.data()) {
            contentStack_->removeWidget(w);
            w->hide();
            w->deleteLater();
        }
        bodies_.erase(it);
    }
}

void TabViewWidget::followActiveTab(const std::vector<TabModel>& tabs) {
    auto it = std::ranges::find_if(tabs, &TabModel::isActive);
    const int position = it == tabs.end() ? -1 : static_cast<int>(it - tabs.begin());
    // A state change that leaves the active tab in place, such as a new name, must not pull the
    // strip back from where the user has scrolled it.
    if (position == previousActivePosition_) return;
    previousActivePosition_ = position;
    if (position < 0) return;
    // Two frames later the headers have their final geometry.
    QTimer::singleShot(0, this,
                       [this, position] { QTimer::singleShot(0, this, [this, position] { scrollToTab(position); }); });
    const TabModel& tab = *it;
    // Other kinds, such as orphanedRequest and environment, are not revealed, and neither is a tab
    // without a positive workspace id.
    if (tab.workspaceId > 0 && deps_.revealInTree &&
        (tab.tabType == TabType::apiRequest || tab.tabType == TabType::folder || tab.tabType == TabType::collection))
        deps_.revealInTree(tab.workspaceId, tab.sourceId, tab.tabType);
}

// ---- geometry and scrolling

void TabViewWidget::layoutStrip() {
    const int count = static_cast<int>(headers_.size());
    const int arrow = back_->sizeHint().width();
    const int addWidth = add_->sizeHint().width();
    // The room for tabs: the strip without its indent, the add button and 4 for the gaps around
    // that button. Never negative, even for a strip that has no width yet.
    const int available = std::max(0, strip_->width() - kStartIndent - addWidth - 4);
    // The tabs share the room evenly within the two limits: 1000 for 4 tabs is 250 each before the
    // clamp. Without tabs the division must not be reached.
    const int natural = count > 0 ? std::clamp(available / count, kMinTabWidth, kMaxTabWidth) : kMaxTabWidth;
    // A held width wins even if the tabs no longer fill the room, until releaseWidth_ fires.
    tabWidth_ = heldWidth_.value_or(natural);
    const int total = count * tabWidth_;
    const bool overflow = total > available;
    int x = kStartIndent;
    const int buttonTop = (kStripHeight - back_->sizeHint().height()) / 2;
    back_->setVisible(overflow);
    forward_->setVisible(overflow);
    int viewportWidth = total;
    if (overflow) {
        back_->move(x, buttonTop);
        x += arrow;
        // The arrows take their room from the viewport: with 600 available and arrows 24 wide it
        // gets 552, and 24 + 552 + 24 brings the add button to the end of the same 600.
        viewportWidth = std::max(0, available - 2 * arrow);
    }
    viewport_->setGeometry(x, 0, viewportWidth, kStripHeight);
    x += viewportWidth;
    if (overflow) {
        forward_->move(x, buttonTop);
        x += arrow;
    }
    add_->move(x + 2, (kStripHeight - add_->sizeHint().height()) / 2);
    // After setGeometry(), because maxScroll() reads the viewport's new width and the new
    // tabWidth_. When tabs are closed or the window grows, the old offset may lie beyond the new
    // end.
    scrollOffset_ = std::clamp(scrollOffset_, 0, maxScroll());
    scrollTarget_ = std::clamp(scrollTarget_, 0, maxScroll());
    for (int i = 0; i < count; ++i) {
        TabHeader* header = headers_[static_cast<std::size_t>(i)];
        // mouseMoveEvent() sets the x of a dragged header; placing it here would tear it from the
        // pointer.
        if (header->isDragging()) {
            header->resize(tabWidth_, kStripHeight);
            continue;
        }
        header->setGeometry(i * tabWidth_ - scrollOffset_, 0, tabWidth_, kStripHeight);
    }
    back_->setEnabled(canScrollBackward());
    forward_->setEnabled(canScrollForward());
    const QColor icon = mutedColor(isDarkTheme());
    back_->setColor(back_->isEnabled() ? icon : withOpacity(icon, 0.35));
    forward_->setColor(forward_->isEnabled() ? icon : withOpacity(icon, 0.35));
}

// The part of the row of tabs that does not fit: 10 tabs of 120 in a viewport of 900 give 300, and
// 0 if all fit.
int TabViewWidget::maxScroll() const {
    return std::max(0, static_cast<int>(headers_.size()) * tabWidth_ - viewport_->width());
}

// The target changes at once and the offset follows, by animation or in one jump. Callers that
// move by steps reckon from the target.
void TabViewWidget::scrollTo(int offset, bool animated) {
    scrollTarget_ = std::clamp(offset, 0, maxScroll());
    // A running animation would go on writing its own values into scrollOffset_ after a jump.
    scrollAnimation_.stop();
    if (!animated || scrollTarget_ == scrollOffset_) {
        scrollOffset_ = scrollTarget_;
        layoutStrip();
        return;
    }
    scrollAnimation_.setStartValue(scrollOffset_);
    scrollAnimation_.setEndValue(scrollTarget_);
    scrollAnimation_.start();
}

// Moves the least that brings the whole tab into view, and not at all if it is there. With
// 120-wide tabs, a viewport of 600 and the target at 0, the tab at 6 ends at 840, so the strip
// goes to 240.
void TabViewWidget::scrollToTab(int position) {
    if (maxScroll() <= 0) return;
    const int start = position * tabWidth_;
    const int viewport = viewport_->width();
    if (start < scrollTarget_) {
        scrollTo(start, true);
    } else if (start + tabWidth_ > scrollTarget_ + viewport) {
        scrollTo(start + tabWidth_ - viewport, true);
    }
}

void TabViewWidget::resizeEvent(QResizeEvent* event) {
    Themed<QWidget>::resizeEvent(event);
    layoutStrip();
}

bool TabViewWidget::eventFilter(QObject* watched, QEvent* event) {
    // First, because during a wait this object is also the application's filter and sees the
    // events of all widgets, not just those of the three children watched below.
    if (awaited_ && awaitedInput(watched, event)) return true;
    if ((watched == viewport_ || watched == strip_ || watched == welcome_) &&
        event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* on = static_cast<QWidget*>(watched);
        if (mouse->button() == Qt::RightButton && on->rect().contains(mouse->position().toPoint())) {
            // Without a tab id the menu has no closing entries.
            showTabContextMenu(on->mapTo(window(), mouse->position().toPoint()), std::nullopt);
            // Consumed here: a release on the viewport would otherwise go on to the strip, its
            // parent, and open the menu a second time.
            return true;
        }
    }
    if (watched == viewport_ && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // Sideways movement wins; a plain wheel scrolls the strip with its vertical delta. A delta
        // of -120 moves the offset forward by 60, without animation, so the strip keeps up with
        // the wheel.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        scrollTo(scrollTarget_ - step / 2, false);
        return true;
    }
    return Themed<QWidget>::eventFilter(watched, event);
}

void TabViewWidget::onThemeChanged() {
    if (add_) {
        add_->setColor(mutedColor(isDarkTheme()));
        // The arrows get their colour in there, as it depends on whether they are enabled.
        layoutStrip();
    }
    update();
}

// ---- what the user does

void TabViewWidget::selectTab(int position) {
    currentIndex_ = position;
    const auto* open = deps_.tabs->tabs();
    if (open && position >= 0 && position < static_cast<int>(open->size()))
        deps_.tabs->add(SetActiveTabEvent{(*open)[static_cast<std::size_t>(position)].id});
    if (deps_.requestAppFocus) deps_.requestAppFocus();
}

// Slots are the gaps between tabs, from 0 to the count. Tab 1 dropped at slot 3 gets index 2,
// because its own place closes up; tab 3 dropped at slot 1 gets index 1.
void TabViewWidget::reorderTab(int oldIndex, int slot) {
    // A move to the right lands one place before the slot it was dropped at.
    const int newIndex = oldIndex < slot ? slot - 1 : slot;
    const auto workspace = loadedWorkspaceId();
    // No event is sent here, so no render() would follow; the layout puts the dragged header back
    // in its place.
    if (oldIndex == newIndex || !workspace) return layoutStrip();
    if (currentIndex_ == newIndex) {
        currentIndex_ = oldIndex;
    } else if (currentIndex_ == oldIndex) {
        currentIndex_ = newIndex;
    }
    deps_.tabs->add(ReorderTabsEvent{*workspace, oldIndex, newIndex});
}

void TabViewWidget::addTab() {
    const auto workspace = loadedWorkspaceId();
    // Without a loaded workspace the new tab would belong nowhere, so the add button does nothing.
    if (!workspace) return;
    // Before the event is sent: the new tab's id must not get into openBefore, and keys typed
    // right after the click are already kept.
    awaitNewRequest();
    // The current time in microseconds serves as the new request's sourceId.
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(deps_.clock->now().time_since_epoch()).count();
    deps_.tabs->add(AddTabEvent{.workspaceId = *workspace,
                                .tabName = "Untitled Request",
                                .tabType = TabType::orphanedRequest,
                                .sourceId = micros,
                                .isNewRequest = true,
                                .method = "GET"});
}

void TabViewWidget::forceCloseTab(std::int64_t tabId) {
    deps_.tabs->add(RemoveTabEvent{tabId, false});
}

// Each way out of closing a tab has to pass here while the strip stands; an id left in closing_
// makes closeTab() ignore that tab from then on.
void TabViewWidget::finishClosing(std::int64_t tabId) {
    closing_.erase(tabId);
}

void TabViewWidget::closeTab(std::int64_t tabId) {
    // A second request while the first one's question or save is open is ignored.
    if (closing_.contains(tabId)) return;
    closing_.insert(tabId);
    const TabLogger& log = TabLogger::shared();
    log.logTabClose(tabId);
    const auto* open = deps_.tabs->tabs();
    if (!open) {
        log.logTabCloseStateInvalid(tabId);
        return finishClosing(tabId);
    }
    auto it = std::ranges::find(*open, tabId, &TabModel::id);
    if (it == open->end()) {
        log.logTabNotFound(tabId);
        // The event is sent even for an id that is not in the list, and the holder decides what
        // becomes of it.
        forceCloseTab(tabId);
        return finishClosing(tabId);
    }
    // A copy, since the events sent below may replace the list the iterator points into, and the
    // deferred question needs the tab later.
    const TabModel tab = *it;
    log.logTabClose(tab.id, tab.tabName, tab.sourceId, std::string(tabTypeName(tab.tabType)));
    if (!isUnsavedTab(tab)) {
        forceCloseTab(tab.id);
        return finishClosing(tab.id);
    }
    // The question is asked once the handler that called for it has returned: the strip's
    // headers may be rebuilt while it is open.
    QTimer::singleShot(0, this, [this, tab] {
        // Events are handled while the dialog is open, so the strip may be gone when it returns.
        // Until self has been tested, no member may be touched.
        QPointer<TabViewWidget> self(this);
        try {
            const bool canSave = PermissionHelper::canCreate(deps_.currentWorkspace->state());
            // A user who may not create requests in this workspace gets the viewer's form of the
            // question.
            const auto answer = canSave ? UnsavedChangesDialog::show(this) : UnsavedChangesDialog::showForViewer(this);
            if (!self) return;
            // A dialog closed without an answer counts as cancel, and the tab stays open.
            if (!answer || *answer == UnsavedChangesAction::cancel) return finishClosing(tab.id);
            if (*answer == UnsavedChangesAction::closeWithoutSaving) {
                deps_.tabs->add(DiscardUnsavedTabEvent{tab.id});
                return finishClosing(tab.id);
            }
            saveUnsavedAndClose(tab);
        } catch (const std::exception& error) {
            // The error ends here, and the mark is taken off so that the tab can be closed by
            // another try.
            TabLogger::shared().logTabCloseError(LogError(error));
            if (self) finishClosing(tab.id);
        }
    });
}

// Goes through three steps: the holder proposes what to save, the user picks a collection, and the
// event that saves and closes goes out with the proposed data. If there is no proposal, no picker
// or no choice, the tab stays open and can be closed again later.
void TabViewWidget::saveUnsavedAndClose(const TabModel& tab) {
    QPointer<TabViewWidget> self(this);
    deps_.tabs->add(PrepareUnsavedTabSaveEvent{
        tab.id, [self, tabId = tab.id](const std::optional<UnsavedTabSaveProposal>& proposal) {
            if (!self) return;
            if (!proposal || !self->deps_.pickCollection) return self->finishClosing(tabId);
            // The picker may open a dialog and should not do so inside the holder's callback. The
            // proposal is copied in, as the reference need not last until then.
            QTimer::singleShot(0, self, [self, p = *proposal] {
                const auto parentId =
                    self->deps_.pickCollection(self, QString::fromStdString(p.requestName), p.workspaceId);
                // The strip may have been destroyed while the picker was open.
                if (!self) return;
                // Before the choice is looked at, so that a cancelled picker does not leave the
                // tab marked as closing.
                self->finishClosing(p.tabId);
                if (!parentId) return;
                self->deps_.tabs->add(SaveOrphanedAndCloseTabEvent{.tabId = p.tabId,
                                                                   .sourceId = p.sourceId,
                                                                   .workspaceId = p.workspaceId,
                                                                   .requestName = p.requestName,
                                                                   .parentId = *parentId,
                                                                   .requestJson = p.requestJson});
            });
        }});
}

// Asks once for all unsaved tabs together, and not at all if there are none.
void TabViewWidget::handleCloseAll() {
    const auto* open = deps_.tabs->tabs();
    if (!open) return;
    const auto unsaved = std::ranges::count_if(*open, [](const TabModel& t) { return isUnsavedTab(t); });
    if (unsaved == 0) {
        deps_.tabs->add(CloseAllTabsEvent{false});
        return;
    }
    // Deferred and guarded as in closeTab(). The count is the one at the time of the call.
    QTimer::singleShot(0, this, [this, count = static_cast<int>(unsaved)] {
        QPointer<TabViewWidget> self(this);
        const bool confirmed = UnsavedChangesDialog::showCloseAllConfirmation(this, count);
        if (!self || !confirmed) return;
        deps_.tabs->add(DiscardUnsavedAndCloseAllEvent{});
    });
}

// The position is in window coordinates. With a tab id the closing entries come first; the
// window's commands follow if runShortcut is set. With neither, no menu opens.
void TabViewWidget::showTabContextMenu(const QPoint& windowPosition, std::optional<std::int64_t> tabId) {
    // At most one menu is open; the old one goes before the new one is built.
    if (menu_) menu_->dismiss();
    const auto* open = deps_.tabs->tabs();
    // Close Others is disabled when there is no other tab to close.
    const bool several = open && open->size() > 1;
    QPointer<TabViewWidget> self(this);
    // Wraps an action so that the menu goes first. The menu belongs to the window and holds the
    // wrapper, so the wrapper has to test whether the strip still stands.
    auto closeMenuThen = [self](std::function<void(TabViewWidget&)> action) {
        return [self, action] {
            if (!self) return;
            if (self->menu_) self->menu_->dismiss();
            action(*self);
        };
    };
    std::vector<TabContextMenu::Item> items;
    if (tabId)
        items = {{QStringLiteral("Close"), QStringLiteral("tabMenuClose"), glyph::kClose, 11, false, true,
                  closeMenuThen([id = *tabId](TabViewWidget& view) { view.closeTab(id); }),
                  keysOf(ShortcutAction::closeTab)},
                 {QStringLiteral("Close Others"), QStringLiteral("tabMenuCloseOthers"), glyph::kClosePane, 14, false,
                  several,
                  closeMenuThen([id = *tabId](TabViewWidget& view) { view.deps_.tabs->add(CloseOtherTabsEvent{id}); })},
                 {QStringLiteral("Close All"), QStringLiteral("tabMenuCloseAll"), glyph::kDelete, 14, true, true,
                  closeMenuThen([](TabViewWidget& view) { view.handleCloseAll(); })}};
    if (deps_.runShortcut) {
        // The window's commands, each as its keys do it once the menu has gone.
        struct Command {
            const char* label;
            const char* name;
            char32_t icon;
            ShortcutAction action;
            bool startsGroup;
        };
        const Command commands[] = {
            {"Reopen Closed Tab", "tabMenuReopenClosedTab", glyph::kRefresh, ShortcutAction::reopenLastClosedTab, true},
            {"Search Tabs", "tabMenuSearchTabs", glyph::kSearch, ShortcutAction::searchTabs, false},
            {"Find", "tabMenuFind", glyph::kSearch, ShortcutAction::globalFind, false},
            {"Zoom In", "tabMenuZoomIn", glyph::kZoomIn, ShortcutAction::zoomIn, true},
            {"Zoom Out", "tabMenuZoomOut", glyph::kZoomOut, ShortcutAction::zoomOut, false},
            {"Reset Zoom", "tabMenuResetZoom", glyph::kZoomOut, ShortcutAction::resetZoom, false},
        };
        for (const auto& c : commands) {
            TabContextMenu::Item item{QString::fromUtf8(c.label),
                                      QString::fromUtf8(c.name),
                                      c.icon,
                                      14,
                                      false,
                                      true,
                                      closeMenuThen([action = c.action](TabViewWidget& view) {
                                          // A dialog it opens must not find the menu still over the window.
                                          QTimer::singleShot(0, &view, [&view, action] {
                                              if (view.deps_.runShortcut) view.deps_.runShortcut(action);
                                          });
                                      }),
                                      keysOf(c.action),
                                      c.startsGroup && !items.empty()};
            items.push_back(std::move(item));
        }
    }
    if (items.empty()) return;
    // A child of the window rather than of the strip, so that it can spread over the whole window
    // and catch presses anywhere in it.
    menu_ = new TabContextMenu(window(), windowPosition, std::move(items));
    menu_->show();
    menu_->raise();
}

// ---- TabHeader

TabHeader::TabHeader(const TabModel& tab, int position, TabViewWidget* view, QWidget* parent)
    : PointerControl(parent), tab_(tab), position_(position), view_(view) {
    // tab_ and position_ are copies from the moment of the rebuild; a new state that shows
    // differently brings new headers instead of updating these.
    const QString name = QString::fromStdString(tab.tabName);
    setObjectName(QStringLiteral("tabHeader"));
    setAccessibleName(QStringLiteral("Tab ") + name);
    setToolTip(name);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    close_ = new GlyphButton(glyph::kClose, 10, 5, this);
    close_->setObjectName(QStringLiteral("tabCloseButton"));
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->setToolTip(QStringLiteral("Close"));
    close_->setColor(mutedColor(isDarkTheme()));
    // A header starts with the close button only if its tab is active; hoverChanged() brings it up
    // on the others.
    close_->setVisible(tab.isActive);
    connect(close_, &QAbstractButton::clicked, this, [this] { view_->closeTab(tab_.id); });
}

QRect TabHeader::nameRect() const {
    // The margin, the 32-wide space for the method or glyph as in paintEvent(), and a gap. A
    // 200-wide header without its close button leaves the name 200 - 10 - 44 = 146.
    const int left = 8 + 32 + 4;
    // The name gives way to the close button only while that shows.
    const int right = width() - (close_->isVisible() ? close_->sizeHint().width() + 8 : 10);
    return QRect(left, 0, std::max(0, right - left), height());
}

void TabHeader::placeCloseButton() {
    const QSize size = close_->sizeHint();
    close_->move(width() - size.width() - 6, (height() - size.height()) / 2);
}

void TabHeader::resizeEvent(QResizeEvent*) {
    placeCloseButton();
}

void TabHeader::hoverChanged() {
    close_->setVisible(isHovered() || tab_.isActive);
    update();
}

void TabHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    const QRectF box(rect());
    if (tab_.isActive) {
        QPainterPath shape;
        // Reaches 8 below the header and is cut off at its edge, which leaves only the upper
        // corners round.
        shape.addRoundedRect(box.adjusted(1, 4, -1, 8), 6, 6);
        QPainterPath clip;
        clip.addRect(box);
        painter.fillPath(shape.intersected(clip), contentBackground(dark));
        painter.setPen(QPen(borderColor(dark), 1));
        painter.drawPath(shape.intersected(clip.translated(0, -1)));
        // Paints over the outline's lower end and the strip's bottom border, so the active tab
        // runs into the content without a line between them.
        painter.fillRect(QRectF(1.5, height() - 1.0, width() - 3.0, 1.0), contentBackground(dark));
    } else if (isHovered() || dragging_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(AppTextStyles::fluentBody(theme()).color, 0.06));
        painter.drawRoundedRect(box.adjusted(2, 5, -2, -4), 5, 5);
    }
    const QRectF lead(8, (height() - 18) / 2.0, 32, 18);
    if (isRequestLikeTab(tab_)) {
        TextStyle method;
        method.size = 10;
        method.weight = 700;
        method.color = AppColors::getHttpMethodColor(QString::fromStdString(tab_.method), dark);
        method.paint(painter, lead, shortMethod(tab_.method), Qt::AlignCenter, false);
    } else {
        paintGlyph(painter, QRectF(lead.center().x() - 8, lead.center().y() - 8, 16, 16), kindGlyph(tab_.tabType),
                   mutedColor(dark));
    }
    const QRect nameBox = nameRect();
    TextStyle text = AppTextStyles::fluentBody(theme()).withSize(13 * theme().fontScale());
    if (!tab_.isActive) text = text.withColor(pick(dark, 0xFFC8C8C8, 0xFF3B3B3B));
    const QString name = QString::fromStdString(tab_.tabName);
    const bool dot = isUnsavedTab(tab_);
    // The dot needs 10: a gap of 4 and its width of 6. With 146 for the name box, a 60-wide name
    // puts it at 64 from the left, and an overlong one at 140, just inside.
    const double room = nameBox.width() - (dot ? 10 : 0);
    const double used = std::min(room, text.measure(name).width());
    text.paint(painter, QRectF(nameBox.left(), 0, std::max(0.0, room), height()), name);
    if (dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(argb(kUnsavedDot));
        painter.drawEllipse(QRectF(nameBox.left() + used + 4, height() / 2.0 - 3, 6, 6));
    }
    if (hasFocus()) {
        painter.setPen(QPen(theme().accentColor().normal, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(2, 5, -2, -3), 5, 5);
    }
}

void TabHeader::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // In the header's own coordinates, with its x in the parent beside it. A set pressAt_ also
        // means that a left press is under way.
        pressAt_ = event->position().toPoint();
        pressX_ = x();
    }
    event->accept();
}

void TabHeader::mouseMoveEvent(QMouseEvent* event) {
    if (!pressAt_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint delta = event->position().toPoint() - *pressAt_;
    // Up to the platform's drag distance the press remains a click, so a slightly shaky hand still
    // selects the tab.
    if (!dragging_ && delta.manhattanLength() < QApplication::startDragDistance()) return;
    if (!dragging_) {
        dragging_ = true;
        // Above its neighbours, which it passes over while it is dragged.
        raise();
    }
    // The x of the last place in the row as scrolled now: 5 tabs of 120 at an offset of 60 give 4
    // * 120 - 60 = 420. The first place is at minus the offset, and the drag stays between the
    // two.
    const int last = (static_cast<int>(view_->headers().size()) - 1) * width() - view_->scrollOffset();
    // Moving a header moves its local coordinates too: follow the pointer in the parent's.
    const int pointerX = mapToParent(event->position().toPoint()).x();
    // Taken with the x the header had at the press, so the difference to pointerX is the whole way
    // since then, whatever moves were made in between.
    const int pressInParent = pressX_ + pressAt_->x();
    move(std::clamp(pressX_ + pointerX - pressInParent, -view_->scrollOffset(), std::max(0, last)), y());
    update();
}

void TabHeader::mouseReleaseEvent(QMouseEvent* event) {
    const bool inside = rect().contains(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        // The menu works by id, so it still means the same tab if the order changes while it is
        // open.
        if (inside) view_->showTabContextMenu(mapTo(window(), event->position().toPoint()), tab_.id);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    pressAt_.reset();
    if (dragging_) {
        // Before reorderTab(), because layoutStrip() leaves the x of a dragging header alone and
        // would not put it into its place.
        dragging_ = false;
        const int count = static_cast<int>(view_->headers().size());
        // Adding the offset turns the x into a place in the whole row. A 120-wide header dropped
        // at x 150 with no offset has its centre at 210; 210 / 120 + 0.5 is 2.25, so it goes to
        // slot 2.
        const double centre = x() + width() / 2.0 + view_->scrollOffset();
        const int slot = std::clamp(static_cast<int>(std::floor(centre / width() + 0.5)), 0, count);
        view_->reorderTab(position_, slot);
        return;
    }
    // A click counts at the release, so sliding off the header before letting go selects nothing.
    if (inside) view_->selectTab(position_);
}

void TabHeader::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        view_->selectTab(position_);
        return;
    }
    PointerControl::keyPressEvent(event);
}

// ---- TabContextMenu

QPoint TabContextMenu::placement(QPoint at, QSize menu, QSize window) {
    int x = at.x();
    int y = at.y();
    // Shifted left or up only as far as needed: a 280-wide menu asked for at x 900 in a 1000-wide
    // window starts at 712, 8 from the edge.
    if (x + menu.width() > window.width() - 8) x = window.width() - menu.width() - 8;
    if (y + menu.height() > window.height() - 8) y = window.height() - menu.height() - 8;
    // If the menu is larger than the window, the upper bound is raised to 8 to keep the clamp's
    // bounds in order, and the menu's upper left corner stays in view.
    x = std::clamp(x, 8, std::max(8, window.width() - menu.width() - 8));
    y = std::clamp(y, 8, std::max(8, window.height() - menu.height() - 8));
    return {x, y};
}

TabContextMenu::TabContextMenu(QWidget* window, QPoint at, std::vector<Item> items) : Themed<QWidget>(window) {
    setObjectName(QStringLiteral("tabContextMenu"));
    setAccessibleName(QStringLiteral("Tab menu"));
    // Covers the whole window, so that a press anywhere outside the panel arrives in
    // mousePressEvent() and closes the menu.
    setGeometry(window->rect());
    setFocusPolicy(Qt::StrongFocus);
    panel_ = new MenuPanel(this);
    panel_->setObjectName(QStringLiteral("tabContextMenuPanel"));
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    int width = kWidth;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The first entry gets no divider, whatever its flags say.
        if ((items[i].destructive || items[i].startsGroup) && i > 0) {
            auto* divider = new QWidget(panel_);
            divider->setObjectName(QStringLiteral("tabMenuDivider"));
            // The 1-high line with 4 above and 4 below it.
            divider->setFixedHeight(9);
            auto* line = new QVBoxLayout(divider);
            line->setContentsMargins(8, 4, 8, 4);
            auto* rule = new QWidget(divider);
            rule->setFixedHeight(1);
            rule->setAutoFillBackground(true);
            QPalette p = rule->palette();
            p.setColor(QPalette::Window, borderColor(isDarkTheme()));
            rule->setPalette(p);
            line->addWidget(rule);
            column->addWidget(divider);
        }
        auto* entry = new TabMenuEntry(items[i], panel_);
        // The widest entry sets the width, with kWidth as the least, so no label is cut.
        width = std::max(width, entry->naturalWidth());
        column->addWidget(entry);
    }
    panel_->setFixedWidth(width);
    // Gives the panel its real height, which placement() needs on the next line.
    panel_->adjustSize();
    panel_->move(placement(at, panel_->size(), window->size()));
    // With the keyboard on the menu itself, Escape reaches keyPressEvent().
    setFocus(Qt::PopupFocusReason);
}

QWidget* TabContextMenu::item(const QString& objectName) const {
    return panel_->findChild<QWidget*>(objectName);
}

// Called from handlers of the menu and of its entries, so the deletion waits for the event loop.
// Hiding at once matters too: childAt() in mousePressEvent() then finds what lies beneath.
void TabContextMenu::dismiss() {
    hide();
    deleteLater();
}

void TabContextMenu::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return dismiss();
    Themed<QWidget>::keyPressEvent(event);
}

void TabContextMenu::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // A press on the panel beside the entries, for example on a divider, leaves the menu open.
    if (panel_->geometry().contains(pos)) return;
    QWidget* window = parentWidget();
    dismiss();
    // The press that closes the menu also acts on the widget under it. The menu fills the window
    // from its corner, so pos holds in window coordinates without mapping.
    if (QWidget* target = window->childAt(pos)) {
        QMouseEvent forwarded(QEvent::MouseButtonPress, target->mapFrom(window, pos), event->globalPosition(),
                              event->button(), event->buttons(), event->modifiers());
        QApplication::sendEvent(target, &forwarded);
    }
}

}  // namespace tolvo
