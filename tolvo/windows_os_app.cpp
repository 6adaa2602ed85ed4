#include "windows_os_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

#include "core/event_loop.h"
#include "core/logging/app_logger.h"
#include "core/shortcuts/app_shortcut_manager.h"
#include "core/zoom/zoom_manager.h"
#include "presentation/home/home_page.h"
#include "presentation/home/loading_screens.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/focus_return.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/reading_order.h"

namespace tolvo {

namespace {

QPointer<WindowsOsApp>& rootWindow() {
    static QPointer<WindowsOsApp> window;
    return window;
}

}  // namespace

WindowsOsApp::WindowsOsApp(RootWindowParts parts, QWidget* parent) : QMainWindow(parent), parts_(std::move(parts)) {
    if (parts_.theme == nullptr) throw std::invalid_argument("The root window needs the theme manager");
    rootWindow() = this;
    setObjectName(QStringLiteral("rootWindow"));
    setWindowTitle(QStringLiteral("Tolvo"));
    setAccessibleName(QStringLiteral("Tolvo"));
    setMinimumSize(800, 600);
    provideThemeManager(this, parts_.theme);

    // The root focus node: key presses that no control consumed arrive here.
    rootFocus_ = new QWidget(this);
    rootFocus_->setObjectName(QStringLiteral("AppRootShortcuts"));
    rootFocus_->setAccessibleName(QStringLiteral("Application"));
    navigator_ = new QStackedWidget(rootFocus_);
    navigator_->setObjectName(QStringLiteral("navigator"));
    auto* column = new QVBoxLayout(rootFocus_);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(navigator_);
    // Tab passes it by: it shows nothing a user could see focused. A click on a part of the window
    // that takes no keys gives it the keyboard back, so that the shortcuts reach it.
    rootFocus_->setFocusPolicy(Qt::ClickFocus);
    rootFocus_->installEventFilter(this);
    setCentralWidget(rootFocus_);
    // Ctrl+Alt with a key reaches a text field as text (AltGr is Ctrl+Alt on Windows): where it is
    // one of the shortcuts, the shortcut takes it first.
    qApp->installEventFilter(this);
    // Every control the keys reach shows that it holds them, the toolkit's plain ones too.
    FocusRing::coverPlainControls();
    // Tab follows the order a user reads the windows in, and the keys come back to the control
    // that opened a dialog, menu or popup when it closes.
    ReadingOrder::install();
    FocusReturn::install();

    lifecycleCheck_.setSingleShot(true);
    lifecycleCheck_.setInterval(0);
    connect(&lifecycleCheck_, &QTimer::timeout, this, [this] {
        const auto now = lifecycleNow();
        if (now == lifecycle_) return;
        lifecycle_ = now;
        if (auto* home = MyWindowsHomePage::current()) home->didChangeAppLifecycleState(now);
    });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { followLifecycle(); });

    plainLoading_ = new LoadingScreen(LoadingScreen::Kind::plain, navigator_);
    navigator_->addWidget(plainLoading_);
    if (parts_.zoom != nullptr)
        connect(parts_.zoom, &ZoomManager::changed, this,
                [this] { parts_.theme->setTextScale(parts_.zoom->zoomLevel()); });
    // The theme, the shortcuts and the zoom load after the first frame, so the window never
    // waits on them; until then every shortcut has its default binding and the zoom is 1.
    postToEventLoop(
        [this] {
            initializeTheme();
            initializeShortcutsAndZoom();
        },
        this);
}

void WindowsOsApp::initializeShortcutsAndZoom() {
    if (parts_.shortcutManager != nullptr) parts_.shortcutManager->initialize();
    if (parts_.zoom != nullptr) parts_.zoom->initialize();
}

WindowsOsApp::~WindowsOsApp() {
    if (rootWindow() == this) rootWindow() = nullptr;
}

WindowsOsApp* WindowsOsApp::current() {
    return rootWindow().data();
}

void WindowsOsApp::requestAppFocus() {
    if (auto* window = current()) window->rootFocus_->setFocus(Qt::OtherFocusReason);
}

void WindowsOsApp::initializeTheme() {
    try {
        parts_.theme->initialize();
    } catch (const std::exception& e) {
        AppLogger::shared()
            .scoped("system", "WindowsOsApp")
            .error("Failed to initialize theme", {.function = "_initializeTheme", .error = LogError(e)});
    }
    parts_.theme->setContext(this);
    themeReady_ = true;
    replaceRoutes(parts_.initialRoute);
    requestAppFocus();
}

void WindowsOsApp::replaceRoutes(const QString& route, const QVariantMap& arguments) {
    auto it = parts_.routes.find(route);
    if (it == parts_.routes.end()) return;
    QWidget* next = it->second(navigator_, arguments);
    if (!next) return;
    for (auto& [name, screen] : stack_) {
        if (!screen) continue;
        navigator_->removeWidget(screen);
        screen->deleteLater();
    }
    stack_.clear();
    showScreen(route, next);
}

void WindowsOsApp::pushRoute(const QString& route, const QVariantMap& arguments) {
    auto it = parts_.routes.find(route);
    if (it == parts_.routes.end()) return;
    if (QWidget* screen = it->second(navigator_, arguments)) showScreen(route, screen);
}

void WindowsOsApp::showScreen(const QString& route, QWidget* screen) {
    navigator_->addWidget(screen);
    navigator_->setCurrentWidget(screen);
    stack_.emplace_back(route, screen);
    emit routeChanged(route);
}

void WindowsOsApp::popRoute() {
    if (stack_.size() < 2) return;
    if (auto screen = stack_.back().second) {
        navigator_->removeWidget(screen);
        screen->deleteLater();
    }
    stack_.pop_back();
    if (auto below = stack_.back().second) navigator_->setCurrentWidget(below);
    emit routeChanged(stack_.back().first);
}

void WindowsOsApp::popToFirstRoute() {
    while (stack_.size() > 1) popRoute();
}

QWidget* WindowsOsApp::currentScreen() const {
    if (stack_.empty() || !stack_.back().second) return plainLoading_;
    return stack_.back().second;
}

namespace {

bool takesText(const QObject* object) {
    return qobject_cast<const QLineEdit*>(object) || qobject_cast<const QPlainTextEdit*>(object) ||
           qobject_cast<const QTextEdit*>(object);
}

}  // namespace

bool WindowsOsApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched != rootFocus_ && takesText(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto both = Qt::ControlModifier | Qt::AltModifier;
        if ((key->modifiers() & both) == both && isAncestorOf(static_cast<QWidget*>(watched)) && parts_.shortcuts &&
            parts_.shortcuts(key))
            return true;
        return false;
    }
    if (watched == rootFocus_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (parts_.shortcuts && parts_.shortcuts(key)) return true;
        // Arrows that nothing took stay at the root instead of moving the focus; Tab and Shift+Tab
        // go on from it to the first and the last control of the screen.
        if (rootFocus_->hasFocus() && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                                       key->key() == Qt::Key_Up || key->key() == Qt::Key_Down))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void WindowsOsApp::closeEvent(QCloseEvent* event) {
    if (auto* home = MyWindowsHomePage::current(); home && home->onWindowClose()) {
        // Runner schedules keep the application in the tray.
        hide();
        event->ignore();
        return;
    }
    if (parts_.onClosing) parts_.onClosing();
    event->accept();
}

void WindowsOsApp::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (auto* home = MyWindowsHomePage::current()) home->onWindowFocus();
    }
    if (event->type() == QEvent::WindowStateChange) followLifecycle();
    QMainWindow::changeEvent(event);
}

void WindowsOsApp::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    followLifecycle();
}

void WindowsOsApp::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    followLifecycle();
}

AppLifecycleState WindowsOsApp::lifecycleNow() const {
    if (!isVisible() || isMinimized()) return AppLifecycleState::hidden;
    if (QGuiApplication::focusWindow() == windowHandle()) return AppLifecycleState::resumed;
    // A dialog or menu of this window in front keeps the application in front.
    for (QWidget* w = QApplication::activeWindow(); w != nullptr;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w == this) return AppLifecycleState::resumed;
    return AppLifecycleState::inactive;
}

void WindowsOsApp::followLifecycle() {
    lifecycleCheck_.start();
}

void WindowsOsApp::bringToFront() {
    if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (!isVisible()) show();
    raise();
    activateWindow();
    // A window shown just now takes the activation once the platform has it on screen.
    QTimer::singleShot(0, this, [this] {
        raise();
        activateWindow();
    });
}

QString WindowsOsApp::renameWarningsSentence(std::size_t count) {
    return QString::number(count) + QStringLiteral(" item") +
           (count == 1 ? QStringLiteral(" was") : QStringLiteral("s were")) +
           QStringLiteral(" renamed to avoid conflicts with existing data:");
}

QString WindowsOsApp::renameWarningsLine(const RenamedEntity& renamed) {
    return QStringLiteral("• ") + QString::fromStdString(renamed.entityType) + QStringLiteral(": \"") +
           QString::fromStdString(renamed.previousName) + QStringLiteral("\" → \"") +
           QString::fromStdString(renamed.newName) + QStringLiteral("\"");
}

void WindowsOsApp::showRenameWarningsDialog(const std::vector<RenamedEntity>& renamed) {
    ContentDialog dialog(QStringLiteral("Items renamed during import"), this);
    dialog.setObjectName(QStringLiteral("renameWarningsDialog"));
    auto* content = new QWidget(&dialog);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout();
    auto* icon = new GlyphView(glyph::kWarning, 20, content);
    icon->setColor(parts_.theme->isDark() ? argb(0xFFFFC107) : argb(0xFFB26A00));
    titleRow->addWidget(icon);
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    auto* sentence = new TextLabel(renameWarningsSentence(renamed.size()), content);
    sentence->setObjectName(QStringLiteral("renameWarningsSentence"));
    sentence->setStyle(AppTextStyles::fluentBody(*parts_.theme));
    column->addWidget(sentence);
    auto* list = new QWidget(content);
    auto* lines = new QVBoxLayout(list);
    lines->setContentsMargins(0, 0, 0, 0);
    for (const auto& r : renamed) {
        auto* line = new TextLabel(renameWarningsLine(r), list);
        line->setStyle(AppTextStyles::fluentBody(*parts_.theme));
        lines->addWidget(line);
    }
    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("renameWarningsList"));
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(240);
    column->addWidget(scroll);
    dialog.setContent(content);
    ButtonProps okProps;
    okProps.text = QStringLiteral("OK");
    okProps.onPressed = [&dialog] { dialog.closeWith(true); };
    auto* ok = new ButtonWidget(okProps);
    ok->setObjectName(QStringLiteral("renameWarningsOk"));
    ok->setAccessibleName(QStringLiteral("OK"));
    dialog.addAction(ok);
    ModalDialogs::exec(dialog);
}

}  // namespace tolvo
