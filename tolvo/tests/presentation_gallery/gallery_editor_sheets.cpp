// The code editor, the variable-aware inputs and the response panel, as they look with data.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "core/event_loop.h"
#include "core/timer.h"
#include "data/database_key_service.h"
#include "data/database_log.h"
#include "data/workspace_database.h"
#include "gallery.h"
#include "network/dio_request_data_source.h"
#include "presentation/common/bloc/environment_var_search_bloc.h"
#include "presentation/common/environment_variable_code_forge_editor.h"
#include "presentation/common/environment_variable_suggest_box.h"
#include "presentation/common/response_viewer/html_preview.h"
#include "presentation/common/response_viewer/optimized_response_viewer.h"
#include "presentation/common/variable_sources.h"
#include "presentation/widgets/code_editor/code_forge_editor.h"
#include "presentation/widgets/code_editor/find_bar.h"
#include "repository/environments/environment_repository.h"
#include "testing/event_loop_wait.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::gallery {
namespace {

EnhancedThemeManager& theme() {
    return EnhancedThemeManager::instance();
}

// Discards every message. The key service and the database options each take the address or
// reference of a log, and this one satisfies both without adding output to a gallery run.
class QuietLog : public DatabaseLog {
public:
    void encryptionAction(std::string_view, const DatabaseLogFields&) override {}
    void encryptionOperationError(std::string_view, std::string_view) override {}
    void debug(std::string_view, std::string_view) override {}
    void info(std::string_view, std::string_view) override {}
    void warning(std::string_view, std::string_view) override {}
};

// An environment "Dev" in a workspace database of a temporary folder, loaded into the variable
// search once for every sheet.
struct VariableWorld {
    // Members are destroyed in reverse order, so the folder has to stay first: the search, the
    // repository and the database are then released before their directory is removed.
    QTemporaryDir dir;
    QuietLog log;
    // The identity is a fixed pair, so nothing about the real machine is read for it. The service
    // is given log, which must therefore be declared above it.
    DatabaseKeyService keys{[] { return DeviceIdentity{"gallery-device", "gallery"}; }, log};
    std::shared_ptr<WorkspaceDatabase> db;
    // The repository receives this cache by address, so the cache is declared before it and
    // outlives it inside the struct.
    EnvironmentRepository::VariableCache variableCache{Clock::system(), TimerFactory::system()};
    std::shared_ptr<EnvironmentRepository> repository;
    std::unique_ptr<EnvironmentVarSearchBloc> search;
    ActiveEnvironmentValue environments;
    HierarchyVariablesValue hierarchy;

    VariableWorld() {
        // The generator is shared by the whole process, and other code may have set it up already.
        // The check leaves such a setup untouched.
        if (!SnowflakeIDGenerator::isInitialized()) SnowflakeIDGenerator::initializeOffline();
        WorkspaceDatabaseOptions options;
        // The path is copied into the lambda as a plain string, so the options can be copied and
        // called later without referring to dir.
        options.directory = [path = dir.path().toStdString()] { return std::filesystem::path(path); };
        options.keys = &keys;
        options.log = &log;
        options.clock = &Clock::system();
        db = std::make_shared<WorkspaceDatabase>(WorkspaceType::local, "local", options);
        auto w = db::WorkspacesCompanion::insert("Gallery", db::DateTime::fromSeconds(1700000000));
        // The id is set by hand because the environment and its variables below are inserted for
        // workspace 1, and that row has to exist under this number.
        w.id = 1;
        db->workspaces().insert(w);
        repository = std::make_shared<EnvironmentRepository>(
            [d = db] { return d; },
            EnvironmentRepositoryOptions{
                .variableCache = &variableCache, .clock = &Clock::system(), .timers = &TimerFactory::system()});
        const auto dev = repository->insertEnvironment("Dev", 1);
        // Each variable takes two steps: the insert stores only the key and yields the id, then
        // the update fills in type and value. For "token" the row is created by name, then gets
        // the type "secret" and "s3cret-token", passed for both value arguments.
        for (const auto& [key, type, value] :
             {std::tuple{"baseUrl", "", "https://api.example.com"}, std::tuple{"token", "secret", "s3cret-token"},
              std::tuple{"userId", "", "42"}}) {
            auto row = db::EnvironmentVariablesCompanion::insert(dev, 1);
            row.variableKey = std::optional<std::string>(key);
            const auto id = repository->insertEnvironmentVariable(row);
            repository->updateEnvironmentVariable(id, std::nullopt, std::string(type), std::string(value),
                                                  std::string(value));
        }
        search = std::make_unique<EnvironmentVarSearchBloc>(repository);
        environments.set({true, dev});
        // "orderId" is not a row of Dev. It enters through the hierarchy with the label "Request",
        // so the sheets also have a variable that comes from a scope and not from the environment.
        hierarchy.set({RequestUrlOptionModel::fromScopedVariable(QStringLiteral("orderId"), QStringLiteral("A-1001"),
                                                                 QStringLiteral("Request"))});
        search->add(LoadEnvironmentVariables{dev});
        // Loading is driven by the event loop, so the constructor runs it until the loaded state
        // appears, with a limit on the wait. The first sheet then finds the variables already
        // there and need not wait for them itself.
        runEventLoopUntil([&] { return std::holds_alternative<EnvironmentVariablesLoaded>(search->state()); }, 10000);
    }

    // Hands out raw pointers into this object, the search included. Widgets built from the result
    // must not outlive the world, and the call is only useful once the constructor has created the
    // search.
    VariableInputServices services() {
        return {&theme(), &TimerFactory::system(), &Clock::system(), search.get(), &environments, &hierarchy};
    }
};

// The static reference makes keep run once, at the first call. That call comes from inside a
// sheet's build function, never while the list of sheets is assembled, because the constructor
// above needs a running application for its event loop.
VariableWorld& world() {
    static VariableWorld& instance = keep<VariableWorld>();
    return instance;
}

// The window has no parent, so it belongs to the caller. Margins take 32 pixels from each
// direction: a frame of 760 by 440 leaves 728 by 408 for the content. The layout is a QVBoxLayout
// in every case, which suggestBoxSheet relies on for its cast.
QWidget* frame(int width, int height) {
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    window->resize(width, height);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(16, 16, 16, 16);
    return window;
}

// Sends one key press per character with key code 0, so the target has to act on the event's text.
// There are no key releases. A character outside the basic plane would arrive as two halves; the
// texts used here are plain ASCII.
void typeInto(QWidget* target, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
    }
    // sendEvent delivers at once, but work the target postponed to the event loop still has to run
    // before the caller goes on.
    pump(30);
}

// Mixes the kinds of reference: baseUrl, token and userId come from Dev, orderId from the
// hierarchy, nope is defined nowhere and $randomInt is not a stored name. The word null must occur
// exactly once, because codeEditorSheet places its caret by searching for it.
const char* kBody = R"({
  "url": "{{baseUrl}}/orders/{{orderId}}",
  "auth": "Bearer {{token}}",
  "user": {{userId}},
  "missing": "{{nope}}",
  "nonce": "{{$randomInt}}",
  "items": [
    { "sku": "A-1", "qty": 2, "gift": true },
    { "sku": "B-7", "qty": 1, "gift": false, "note": null }
  ]
})";

// A sheet is a name and a function that builds its window. Calling this creates no widget yet; the
// database world is also first touched when the inner function runs.
Sheet codeEditorSheet() {
    return {
        QStringLiteral("code_editor_variables"), [](QWidget*&) {
            QWidget* window = frame(760, 440);
            auto* editor = new EnvironmentVariableCodeForgeEditor(
                world().services(),
                {.language = QStringLiteral("JSON"), .initialContent = QString::fromUtf8(kBody), .showToolbar = true},
                window);
            window->layout()->addWidget(editor);
            window->show();
            pump(80);
            // Suggestions open at a reference being typed inside the "note" string.
            CodeForgeEditor* code = editor->editor();
            // The offset is the start of null plus its four letters, so the caret lands right
            // behind the word. The typed text then continues the object as null, "ref": "{{ and
            // leaves a reference open in a new string.
            const int at = static_cast<int>(code->text().indexOf(QStringLiteral("null"))) + 4;
            code->setCaretOffset(at);
            code->control()->setFocus();
            typeInto(code->control(), QStringLiteral(", \"ref\": \"{{"));
            // Asks for completion explicitly, after the typing, when the caret already stands
            // behind the two opening braces. The event goes to the inner control, the same widget
            // that received the characters.
            QKeyEvent ctrlSpace(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier);
            QApplication::sendEvent(code->control(), &ctrlSpace);
            pump(60);
            return window;
        }};
}

Sheet findBarSheet() {
    return {
        QStringLiteral("code_editor_find_replace"), [](QWidget*&) {
            QWidget* window = frame(760, 300);
            CodeForgeEditorOptions options;
            options.language = QStringLiteral("JavaScript");
            options.initialContent = QStringLiteral(
                "// Checks the order\nconst total = lumo.response.json().total;\nlumo.test(\"total is set\", () => "
                "{\n  lumo.expect(total).to.be.above(0);\n});\nlet count = 0;\nfor (const item of items) { count += "
                "item.qty; }\n");
            options.bordered = true;
            // This is the plain editor, which needs just a theme and timers. The sheet therefore
            // never opens the variable world and its database.
            auto* editor = new CodeForgeEditor({&theme(), &TimerFactory::system()}, options, window);
            window->layout()->addWidget(editor);
            window->show();
            pump(50);
            editor->control()->setFocus();
            // The shortcut is sent before the query is set, so the bar is opened by the same key
            // path a user takes and is then filled through the find state.
            QKeyEvent find(QEvent::KeyPress, Qt::Key_H, Qt::ControlModifier);
            QApplication::sendEvent(editor->control(), &find);
            editor->findState().setQuery(QStringLiteral("total"));
            // Fills the replacement only. No replace is called, so the text keeps its four
            // occurrences of total.
            editor->findState().setReplacement(QStringLiteral("sum"));
            // The third match, on a line the bar leaves visible.
            editor->findState().next();
            // The matches run in text order: two on the const line, the third inside the string
            // "total is set", the fourth in the expect call. Two steps from the first therefore
            // end in that string; changing the sample text moves the target.
            editor->findState().next();
            pump(50);
            return window;
        }};
}

Sheet suggestBoxSheet() {
    return {QStringLiteral("variable_suggest_box"), [](QWidget*&) {
                QWidget* window = frame(560, 420);
                // The initial text ends in "&t=", an empty value. Typing "{{to" there leaves
                // "&t={{to", an unfinished reference whose letters begin the name token.
                auto* box = new EnvironmentVariableSuggestBox(
                    world().services(),
                    {.text = QStringLiteral("{{baseUrl}}/users/{{nope}}?n={{$uuid}}&t="),
                     .placeholder = QStringLiteral("Value")},
                    window);
                box->setFixedWidth(480);
                window->layout()->addWidget(box);
                // The stretch takes the spare height, so the box stays at the top and the space
                // beneath it is free for the suggestions. The cast holds because frame installed
                // the layout.
                static_cast<QVBoxLayout*>(window->layout())->addStretch(1);
                window->show();
                pump(50);
                box->lineEdit()->setFocus();
                // Moves the cursor to the end without selecting. With a selection left over from
                // gaining focus, the first typed character would replace the text.
                box->lineEdit()->end(false);
                typeInto(box->lineEdit(), QStringLiteral("{{to"));
                pump(50);
                return window;
            }};
}

// The four tab sheets of panelSheet each get a fresh copy of this response. Size and duration are
// set by hand and not measured, so editing the body does not change the figures shown.
std::shared_ptr<ResponseWithMetrics> jsonResponse() {
    auto r = std::make_shared<ResponseWithMetrics>();
    r->statusCode = 200;
    r->statusMessage = "OK";
    r->durationMs = 248;
    r->sizeKb = 1.7;
    // Vary and Set-Cookie each occur twice, so the list has to keep repeated names apart. The
    // cookies differ in kind: the first has no lifetime, the second lasts 2592000 seconds, which
    // is 30 days.
    r->response.headers = HttpHeaders{{"Content-Type", "application/json; charset=utf-8"},
                                      {"Cache-Control", "no-cache"},
                                      {"X-Request-Id", "9f1c2a7e-5b3d-4f61-8a3e-0d2c6b7e1f90"},
                                      {"Vary", "Accept-Encoding"},
                                      {"Vary", "Origin"},
                                      {"Set-Cookie", "session=abc123; Path=/; HttpOnly; Secure"},
                                      {"Set-Cookie", "theme=dark; Max-Age=2592000; SameSite=Lax"}};
    r->response.body =
        R"({"order":{"id":"A-1001","status":"paid","total":59.9,"items":[{"sku":"A-1","qty":2},{"sku":"B-7","qty":1}]},"customer":{"id":42,"name":"Ada Lovelace","vip":true}})";
    return r;
}

std::vector<ConsoleEntry> consoleLines() {
    return {ConsoleEntry(ConsoleLevel::log, "Order A-1001 fetched", ConsoleSource::requestPost),
            ConsoleEntry(ConsoleLevel::warn, "total is close to the limit", ConsoleSource::requestPost),
            ConsoleEntry(ConsoleLevel::info, "token refreshed", ConsoleSource::collectionPre)};
}

// The third field is the failure text and stays empty for a test that passed. Durations are in
// microseconds, so 1200 stands for 1.2 ms.
std::vector<TestResult> testLines() {
    return {TestResult{"status is 200", true, std::nullopt, std::chrono::microseconds(1200)},
            TestResult{"order is paid", true, std::nullopt, std::chrono::microseconds(800)},
            TestResult{"has two items", false, "expected 3 to equal 2", std::chrono::microseconds(600)}};
}

// The tab index and the flag are captured by value because the inner function runs after this one
// has returned. The name is converted at once, so its pointer is not kept.
Sheet panelSheet(const char* name, int tab, bool withScripts) {
    return {QString::fromLatin1(name), [tab, withScripts](QWidget*&) {
                QWidget* window = frame(900, 520);
                // All sheets made here come from the same lambda, so they share this one static
                // dialog. It is kept beyond the call because the panel stores only its address.
                static NativeResponseSaveDialog& dialog = keep<NativeResponseSaveDialog>();
                auto* panel = new OptimizedResponseViewer({.theme = &theme(),
                                                           .timers = &TimerFactory::system(),
                                                           .saveDialog = &dialog,
                                                           .temporaryDirectory = QDir::tempPath()},
                                                          {}, window);
                window->layout()->addWidget(panel);
                ResponsePanelInputs inputs;
                inputs.response = jsonResponse();
                if (withScripts) {
                    inputs.consoleEntries = consoleLines();
                    inputs.testResults = testLines();
                }
                panel->setInputs(inputs);
                panel->bloc().add(SelectResponseTab{tab});
                window->show();
                // The panel handles its inputs and the tab change as queued work. Waiting until
                // its bloc is idle keeps a half-processed response out of the picture; the pump
                // after it leaves time for layout and painting.
                runEventLoopUntil([panel] { return panel->bloc().idle(); }, 5000);
                pump(120);
                return window;
            }};
}

// A response panel that fills the window and may write previews to the temporary directory.
OptimizedResponseViewer* viewerWithTemporaryDirectory(QWidget* window) {
    // The window becomes the panel's parent and owns it, so callers use the returned pointer
    // without deleting it.
    auto* panel = new OptimizedResponseViewer(
        {.theme = &theme(), .timers = &TimerFactory::system(), .temporaryDirectory = QDir::tempPath()}, {}, window);
    window->layout()->addWidget(panel);
    return panel;
}

// Leaves the body empty for the caller to fill. The size is taken as given, which lets a sheet
// claim a large response while holding a short text.
std::shared_ptr<ResponseWithMetrics> okResponse(std::int64_t durationMs, double sizeKb, const char* contentType) {
    auto r = std::make_shared<ResponseWithMetrics>();
    r->statusCode = 200;
    r->statusMessage = "OK";
    r->durationMs = durationMs;
    r->sizeKb = sizeKb;
    r->response.headers = HttpHeaders{{"Content-Type", contentType}};
    return r;
}

Sheet htmlPreviewSheet() {
    return {QStringLiteral("response_panel_html_preview"), [](QWidget*&) {
                QWidget* window = frame(900, 480);
                auto* panel = viewerWithTemporaryDirectory(window);
                auto r = okResponse(91, 0.6, "text/html");
                r->response.body =
                    "<h1>Orders</h1><p>Two orders are <strong>ready</strong>. See <a href=\"https://example.com\">the "
                    "portal</a>.</p><table><tr><th>Id</th><th>Total</th></tr><tr><td>A-1001</td><td>59.90</td></tr>"
                    "<tr><td>A-1002</td><td>12.00</td></tr></table><pre><code>GET /orders</code></pre>";
                panel->setInputs({.response = r});
                window->show();
                runEventLoopUntil([panel] { return panel->bloc().idle(); }, 5000);
                // The toggle follows the first wait so that the panel has finished with the
                // response before it is asked to preview it.
                panel->bloc().add(ToggleResponsePreview{});
                // The preview may not exist yet right after the toggle, so the condition tests the
                // pointer before asking whether it is initialized. The wait can also end by its
                // limit, hence the second check below.
                runEventLoopUntil([panel] { return panel->preview() && panel->preview()->isInitialized(); }, 10000);
                if (panel->preview()) {
                    bool loaded = false;
                    QObject::connect(panel->preview()->view(), &QWebEngineView::loadFinished,
                                     [&loaded](bool) { loaded = true; });
                    runEventLoopUntil([&loaded] { return loaded; }, 15000);
                }
                // A finished load does not mean a painted page, since the web engine renders in a
                // process of its own. This pause is therefore much longer than in the other
                // sheets.
                pump(600);
                return window;
            }};
}

// A body the send cut at the size cap: the notice over its beginning.
Sheet cutBodySheet() {
    return {QStringLiteral("response_panel_cut_body"), [](QWidget*&) {
                QWidget* window = frame(900, 420);
                auto* panel = viewerWithTemporaryDirectory(window);
                auto r = okResponse(8214, 102400, "text/plain");
                for (int i = 1; i <= 40; ++i)
                    r->response.body += "2026-01-02T03:04:05Z line " + std::to_string(i) + " of the export\n";
                // The flag marks the body as cut; its length would not show it. The 40 short lines
                // stand beside a stated size of 102400 KB, which is 100 MB.
                r->response.bodyTruncated = true;
                panel->setInputs({.response = r});
                window->show();
                runEventLoopUntil([panel] { return panel->bloc().idle(); }, 5000);
                pump(120);
                return window;
            }};
}

// The same in a panel as narrow as the smallest window leaves it: the notice wraps.
Sheet narrowCutBodySheet() {
    return {QStringLiteral("response_panel_cut_body_narrow"), [](QWidget*&) {
                // After the margins 348 of the 380 pixels remain for the panel. One body line is
                // enough here, because the width matters and not the amount of text.
                QWidget* window = frame(380, 360);
                auto* panel = viewerWithTemporaryDirectory(window);
                auto r = okResponse(8214, 102400, "text/plain");
                r->response.body = "2026-01-02T03:04:05Z line 1 of the export\n";
                r->response.bodyTruncated = true;
                panel->setInputs({.response = r});
                window->show();
                runEventLoopUntil([panel] { return panel->bloc().idle(); }, 5000);
                pump(120);
                return window;
            }};
}

// A send that got no status: what went wrong in the body's place, no number and no size.
Sheet failedSendSheet() {
    return {QStringLiteral("response_panel_failed_send"), [](QWidget*&) {
                QWidget* window = frame(900, 360);
                auto* panel = viewerWithTemporaryDirectory(window);
                // The record is built by the request data source's own function, so the panel gets
                // the same shape as for a real failed send. Nothing is added to it here.
                auto r = std::make_shared<ResponseWithMetrics>(DioRequestDataSource::failureRecord(
                    1204, "Incomplete Response",
                    "The server answered \"200 OK\" but closed the connection after 5 of the 100 body bytes its "
                    "Content-Length announced: the response is incomplete."));
                panel->setInputs({.response = r});
                window->show();
                runEventLoopUntil([panel] { return panel->bloc().idle(); }, 5000);
                pump(120);
                return window;
            }};
}

Sheet errorSheet() {
    return {QStringLiteral("response_panel_error"), [](QWidget*&) {
                QWidget* window = frame(900, 360);
                auto* panel =
                    new OptimizedResponseViewer({.theme = &theme(), .timers = &TimerFactory::system()}, {}, window);
                window->layout()->addWidget(panel);
                panel->setInputs({.nodeId = 7, .showHistory = true});
                // The failure goes straight to the panel's bloc, so the error view appears without
                // any request. It comes after the inputs and is the last event the sheet sends.
                panel->bloc().add(ResponsePanelFailed{"An unexpected error occurred. Please try again."});
                window->show();
                runEventLoopUntil([panel] { return panel->bloc().idle(); }, 5000);
                pump(60);
                return window;
            }};
}

Sheet emptySheet() {
    return {QStringLiteral("response_panel_ready"), [](QWidget*&) {
                QWidget* window = frame(900, 360);
                auto* panel =
                    new OptimizedResponseViewer({.theme = &theme(), .timers = &TimerFactory::system()}, {}, window);
                window->layout()->addWidget(panel);
                panel->setInputs({});
                window->show();
                // With no response given there is nothing to process, so this sheet only leaves
                // time to lay out and paint.
                pump(60);
                return window;
            }};
}

// The numbers passed to panelSheet are tab positions and must follow the panel's tab order.
// Console and test lines are supplied for the scripts tab alone.
std::vector<Sheet> editorSheets() {
    return {codeEditorSheet(),
            findBarSheet(),
            suggestBoxSheet(),
            panelSheet("response_panel_json", 0, false),
            panelSheet("response_panel_headers", 1, false),
            panelSheet("response_panel_cookies", 2, false),
            panelSheet("response_panel_scripts", 3, true),
            htmlPreviewSheet(),
            cutBodySheet(),
            narrowCutBodySheet(),
            failedSendSheet(),
            errorSheet(),
            emptySheet()};
}

TOLVO_GALLERY_SHEETS(editorSheets);

// The preview's web view wants its URL scheme and shared GL contexts before the application
// exists, and no sandbox where the gallery runs as root: set up while the program loads.
const struct WebViewSetUp {
    WebViewSetUp() {
        // The check is true for a variable that is unset or empty, so a value given by whoever
        // starts the gallery wins over these defaults.
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
        // setAttribute is static and works without an application object. Qt reads this attribute
        // while the application is constructed, so setting it later would have no effect.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        registerHtmlPreviewScheme();
    }
} webViewSetUp;

}  // namespace
}  // namespace tolvo::gallery
