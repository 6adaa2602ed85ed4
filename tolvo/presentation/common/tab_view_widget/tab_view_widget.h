#pragma once

#include <QKeyEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QVariantAnimation>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/broadcast_channel.h"
#include "core/cache/tab_caches.h"
#include "core/clock.h"
#include "core/shortcuts/shortcut_definitions.h"
#include "core/timer.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/pointer_control.h"
#include "presentation/workspace/current_workspace_bloc.h"

namespace tolvo {

class GlyphButton;
class TabHeader;
class TabContextMenu;

// Builds the content of one open tab; nothing (or no factory for its kind) shows a placeholder
// with the tab's name.
using TabContentFactory = std::function<QWidget*(const TabModel& tab, QWidget* parent)>;
// Asks the user for the collection or folder an unsaved request goes into; none when cancelled.
using CollectionPicker =
    std::function<std::optional<std::int64_t>(QWidget* parent, const QString& requestName, std::int64_t workspaceId)>;

struct TabViewDependencies {
    TabsBloc* tabs = nullptr;
    CurrentWorkspaceBloc* currentWorkspace = nullptr;
    TabLifecycleManager* lifecycle = nullptr;  // which hidden request tabs keep their content
    TimerFactory* timers = nullptr;            // the width kept for a moment after a close
    const Clock* clock = nullptr;              // the placeholder source id of a new request
    // By kind: request tabs (saved, unsaved and history items), folder, collection, environment.
    std::map<TabType, TabContentFactory> content{};
    // Shown while no tab is open; none: the welcome screen with new requests only.
    std::function<QWidget*(QWidget* parent)> welcome{};
    CollectionPicker pickCollection{};  // none: "Save & Close" keeps the tab open
    // Reveals the source of the active tab in the collection tree (request, folder, collection).
    std::function<void(std::int64_t workspaceId, std::int64_t nodeId, TabType type)> revealInTree{};
    std::function<void()> requestAppFocus{};  // hands the keyboard back to the application's root
    // The window's own commands in the tab menu (reopen, tab search, find, zoom) do what their
    // keys do, and show them; none: the menu holds only its tab's rows.
    std::function<void(ShortcutAction)> runShortcut{};
    std::function<QString(ShortcutAction)> keysOf{};
    // Puts the keyboard into the address field of a new request's content once the content has
    // loaded (at once, or when its load ends while the subscription returned is held) and then
    // calls `focused`; none: the content itself takes the keyboard at once.
    std::function<Subscription(QWidget* content, std::function<void()> focused)> focusNewRequest{};
};

// The editor area: a strip with one header per open tab and the content of the selected tab
// below it; the welcome screen while no tab is open. It renders the tabs holder's states and
// sends it events: a click selects, dragging reorders, "+" opens a new request, the close
// button and the tab menu ("Close", "Close Others", "Close All") close tabs, asking first
// where unsaved content would be lost. A right click on the strip beside the tabs, or on the
// welcome screen, opens the menu with the window's commands only.
class TabViewWidget : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int kMinTabWidth = 120;
    static constexpr int kMaxTabWidth = 240;
    static constexpr int kStripHeight = 36;
    static constexpr int kStartIndent = 4;
    static constexpr int kKeepWidthMs = 1000;

    explicit TabViewWidget(TabViewDependencies deps, QWidget* parent = nullptr);
    ~TabViewWidget() override;

    // The strip shown now (the newest one), if any.
    static TabViewWidget* current();
    // A new request was asked for ("New Request", the "+" tab): the keys typed before its tab
    // shows are kept and go into its address field, as if it had been there at once. When no tab
    // comes of it, or another tab is shown first, they go where they were typed.
    static void awaitNewRequestStatic();
    void awaitNewRequest();
    // Keys typed now are kept for a new request that has not taken them yet.
    bool awaitsNewRequest() const { return awaited_.has_value(); }
    // Closes the active tab of the shown strip, asking first for unsaved content.
    static void closeActiveTabStatic();
    // Closes the active tab of the shown strip without asking.
    static void forceCloseActiveTabStatic();
    // The source id of the tab whose content was last shown as the active one; the keyboard
    // shortcuts fall back to it when the active tab registered no actions.
    static std::optional<std::int64_t> lastActiveSourceId();

    // Closes a tab the way its close button does.
    void closeTab(std::int64_t tabId);
    void closeActiveTab();
    void forceCloseActiveTab();
    // The tab menu's "Close All".
    void handleCloseAll();
    // The menu of one tab, or with no tab the window's commands alone.
    void showTabContextMenu(const QPoint& windowPosition, std::optional<std::int64_t> tabId);

    // For tests and pictures.
    const std::vector<TabHeader*>& headers() const { return headers_; }
    QWidget* strip() const { return strip_; }
    QWidget* addButton() const;
    GlyphButton* scrollBackButton() const { return back_; }
    GlyphButton* scrollForwardButton() const { return forward_; }
    QWidget* welcomePage() const { return welcome_; }
    QWidget* loadingPage() const { return loading_; }
    QWidget* contentOf(std::int64_t tabId) const;
    QWidget* shownContent() const;
    TabContextMenu* contextMenu() const { return menu_; }
    int tabWidth() const { return tabWidth_; }
    int scrollOffset() const { return scrollOffset_; }
    int scrollTarget() const { return scrollTarget_; }
    bool canScrollBackward() const { return scrollOffset_ > 0; }
    bool canScrollForward() const { return scrollOffset_ < maxScroll(); }
    bool isClosing(std::int64_t tabId) const { return closing_.contains(tabId); }

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onThemeChanged() override;

private:
    friend class TabHeader;

    void render();
    void rebuildHeaders(const std::vector<TabModel>& tabs);
    void cleanupRemovedTabs(const std::vector<TabModel>& tabs);
    void showContentOf(const std::vector<TabModel>& tabs);
    void showAwaitedRequest(QWidget* content);
    void awaitedFieldFocused(QWidget* content);
    void deliverAwaitedKeys();
    void giveBackAwaitedKeys();
    bool awaitedInput(QObject* watched, QEvent* event);
    void stopAwaiting();
    QWidget* buildContent(const TabModel& tab);
    void followActiveTab(const std::vector<TabModel>& tabs);
    void layoutStrip();
    int maxScroll() const;
    void scrollTo(int offset, bool animated);
    void scrollToTab(int position);
    void selectTab(int position);
    void reorderTab(int oldIndex, int slot);
    void addTab();
    void forceCloseTab(std::int64_t tabId);
    void saveUnsavedAndClose(const TabModel& tab);
    void finishClosing(std::int64_t tabId);
    std::optional<std::int64_t> loadedWorkspaceId() const;
    QString keysOf(ShortcutAction action) const { return deps_.keysOf ? deps_.keysOf(action) : QString(); }

    TabViewDependencies deps_;
    QStackedWidget* pages_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* welcome_ = nullptr;
    QWidget* tabsPage_ = nullptr;
    QWidget* strip_ = nullptr;
    QWidget* viewport_ = nullptr;
    GlyphButton* back_ = nullptr;
    GlyphButton* forward_ = nullptr;
    GlyphButton* add_ = nullptr;
    QStackedWidget* contentStack_ = nullptr;
    std::vector<TabHeader*> headers_{};
    std::vector<TabModel> shown_{};  // the list the headers show
    std::map<std::int64_t, QPointer<QWidget>> bodies_{};
    std::set<std::int64_t> closing_{};
    int currentIndex_ = 0;
    int previousActivePosition_ = -1;
    bool firstListShown_ = false;
    // A key kept for the new request, and the control it was typed into.
    struct HeldKey {
        std::unique_ptr<QKeyEvent> key;
        QPointer<QWidget> typedInto;
    };
    // While a new request is awaited: the tabs open before it was asked for, the keys since, and
    // the request's content once it shows.
    struct AwaitedRequest {
        std::set<std::int64_t> openBefore;
        std::vector<HeldKey> keys{};
        bool shown = false;
        QPointer<QWidget> content{};
        Subscription focusing{};  // until its address field has the keyboard
        bool focused = false;     // its address field was given the keyboard
        bool delivering = false;  // the keys go in once that focus change has settled
    };
    std::optional<AwaitedRequest> awaited_{};
    Subscription openingFailures_;
    TabsState previous_ = TabsInitial{};
    int tabWidth_ = kMaxTabWidth;
    std::optional<int> heldWidth_{};
    std::unique_ptr<Timer> releaseWidth_{};
    int scrollOffset_ = 0;
    int scrollTarget_ = 0;
    QVariantAnimation scrollAnimation_;
    QPointer<TabContextMenu> menu_;
};

// One tab's header: the kind's icon or the request method, the name (a dot for unsaved content)
// and a close button, shown under the pointer and on the active tab.
class TabHeader : public PointerControl {
public:
    TabHeader(const TabModel& tab, int position, TabViewWidget* view, QWidget* parent);
    const TabModel& tab() const { return tab_; }
    int position() const { return position_; }
    GlyphButton* closeButton() const { return close_; }
    bool isDragging() const { return dragging_; }
    QRect nameRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void hoverChanged() override;
    void resizeEvent(QResizeEvent*) override;

private:
    void placeCloseButton();

    TabModel tab_;
    int position_;
    TabViewWidget* view_ = nullptr;
    GlyphButton* close_ = nullptr;
    std::optional<QPoint> pressAt_{};
    int pressX_ = 0;
    bool dragging_ = false;
};

// The tab menu: a panel over the window that any press outside closes (the press goes on to
// what lies beneath).
class TabContextMenu : public Themed<QWidget> {
public:
    static constexpr int kWidth = 160;  // at least; rows with keys may need more
    static constexpr int kItemHeight = 34;

    struct Item {
        QString label{};
        QString objectName{};
        char32_t icon{};
        int iconSize = 16;
        bool destructive = false;
        bool enabled = true;
        std::function<void()> onTap{};
        QString keys{};            // the keys of the same action, shown at the right
        bool startsGroup = false;  // a divider goes before it (as before a destructive row)
    };

    // Where a menu of `menu` size goes for a press at `at` in a window of `window` size.
    static QPoint placement(QPoint at, QSize menu, QSize window);

    TabContextMenu(QWidget* window, QPoint at, std::vector<Item> items);
    QWidget* panel() const { return panel_; }
    QWidget* item(const QString& objectName) const;
    void dismiss();

protected:
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QWidget* panel_ = nullptr;
};

}  // namespace tolvo
