#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/broadcast_channel.h"
#include "core/clock.h"
#include "presentation/home/activity_bar.h"
#include "presentation/theme/themed.h"
#include "presentation/workspace/current_workspace_bloc.h"

class QLineEdit;
class QStackedWidget;

namespace tolvo {

class TextLabel;
class GlyphButton;

// The content the sidebar shows, matching the activity bar's sections.
enum class SliderSelection { collection, environment, history };

// Where the application is in its life, as its window shows it: in front (resumed), behind
// another window (inactive), minimised or in the tray (hidden), or ending (detached).
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };
SliderSelection sliderSelectionOf(ActivityBarSection section);

// What the home page hosts and whom it tells. The screens of the sidebar sections, the tab area,
// the context selector and the status controls belong to other parts of the application; each
// factory may be empty, and the page then shows a quiet placeholder in its place.
struct HomePageParts {
    CurrentWorkspaceBloc* workspace = nullptr;  // required
    const Clock* clock = nullptr;               // required

    using Factory = std::function<QWidget*(QWidget* parent)>;
    std::map<SliderSelection, Factory> sectionViews;
    Factory tabArea;
    Factory contextSelector;
    Factory statusControls;
    Factory cliBanner;

    // A workspace became the one shown; `previousId` is the workspace handled before (none at
    // the start and after a clear). The application starts what a loaded workspace needs.
    std::function<void(const CurrentWorkspaceLoaded& loaded, std::optional<std::int64_t> previousId)> onWorkspaceLoaded;
    // No workspace remains.
    std::function<void()> onWorkspaceCleared;
    // The organization and workspace lists, kept fresh while signed in and online: `signedIn`
    // says whether a refresh applies, `checkConnection` answers (later, on the loop) whether
    // there is a connection, and `refreshMembership` reloads both lists past their caches;
    // `trigger` is "periodic_timer", "app_resumed" or "window_focus". The page limits how often.
    std::function<bool()> signedIn;
    std::function<void(std::function<void(bool connected)>)> checkConnection;
    std::function<void(const std::string& trigger)> refreshMembership;
    // The application's life as the window shows it. Going behind, down or away pauses the
    // notification polling; coming back resumes it (while signed in) and, after 120 seconds
    // away, refreshes the workspace list and the environments (`foregroundRefresh`).
    struct Lifecycle {
        std::function<void()> pausePolling;
        std::function<void()> resumePolling;  // when signed in; also tells the encryption health
        std::function<void()> stopPolling;
        std::function<void()> foregroundRefresh;  // unless in local mode; checks the connection first
    };
    Lifecycle lifecycle;

    // The sidebar's search: what the section can search and the debounced query.
    std::function<bool(SliderSelection)> canSearch;
    std::function<void(SliderSelection, const QString& query)> search;
    // The sidebar's add button; none hides it for that section. `enabled` says whether the
    // role allows it; `disabledTip` explains why not.
    struct AddAction {
        std::function<bool()> enabled;
        std::function<void()> run;
        QString disabledTip;
    };
    std::map<SliderSelection, AddAction> addActions;
    // A control at the right end of a section's header (the history's clear-all button).
    std::map<SliderSelection, Factory> headerActions;
    // Whether closing the window keeps the application running in the tray.
    std::function<bool()> keepRunningInTray;
    // Moves the keyboard focus into the collection tree (Escape in the search field).
    std::function<void()> focusTree;
};

// The main page of the application ("/home"): activity bar, sidebar and tab workbench for the
// current workspace. It follows the current workspace state holder: a loaded workspace shows
// the layout (a reload keeps it on screen), an error offers "Retry", and otherwise the themed
// loading screen shows.
class MyWindowsHomePage : public Themed<QWidget> {
public:
    static constexpr int kNarrowWidth = 800;
    static constexpr std::chrono::seconds kMembershipInterval{90};
    static constexpr std::chrono::seconds kMembershipMinimumGap{5};
    static constexpr std::chrono::seconds kForegroundRefreshAfter{120};
    static constexpr std::chrono::seconds kForegroundRefreshMinimumGap{5};

    explicit MyWindowsHomePage(HomePageParts parts, QWidget* parent = nullptr);
    ~MyWindowsHomePage() override;

    // The mounted home page, if any.
    static MyWindowsHomePage* current();
    static void toggleSidebarStatic();
    static void focusSidebarSearchStatic();
    static void navigateToSection(ActivityBarSection section);

    // The minimum sidebar width: 16 % of the window, kept between 250 and 400.
    int minSidebarWidth() const;
    int sidebarWidth() const { return sidebarWidth_; }
    bool sidebarOpen() const { return sidebarOpen_; }
    bool overlay() const { return overlay_; }
    bool narrow() const { return narrow_; }
    ActivityBarSection activitySection() const { return activity_; }
    SliderSelection sidebarSection() const { return selection_; }
    std::optional<std::int64_t> previousWorkspaceId() const { return previousWorkspaceId_; }
    QLineEdit* searchField() const;

    void toggleSidebar();
    void selectActivity(ActivityBarSection section);
    // Drags the resize handle by `dx`; only while the sidebar is open and docked.
    void dragResizeHandle(int dx);
    // The window's close and focus events.
    bool onWindowClose();
    void onWindowFocus();
    void refreshMembershipIfDue(const std::string& trigger);
    // The toolkit's lifecycle callback; the root window sends each change of its state.
    void didChangeAppLifecycleState(AppLifecycleState state);

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onThemeChanged() override;

private:
    void render(const CurrentWorkspaceState& state);
    void followLayout();
    void applyLayout();
    void refreshSidebar();
    void setSidebarSection(SliderSelection selection);
    void onSearchEdited(const QString& text);
    void runSearch();
    void resetSearch();
    void refreshAddButton();
    QWidget* buildWorkspaceLayout();
    QWidget* buildTitleBar();
    QWidget* buildSidebar();
    QWidget* buildErrorView();
    QWidget* placeholder(const QString& text, QWidget* parent) const;

    HomePageParts parts_;
    const Clock& clock_;
    Subscription workspaceStates_;

    // What the page shows.
    QStackedWidget* pages_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* error_ = nullptr;
    TextLabel* errorText_ = nullptr;
    QWidget* layout_ = nullptr;

    // The workspace layout.
    ActivityBar* activityBar_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QWidget* resizeHandle_ = nullptr;
    QWidget* tabArea_ = nullptr;
    QWidget* backdrop_ = nullptr;
    TextLabel* sectionTitle_ = nullptr;
    QStackedWidget* sectionViews_ = nullptr;
    std::map<SliderSelection, QWidget*> builtSections_;
    QLineEdit* search_ = nullptr;
    GlyphButton* addButton_ = nullptr;
    std::map<SliderSelection, QWidget*> headerActions_;
    QTimer searchTimer_;
    QTimer membershipTimer_;

    // Layout fields.
    int sidebarWidth_ = 250;
    bool widthInitialised_ = false;
    bool sidebarOpen_ = true;
    bool narrow_ = false;
    bool overlay_ = false;
    bool reopenAfterNarrow_ = false;
    bool firstShow_ = true;
    ActivityBarSection activity_ = ActivityBarSection::collection;
    SliderSelection selection_ = SliderSelection::collection;

    // Workspace following.
    std::optional<std::int64_t> previousWorkspaceId_;
    std::optional<CurrentWorkspaceLoaded> lastLoaded_;
    std::optional<Clock::TimePoint> lastMembershipRefresh_;
    std::optional<Clock::TimePoint> backgroundTime_;
    std::optional<Clock::TimePoint> lastForegroundRefresh_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int dragOrigin_ = 0;
};

}  // namespace tolvo
