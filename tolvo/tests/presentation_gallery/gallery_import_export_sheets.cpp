/*
 * Builds pictures of the import, export, cURL export and import history dialogs, each brought to
 * one particular state. One ImportExportWorld, made on first use, lends its database and
 * command-line tool to the import and export dialogs, which all work on workspace 1 and its
 * collection 10. The cURL export dialogs take the platform's services instead, and the history
 * dialogs get futures that are already complete. A builder shows a backdrop, opens the dialog on
 * it, drives it through its own methods or events and runs the event loop until the wanted state
 * is reached. It then points grab at the dialog and returns the backdrop that owns it.
 */
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <atomic>

#include "core/cli/tolvo_cli.h"
#include "core/event_loop.h"
#include "data/database_key_service.h"
#include "data/workspace_database.h"
#include "gallery.h"
#include "presentation/export_dialogs/curl_export_dialog.h"
#include "presentation/export_dialogs/export_dialog.h"
#include "presentation/import_dialog/import_history_dialog.h"
#include "presentation/import_dialog/unified_import_dialog.h"
#include "testing/event_loop_wait.h"

namespace tolvo::gallery {
namespace {

// Drops every message, so building the pictures prints nothing. The key service and the database
// options keep referring to it, so it has to outlive them.
class SilentLog : public DatabaseLog {
public:
    void encryptionAction(std::string_view, const DatabaseLogFields&) override {}
    void encryptionOperationError(std::string_view, std::string_view) override {}
    void debug(std::string_view, std::string_view) override {}
    void info(std::string_view, std::string_view) override {}
    void warning(std::string_view, std::string_view) override {}
};

// A workspace database with one collection, and the real command-line tool of the build tree.
struct ImportExportWorld {
    // Declared first and so destroyed last: the folder is removed only after the members below,
    // which include the database kept in it, have been released.
    QTemporaryDir dir;
    SilentLog log;
    // The device identity is fixed, so the keys do not depend on the machine the gallery runs on.
    // The log is passed in here and must be declared above.
    DatabaseKeyService keys{[] { return DeviceIdentity{"gallery-device", "gallery"}; }, log};
    std::shared_ptr<WorkspaceDatabase> db;
    // Shared with every newId function handed out, so the counter lives as long as any dialog that
    // holds one. The first id given is 9001, well away from the fixed ids 1 and 10, and the atomic
    // keeps two threads from getting the same one.
    std::shared_ptr<std::atomic<std::int64_t>> ids = std::make_shared<std::atomic<std::int64_t>>(9000);
    TolvoCli cli{TolvoCliOptions{.applicationDirectory = TolvoCliOptions::defaultBuildTreeDirectory(),
                                 .environment = [] { return WindowsProxyResolver::processEnvironment(); },
                                 .timers = &TimerFactory::system()}};

    ImportExportWorld() {
        WorkspaceDatabaseOptions options;
        // The path is copied into the function as a string, so the database can ask for it at any
        // time without touching this object.
        options.directory = [path = dir.path().toStdString()] { return std::filesystem::path(path); };
        options.keys = &keys;
        options.log = &log;
        options.clock = &Clock::system();
        db = std::make_shared<WorkspaceDatabase>(WorkspaceType::local, "local", options);
        auto w = db::WorkspacesCompanion::insert("Gallery", db::DateTime::fromSeconds(1700000000));
        // Fixed so that the dialogs can name the workspace as 1. It is inserted before the
        // collection, whose row refers to it.
        w.id = 1;
        db->workspaces().insert(w);
        auto c =
            db::NodesCompanion::insert("collection", "Shop API", "uuid-shop", 1, db::DateTime::fromSeconds(1700000000),
                                       db::DateTime::fromSeconds(1700000000));
        // importServices and the collection export sheet both name this row by the id 10; change
        // them together.
        c.id = 10;
        db->nodes().insert(c);
    }

    // Each call returns a fresh value, so a sheet can alter its own copy without affecting the
    // others. Passing false gives the dialog of someone who may only view the workspace.
    ImportDialogServices importServices(bool canEdit = true) {
        ImportDialogServices s;
        s.import = FileImportServices{.database = db,
                                      .workspaceId = 1,
                                      .cli = &cli,
                                      .newId = [ids = ids] { return ++*ids; },
                                      .clock = &Clock::system()};
        s.canEdit = canEdit;
        // The choices offered by the dialog are written out by hand here, not read from the
        // database, so they have to agree with the row the constructor inserts.
        s.collections = {{10, QStringLiteral("Shop API")}};
        return s;
    }
    ExportDialogServices exportServices() {
        // The same database and tool as for the import, so an export finds the collection inserted
        // by the constructor and nothing else.
        return {.database = db, .cli = &cli, .saveDialog = nullptr, .timers = nullptr};
    }
};

// The builders call this, not the list of sheets, so the database is created when the first dialog
// needs it.
ImportExportWorld& world() {
    static ImportExportWorld& w = keep<ImportExportWorld>();
    return w;
}

// Shown before the dialog is made, because the dialogs take it as their parent and are placed over
// it.
QWidget* backdrop(int width, int height) {
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    window->resize(width, height);
    window->show();
    return window;
}

// The fixtures of the command-line tool, found from this program's own data folder.
// A POST with headers, a JSON body and bearer auth, some of it still in "{{variables}}".
RequestData curlSample() {
    // Three placeholders are spread over the address, a header and the token: baseUrl, tenant and
    // token. curlServices decides which of them get a value.
    RequestData r;
    r.method = "POST";
    r.url = "{{baseUrl}}/v1/orders";
    r.params = {Param{.key = "notify", .value = "true"}};
    r.headers = {Header{.key = "Accept", .value = "application/json"},
                 Header{.key = "X-Tenant", .value = "{{tenant}}"}};
    r.body.type = BodyType::raw;
    r.body.rawContent = "{\"item\": \"book\", \"quantity\": 2, \"price\": 12.5}";
    r.auth.type = AuthType::bearer;
    r.auth.token = "{{token}}";
    return r;
}

CurlExportServices curlServices(bool withVariables) {
    auto services = platformCurlExportServices(&Clock::system(), &TimerFactory::system());
    if (withVariables)
        services.loadVariables = [](std::int64_t, const RequestData&) {
            // The future is complete from the start, so the short pump after showing the dialog is
            // enough for the values to arrive.
            return makeReadyFuture(std::optional<CurlHierarchyVariables>(CurlHierarchyVariables{
                .values = {{"baseUrl", "https://api.example.com"}, {"token", "abc123"}}, .environmentActive = true}));
        };
    return services;
}

// Two recorded imports: one whole, one with a file that failed.
std::vector<ImportHistoryEntry> sampleHistory() {
    // Turns seconds since the epoch into the clock's time points. The two imports below start
    // 86400 seconds, exactly one day, apart.
    const auto at = [](std::int64_t seconds) { return Clock::TimePoint(std::chrono::seconds(seconds)); };
    FileImportOutcome whole;
    // The counts are typed in beside the list and not derived from it: two successes for two
    // files. A file added below needs its count raised as well.
    whole.successes = 2;
    whole.files = {
        {.name = "shop.postman_collection.json", .format = "postman", .collections = 1, .folders = 3, .requests = 24},
        {.name = "staging.tolvo_env", .format = "tolvo_env", .environments = 1}};
    whole.collectionNames = {"Shop API"};
    // One success and one failure for two files. The failed file carries its message in errors and
    // leaves its counts of collections and requests unset.
    FileImportOutcome partly;
    partly.successes = 1;
    partly.failures = 1;
    partly.files = {
        {.name = "billing.yaml", .format = "insomnia", .collections = 1, .requests = 7},
        {.name = "broken.har", .format = "har", .errors = {"Stream terminated unexpectedly: invalid JSON at line 3"}}};
    // The later import comes first, and the letters only keep the two entries apart.
    return {importHistoryEntry(partly, 1, "b", at(1767790800), at(1767790802)),
            importHistoryEntry(whole, 1, "a", at(1767704400), at(1767704401))};
}

// The macro must be a string literal, since it is joined to the text after it. cleanPath resolves
// the steps upward, so "/r/a/b/c/d" leads to "/r/tolvo-cli/tests/convert/data". It also strips a
// trailing slash, so one is added back for the bare file names appended later.
const QString kData = QDir::cleanPath(QStringLiteral(TOLVO_TEST_DATA_DIR "/../../../../tolvo-cli/tests/convert/data")) +
                      QStringLiteral("/");

// Only names and functions are put together here; no dialog exists until a sheet's function is
// called.
std::vector<Sheet> importExportSheets() {
    return {
        {QStringLiteral("import_dialog_file_empty"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 680);
             auto* dialog = new UnifiedImportDialog(1, world().importServices(), ImportTabType::file, window);
             dialog->show();
             pump(30);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("import_dialog_file_analysed"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 680);
             auto* dialog = new UnifiedImportDialog(1, world().importServices(), ImportTabType::file, window);
             dialog->show();
             // Two files that exist, in different formats, and a path that does not, so the
             // picture shows analysed files next to one that could not be read.
             dialog->chooseFiles(
                 {{kData + QStringLiteral("postman_collection.json"), QStringLiteral("postman_collection.json")},
                  {kData + QStringLiteral("insomnia_v4.json"), QStringLiteral("insomnia_v4.json")},
                  {QStringLiteral("/no/such/file.json"), QStringLiteral("missing.json")}});
             // The analysis ends some time later, from the event loop. Pumping for a fixed time
             // could catch it half done.
             runEventLoopUntil([dialog] { return !dialog->isAnalyzing(); }, 20000);
             pump(30);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("import_dialog_viewer"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 680);
             // Same dialog as the empty one, but with canEdit false.
             auto* dialog = new UnifiedImportDialog(1, world().importServices(false), ImportTabType::file, window);
             dialog->show();
             pump(30);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("import_dialog_curl_valid"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 680);
             auto* dialog = new UnifiedImportDialog(1, world().importServices(), ImportTabType::curl, window);
             dialog->show();
             // The pieces join into one command of three lines, continued by backslashes. The
             // quotes are escaped for C++ only, so the dialog receives plain JSON between single
             // quotes.
             dialog->setCurlText(QStringLiteral(
                 "curl -X POST https://api.example.com/users \\\n  -H 'Content-Type: application/json' \\\n  -d "
                 "'{\"name\":\"Ann\"}'"));
             // Either outcome ends the wait, so a rejected command is photographed with its errors
             // at once instead of using up the whole time limit.
             runEventLoopUntil([dialog] { return dialog->parsedCurl().has_value() || !dialog->curlErrors().empty(); },
                               20000);
             pump(30);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("import_dialog_curl_configure"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 680);
             auto* dialog = new UnifiedImportDialog(1, world().importServices(), ImportTabType::curl, window);
             dialog->show();
             dialog->setCurlText(QStringLiteral("curl https://api.example.com/v1/orders/ -H 'Accept: text/plain'"));
             runEventLoopUntil([dialog] { return dialog->parsedCurl().has_value(); }, 20000);
             // The second step works on the parsed command, so it may only be taken after the wait
             // above.
             dialog->proceedToCurlConfiguration();
             pump(30);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("import_dialog_curl_import_failed"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 680);
             auto services = world().importServices();
             // This collection exists only in the list, not in the database. That is enough here,
             // because the function that would add the request is replaced below.
             services.collections.push_back({11, QStringLiteral("Billing and Invoices")});
             // Reports failure straight away and never calls the success callback, so the dialog
             // has its error before importCurl returns and the database is not touched.
             services.addCurlRequest = [](const QString&, std::int64_t, const RequestData&,
                                          std::function<void(std::int64_t)>,
                                          std::function<void(const std::string&)> onFailed) {
                 onFailed("Failed to add request: database is locked");
             };
             auto* dialog = new UnifiedImportDialog(1, std::move(services), ImportTabType::curl, window);
             dialog->show();
             dialog->setCurlText(QStringLiteral(
                 "curl -X PUT https://api.example.com/v1/invoices/42 -H 'Content-Type: application/json' "
                 "-d '{\"paid\": true}'"));
             runEventLoopUntil([dialog] { return dialog->parsedCurl().has_value(); }, 20000);
             dialog->proceedToCurlConfiguration();
             // Chosen before the import starts, and different from the first collection, so the
             // picture also shows that the choice is kept after a failure.
             dialog->setCurlTarget(11);
             dialog->importCurl();
             pump(30);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("export_dialog_collection"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(700, 600);
             // The 10 is the collection inserted by ImportExportWorld and the 1 its workspace.
             auto* dialog = new ExportDialog({ExportResourceType::collection, 10, QStringLiteral("Shop API"), 1},
                                             world().exportServices(), window);
             dialog->show();
             // The dialog starts in another view and reaches this one through the event loop.
             runEventLoopUntil([dialog] { return dialog->view() == QStringLiteral("configuring"); }, 5000);
             pump(30);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("curl_export_dialog"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 680);
             auto* dialog =
                 new CurlExportDialog(curlSample(), 1, QStringLiteral("Export cURL"), curlServices(true), window);
             dialog->show();
             pump(30);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("curl_export_dialog_unresolved"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 680);
             // The same request as in the sheet before, but without the prepared values for its
             // placeholders.
             auto* dialog = new CurlExportDialog(curlSample(), 1, QStringLiteral("Export cURL: Create order"),
                                                 curlServices(false), window);
             dialog->show();
             pump(30);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("curl_export_dialog_error"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 680);
             auto request = curlSample();
             // curlSample returns a new request each time, so emptying the address affects this
             // sheet alone. Without an address there is no command to show, only the error.
             request.url.clear();
             auto* dialog =
                 new CurlExportDialog(request, 1, QStringLiteral("Export cURL"), curlServices(false), window);
             dialog->show();
             pump(30);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("import_dialog_file_drop_target"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 680);
             auto* dialog = new UnifiedImportDialog(1, world().importServices(), ImportTabType::file, window);
             dialog->show();
             pump(30);
             // Files dragged over the zone, not yet dropped.
             if (auto* zone = dialog->findChild<FileDropZone*>(QStringLiteral("importDropZone"))) {
                 // The data and the event live on the stack. That works because sendEvent delivers
                 // before it returns; a posted event would arrive after both were gone.
                 QMimeData data;
                 data.setUrls({QUrl::fromLocalFile(kData + QStringLiteral("postman_collection.json"))});
                 // Neither a leave nor a drop follows, so the zone is still in its highlighted
                 // state when the picture is taken.
                 QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                 QApplication::sendEvent(zone, &enter);
             }
             pump(30);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("import_history_dialog"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(800, 640);
             // The dialog asks for its entries through a function. The future is already complete,
             // so a short pump is enough to fill the list.
             auto* dialog = new ImportHistoryDialog([] { return makeReadyFuture(sampleHistory()); }, window);
             dialog->show();
             pump(30);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("import_history_dialog_empty"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(800, 640);
             auto* dialog =
                 new ImportHistoryDialog([] { return makeReadyFuture(std::vector<ImportHistoryEntry>{}); }, window);
             dialog->show();
             pump(30);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("export_dialog_error"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(700, 600);
             // No environment was ever inserted, so 999 matches nothing. The dialog still reaches
             // its first view, and the failure comes only when the export is run.
             auto* dialog = new ExportDialog({ExportResourceType::environment, 999, QStringLiteral("Staging"), 1},
                                             world().exportServices(), window);
             dialog->show();
             runEventLoopUntil([dialog] { return dialog->view() == QStringLiteral("configuring"); }, 5000);
             // Sent once the configuring view is there, just as a user could press the button only
             // then.
             dialog->bloc().add(ExportExecutionRequested{});
             runEventLoopUntil([dialog] { return dialog->view() == QStringLiteral("error"); }, 10000);
             pump(30);
             grab = dialog;
             return window;
         }},
    };
}

TOLVO_GALLERY_SHEETS(importExportSheets);

}  // namespace
}  // namespace tolvo::gallery
