// The request editor: a request tab with a response from a loopback server, once per sub-tab.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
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
#include "presentation/common/environment_variable_code_forge_editor.h"
#include "presentation/common/environment_variable_suggest_box.h"
#include "presentation/request/auth_editors.h"
#include "presentation/request/graphql_editor.h"
#include "presentation/request/key_value_table.h"
#include "presentation/request/request_save_flow.h"
#include "presentation/request/request_scripts_screen.h"
#include "presentation/request/request_tab_view.h"
#include "presentation/scripts/console_output_view.h"
#include "presentation/widgets/buttons.h"
#include "repository/common/workspace_database_getter.h"
#include "testing/event_loop_wait.h"
#include "testing/graphql_server.h"
#include "testing/loopback_server.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::gallery {
namespace {

// Builds the gallery's pictures of the request editor from real widgets, with requests that go to
// servers in the same process. The sheet functions hand back closures, so a world of database,
// servers and caches comes into being when the first request tab is built, and the later tabs
// share it. A tab sheet loads a stored request, picks a sub-tab, sends, waits for the outcome and
// then runs an optional step that brings the tab into the state to show. Console, schema explorer,
// completion list and save notice have sheets of their own that need no stored request. Since the
// world is shared, a sheet that writes to a request changes it for the sheets built after it.
class QuietRequestLog : public DatabaseLog {
public:
    // The empty bodies drop whatever the key service and the database report, so their messages do
    // not mix with the output of a gallery run.
    void encryptionAction(std::string_view, const DatabaseLogFields&) override {}
    void encryptionOperationError(std::string_view, std::string_view) override {}
    void debug(std::string_view, std::string_view) override {}
    void info(std::string_view, std::string_view) override {}
    void warning(std::string_view, std::string_view) override {}
};

// A workspace with collection 1 holding the request 2 ("Get order"), and an echo server to send it to.
struct RequestGalleryWorld {
    // Declared first and so destroyed last: the directory is removed only after the members below,
    // which include the database that has its files in it, have been destroyed.
    QTemporaryDir dir;
    QuietRequestLog log;
    // Holds a reference to log, which therefore has to be declared above it. The identity is a
    // fixed pair rather than that of the machine, so the keys do not hang on where the gallery
    // runs.
    DatabaseKeyService keys{[] { return DeviceIdentity{"gallery-device", "gallery"}; }, log};
    std::shared_ptr<WorkspaceDatabase> db;
    testkit::EchoServer echo;
    // This folder lies beside dir in the system's temporary directory, not inside it, so removing
    // dir leaves the stored responses alone.
    ResponseFileManager files{std::filesystem::path(QDir::tempPath().toStdString()) / "tolvo-gallery-responses",
                              nullptr, Clock::system()};
    std::shared_ptr<RequestRepository> requests;
    std::shared_ptr<ResponseHistoryRepository> history;
    // One cache for the repository and the tabs: the constructor hands it to the repository as
    // tabContent, and requestTabSheet hands the same object to the tab services.
    TabContentCache cache{Clock::system()};
    CollectionEventBus events;
    TabActionsRegistry actions;

    // Works in an order that later steps rely on: the id generator, the database, the workspace,
    // the first nodes, the echo server, the repositories, and then one request after another. For
    // each request the node row is inserted before persistToNode is called with its id. The ids
    // are set by hand because the sheets at the end of the file name them as numbers.
    RequestGalleryWorld() {
        // The generator is shared by the whole process and another part of the gallery may have
        // set it up already, hence the check first.
        if (!SnowflakeIDGenerator::isInitialized()) SnowflakeIDGenerator::initializeOffline();
        WorkspaceDatabaseOptions options;
        // The closure keeps its own copy of the path, so it does not depend on dir. The keys and
        // log pointers below do point into this object, which must therefore stay where it was
        // built.
        options.directory = [path = dir.path().toStdString()] { return std::filesystem::path(path); };
        options.keys = &keys;
        options.log = &log;
        options.clock = &Clock::system();
        db = std::make_shared<WorkspaceDatabase>(WorkspaceType::local, "local", options);
        auto w = db::WorkspacesCompanion::insert("Gallery", db::DateTime::fromSeconds(1700000000));
        // The number that the nodes below carry as their workspace, and that the tab services and
        // the TabModel in requestTabSheet give as the current one. Change it in all of these
        // places or in none.
        w.id = 1;
        db->workspaces().insert(w);
        // A fixed moment for every node, so that nothing drawn from these times changes between
        // runs.
        const auto at = db::DateTime::fromSeconds(1700000000);
        auto collection = db::NodesCompanion::insert("collection", "Orders API", "uuid-1", 1, at, at);
        collection.id = 1;
        db->nodes().insert(collection);
        auto request = db::NodesCompanion::insert("request", "Get order", "uuid-2", 1, at, at);
        request.id = 2;
        // Places the request in collection 1. Without a parent it would be a loose one, as request
        // 14 is.
        request.parentId = std::optional<std::int64_t>(1);
        db->nodes().insert(request);
        // Has to come before the first baseUrl(): the address is written into the stored requests,
        // and it is known for certain once the server listens.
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
        // Request 2, the one a sheet shows when it names no other, fills every sub-tab at once:
        // params, headers, a raw body, authentication, variables and both scripts.
        RequestData stored{.url = echo.baseUrl() + "/orders/A-1001", .method = "POST"};
        stored.params = {Param{.key = "expand", .value = "items"}};
        stored.headers = {Header{.key = "Accept", .value = "application/json"},
                          Header{.key = "X-Request-Source", .value = "gallery"}};
        stored.body.type = BodyType::raw;
        // The placeholder orderNote is not among the variables stored below, so the request's own
        // variables give no value for it. The same goes for token in the authentication.
        stored.body.rawContent = "{\n  \"status\": \"paid\",\n  \"note\": \"{{orderNote}}\"\n}";
        // Inserted at the front, so the headers end up as Content-Type, Accept, X-Request-Source.
        stored.headers.insert(stored.headers.begin(), Header{.key = "Content-Type", .value = "application/json"});
        stored.auth.type = AuthType::bearer;
        stored.auth.token = "{{token}}";
        // The rows cover the cases of the variables table: a plain one, the key region twice with
        // only its second row enabled (us-east-1), and a key that begins with a digit.
        stored.variablesData = R"([{"id":"v1","key":"orderId","value":"A-1001","isEnabled":true,"order":1},)"
                               R"({"id":"v2","key":"region","value":"eu-west-1","isEnabled":false,"order":2},)"
                               R"({"id":"v3","key":"region","value":"us-east-1","isEnabled":true,"order":3},)"
                               R"({"id":"v4","key":"1st-try","value":"yes","isEnabled":true,"order":4}])";
        stored.prescript = "lumo.request.setHeader('X-Trace', 'gallery');\nconsole.log('Sending', lumo.request.url);";
        stored.postscript = "lumo.test('Status is 200', () => {\n  lumo.expect(lumo.response.status).toBe(200);\n});";
        requests->persistToNode(2, stored);

        // Request 3 signs in with OAuth 2.0 (a token already fetched), request 4 has a GraphQL body.
        auto oauth = db::NodesCompanion::insert("request", "Sign-in flow", "uuid-3", 1, at, at);
        oauth.id = 3;
        oauth.parentId = std::optional<std::int64_t>(1);
        db->nodes().insert(oauth);
        RequestData signedIn{.url = echo.baseUrl() + "/me", .method = "GET"};
        signedIn.auth.type = AuthType::oauth2;
        signedIn.auth.oauth2GrantType = "pkce";
        signedIn.auth.oauth2ClientId = "tolvo-desktop";
        signedIn.auth.oauth2AuthorizationURL = "https://auth.example.com/oauth/authorize";
        signedIn.auth.oauth2TokenURL = "https://auth.example.com/oauth/token";
        signedIn.auth.oauth2RedirectURI = "http://localhost:8080/callback";
        signedIn.auth.oauth2Scope = "openid profile";
        signedIn.auth.oauth2AccessToken =
            "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJhbm4iLCJzY29wZSI6Im9wZW5pZCBwcm9maWxlIn0.Zm9vYmFy";
        // So far ahead that the token still counts as valid whenever the gallery is run.
        signedIn.auth.oauth2TokenExpiresAt = "2099-01-01T12:00:00.000";
        requests->persistToNode(3, signedIn);
        auto query = db::NodesCompanion::insert("request", "Users query", "uuid-4", 1, at, at);
        query.id = 4;
        query.parentId = std::optional<std::int64_t>(1);
        db->nodes().insert(query);
        // Reads the address of graphql, which is declared below this constructor. That works
        // because all members are initialised before the constructor's body begins.
        RequestData users{.url = graphql.endpoint(), .method = "POST"};
        users.body.type = BodyType::graphql;
        users.body.graphqlQuery = "query Users {\n  users {\n    id\n    name\n  }\n}";
        users.body.graphqlVariables = "{\n  \"first\": 10\n}";
        requests->persistToNode(4, users);

        // Request 5 uploads a form with a file, request 6 a binary body.
        for (const auto& [id, name] : {std::pair{5, "Upload receipt"}, std::pair{6, "Upload archive"}}) {
            auto node = db::NodesCompanion::insert("request", name, "uuid-" + std::to_string(id), 1, at, at);
            node.id = id;
            node.parentId = std::optional<std::int64_t>(1);
            db->nodes().insert(node);
        }
        RequestData form{.url = echo.baseUrl() + "/receipts", .method = "POST"};
        form.body.type = BodyType::formData;
        // Three kinds of row: plain text, a file given by its path, and a text value with a
        // content type of its own. The path belongs to no file made here, so sending this request
        // may fail, and the wait in requestTabSheet allows for that.
        form.body.formData = {
            BodyFormData{.key = "orderId", .value = "A-1001"},
            BodyFormData{.key = "receipt", .type = "File", .value = "/home/ann/receipts/A-1001.pdf"},
            BodyFormData{.key = "meta", .value = R"({"currency":"EUR"})", .contentType = "application/json"}};
        requests->persistToNode(5, form);
        RequestData archive{.url = echo.baseUrl() + "/archives", .method = "PUT"};
        archive.body.type = BodyType::binary;
        archive.body.binaryFilePath = "/home/ann/exports/orders-2024.zip";
        requests->persistToNode(6, archive);

        // Request 7 has nothing yet (no params, no headers, no body); requests 8 and 9 have a form
        // and a url-encoded body without rows.
        for (const auto& [id, name] :
             {std::pair{7, "New request"}, std::pair{8, "New form"}, std::pair{9, "New encoded form"}}) {
            auto node = db::NodesCompanion::insert("request", name, "uuid-" + std::to_string(id), 1, at, at);
            node.id = id;
            node.parentId = std::optional<std::int64_t>(1);
            db->nodes().insert(node);
        }
        requests->persistToNode(7, RequestData{.url = echo.baseUrl() + "/new", .method = "GET"});
        RequestData blank{.url = echo.baseUrl() + "/new", .method = "POST"};
        blank.body.type = BodyType::formData;
        requests->persistToNode(8, blank);
        // The object just stored for request 8 is used again with only its body type changed, so
        // the two empty tables differ in nothing but their kind.
        blank.body.type = BodyType::urlEncoded;
        requests->persistToNode(9, blank);

        // Request 10 sends an API key in the query beside params of its own.
        auto keyed = db::NodesCompanion::insert("request", "Search orders", "uuid-10", 1, at, at);
        keyed.id = 10;
        keyed.parentId = std::optional<std::int64_t>(1);
        db->nodes().insert(keyed);
        RequestData search{.url = echo.baseUrl() + "/orders", .method = "GET"};
        // The third row has an order but neither key nor value, so the table has a blank row after
        // status and page.
        search.params = {Param{.key = "status", .value = "open", .order = 1},
                         Param{.key = "page", .value = "2", .order = 2}, Param{.order = 3}};
        // Written in lower case on purpose for the picture of automatic headers: names of HTTP
        // headers are compared without regard to case, so this one clashes with an automatic
        // User-Agent.
        search.headers = {Header{.key = "user-agent", .value = "orders-cli/2.1", .order = 1},
                          Header{.key = "X-Request-Source", .value = "gallery", .order = 2}};
        search.auth.type = AuthType::apiKey;
        search.auth.apiKey = "api_key";
        search.auth.apiValue = "sk_live_{{apiKey}}";
        // With "query" the key travels as a parameter named api_key and not as a header, which is
        // why the params sheet of this request has a row managed by the authentication.
        search.auth.apiIn = "query";
        requests->persistToNode(10, search);

        // Request 11 repeats a header and writes one the authentication writes over; request 12 has
        // GraphQL variables that are no JSON; request 13 signs a JWT.
        for (const auto& [id, name] :
             {std::pair{11, "Tagged order"}, std::pair{12, "Broken query"}, std::pair{13, "Signed call"}}) {
            auto node = db::NodesCompanion::insert("request", name, "uuid-" + std::to_string(id), 1, at, at);
            node.id = id;
            node.parentId = std::optional<std::int64_t>(1);
            db->nodes().insert(node);
        }
        RequestData tagged{.url = echo.baseUrl() + "/orders/A-1001", .method = "GET"};
        // X-Tag stands here twice with different values, and the Authorization row competes with
        // the bearer token set below. Accept is the ordinary row to compare them with.
        tagged.headers = {Header{.key = "X-Tag", .value = "paid", .order = 1},
                          Header{.key = "X-Tag", .value = "shipped", .order = 2},
                          Header{.key = "Authorization", .value = "Bearer old", .order = 3},
                          Header{.key = "Accept", .value = "application/json", .order = 4}};
        tagged.auth.type = AuthType::bearer;
        tagged.auth.token = "{{token}}";
        requests->persistToNode(11, tagged);
        RequestData broken{.url = graphql.endpoint(), .method = "POST"};
        broken.body.type = BodyType::graphql;
        broken.body.graphqlQuery = "query Users($first: Int) {\n  users(first: $first) {\n    id\n  }\n}";
        // The comma after 10 is what breaks it: JSON allows none before a closing brace. The query
        // itself is well formed, so the variables are the only thing to complain about.
        broken.body.graphqlVariables = "{\n  \"first\": 10,\n}";
        requests->persistToNode(12, broken);
        RequestData signedCall{.url = echo.baseUrl() + "/me", .method = "GET"};
        signedCall.auth.type = AuthType::jwt;
        signedCall.auth.jwtAlgorithm = "HS256";
        // Thirty-two bytes are 256 bits, the least that the JWA standard allows for an HS256 key.
        // A shorter text here could turn the picture into one of an error.
        signedCall.auth.jwtSecret = "a-secret-of-thirty-two-bytes-ok!";
        signedCall.auth.jwtPayload = "{\n  \"sub\": \"ann\",\n  \"scope\": \"orders:read orders:write\"\n}";
        requests->persistToNode(13, signedCall);

        // Request 14 is not in a collection yet.
        auto unplaced = db::NodesCompanion::insert("request", "Untitled Request", "uuid-14", 1, at, at);
        unplaced.id = 14;
        // No parentId is set, and that alone makes it a request outside any collection. Its sheet
        // opens it with TabType::orphanedRequest to match.
        db->nodes().insert(unplaced);
        // The parameter stands in the address itself and the list of params is left empty, unlike
        // in request 10.
        requests->persistToNode(14, RequestData{.url = echo.baseUrl() + "/drafts?n=1", .method = "GET"});
    }
    // Although they stand below the constructor, these three are ready when its body runs, and
    // they are destroyed before the members above it.
    testkit::GraphQLServer graphql;
    GraphQLIntrospectionService introspection;
    GraphQLSchemaCache schemas;
};

// Built on the first call and not when the program starts, so a run that builds no request tab
// opens no database and starts no server. Each later call gives the same object, with whatever
// earlier sheets have changed in it.
RequestGalleryWorld& requestWorld() {
    static RequestGalleryWorld& instance = keep<RequestGalleryWorld>();
    return instance;
}

// Returns a recipe: the tab is made when the sheet is built. The name is copied into a QString at
// once, but breadcrumb is kept as a bare pointer, so it has to outlive the sheet, as a string
// literal does. The closure leaves its QWidget*& parameter alone, which lets the list sheets below
// call it and choose for themselves what to grab.
Sheet requestTabSheet(const char* name, int subTab, std::function<void(TabContentWidget*)> then = {},
                      std::int64_t sourceId = 2, const char* breadcrumb = "Orders API / Get order",
                      TabType type = TabType::apiRequest) {
    return {QString::fromLatin1(name), [subTab, then, sourceId, breadcrumb, type](QWidget*&) {
                auto& w = requestWorld();
                auto* window = new QWidget;
                window->setAutoFillBackground(true);
                window->resize(1100, 760);
                auto* layout = new QVBoxLayout(window);
                layout->setContentsMargins(0, 0, 0, 0);
                // One dialog for all tabs, kept beyond this call because the services hold a
                // pointer to it while the window lives on.
                static NativeResponseSaveDialog& dialog = keep<NativeResponseSaveDialog>();
                // The pointers lead into the shared world, so two tabs see the same cache, events
                // and actions. Only the closures and the settings around them are made anew for
                // each tab.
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
                    .graphql = {.introspection = &w.introspection, .cache = &w.schemas},
                };
                // Id and tab name are the same in every sheet; sourceId decides which stored
                // request is loaded, and breadcrumb is only the text to show for it. The two are
                // given separately, so they have to be kept in step by hand.
                auto* tab = new TabContentWidget(services,
                                                 TabModel{.id = 9,
                                                          .workspaceId = 1,
                                                          .tabName = "Get order",
                                                          .tabType = type,
                                                          .sourceId = sourceId,
                                                          .breadcrumbText = breadcrumb},
                                                 window);
                layout->addWidget(tab);
                window->show();
                // Loading runs through the event loop, so neither the sub-tab nor the send may
                // come before it. The result of the wait is not looked at: if the time runs out,
                // the sheet goes on with what is there.
                runEventLoopUntil([tab] { return !tab->tabBloc().state().needsLoading; }, 10000);
                pump(100);
                tab->subTabs()->setCurrentIndex(subTab);
                tab->send();
                // Until the response is stored, or the send failed (a file that is not there,
                // variables that are no JSON): a failure stores nothing to wait for.
                runEventLoopUntil(
                    [tab] {
                        const auto& state = tab->executionBloc().state();
                        // A response state without a file path does not end the wait, so the loop
                        // goes on until the path is there too.
                        if (const auto* r = std::get_if<LoadRequestResponse>(&state))
                            return r->responseFilePath.has_value();
                        return std::holds_alternative<RequestExecutionFailure>(state);
                    },
                    10000);
                // The panel has work of its own after the request's state is final. Without this
                // wait the next step, or the picture, could meet it half filled.
                runEventLoopUntil([tab] { return tab->responsePanel()->bloc().idle(); }, 5000);
                // Most sheets pass no step, and calling an empty std::function throws.
                if (then) then(tab);
                // Time for what the step set going, such as a repaint or an opening panel, to
                // reach the screen.
                pump(300);
                return window;
            }};
}

// The pointer over the first row of the params or the headers table, so that its handle shows.
std::function<void(TabContentWidget*)> hoverFirstRow(bool headers) {
    // No real pointer is moved: the row is sent the event that Qt would send on entry, so the
    // picture does not depend on where the mouse is.
    return [headers](TabContentWidget* tab) {
        auto* table = headers ? tab->headersTable() : tab->paramsTable();
        // An empty table has no key box 0 to ask for.
        if (table->shownRows() == 0) return;
        // Reaches the row through its key box, which relies on the box being a direct child of the
        // row widget.
        QWidget* row = table->keyBox(0)->parentWidget();
        // The event wants the same point three times: within the row, within its window and on the
        // screen. All three are worked out from (10, 10) in the row.
        QEnterEvent enter(QPointF(10, 10), row->mapTo(row->window(), QPointF(10, 10)),
                          row->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(row, &enter);
    };
}

// The first param held by its handle and carried below the second: the line shows where it lands.
void dragFirstParam(TabContentWidget* tab) {
    // Hovers the first row, presses its handle and moves it, and then stops. No release is sent,
    // so the drag is still open when the picture is taken; with a release the row would drop and
    // the line would go.
    auto* table = tab->paramsTable();
    // There has to be a second row to carry the first one past.
    if (table->shownRows() < 2) return;
    hoverFirstRow(false)(tab);
    // The handle shows on hover, so it is given time to appear before it is pressed.
    pump(250);
    auto* grip = table->dragHandle(0);
    const QPointF from(grip->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, from, grip->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(grip, &press);
    QWidget* second = table->keyBox(1)->parentWidget();
    // Aims two pixels above the lower edge of the second row: in a row 30 high that is y = 28,
    // well into its lower half, and so a landing place below it. The point goes through screen
    // coordinates into those of the handle, since Qt sends the moves of a drag to the widget that
    // was pressed.
    const QPointF to = grip->mapFromGlobal(second->mapToGlobal(QPointF(10, second->height() - 2)));
    // In a move event no button has changed, hence NoButton, while the left one is still held
    // down. Without LeftButton in the second place it would read as a plain hover.
    QMouseEvent move(QEvent::MouseMove, to, grip->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grip, &move);
}

// Six lines that between them use the five levels and five sources named here. Their offsets are
// 0, 1, 1, 2, 2 and 3 seconds from a fixed moment, so some lines share a time and the times are
// the same in each run.
std::vector<ConsoleEntry> sampleConsole() {
    using std::chrono::system_clock;
    const auto at = system_clock::time_point(std::chrono::seconds(1700000000));
    return {ConsoleEntry(ConsoleLevel::info, "Collection setup: base URL is https://api.example.com",
                         ConsoleSource::collectionPre, at),
            ConsoleEntry(ConsoleLevel::log, "Folder token refreshed", ConsoleSource::folderPre,
                         at + std::chrono::seconds(1)),
            ConsoleEntry(ConsoleLevel::debug, "Headers: {\"Accept\":\"application/json\"}", ConsoleSource::requestPre,
                         at + std::chrono::seconds(1)),
            ConsoleEntry(ConsoleLevel::warn, "Response took 1240 ms, over the 1000 ms budget",
                         ConsoleSource::requestPost, at + std::chrono::seconds(2)),
            ConsoleEntry(ConsoleLevel::error, "TypeError: Cannot read properties of undefined (reading 'id')",
                         ConsoleSource::requestPost, at + std::chrono::seconds(2)),
            ConsoleEntry(ConsoleLevel::log,
                         "A line from a script that ran outside the hierarchy, long enough to need "
                         "the horizontal scrollbar when wrapping is off",
                         ConsoleSource::unknown, at + std::chrono::seconds(3))};
}

// The read-only console of a run, wide (level drop-down and buttons) and narrow (overflow menu,
// a filter that matches nothing).
Sheet consoleSheet() {
    // Sets four views side by side or below one another, so that one picture covers the full,
    // filtered, unmatched and empty states.
    return {QStringLiteral("console_output_view"), [](QWidget*&) {
                auto* wide = new ConsoleOutputView(sampleConsole(), {});
                wide->setFixedSize(680, 220);
                auto* narrow = new ConsoleOutputView(sampleConsole(), {});
                narrow->setFixedSize(240, 160);
                // Set, cleared with nullopt and set again: the view ends on Info, which one of the
                // six lines has, and a clear that lost entries would show up here as an empty
                // list.
                narrow->setFilter(ConsoleLevel::info);
                narrow->setFilter(std::nullopt);
                narrow->setFilter(ConsoleLevel::info);
                // Its single entry is the Info line, so the Error filter leaves nothing to show
                // although there is output. The view after it has no entries and no filter, which
                // is a different kind of empty.
                auto* filtered = new ConsoleOutputView({sampleConsole()[0]}, {});
                filtered->setFixedSize(240, 160);
                filtered->setFilter(ConsoleLevel::error);
                auto* empty = new ConsoleOutputView({}, {});
                empty->setFixedSize(240, 160);
                auto* row = new QWidget;
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(0, 0, 0, 0);
                line->addWidget(narrow);
                line->addWidget(filtered);
                line->addWidget(empty);
                // Takes the spare width, so the boxes of fixed size stay together on the left.
                line->addStretch(1);
                return page(QStringLiteral("Console"),
                            {{QStringLiteral("Wide: all levels, source tags"), wide},
                             {QStringLiteral("Narrow: Info only; a filter without matches; no output"), row}},
                            760);
            }};
}

Sheet schemaExplorerSheet() {
    return {QStringLiteral("graphql_schema_explorer"), [](QWidget*&) {
                // Parsed straight from the test server's canned answer, so nothing is sent and no
                // server has to run. Both explorers share the one schema, which is const and so
                // cannot be altered by either.
                auto schema = std::make_shared<const GraphQLSchema>(
                    GraphQLIntrospectionService::schemaFromAnswer(testkit::GraphQLServer::schemaAnswer()));
                auto* all = new SchemaExplorerContent(schema, [](const QString&) {});
                all->setFixedSize(280, 360);
                auto* filtered = new SchemaExplorerContent(schema, [](const QString&) {});
                filtered->setFixedSize(280, 360);
                filtered->search()->setText(QStringLiteral("ren"));
                auto* row = new QWidget;
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(0, 0, 0, 0);
                line->addWidget(all);
                line->addWidget(filtered);
                line->addStretch(1);
                return page(QStringLiteral("Schema explorer"),
                            {{QStringLiteral("Every root type; filtered by \"ren\""), row}}, 640);
            }};
}

// The query editor's own completion list, open after typing part of a field name. The list is
// a window of its own, so the picture lays it over the editor where it opened.
Sheet completionListSheet() {
    // Drives a real editor in a window of its own, grabs that window and the list separately, and
    // returns a label with the joined picture. The editor itself is gone soon afterwards.
    return {QStringLiteral("graphql_completion_list"), [](QWidget*&) {
                auto schema = std::make_shared<const GraphQLSchema>(
                    GraphQLIntrospectionService::schemaFromAnswer(testkit::GraphQLServer::schemaAnswer()));
                auto* host = new QWidget;
                host->setAutoFillBackground(true);
                host->resize(720, 320);
                auto* layout = new QVBoxLayout(host);
                layout->setContentsMargins(12, 12, 12, 12);
                auto* editor = new GraphQLEditor(
                    {.theme = &EnhancedThemeManager::instance(),
                     .timers = &TimerFactory::system(),
                     .clock = &Clock::system()},
                    Body{.type = BodyType::graphql}, [](const Body&) {}, host);
                layout->addWidget(editor);
                host->show();
                // Keyboard focus needs an active window, so showing, activating and letting the
                // events run come before setFocus below.
                host->activateWindow();
                pump(100);
                // Given before any typing, so that the names to complete are known when the first
                // key arrives.
                editor->setSchema(schema);
                auto* control = editor->queryEditor()->editor()->control();
                control->setFocus();
                editor->queryEditor()->editor()->setContent(QStringLiteral("query Users {\n  \n}"));
                // The first line has 13 characters and its line break is the 14th; two spaces of
                // indentation lead to 16, the end of the blank line between the braces, where a
                // field name belongs.
                editor->queryEditor()->editor()->setCaretOffset(16);
                for (const QChar c : QStringLiteral("us")) {
                    // The letter travels as the event's text, so the key code can stay unknown.
                    // Two presses, "u" and "s", go in one after the other as typing would, because
                    // setting the text as a whole would not be typing.
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                    QApplication::sendEvent(control, &press);
                }
                // Leaves the editor time to open its list after the last key.
                pump(400);
                QPixmap picture = host->grab();
                QPainter painter(&picture);
                // The list is a child of the control as an object but a window on screen, so
                // grab() on the host leaves it out. Lists that exist but are hidden are passed
                // over.
                for (auto* list : control->findChildren<QListWidget*>())
                    if (list->isVisible())
                        painter.drawPixmap(host->mapFromGlobal(list->mapToGlobal(QPoint(0, 0))), list->grab());
                // Painting has to be finished before the pixmap is handed to the label.
                painter.end();
                auto* shown = new QLabel;
                shown->setPixmap(picture);
                shown->setFixedSize(picture.size());
                // The label has its own copy of the picture, so the host can go, and the editor
                // and its list go with it as its children. deleteLater puts this off until the
                // event loop runs.
                host->deleteLater();
                return shown;
            }};
}

Sheet saveNoticeSheet() {
    return {QStringLiteral("request_save_viewer_notice"), [](QWidget*& grab) {
                auto* window = new QWidget;
                window->setAutoFillBackground(true);
                window->resize(700, 420);
                window->show();
                // The window is the parent, so it owns the notice and has to live as long as the
                // picture needs it.
                auto* notice = new SaveNoticeDialog(
                    SaveNoticeDialog::Kind::warning, SaveNoticeDialog::viewerTitle(),
                    QStringLiteral("As a viewer, you cannot save new requests to collections. Contact the workspace "
                                   "owner for edit access."),
                    window);
                // show() returns at once, where exec() would wait here for somebody to close the
                // notice.
                notice->show();
                pump(120);
                // Names the notice as the thing to grab, while the window is still what the sheet
                // returns.
                grab = notice;
                return window;
            }};
}

// Making the list builds no widget and starts no server; that is left to each sheet. The order
// matters where sheets share a request: those that show request 2 as it was stored have to stand
// before the last one, which overwrites it.
std::vector<Sheet> requestSheets() {
    return {
        saveNoticeSheet(),
        consoleSheet(),
        schemaExplorerSheet(),
        completionListSheet(),
        requestTabSheet("request_tab_params", TabContentWidget::kParamsTab),
        requestTabSheet("request_tab_auth_oauth2", TabContentWidget::kAuthTab, {}, 3, "Orders API / Sign-in flow"),
        requestTabSheet(
            "request_tab_body_graphql", TabContentWidget::kBodyTab,
            [](TabContentWidget* tab) {
                // By now the request has already been sent. Fetching the schema is a separate
                // query, and its answer comes through the event loop, so the wait ends when the
                // schema is no longer null.
                tab->fetchSchemaButton()->click();
                runEventLoopUntil([tab] { return tab->schemaBloc()->state().schema != nullptr; }, 10000);
            },
            4, "Orders API / Users query"),
        requestTabSheet("request_tab_body_form_data", TabContentWidget::kBodyTab, {}, 5, "Orders API / Upload receipt"),
        requestTabSheet("request_tab_body_binary", TabContentWidget::kBodyTab, {}, 6, "Orders API / Upload archive"),
        requestTabSheet("request_tab_params_empty", TabContentWidget::kParamsTab, {}, 7, "Orders API / New request"),
        requestTabSheet("request_tab_headers_empty", TabContentWidget::kHeadersTab, {}, 7, "Orders API / New request"),
        requestTabSheet("request_tab_body_form_data_empty", TabContentWidget::kBodyTab, {}, 8, "Orders API / New form"),
        requestTabSheet("request_tab_body_url_encoded_empty", TabContentWidget::kBodyTab, {}, 9,
                        "Orders API / New encoded form"),
        requestTabSheet("request_tab_params_auth_managed", TabContentWidget::kParamsTab, hoverFirstRow(false), 10,
                        "Orders API / Search orders"),
        requestTabSheet("request_tab_params_dragging", TabContentWidget::kParamsTab, dragFirstParam, 10,
                        "Orders API / Search orders"),
        // The automatic headers listed above the request's own, with a key that clashes.
        requestTabSheet(
            "request_tab_headers_auto", TabContentWidget::kHeadersTab,
            [](TabContentWidget* tab) {
                // The automatic headers are worked out after the tab has loaded, so without this
                // wait the toggle could open on an empty list.
                runEventLoopUntil([tab] { return !tab->tabBloc().state().autoHeaders.empty(); }, 5000);
                pump(50);
                tab->autoHeadersToggle()->click();
                // Comes after the toggle, since opening the automatic headers can move the rows
                // below them.
                hoverFirstRow(true)(tab);
            },
            10, "Orders API / Search orders"),
        // Marks that say what becomes of a row: sent twice, or replaced by the authentication's.
        requestTabSheet(
            "request_tab_headers_marks", TabContentWidget::kHeadersTab,
            [](TabContentWidget* tab) {
                // The marks compare the request's rows with the automatic headers, so these must
                // be there before the picture is taken.
                runEventLoopUntil([tab] { return !tab->tabBloc().state().autoHeaders.empty(); }, 5000);
                pump(50);
            },
            11, "Orders API / Tagged order"),
        requestTabSheet("request_tab_body_graphql_invalid_variables", TabContentWidget::kBodyTab, {}, 12,
                        "Orders API / Broken query"),
        requestTabSheet("request_tab_auth_jwt", TabContentWidget::kAuthTab, {}, 13, "Orders API / Signed call"),
        // A request not in a collection yet lists its responses too (the history button).
        requestTabSheet("request_tab_unsaved_history", TabContentWidget::kParamsTab, {}, 14, "Untitled Request",
                        TabType::orphanedRequest),
        // The method list open: each method in its colour.
        {QStringLiteral("request_tab_method_list"),
         [](QWidget*& grab) {
             // The tab sheet is built as usual and then carried one step further. It wants a place
             // for a widget to grab but sets nothing there, so dummy stays null.
             QWidget* dummy = nullptr;
             QWidget* window = requestTabSheet("request_tab_method_list", TabContentWidget::kParamsTab).build(dummy);
             auto* tab = window->findChild<TabContentWidget*>();
             tab->methodPicker()->showPopup();
             pump(200);
             // The list of an open combo box is in a window of its own. Asking the view for its
             // window gives that popup, so the picture holds the list and not the tab behind it.
             grab = tab->methodPicker()->view()->window();
             return window;
         }},
        requestTabSheet("request_tab_auth", TabContentWidget::kAuthTab),
        // The scheme list open.
        {QStringLiteral("request_tab_auth_type_list"),
         [](QWidget*& grab) {
             QWidget* dummy = nullptr;
             QWidget* window = requestTabSheet("request_tab_auth_type_list", TabContentWidget::kAuthTab).build(dummy);
             window->show();
             pump(100);
             auto* tab = window->findChild<TabContentWidget*>();
             QComboBox* type = tab->authScreen()->typePicker();
             type->showPopup();
             // Unlike the method list, this sheet passes both the window and the popup on, so that
             // the list is seen together with the tab it belongs to.
             grab = withPopup(window, type->view()->window());
             return window;
         }},
        requestTabSheet("request_tab_headers", TabContentWidget::kHeadersTab),
        requestTabSheet("request_tab_body", TabContentWidget::kBodyTab),
        requestTabSheet("request_tab_variables", TabContentWidget::kVariablesTab),
        requestTabSheet(
            "request_tab_scripts", TabContentWidget::kScriptsTab,
            [](TabContentWidget* tab) {
                // The console beside the editor, with the lines of a run.
                auto& bloc = tab->tabBloc();
                // The lines are added as an event and not taken from a script, so the console
                // reads the same whatever the send did. Events are handled later, hence the wait
                // for idle before the console is opened.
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
                            // The message is put in directly, with no paste to fail first. The
                            // bloc shows it once the event has been handled.
                            bloc.add(ShowCurlPasteError{"Error: no URL found in curl command"});
                            runEventLoopUntil([&bloc] { return bloc.idle(); }, 5000);
                        }),
        // Last: the applied command is written into the gallery's request.
        requestTabSheet("request_tab_curl_applied", TabContentWidget::kHeadersTab, [](TabContentWidget* tab) {
            auto& bloc = tab->tabBloc();
            // Differs from what is stored for request 2 in address and headers, so the headers
            // sub-tab shows that the command was taken over.
            RequestData pasted{.url = requestWorld().echo.baseUrl() + "/orders?status=open", .method = "POST"};
            pasted.headers = {Header{.key = "Authorization", .value = "Bearer {{token}}"},
                              Header{.key = "Content-Type", .value = "application/json"}};
            bloc.add(ApplyCurlToRequest{pasted});
            runEventLoopUntil([&bloc] { return bloc.idle(); }, 5000);
        })};
}

}  // namespace

// The functions above are in an unnamed namespace and cannot be reached from other sources, so
// this line is what makes the sheets known to the gallery.
TOLVO_GALLERY_SHEETS(requestSheets);

}  // namespace tolvo::gallery
