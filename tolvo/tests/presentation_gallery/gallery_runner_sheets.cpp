/*
 * Builds pictures of the runner's windows: the schedule dialog, the export sheet, the run dialog
 * and the presets list. One RunnerWorld, made on the first call of world(), holds a database in a
 * temporary directory, the servers, the presets and a schedule; the sheets share it, so what one
 * of them changes there is present for the next. Each sheet is a function that opens a backdrop
 * window, puts a widget on it, runs the event loop until the widget reports the wanted state,
 * pumps a little longer, then sets grab to the widget to picture and returns the window.
 */
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <atomic>
#include <functional>

#include "core/cli/tolvo_cli.h"
#include "core/event_loop.h"
#include "data/database_key_service.h"
#include "data/workspace_database.h"
#include "gallery.h"
#include "model/request_data.h"
#include "presentation/runner/runner_dialog.h"
#include "presentation/runner/runner_export_sheet.h"
#include "presentation/runner/runner_presets_view.h"
#include "presentation/runner/runner_schedule_dialog.h"
#include "presentation/runner/runner_tray.h"
#include "services/runner/runner_execution_queue.h"
#include "services/runner/runner_scheduler.h"
#include "testing/event_loop_wait.h"
#include "testing/loopback_server.h"
#include "testing/raw_reply_server.h"
#include "testing/tls_loopback_server.h"

namespace tolvo::gallery {
namespace {

// The key service and the database are both given this log. It drops each message and has no
// state, so one object serves both and filling the world adds no log lines to the gallery's
// output.
class QuietLog : public DatabaseLog {
public:
    void encryptionAction(std::string_view, const DatabaseLogFields&) override {}
    void encryptionOperationError(std::string_view, std::string_view) override {}
    void debug(std::string_view, std::string_view) override {}
    void info(std::string_view, std::string_view) override {}
    void warning(std::string_view, std::string_view) override {}
};

// A collection of requests against a loopback server (one of them failing its test), presets on
// it, and the real command-line tool of the build tree.
struct RunnerWorld {
    // Members are built from top to bottom and destroyed in reverse, and several depend on that.
    // The directory has to exist before db opens in it, keys takes log, and scheduler is given
    // pointers to cli and queue, so it stands below them and is destroyed first.
    QTemporaryDir dir;
    QuietLog log;
    DatabaseKeyService keys{[] { return DeviceIdentity{"gallery-device", "gallery"}; }, log};
    std::shared_ptr<WorkspaceDatabase> db;
    testkit::EchoServer echo;
    // Servers that answer badly, for a run whose requests fail in each way a transport can.
    testkit::RawReplyServer cutHead{"HTTP/1.1 500 Internal Server Error\r\nContent-Le"};
    // The head promises 100 bytes and the body has the 5 of "hello", so the reply ends 95 bytes
    // short. The server above stops earlier still, inside a header name, so the blank line that
    // ends a head never comes.
    testkit::RawReplyServer shortBody{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhello"};
    testkit::TlsLoopbackServer selfSigned;
    // Source of ids for presets and schedules. It is incremented before use, so the first id
    // handed out is 20001.
    std::atomic<std::int64_t> ids{20000};
    TolvoCli cli{TolvoCliOptions{.applicationDirectory = TolvoCliOptions::defaultBuildTreeDirectory(),
                                 .environment = [] { return WindowsProxyResolver::processEnvironment(); },
                                 .timers = &TimerFactory::system()}};
    RunnerExecutionQueue queue;
    std::shared_ptr<RunnerPresetRepository> presets;
    std::shared_ptr<RunnerScheduleRepository> schedules;
    RunnerSchedulerManager scheduler;

    RunnerWorld() {
        // Started before the loops below read baseUrl(), because the address is written into each
        // request's stored JSON and is not looked up again at run time.
        echo.start();
        WorkspaceDatabaseOptions options;
        options.directory = [path = dir.path().toStdString()] { return std::filesystem::path(path); };
        options.keys = &keys;
        options.log = &log;
        options.clock = &Clock::system();
        db = std::make_shared<WorkspaceDatabase>(WorkspaceType::local, "local", options);
        // The workspace and node rows share this fixed time. The repositories further down take
        // the system clock instead, so times in presets and the schedule differ from one gallery
        // run to the next.
        const auto at = db::DateTime::fromSeconds(1700000000);
        auto w = db::WorkspacesCompanion::insert("Gallery", at);
        w.id = 1;
        db->workspaces().insert(w);
        auto c = db::NodesCompanion::insert("collection", "Shop API", "uuid-shop", 1, at, at);
        // Node ids are set by hand because the presets and sheets name them: 10 with 100 to 105,
        // 20 and 21 with 200 to 202, and 30 with 300 to 304. A changed id has to be changed there
        // too.
        c.id = 10;
        db->nodes().insert(c);
        const char* names[] = {"List products", "Get product",  "Create order",
                               "Update order",  "Cancel order", "List customers"};
        const char* methods[] = {"GET", "GET", "POST", "PUT", "DELETE", "GET"};
        for (int i = 0; i < 6; ++i) {
            RequestData r;
            r.method = methods[i];
            r.url = echo.baseUrl() + "/v1/item" + std::to_string(i);
            // Builds a one-line test on the response status. For i = 3, "Update order", it ends in
            // toBe(201), while the other five expect 200; that difference is what gives the
            // results sheet its failing test.
            r.postscript = std::string("lumo.test('status', () => lumo.expect(lumo.response.status).toBe(") +
                           (i == 3 ? "201" : "200") + "))";
            auto n = db::NodesCompanion::insert("request", names[i], "uuid-r" + std::to_string(i), 1, at, at);
            n.id = 100 + i;
            n.parentId = std::optional<std::int64_t>(10);
            n.sortOrder = i;
            n.requestJson = std::optional<std::string>(r.toJson());
            db->nodes().insert(n);
        }
        // A second collection for the CI export: variables and a script that sets one.
        auto ci = db::NodesCompanion::insert("collection", "CI demo", "uuid-ci", 1, at, at);
        ci.id = 20;
        db->nodes().insert(ci);
        auto folder = db::NodesCompanion::insert("folder", "Accounts", "uuid-ci-f", 1, at, at);
        folder.id = 21;
        folder.parentId = std::optional<std::int64_t>(20);
        db->nodes().insert(folder);
        // The URLs keep their placeholders, so baseUrl and apiKey are left for the export to deal
        // with. The login script adds a third name, sessionToken, which is set from a response and
        // appears in no URL.
        const char* ciUrls[] = {"{{baseUrl}}/login", "{{baseUrl}}/accounts?key={{apiKey}}", "{{baseUrl}}/health"};
        for (int i = 0; i < 3; ++i) {
            RequestData r;
            r.method = i == 0 ? "POST" : "GET";
            r.url = ciUrls[i];
            if (i == 0) r.postscript = "lumo.variables.set('sessionToken', lumo.response.json().token)";
            auto n = db::NodesCompanion::insert("request",
                                                i == 0   ? "Login"
                                                : i == 1 ? "Accounts"
                                                         : "Health",
                                                "uuid-ci-r" + std::to_string(i), 1, at, at);
            n.id = 200 + i;
            // Only request 201 goes into folder 21; the other two sit directly in collection 20.
            // The export therefore meets a nested level as well as a flat one.
            n.parentId = std::optional<std::int64_t>(i == 1 ? 21 : 20);
            n.sortOrder = i;
            n.requestJson = std::optional<std::string>(r.toJson());
            db->nodes().insert(n);
        }
        // A third collection whose run meets those servers.
        auto flaky = db::NodesCompanion::insert("collection", "Flaky API", "uuid-flaky", 1, at, at);
        flaky.id = 30;
        db->nodes().insert(flaky);
        const std::pair<const char*, std::string> flakyRequests[] = {
            {"List items", echo.baseUrl() + "/v1/items?page=2&limit=50"},
            {"Export (head cut off)", cutHead.baseUrl() + "/v1/export"},
            {"Download (body cut short)", shortBody.baseUrl() + "/v1/download"},
            {"Secure (self-signed)", selfSigned.baseUrl() + "/v1/secure"},
            {"Report (never sent)", "{{reportsUrl}}/v1/report"},
        };
        // Ids 300 to 304 follow the order of the table above. The last URL begins with the
        // placeholder reportsUrl, to which this setup gives no value, so that request has no
        // server here to go to.
        for (int i = 0; i < 5; ++i) {
            RequestData r;
            r.method = "GET";
            r.url = flakyRequests[i].second;
            auto n =
                db::NodesCompanion::insert("request", flakyRequests[i].first, "uuid-fl" + std::to_string(i), 1, at, at);
            n.id = 300 + i;
            n.parentId = std::optional<std::int64_t>(30);
            n.sortOrder = i;
            n.requestJson = std::optional<std::string>(r.toJson());
            db->nodes().insert(n);
        }
        // Copies the shared pointer rather than capturing this, so whoever keeps the getter also
        // keeps the database open.
        auto getter = [db = db] { return db; };
        presets = std::make_shared<RunnerPresetRepository>(RunnerPresetRepositoryOptions{
            .database = getter, .newId = [this] { return ++ids; }, .clock = &Clock::system()});
        schedules = std::make_shared<RunnerScheduleRepository>(RunnerScheduleRepositoryOptions{
            .database = getter, .newId = [this] { return ++ids; }, .clock = &Clock::system()});
        // The ids listed here are the first three requests of "Shop API". The returned preset is
        // kept because its new id is needed for the statistics call.
        const auto smoke = presets->createPreset({.workspaceId = 1,
                                                  .name = "Smoke tests",
                                                  .collectionId = 10,
                                                  .selectedRequestIds = {100, 101, 102},
                                                  .isDefault = true});
        presets->updateRunStatistics(smoke.id, 3, 0, 3, 14);
        const auto nightly = presets->createPreset({.workspaceId = 1,
                                                    .name = "Nightly regression",
                                                    .collectionId = 10,
                                                    .executionMode = PresetExecutionMode::parallel,
                                                    .selectedRequestIds = {100, 101, 102, 103, 104, 105}});
        presets->updateRunStatistics(nightly.id, 4, 2, 6, 22);
        // Remembered for the schedule dialog's sheet, which has to open on the one preset that
        // owns a schedule.
        nightlyId = nightly.id;
        auto schedule = schedules->create(nightly.id, 1, "1h");
        // Each recording call returns a schedule that is assigned back, and nothing is stored
        // until update() below. The history is one success followed by two failures, and the
        // success carries the same 4, 2 and 6 as the preset's statistics.
        schedule =
            schedule.recordingSuccess(4, 2, 6, 3.21, Clock::system().now()).recordingFailure(Clock::system().now());
        schedule = schedule.recordingFailure(Clock::system().now());
        // Set after the recording calls, so the stored value is 42 minutes from now whatever those
        // calls put there, even though the interval is one hour.
        schedule.nextRunAt = Clock::system().now() + std::chrono::minutes(42);
        schedules->update(schedule);
        // The third preset on collection 10. The two list sheets wait for exactly three rows, so
        // adding or removing a preset on this collection means changing their conditions as well.
        presets->createPreset(
            {.workspaceId = 1, .name = "Orders only", .collectionId = 10, .selectedRequestIds = {102, 103}});
        // Comes last because it hands over the repositories, which have to be created by then. The
        // scheduler gets the same queue as the run dialogs.
        scheduler.configure({.database = getter,
                             .schedules = schedules,
                             .presets = presets,
                             .cli = &cli,
                             .queue = &queue,
                             .clock = &Clock::system(),
                             .timers = &TimerFactory::system()});
    }

    // The default is applied before the constructor's body runs, although it is written below it,
    // so the id assigned there is not reset to 0.
    std::int64_t nightlyId = 0;

    RunnerDialogServices dialogServices() {
        return {.database = [db = db] { return db; },
                .cli = &cli,
                .queue = &queue,
                .clock = &Clock::system(),
                .timers = &TimerFactory::system()};
    }
};

// The reference is static, so the world is built once, on the first call, and later calls return
// the same one.
RunnerWorld& world() {
    static RunnerWorld& w = keep<RunnerWorld>();
    return w;
}

// A plain window without a parent, shown at once so that dialogs opened on it have a visible
// parent. The sheet hands it back to its caller.
QWidget* backdrop(int width, int height) {
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    window->resize(width, height);
    window->show();
    return window;
}

RunnerDialog* openDialog(QWidget* window, std::int64_t nodeId = 10, const QString& name = QStringLiteral("Shop API")) {
    auto* dialog =
        new RunnerDialog({.nodeId = nodeId, .workspaceId = 1, .nodeName = name}, world().dialogServices(), window);
    dialog->show();
    // The dialog loads its node through the event loop. Waiting for the "configuring" view lets
    // callers toggle a request or start a run on a dialog that has its list.
    runEventLoopUntil([dialog] { return dialog->view() == QStringLiteral("configuring"); }, 10000);
    return dialog;
}

// The presets of a collection or folder, as the window shows them, once `shown` holds.
RunnerPresetsView* showPresets(QWidget* window, LoadPresets load,
                               const std::function<bool(RunnerPresetsView*)>& shown) {
    // Both the bloc and the view are given the window as parent, so they live as long as the
    // sheet's window and need no other owner.
    auto* bloc = new RunnerPresetsBloc(world().presets, window);
    auto* view = new RunnerPresetsView(
        {.onCreate = [] {}},
        {.presets = bloc, .scheduler = &world().scheduler, .clock = &Clock::system(), .timers = nullptr}, window);
    // The window has no layout, so the view is given its size by hand and would not follow a later
    // resize.
    view->resize(window->size());
    view->show();
    window->show();
    // Sent only after the view is connected to the bloc and on screen. The condition is captured
    // by reference, which holds because the wait ends before this function returns.
    bloc->add(std::move(load));
    runEventLoopUntil([&] { return shown(view); }, 10000);
    return view;
}

// Returns only names and functions. No window, server or database is made here, since world() is
// called inside the functions when a sheet is built.
std::vector<Sheet> runnerSheets() {
    return {
        {QStringLiteral("runner_schedule_dialog"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 760);
             auto* dialog = new RunnerScheduleDialog(
                 {.presetId = world().nightlyId, .presetName = QStringLiteral("Nightly regression"), .workspaceId = 1},
                 {.scheduler = &world().scheduler, .notifier = nullptr, .clock = &Clock::system()}, world().schedules,
                 window);
             dialog->show();
             runEventLoopUntil([dialog] { return !dialog->isLoading(); }, 10000);
             pump(50);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("runner_schedule_dialog_new"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 760);
             // No preset has this id, so no schedule is found and the dialog shows its state for a
             // new one. Generated ids start at 20001 and would need 404242 steps to reach it.
             auto* dialog = new RunnerScheduleDialog(
                 {.presetId = 424242, .presetName = QStringLiteral("Orders only"), .workspaceId = 1},
                 {.scheduler = &world().scheduler, .notifier = nullptr, .clock = &Clock::system()}, world().schedules,
                 window);
             dialog->show();
             runEventLoopUntil([dialog] { return !dialog->isLoading(); }, 10000);
             pump(50);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("runner_export_success"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 760);
             // Static because the exported files have to outlast this function: the sheet is still
             // pictured after it returns.
             static QTemporaryDir& out = keep<QTemporaryDir>();
             auto* sheet = new RunnerExportSheet(
                 {.database = [db = world().db] { return db; },
                  .cli = &world().cli,
                  .clock = &Clock::system(),
                  .preset = {.id = 1, .name = "Smoke tests", .workspaceId = 1, .collectionId = 20},
                  .collectionName = "Shop API",
                  .workspaceId = 1,
                  .outputFolder = (out.path() + QStringLiteral("/smoke-tests")).toStdString()},
                 {.database = [db = world().db] { return db; },
                  .cli = &world().cli,
                  .clock = &Clock::system(),
                  .timers = &TimerFactory::system()},
                 window);
             sheet->show();
             // Waits for the view to leave "exporting" rather than for success by name, so a
             // failed export also ends the wait and is pictured as it is.
             runEventLoopUntil([sheet] { return sheet->view() != QStringLiteral("exporting"); }, 30000);
             pump(50);
             grab = sheet;
             return window;
         }},
        {QStringLiteral("runner_export_failure"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 600);
             // The preset selects only request 999, which no node has, so the export finds nothing
             // to write and ends in its failure view. Giving a node that id would change the
             // picture.
             auto* sheet = new RunnerExportSheet(
                 {.database = [db = world().db] { return db; },
                  .cli = &world().cli,
                  .clock = &Clock::system(),
                  .preset = {.id = 1,
                             .name = "Smoke tests",
                             .workspaceId = 1,
                             .collectionId = 10,
                             .selectedRequestIds = {999}},
                  .collectionName = "Shop API",
                  .workspaceId = 1,
                  .outputFolder = (world().dir.path() + QStringLiteral("/failed-export")).toStdString()},
                 {.database = [db = world().db] { return db; },
                  .cli = &world().cli,
                  .clock = &Clock::system(),
                  .timers = &TimerFactory::system()},
                 window);
             sheet->show();
             runEventLoopUntil([sheet] { return sheet->view() != QStringLiteral("exporting"); }, 30000);
             pump(50);
             grab = sheet;
             return window;
         }},
        {QStringLiteral("runner_dialog_configuring"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(1000, 720);
             auto* dialog = openDialog(window);
             // Request 104 is "Cancel order". Toggling it leaves one row unlike its state on
             // opening.
             dialog->bloc().add(ToggleRequestSelection{104});
             pump(50);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("runner_dialog_results"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(1000, 720);
             auto* dialog = openDialog(window);
             dialog->bloc().add(StartRunner{.nodeId = 10, .workspaceId = 1});
             // Waits for the completed state and not merely for an idle dialog, so the picture is
             // not taken halfway through the six requests.
             runEventLoopUntil([dialog] { return std::holds_alternative<RunnerCompleted>(dialog->bloc().state()); },
                               30000);
             pump(50);
             grab = dialog;
             return window;
         }},
        // A run whose requests fail in each way: named, with no status no server sent.
        {QStringLiteral("runner_dialog_failures"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(1000, 720);
             auto* dialog = openDialog(window, 30, QStringLiteral("Flaky API"));
             dialog->bloc().add(StartRunner{.nodeId = 30, .workspaceId = 1});
             // Failing requests still lead to the completed state, which is why the condition is
             // the same as for the run above.
             runEventLoopUntil([dialog] { return std::holds_alternative<RunnerCompleted>(dialog->bloc().state()); },
                               30000);
             pump(50);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("runner_presets_list"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(820, 520);
             showPresets(window, {.collectionId = 10, .workspaceId = 1, .sourceName = "Collection"},
                         [](RunnerPresetsView* v) { return v->rowCount() == 3; });
             pump(150);
             grab = window;
             return window;
         }},
        // A preset's "..." menu open below its button.
        {QStringLiteral("runner_presets_more_menu"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(820, 520);
             auto* view = showPresets(window, {.collectionId = 10, .workspaceId = 1, .sourceName = "Collection"},
                                      [](RunnerPresetsView* v) { return v->rowCount() == 3; });
             pump(150);
             QToolButton* more = view->moreButton(0);
             // The point is the button's lower left corner in screen coordinates. popup() returns
             // at once, where exec() would block here until the menu closed.
             more->menu()->popup(more->mapToGlobal(QPoint(0, more->height())));
             // An open menu is a window of its own, so a grab of the backdrop alone would lack it.
             grab = withPopup(window, more->menu());
             return window;
         }},
        {QStringLiteral("runner_presets_empty"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(820, 420);
             // No preset belongs to this folder id, so the load ends with the "empty" view, and
             // the wait is on that name instead of a row count.
             showPresets(window, {.folderId = 424242, .workspaceId = 1, .sourceName = "Folder"},
                         [](RunnerPresetsView* v) { return v->view() == QStringLiteral("empty"); });
             pump(30);
             grab = window;
             return window;
         }},
    };
}

TOLVO_GALLERY_SHEETS(runnerSheets);

}  // namespace
}  // namespace tolvo::gallery
