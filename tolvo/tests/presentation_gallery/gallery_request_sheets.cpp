// The request editor: a request tab with a response from a loopback server, once per sub-tab.
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/cache/tab_caches.h"
#include "core/event_loop.h"
#include "core/events/event_buses.h"
#include "core/timer.h"
#include "data/database_key_service.h"
#include "data/database_log.h"
#include "data/workspace_database.h"
#include "gallery.h"
#include "network/dio_request_data_source.h"
#include "presentation/common/environment_variable_suggest_box.h"
#include "presentation/request/auth_editors.h"
#include "presentation/request/request_save_flow.h"
#include "presentation/request/request_scripts_screen.h"
#include "presentation/request/request_tab_view.h"
#include "repository/common/workspace_database_getter.h"
#include "testing/loopback_server.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::gallery {
namespace {

class QuietRequestLog : public DatabaseLog {
public:
    void encryptionAction(std::string_view, const DatabaseLogFields&) override {}
    void encryptionOperationError(std::string_view, std::string_view) override {}
    void debug(std::string_view, std::string_view) override {}
    void info(std::string_view, std::string_view) override {}
    void warning(std::string_view, std::string_view) override {}
};

// A workspace with collection 1 holding the request 2 ("Get order"), and an echo server to send it to.
struct RequestGalleryWorld {
    QTemporaryDir dir;
    QuietRequestLog log;
    DatabaseKeyService keys{[] { return DeviceIdentity{"gallery-device", "gallery"}; }, log};
    std::shared_ptr<WorkspaceDatabase> db;
    testkit::EchoServer echo;
    ResponseFileManager files{std::filesystem::path(QDir::tempPath().toStdString()) / "tolvo-gallery-responses",
                              nullptr, Clock::system()};
    std::shared_ptr<RequestRepository> requests;
    std::shared_ptr<ResponseHistoryRepository> history;
    TabContentCache cache{Clock::system()};
    CollectionEventBus events;
    TabActionsRegistry actions;

    RequestGalleryWorld() {
        if (!SnowflakeIDGenerator::isInitialized()) SnowflakeIDGenerator::initializeOffline();
        WorkspaceDatabaseOptions options;
        options.directory = [path = dir.path().toStdString()] { return std::filesystem::path(path); };
        options.keys = &keys;
        options.log = &log;
        options.clock = &Clock::system();
        db = std::make_shared<WorkspaceDatabase>(WorkspaceType::local, "local", options);
        auto w = db::WorkspacesCompanion::insert("Gallery", db::DateTime::fromSeconds(1700000000));
        w.id = 1;
        db->workspaces().insert(w);
        const auto at = db::DateTime::fromSeconds(1700000000);
        auto collection = db::NodesCompanion::insert("collection", "Orders API", "uuid-1", 1, at, at);
        collection.id = 1;
        db->nodes().insert(collection);
        auto request = db::NodesCompanion::insert("request", "Get order", "uuid-2", 1, at, at);
        request.id = 2;
        request.parentId = std::optional<std::int64_t>(1);
        db->nodes().insert(request);
        echo.start();
        DioRequestDataSource::Collaborators collaborators;
        collaborators.client = DioRequestDataSource::createRequestClient();
        auto source = std::make_shared<DioRequestDataSource>(std::move(collaborators));
        requests = std::make_shared<RequestRepository>(
            fixedWorkspaceDatabase(db),
            RequestRepositoryOptions{
                .dataSource = source,
                .files = &files,
                .collections = {.tabContent = &cache, .clock = &Clock::system(), .timers = &TimerFactory::system()},
                .clock = &Clock::system()});
        history = std::make_shared<ResponseHistoryRepository>(fixedWorkspaceDatabase(db), &files, &Clock::system());
        RequestData stored{.url = echo.baseUrl() + "/orders/A-1001", .method = "POST"};
        stored.params = {Param{.key = "expand", .value = "items"}};
        stored.headers = {Header{.key = "Accept", .value = "application/json"},
                          Header{.key = "X-Request-Source", .value = "gallery"}};
        stored.body.type = BodyType::raw;
        stored.body.rawContent = "{\n  \"status\": \"paid\",\n  \"note\": \"{{orderNote}}\"\n}";
        stored.headers.insert(stored.headers.begin(), Header{.key = "Content-Type", .value = "application/json"});
        stored.auth.type = AuthType::bearer;
        stored.auth.token = "{{token}}";
        stored.variablesData = R"([{"id":"v1","key":"orderId","value":"A-1001","isEnabled":true,"order":1},)"
                               R"({"id":"v2","key":"region","value":"eu-west-1","isEnabled":false,"order":2},)"
                               R"({"id":"v3","key":"region","value":"us-east-1","isEnabled":true,"order":3},)"
                               R"({"id":"v4","key":"1st-try","value":"yes","isEnabled":true,"order":4}])";
        stored.prescript = "lumo.request.setHeader('X-Trace', 'gallery');\nconsole.log('Sending', lumo.request.url);";
        stored.postscript = "lumo.test('Status is 200', () => {\n  lumo.expect(lumo.response.status).toBe(200);\n});";
        requests->persistToNode(2, stored);
    }
};

RequestGalleryWorld& requestWorld() {
    static RequestGalleryWorld instance;
    return instance;
}

Sheet requestTabSheet(const char* name, int subTab, std::function<void(TabContentWidget*)> then = {}) {
    return {QString::fromLatin1(name), [subTab, then](QWidget*&) {
                auto& w = requestWorld();
                auto* window = new QWidget;
                window->setAutoFillBackground(true);
                window->resize(1100, 760);
                auto* layout = new QVBoxLayout(window);
                layout->setContentsMargins(0, 0, 0, 0);
                static NativeResponseSaveDialog dialog;
                RequestTabServices services{
                    .tab = {.requests = w.requests,
                            .cache = &w.cache,
                            .events = &w.events,
                            .timers = &TimerFactory::system()},
                    .actions = &w.actions,
                    .currentWorkspaceId = [] { return std::optional<std::int64_t>(1); },
                    .inputs = {.theme = &EnhancedThemeManager::instance(),
                               .timers = &TimerFactory::system(),
                               .clock = &Clock::system()},
                    .response = {.theme = &EnhancedThemeManager::instance(),
                                 .timers = &TimerFactory::system(),
                                 .history = w.history,
                                 .currentWorkspaceId = [] { return std::optional<std::int64_t>(1); },
                                 .saveDialog = &dialog,
                                 .temporaryDirectory = QDir::tempPath()},
                    .canEdit = [] { return true; },
                };
                auto* tab = new TabContentWidget(services,
                                                 TabModel{.id = 9,
                                                          .workspaceId = 1,
                                                          .tabName = "Get order",
                                                          .sourceId = 2,
                                                          .breadcrumbText = "Orders API / Get order"},
                                                 window);
                layout->addWidget(tab);
                window->show();
                runEventLoopUntil([tab] { return !tab->tabBloc().state().needsLoading; }, 10000);
                pump(100);
                tab->subTabs()->setCurrentIndex(subTab);
                tab->send();
                runEventLoopUntil(
                    [tab] {
                        const auto* r = std::get_if<LoadRequestResponse>(&tab->executionBloc().state());
                        return r && r->responseFilePath;
                    },
                    10000);
                runEventLoopUntil([tab] { return tab->responsePanel()->bloc().idle(); }, 5000);
                if (then) then(tab);
                pump(300);
                return window;
            }};
}

Sheet saveNoticeSheet() {
    return {QStringLiteral("request_save_viewer_notice"), [](QWidget*& grab) {
                auto* window = new QWidget;
                window->setAutoFillBackground(true);
                window->resize(700, 420);
                window->show();
                auto* notice = new SaveNoticeDialog(
                    SaveNoticeDialog::Kind::warning, SaveNoticeDialog::viewerTitle(),
                    QStringLiteral("As a viewer, you cannot save new requests to collections. Contact the workspace "
                                   "owner for edit access."),
                    window);
                notice->show();
                pump(120);
                grab = notice;
                return window;
            }};
}

std::vector<Sheet> requestSheets() {
    return {saveNoticeSheet(), requestTabSheet("request_tab_params", TabContentWidget::kParamsTab),
            requestTabSheet("request_tab_auth", TabContentWidget::kAuthTab),
            requestTabSheet("request_tab_headers", TabContentWidget::kHeadersTab),
            requestTabSheet("request_tab_body", TabContentWidget::kBodyTab),
            requestTabSheet("request_tab_variables", TabContentWidget::kVariablesTab),
            requestTabSheet(
                "request_tab_scripts", TabContentWidget::kScriptsTab,
                [](TabContentWidget* tab) {
                    // The console beside the editor, with the lines of a run.
                    auto& bloc = tab->tabBloc();
                    bloc.add(AddConsoleEntries{
                        {ConsoleEntry(ConsoleLevel::info, "Running pre-request script...", ConsoleSource::requestPre),
                         ConsoleEntry(ConsoleLevel::log, "Sending " + requestWorld().echo.baseUrl() + "/orders/A-1001",
                                      ConsoleSource::requestPre),
                         ConsoleEntry(ConsoleLevel::info, "Script finished", ConsoleSource::requestPre)}});
                    runEventLoopUntil([&bloc] { return bloc.idle(); }, 5000);
                    tab->scriptsScreen()->panel()->consoleButton()->click();
                }),
            requestTabSheet("request_tab_curl_error", TabContentWidget::kParamsTab,
                            [](TabContentWidget* tab) {
                                auto& bloc = tab->tabBloc();
                                bloc.add(ShowCurlPasteError{"Error: no URL found in curl command"});
                                runEventLoopUntil([&bloc] { return bloc.idle(); }, 5000);
                            }),
            // Last: the applied command is written into the gallery's request.
            requestTabSheet("request_tab_curl_applied", TabContentWidget::kHeadersTab, [](TabContentWidget* tab) {
                auto& bloc = tab->tabBloc();
                RequestData pasted{.url = requestWorld().echo.baseUrl() + "/orders?status=open", .method = "POST"};
                pasted.headers = {Header{.key = "Authorization", .value = "Bearer {{token}}"},
                                  Header{.key = "Content-Type", .value = "application/json"}};
                bloc.add(ApplyCurlToRequest{pasted});
                runEventLoopUntil([&bloc] { return bloc.idle(); }, 5000);
            })};
}

}  // namespace

TOLVO_GALLERY_SHEETS(requestSheets);

}  // namespace tolvo::gallery
