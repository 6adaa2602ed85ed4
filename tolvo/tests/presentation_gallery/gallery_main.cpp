// Renders every sheet of the gallery in the light and the dark theme to
// <output>/<light|dark>/<name>.png, and once more with the window zoomed in twice (text 1.2
// times its size) to <output>/zoom-1.2/<light|dark>/<name>.png.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <cstdio>

#include "core/preferences_store.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/theme_persistence.h"
#include "core/zoom/zoom_manager.h"
#include "gallery.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "presentation/theme/fluent_theme.h"
#include "presentation/theme/themed.h"
#include "testing/test_program.h"

namespace tolvo::gallery {

namespace {
// A static inside the function is built on the first call, so a SheetGroup constructed during
// static initialisation of any source file finds a ready vector. A vector at namespace scope could
// still be unconstructed at that point.
std::vector<std::function<std::vector<Sheet>()>>& groups() {
    static std::vector<std::function<std::vector<Sheet>()>> all;
    return all;
}
}  // namespace

// Stores the function and does not run it: the sheets are made when main() calls allSheets(), by
// which time the application and theme are set up.
SheetGroup::SheetGroup(std::function<std::vector<Sheet>()> sheets) {
    groups().push_back(std::move(sheets));
}

namespace {
std::vector<std::function<void()>>& ends() {
    static std::vector<std::function<void()>> all;
    return all;
}
}  // namespace

void atGalleryEnd(std::function<void()> end) {
    ends().push_back(std::move(end));
}

// Runs the callbacks in reverse order of registration, so what was set up last ends first. Each
// one is moved out and popped before it runs, so a callback may register another without
// disturbing the one running, and a second call finds nothing left.
void endGallery() {
    while (!ends().empty()) {
        auto end = std::move(ends().back());
        ends().pop_back();
        end();
    }
}

// Groups come out in registration order, which the language does not fix between source files;
// within a group the order is that of its returned list.
std::vector<Sheet> allSheets() {
    std::vector<Sheet> out;
    for (const auto& group : groups())
        for (auto& sheet : group()) out.push_back(std::move(sheet));
    return out;
}

std::vector<QString> zoomFolders() {
    return {QString(), QStringLiteral("zoom-1.2/")};
}

// Paints a widget and its popup into one picture, since grab() on the widget leaves out a popup
// that is a window of its own. The area may grow up or left: for a 300x40 widget with a 200x100
// popup at (0,-100), it becomes (0,-100) 300x140, so the widget is drawn at y 100 and the popup at
// 0.
QWidget* withPopup(QWidget* under, QWidget* popup) {
    pump(200);
    const QPoint origin = under->mapToGlobal(QPoint(0, 0));
    QRect area(QPoint(0, 0), under->size());
    const bool open = popup && popup->isVisible();
    const QRect shown = open ? QRect(popup->mapToGlobal(QPoint(0, 0)) - origin, popup->size()) : QRect();
    if (open) area = area.united(shown);
    QPixmap picture(area.size());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.drawPixmap(-area.topLeft(), under->grab());
    if (open)
        painter.drawPixmap(shown.topLeft() - area.topLeft(), popup->grab());
    else
        std::fprintf(stderr, "gallery: the list or menu did not open\n");
    painter.end();
    // The label belongs to the window, so deleting the window frees it. It needs no show(),
    // because grab() renders hidden widgets too.
    auto* held = new QLabel(under->window());
    held->setPixmap(picture);
    held->resize(picture.size());
    return held;
}

// Keeps handling events until the time is up, even when none are pending, so timers and animations
// advance. With 0 it returns without handling any.
void pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace tolvo::gallery

// The offscreen platform warns on every shown window that it cannot pass size hints on.
void quietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("propagateSizeHints"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

int main(int argc, char** argv) {
    qInstallMessageHandler(quietOffscreenNotes);
    // Has to precede QApplication, whose constructor loads the platform plugin. A value set by the
    // caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    tolvo::testkit::keepTestsOffTheGraphicsDriver();
    QApplication app(argc, argv);
    // The shared worlds end while the application object is still there.
    struct EndWorlds {
        // Declared after app, so it is destroyed before it on each return path of main(). Locals
        // declared further down, such as prefs and zoom, are already gone when the callbacks run.
        ~EndWorlds() { tolvo::gallery::endGallery(); }
    } endWorlds;
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    if (output.startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: tolvo_gallery [output-folder [only-sheets-containing]]\n");
        return output == QLatin1String("--help") || output == QLatin1String("-h") ? 0 : 2;
    }
    // An optional second argument keeps only the sheets whose names hold it.
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    using namespace tolvo;
    InMemoryPreferencesStore prefs;
    ThemePersistence::initialize(&prefs);
    setPlatformBrightnessReader([] { return PlatformBrightness::light; });
    EnhancedThemeManager& manager = EnhancedThemeManager::instance();
    manager.initialize();
    followThemeInApplication(manager);

    // The zoom reaches the sheets as it reaches the application's window: through the theme's
    // text scale, which every text style multiplies its size by.
    ZoomManager zoom(prefs);
    // Connected before initialize(), so that a change signalled there also reaches the theme.
    QObject::connect(&zoom, &ZoomManager::changed, &manager, [&] { manager.setTextScale(zoom.zoomLevel()); });
    zoom.initialize();

    // The list is made once, but build runs up to four times per sheet (two zooms by two themes),
    // so it must be repeatable.
    const std::vector<gallery::Sheet> sheets = gallery::allSheets();
    int written = 0;
    for (const QString& zoomFolder : gallery::zoomFolders()) {
        if (!zoomFolder.isEmpty()) {
            // The steps add to the current level, so this pass relies on the unzoomed one having
            // come first.
            zoom.zoomIn();
            zoom.zoomIn();
        }
        for (const auto& [mode, folder] :
             {std::pair{AppThemeMode::light, "light"}, std::pair{AppThemeMode::dark, "dark"}}) {
            manager.setThemeMode(mode);
            const QString dir = output + QLatin1Char('/') + zoomFolder + QString::fromUtf8(folder);
            QDir().mkpath(dir);
            for (const auto& sheet : sheets) {
                if (!only.isEmpty() && !sheet.name.contains(only)) continue;
                QWidget* grab = nullptr;
                QWidget* window = sheet.build(grab);
                window->show();
                gallery::pump(150);
                QWidget* target = grab ? grab : window;
                gallery::reportTightTexts(target, zoomFolder + sheet.name);
                const QString file = dir + QLatin1Char('/') + sheet.name + QStringLiteral(".png");
                // The first file that cannot be written ends the run with 1. A folder that mkpath
                // could not create also shows up here.
                if (!target->grab().save(file)) {
                    std::fprintf(stderr, "gallery: could not write %s\n", qPrintable(file));
                    return 1;
                }
                ++written;
                delete window;
                gallery::pump(20);
            }
        }
    }
    zoom.resetZoom();
    const int shell = gallery::photographRunningApp(output, only);
    if (shell < 0) return 1;
    written += shell;
    std::printf("gallery: %d pictures in %s\n", written, qPrintable(QDir(output).absolutePath()));
    return 0;
}
