// The windows the running application opens over its own reach the screen with their content at
// once: the script snippet picker, the file chooser and a drop-down's list. Offscreen, what each
// window flushed is compared with what its widgets draw, and with a blank frame: a window that
// never paints, or whose painting is lost on the way, fails either way. The same tests run on an
// X server too (tolvo_shell_tests.Xvfb.* in CMakeLists.txt), where the screen's own pixels are
// compared: a window may hold its drawing and still show nothing of it there. (The context-
// switching overlay, whose window of the plain visual once stayed unpainted on an X server without
// a window manager, is not among them.)
#include <xcb/xcb.h>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHash>
#include <QListWidget>
#include <QScreen>
#include <QTabBar>
#include <QWindow>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "presentation/dialogs/settings/settings_dialog.h"
#include "presentation/scripts/scripts_tab_view.h"
#include "presentation/widgets/layout_controls.h"
#include "request_tab_fixture.h"
#include "testing/event_loop_wait.h"

namespace tolvo {
namespace {

// The pixels the X server shows in `area` of the screen, read from its frame buffer. (The
// toolkit's own grab of the screen copies each window's drawing in, shown or not.)
QImage framebuffer(const QRect& area) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return {};
    xcb_connection_t* connection = x11->connection();
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const auto cookie =
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<std::int16_t>(area.x()),
                      static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
                      static_cast<std::uint16_t>(area.height()), ~0u);
    const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->depth != 24 || area.height() == 0) return {};
    const int stride = xcb_get_image_data_length(reply.get()) / area.height();
    if (stride < area.width() * 4) return {};
    return QImage(xcb_get_image_data(reply.get()), area.width(), area.height(), stride, QImage::Format_RGB32).copy();
}

// What of `widget` shows: on X11 the screen's pixels where it lies, elsewhere what its window
// flushed to its surface.
QImage shownPixels(QWidget* widget) {
    QWidget* window = widget->window();
    QScreen* screen = window->windowHandle() ? window->windowHandle()->screen() : QGuiApplication::primaryScreen();
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        return framebuffer(QRect(widget->mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft(), widget->size()));
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    return screen->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height()).toImage();
}

// The share of `shown` whose pixels are those of `drawn` (each channel within a small distance:
// the screen may round the colours of a window drawn with alpha).
double alikeShare(const QImage& shown, const QImage& drawn) {
    if (shown.size() != drawn.size() || drawn.isNull()) return 0;
    qint64 alike = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = shown.pixel(x, y);
            const QRgb b = drawn.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) <= 12 && std::abs(qGreen(a) - qGreen(b)) <= 12 &&
                std::abs(qBlue(a) - qBlue(b)) <= 12)
                ++alike;
        }
    return static_cast<double>(alike) / (static_cast<double>(drawn.width()) * drawn.height());
}

// The share of `shown` that differs from a blank frame: one of its most common colour. A window
// that never painted, or whose painting was lost, shows a frame of one colour (what the surface
// or the screen held), and so does one that painted only its background; the same check on both
// sides would pass either.
double contentShare(const QImage& shown) {
    if (shown.isNull()) return 0;
    QHash<QRgb, qint64> counts;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) ++counts[shown.pixel(x, y)];
    QRgb common = 0;
    qint64 most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            common = it.key();
            most = it.value();
        }
    QImage blank(shown.size(), QImage::Format_RGB32);
    blank.fill(common);
    return 1.0 - alikeShare(shown, blank);
}

// A graphics driver's library mapped into this process (Mesa's DRI drivers and its GLX and EGL
// vendor libraries), or "" when none is. The test programs keep the toolkit off the machine's
// OpenGL stack (testkit::keepTestsOffTheGraphicsDriver): the windows paint with the raster engine
// alike on every machine, and the driver of a desktop's Mesa, unloaded at exit, leaves what it
// allocated as a leak of no module.
std::string mappedGraphicsDriver() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/dri/") != std::string::npos || line.find("libGLX_mesa") != std::string::npos ||
            line.find("libEGL_mesa") != std::string::npos || line.find("libgallium") != std::string::npos)
            return line.substr(line.find('/'));
    return {};
}

struct Shown {
    double drawn = 0;    // the share of the pixels that are those the widgets draw
    double content = 0;  // the share that differs from a blank frame
};

Shown shownOf(QWidget* widget) {
    const QImage shown = shownPixels(widget).convertToFormat(QImage::Format_RGB32);
    const QImage drawn = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return {.drawn = alikeShare(shown, drawn), .content = contentShare(shown)};
}

struct WindowPaint : testing::RequestTabApp {
    static constexpr double kPainted = 0.97;
    // A list of a few entries or a chooser of many controls, as each draws it: text and lines on
    // a background, far above a blank frame's none.
    static constexpr double kContent = 0.05;

    // Every window the test opened painted without the machine's graphics driver.
    void TearDown() override {
        EXPECT_EQ(mappedGraphicsDriver(), "") << "the windows reached the machine's OpenGL driver";
        RequestTabApp::TearDown();
    }

    // Waits for `widget` to show what it draws and its content; what was shown when it never did.
    static Shown waitPainted(QWidget* widget) {
        Shown shown;
        runEventLoopUntil(
            [&] {
                if (!widget->isVisible()) return false;
                shown = shownOf(widget);
                return shown.drawn >= kPainted && shown.content >= kContent;
            },
            10000);
        return shown;
    }
};

TEST_F(WindowPaint, TheSnippetPickerShowsItsSnippetsWhenItOpens) {
    auto* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    auto* bar = tab->subTabs();
    const QPoint scripts = bar->tabRect(TabContentWidget::kScriptsTab).center();
    QTest::mouseMove(bar, scripts);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, scripts);
    QWidget* snippets = nullptr;
    ASSERT_TRUE(waitFor([&] {
        snippets = tab->findChild<QWidget*>(QStringLiteral("insertSnippet"));
        return snippets && snippets->isVisible();
    }));
    int rows = 0;
    Shown shown;
    answer = [&](QDialog& dialog) {
        auto* picker = dynamic_cast<ScriptSnippetPickerDialog*>(&dialog);
        ASSERT_NE(picker, nullptr) << dialog.objectName().toStdString();
        rows = picker->list()->count();
        shown = waitPainted(picker->list());
    };
    click(snippets);
    EXPECT_EQ(dialogs, std::vector<QString>{QStringLiteral("scriptSnippetPicker")});
    EXPECT_GT(rows, 30) << "the pre-request snippets and their categories";
    EXPECT_GE(shown.drawn, kPainted) << "the list of snippets did not reach the screen";
    EXPECT_GE(shown.content, kContent) << "the list of snippets shows a blank frame";
}

TEST_F(WindowPaint, TheFileChooserShowsItselfWhenItOpens) {
    start();
    Shown shown;
    bool chose = false;
    answer = [&](QDialog& dialog) {
        if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
            chose = true;
            shown = waitPainted(chooser);
            return chooser->reject();
        }
        auto* zone = dialog.findChild<FileDropZone*>(QStringLiteral("importDropZone"));
        ASSERT_NE(zone, nullptr) << dialog.objectName().toStdString();
        ASSERT_TRUE(waitFor([&] { return zone->isVisible(); }));
        click(zone);
    };
    press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(chose) << "the import dialog opened no file chooser";
    EXPECT_GE(shown.drawn, kPainted) << "the file chooser did not reach the screen";
    EXPECT_GE(shown.content, kContent) << "the file chooser shows a blank frame";
}

TEST_F(WindowPaint, ADropDownListOfTheSettingsShowsItsEntriesWhenItOpens) {
    start();
    Shown shown;
    int entries = 0;
    answer = [&](QDialog& dialog) {
        auto* settings = dynamic_cast<SettingsDialog*>(&dialog);
        ASSERT_NE(settings, nullptr) << dialog.objectName().toStdString();
        click(settings->sideItem(SettingsCategory::requestDefaults));
        QWidget* security = nullptr;
        ASSERT_TRUE(waitFor([&] {
            security = settings->findChild<QWidget*>(QStringLiteral("settingsTabSecurity"));
            return security && security->isVisible();
        }));
        click(security);
        QComboBox* minimum = nullptr;
        ASSERT_TRUE(waitFor([&] {
            minimum = settings->findChild<QComboBox*>(QStringLiteral("tlsMinimumBox"));
            return minimum && minimum->isVisible();
        }));
        click(minimum);
        QAbstractItemView* list = minimum->view();
        ASSERT_TRUE(waitFor([&] { return list->isVisible(); })) << "the list did not open";
        entries = minimum->count();
        shown = waitPainted(list);
        minimum->hidePopup();
    };
    press(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_GT(entries, 1);
    EXPECT_GE(shown.drawn, kPainted) << "the list of TLS versions did not reach the screen";
    EXPECT_GE(shown.content, kContent) << "the list of TLS versions shows a blank frame";
}

}  // namespace
}  // namespace tolvo
