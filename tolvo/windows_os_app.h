#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <map>
#include <vector>

#include "presentation/home/home_page.h"
#include "services/local_mode/local_data_import_service.h"

class QStackedWidget;

namespace tolvo {

class AppShortcutManager;
class EnhancedThemeManager;
class ZoomManager;

// What the root window shows and whom it tells.
struct RootWindowParts {
    EnhancedThemeManager* theme = nullptr;  // required
    // The named routes of the navigator ("/home", "/login", ...). The first screen after the
    // theme is ready is `initialRoute`.
    using Route = std::function<QWidget*(QWidget* parent, const QVariantMap& arguments)>;
    std::map<QString, Route> routes;
    QString initialRoute = QStringLiteral("/home");
    // A key press that no control took: the application's shortcuts. True when handled.
    std::function<bool(QKeyEvent*)> shortcuts;
    // The shortcut configuration and the zoom, loaded after the first frame; the zoom scales
    // every text of the window.
    AppShortcutManager* shortcutManager = nullptr;
    ZoomManager* zoom = nullptr;
    // The window is closing for good (not hidden into the tray).
    std::function<void()> onClosing;
};

// The root window of the application: the plain loading screen until the theme is ready, then
// a navigator of named screens. It has no native title bar; the home page draws its own.
class WindowsOsApp : public QMainWindow {
    Q_OBJECT

public:
    explicit WindowsOsApp(RootWindowParts parts, QWidget* parent = nullptr);
    ~WindowsOsApp() override;

    // The root window, once made; code outside the screens reaches the navigator through it.
    static WindowsOsApp* current();
    // Moves the keyboard focus to the root, where unclaimed keys reach the shortcuts.
    static void requestAppFocus();

    bool themeReady() const { return themeReady_; }
    bool hasRoute(const QString& route) const { return parts_.routes.count(route) > 0; }
    // Replaces every screen of the navigator by `route`.
    void replaceRoutes(const QString& route, const QVariantMap& arguments = {});
    // Shows `route` above the current screen; `popRoute` goes back to the one below. A route
    // whose factory makes no screen for these arguments leaves the navigator as it is.
    void pushRoute(const QString& route, const QVariantMap& arguments = {});
    void popRoute();
    // Back to the first screen of the navigator.
    void popToFirstRoute();
    QString currentRoute() const { return stack_.empty() ? QString() : stack_.back().first; }
    QWidget* currentScreen() const;
    QWidget* rootFocus() const { return rootFocus_; }

    // Where the application is in its life as this window shows it: in front while the active
    // window is this one or one of its dialogs and menus, inactive behind another application's,
    // hidden while minimised or in the tray. Each change reaches the mounted home page.
    AppLifecycleState lifecycleState() const { return lifecycle_; }
    // Shows the window again from the tray or the taskbar and puts it in front (a second start
    // of the application asks for this).
    void bringToFront();

    // After an import of local data renamed items to avoid conflicts.
    void showRenameWarningsDialog(const std::vector<RenamedEntity>& renamed);
    static QString renameWarningsSentence(std::size_t count);
    static QString renameWarningsLine(const RenamedEntity& renamed);

signals:
    void routeChanged(const QString& route);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initializeTheme();
    void initializeShortcutsAndZoom();
    void showScreen(const QString& route, QWidget* screen);
    AppLifecycleState lifecycleNow() const;
    void followLifecycle();

    RootWindowParts parts_;
    QStackedWidget* navigator_ = nullptr;
    QWidget* plainLoading_ = nullptr;
    QWidget* rootFocus_ = nullptr;
    std::vector<std::pair<QString, QPointer<QWidget>>> stack_;
    bool themeReady_ = false;
    AppLifecycleState lifecycle_ = AppLifecycleState::resumed;
    // Changes are read once the loop has settled: a dialog closing hands the focus back through
    // no window at all.
    QTimer lifecycleCheck_;
};

}  // namespace tolvo
