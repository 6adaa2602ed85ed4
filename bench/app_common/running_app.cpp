/*
 * Starts the desktop application inside the benchmark's own process and drives it there. The
 * constructor redirects the environment to a temporary folder, starts the application, then runs
 * the event loop until the visible page and the loaded states agree. The destructor stops the
 * application before deleting that folder. The environment changes are process-wide and outlast
 * the object.
 */
#include "bench/app_common/running_app.h"

#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <system_error>
#include <variant>

#include <unistd.h>

#include "core/event_loop.h"
#include "presentation/home/home_page.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/workspace/current_workspace_bloc.h"
#include "testing/event_loop_wait.h"
#include "windows_os_app.h"

namespace tolvo::bench {

namespace {
constexpr int kStartLimitMs = 60000;
}

TolvoApplication::Options benchAppOptions(BenchStores& stores, const std::string& name, bool showWindow) {
    // The options hold pointers into `stores`, which must outlive the application. Name "home" in
    // process 4242 gives "tolvo-home-4242".
    return TolvoApplication::Options{
        .stores = {.preferences = &stores.preferences, .credentials = &stores.credentials},
        .linkServerName = QStringLiteral("tolvo-%1-%2").arg(QString::fromStdString(name)).arg(::getpid()),
        .showWindow = showWindow,
    };
}

bool homePageShown() {
    auto* page = MyWindowsHomePage::current();
    auto* layout = page ? page->findChild<QWidget*>(QStringLiteral("workspaceLayout")) : nullptr;
    return layout && layout->isVisible();
}

RunningApp::RunningApp(const std::string& name, QSize windowSize)
    : home(std::filesystem::temp_directory_path() / ("tolvo_" + name + "_bench_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(home);
    // Set before the application is constructed, so that whatever it looks up from these variables
    // lands in the temporary folder.
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    setenv("APPDATA", home.c_str(), 1);
    app = std::make_unique<TolvoApplication>(benchAppOptions(stores, name, false));
    app->start();
    app->rootWindow()->resize(windowSize);
    app->rootWindow()->show();
    ready = runEventLoopUntil(
        [&] {
            return homePageShown() &&
                   std::holds_alternative<CurrentWorkspaceLoaded>(app->holders().currentWorkspace->state()) &&
                   std::holds_alternative<CollectionLoaded>(app->holders().collections->state());
        },
        kStartLimitMs);
}

RunningApp::~RunningApp() {
    app->shutDown();
    app.reset();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(home, ec);
}

std::int64_t RunningApp::workspaceId() const {
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&app->holders().currentWorkspace->state());
    return loaded ? loaded->workspace.id : 0;
}

void click(QWidget* widget, QPoint at) {
    // QPoint(0, 0) counts as null, so the top-left pixel cannot be asked for; a 100 by 40 widget
    // is then clicked at (49, 19).
    if (at.isNull()) at = widget->rect().center();
    QTest::mouseMove(widget, at);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace tolvo::bench
