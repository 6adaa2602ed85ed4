// The settings screens: the request settings dialog on several tabs, the settings dialog's pages
// and the key capture dialog.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QSlider>
#include <filesystem>
#include <fstream>

#include "app/settings_area.h"
#include "core/cli/cli_installation.h"
#include "core/events/event_buses.h"
#include "core/logging/collection_logger.h"
#include "core/platform/code_signature.h"
#include "core/preferences_store.h"
#include "core/shortcuts/app_shortcut_manager.h"
#include "gallery.h"
#include "network/backend/backend_config.h"
#include "presentation/dialogs/collection_selection/collection_selection_dialog.h"
#include "presentation/dialogs/settings/help_faq_dialog.h"
#include "presentation/dialogs/settings/request_settings_dialog.h"
#include "presentation/dialogs/settings/settings_dialog.h"
#include "presentation/widgets/settings/cli_helper_page.h"
#include "presentation/widgets/settings/cli_whitelist_instructions_dialog.h"
#include "presentation/widgets/settings/debug_settings_page.h"
#include "presentation/widgets/settings/keyboard_shortcuts_page.h"
#include "presentation/widgets/settings/request_settings_tabs.h"
#include "presentation/widgets/settings/script_settings_page.h"
#include "repository/collections/collection_repository.h"
#include "repository/settings/request_settings_repository.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::gallery {
namespace {

// Shared state for the settings sheets. Initialisers run in the order of declaration, so each
// member stands below those it uses: db needs the fixture, settings and collections need db and
// clock, shortcuts needs preferences, and cliHelper comes last because its bloc points at
// cliInstallation and has to be destroyed before it.
struct SettingsGalleryWorld {
    testing::WorkspaceFixture f;
    std::shared_ptr<WorkspaceDatabase> db = f.open();
    // Serves as both clock and timer source. Nothing in this file advances it, so no sheet may
    // wait for a delay that runs on it.
    FakeClock clock;
    std::shared_ptr<RequestSettingsRepository> settings =
        std::make_shared<RequestSettingsRepository>(fixedWorkspaceDatabase(db), nullptr, &clock);
    // Kept in memory, so the rebinds in the constructor do not touch the shortcuts stored for the
    // user who runs the gallery.
    InMemoryPreferencesStore preferences;
    AppShortcutManager shortcuts{preferences};
    TabContentCache tabContent{clock};
    std::shared_ptr<CollectionRepository> collections = std::make_shared<CollectionRepository>(
        fixedWorkspaceDatabase(db),
        CollectionRepositoryOptions{
            .userId = [] { return std::int64_t{0}; }, .tabContent = &tabContent, .clock = &clock, .timers = &clock});
    CollectionEventBus collectionEvents;
    // A small stand-in for the bundled console tool: the helper reads every byte of it on each
    // check, and this program (a debug build of some 200 MB) took seconds a sheet.
    static std::filesystem::path bundledCli() {
        // The function on the right is called once, when bundledCli() is first used; later calls
        // return the stored path. A new process reuses the folder and rewrites the file, since
        // create_directories accepts an existing folder and trunc drops old content.
        static const std::filesystem::path file = [] {
            const auto folder = std::filesystem::temp_directory_path() / "tolvo-gallery-cli";
            std::filesystem::create_directories(folder);
            const auto path = folder / "tolvo-cli";
            // The stream is a temporary, so it is closed and flushed at the end of this statement,
            // before the permissions are set and before anyone reads the file.
            std::ofstream(path, std::ios::trunc) << "#!/bin/sh\necho tolvo-cli 1.4.0\n";
            // Replaces the permissions with read, write and execute for the owner alone. Without
            // the execute bit the script could not be run as a program.
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
            return path;
        }();
        return file;
    }
    // The CLI helper over that stand-in as its "bundled" binary and an install folder off PATH.
    CliHelperInstallationService cliInstallation{
        {.bundledBinary = [] { return bundledCli(); },
         .installDirectory = std::filesystem::temp_directory_path() / "tolvo-gallery-bin",
         .pathVariable = [] { return std::string(); },
         .version = [] { return makeReadyFuture(std::string("tolvo-cli 1.4.0")); }}};
    // Left empty here and filled by the first build of the CLI helper sheet, so the other sheets
    // do not start its checks.
    std::unique_ptr<CliHelperBloc> cliHelper;

    SettingsGalleryWorld() {
        // The generator is shared by the whole process, and other code may have set it up before
        // this world is built, hence the question first.
        if (!SnowflakeIDGenerator::isInitialized()) SnowflakeIDGenerator::initializeOffline();
        testing::addWorkspace(*db, 1);
        // The tree is collection 1 holding request 2 and folders 3 and 4, with collection 5 beside
        // it. The sheets refer to these ids directly: the request dialog opens on 1 and 2, and the
        // save dialog steps into 1.
        db->nodes().insert(testing::nodeRow(1, 1, "collection"));
        db->nodes().insert(testing::nodeRow(2, 1, "request", 1));
        // Adds a row with its own name and place among its siblings. An empty parent puts the row
        // at the top level, as for "Billing API". The order is a double, so 0.5 and 0.7 can lie
        // between whole numbers.
        auto named = [&](std::int64_t id, const char* type, std::optional<std::int64_t> parent, const char* name,
                         double order) {
            auto row = testing::nodeRow(id, 1, type, parent);
            row.name = std::string(name);
            row.sortOrder = order;
            db->nodes().insert(row);
        };
        named(3, "folder", 1, "Accounts", 0.5);
        named(4, "folder", 1, "Payments with a rather long folder name that needs cutting short", 0.7);
        named(5, "collection", {}, "Billing API", 2);
        // Saved for collection 1 and not for request 2. The headers sheet makes no edit of its
        // own, so what it shows beyond defaults comes from the request's collection. The two
        // headers differ in their last flag, which gives one row of each kind.
        RequestSettingsModel collection;
        collection.sectionModes.headersMode = InheritanceMode::override;
        collection.headerConfiguration.customHeaders = {{"X-Team", "payments", true},
                                                        {"X-Trace", "{{traceId}}", false}};
        settings->saveCollectionSettings(1, collection);
        shortcuts.initialize();
        // The key capture sheet reads this binding back as the current one, Ctrl+Shift+K. Both
        // rebinds follow initialize(), so the start-up load cannot replace them.
        shortcuts.rebind(ShortcutAction::globalFind, {.key = Qt::Key_K, .control = true, .shift = true});
        shortcuts.rebind(ShortcutAction::searchTabs, KeyBinding{});  // shown as "Not set"
    }
};

// Built on the first call and then shared, so a setting saved by one sheet is there when the next
// one opens.
SettingsGalleryWorld& world() {
    static SettingsGalleryWorld& instance = keep<SettingsGalleryWorld>();
    return instance;
}

// The other gallery source has a function of the same name. Both are in unnamed namespaces, so
// they do not clash as long as the two are compiled as separate units.
QWidget* backdrop(int width, int height) {
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    window->resize(width, height);
    window->show();
    return window;
}

// Finds a button by object name anywhere below root. An unknown name clicks nothing and raises no
// error, and a disabled button ignores click(), so after a rename the sheet would simply show the
// tab unchanged. The pump lets the page react before the caller goes on to the next control.
void click(QWidget& root, const char* name) {
    if (auto* b = root.findChild<QAbstractButton*>(QString::fromLatin1(name))) b->click();
    pump(60);
}

// Opens the settings of request 2 on one tab, with an optional edit before the picture. The
// function returns at once; tab and edit are copied into the lambda because it runs later, when
// the sheet is built.
Sheet requestDialogSheet(const QString& name, int tab, std::function<void(RequestSettingsDialog&)> edit = {}) {
    return {name, [tab, edit](QWidget*& grab) {
                QWidget* window = backdrop(860, 660);
                auto* dialog = new RequestSettingsDialog(
                    {.repository = world().settings, .requestId = 2, .collectionId = 1, .timers = &world().clock},
                    window);
                dialog->show();
                // The first wait lets the stored settings arrive, so that the edit works on loaded
                // values and is not overtaken by them. The wait after the edit gives the bloc time
                // to deal with what the edit set off.
                runEventLoopUntil([dialog] { return dialog->bloc().idle(); }, 5000);
                pump(80);
                dialog->editor()->selectTab(tab);
                // The default argument is an empty function, and calling that would throw, hence
                // the test.
                if (edit) edit(*dialog);
                runEventLoopUntil([dialog] { return dialog->bloc().idle(); }, 5000);
                pump(120);
                grab = dialog;
                return window;
            }};
}

// The dialog on `tab` with the drop-down list that `combo` names open over it.
Sheet requestDialogListSheet(const QString& name, int tab, std::function<void(RequestSettingsDialog&)> edit,
                             std::function<QComboBox*(RequestSettingsDialog&)> combo) {
    return {name, [tab, edit, combo](QWidget*& grab) {
                // Reuses the plain sheet by building it on the spot. Its name is never read, so it
                // can be empty, and the edit has already been applied when build returns.
                QWidget* window = requestDialogSheet(QString(), tab, edit).build(grab);
                window->show();
                // The cast is valid because requestDialogSheet leaves its dialog in grab. If that
                // function ever pictured another widget, this line would have to change with it.
                auto* dialog = static_cast<RequestSettingsDialog*>(grab);
                pump(100);
                // Asked for only now, after the edit has switched on the part of the page the box
                // belongs to. The function has to return a real box, as the result is used without
                // a test.
                QComboBox* box = combo(*dialog);
                box->showPopup();
                // The list of a combo box opens in a window of its own, which view()->window()
                // reaches. It has to be joined with the dialog, since a grab of the dialog alone
                // would not contain it.
                grab = withPopup(dialog, box->view()->window());
                return window;
            }};
}

// For pages that the dialog can make from these services alone. The scripts, CLI helper and debug
// pages each need a factory for their content and so have functions of their own below.
Sheet settingsDialogSheet(const QString& name, SettingsCategory category) {
    return {name, [category](QWidget*& grab) {
                QWidget* window = backdrop(860, 660);
                auto* dialog = new SettingsDialog({.shortcuts = &world().shortcuts,
                                                   .requestSettings = world().settings,
                                                   .version = applicationVersionText(),
                                                   .timers = &world().clock},
                                                  category, window);
                dialog->show();
                // A fixed pause, as there is no bloc here to ask whether it is idle.
                pump(200);
                grab = dialog;
                return window;
            }};
}

Sheet scriptSettingsSheet() {
    return {QStringLiteral("settings-scripts"), [](QWidget*& grab) {
                // Separate from the world's preferences, so script options and rebound shortcuts
                // are not mixed. It is made before settings, which gets at it through the function
                // passed on the next line.
                static InMemoryPreferencesStore& preferences = keep<InMemoryPreferencesStore>();
                static ScriptSettings& settings = keep<ScriptSettings>([] { return &preferences; });
                settings.initialize();
                // Both values are set again on each build, so the page looks the same however
                // often the sheet is made. They follow initialize(), which could otherwise replace
                // them with stored ones.
                settings.setRunFolderScripts(false);
                settings.setVariablePersistenceMode(VariablePersistenceMode::persist);
                QWidget* window = backdrop(860, 660);
                auto* dialog = new SettingsDialog(
                    {.shortcuts = &world().shortcuts,
                     .requestSettings = world().settings,
                     .scriptsPage = [](QWidget* parent) { return new ScriptSettingsView(settings, parent); },
                     .version = applicationVersionText(),
                     .timers = &world().clock},
                    SettingsCategory::scripts, window);
                dialog->show();
                pump(200);
                grab = dialog;
                return window;
            }};
}

Sheet cliHelperSheet() {
    return {QStringLiteral("settings-cli-helper"), [](QWidget*& grab) {
                // Made on first use and kept in the world, so it outlives the dialog, whose page
                // holds only a plain pointer to it. A second build shows the same bloc with the
                // state it has reached.
                if (!world().cliHelper)
                    world().cliHelper = std::make_unique<CliHelperBloc>(
                        CliHelperBlocDependencies{.service = &world().cliInstallation, .clock = &world().clock});
                QWidget* window = backdrop(860, 660);
                auto* bloc = world().cliHelper.get();
                auto* dialog = new SettingsDialog(
                    {.shortcuts = &world().shortcuts,
                     .requestSettings = world().settings,
                     .cliHelperPage =
                         [bloc](QWidget* parent) {
                             return new CliHelperSettingsTab(
                                 {.bloc = bloc, .clock = &world().clock, .timers = &world().clock}, parent);
                         },
                     .timers = &world().clock},
                    SettingsCategory::cliHelper, window);
                dialog->show();
                // Showing the page is what starts the work on the installation, so the wait comes
                // after show(). Asked earlier, the bloc could be idle simply because nothing had
                // begun.
                runEventLoopUntil([bloc] { return bloc->idle(); }, 5000);
                pump(200);
                grab = dialog;
                return window;
            }};
}

// The allow-list instructions once the signature is read, with the box for personal users.
Sheet whitelistSheet() {
    return {QStringLiteral("settings-cli-whitelist"), [](QWidget*& grab) {
                // Static because the dialog receives its address and goes on using it after this
                // function returns.
                static const UnsignedFileSignatureReader reader;
                QWidget* window = backdrop(760, 780);
                // The state is filled in by hand, so the sheet shows the blocked case on a machine
                // where no policy blocks anything. The path is set before the hash, because the
                // hash is computed from the file at that path.
                CliHelperState state;
                state.status = CliHelperStatus::blockedByPolicy;
                state.bundledBinaryPath = SettingsGalleryWorld::bundledCli().string();
                state.bundledSha256 = CliHelperInstallationService::sha256Of(state.bundledBinaryPath);
                auto* dialog = new CliWhitelistInstructionsDialog(
                    state, {.reader = &reader, .timers = &world().clock, .openSecuritySettings = [] {}}, window);
                dialog->show();
                // The signature is read while the event loop runs. Pictured sooner, the dialog
                // would still show that it is reading.
                runEventLoopUntil([dialog] { return !dialog->bloc().state().reading; }, 5000);
                pump(120);
                grab = dialog;
                return window;
            }};
}

Sheet debugPageSheet() {
    return {QStringLiteral("settings-debug"), [](QWidget*& grab) {
                QWidget* window = backdrop(860, 660);
                auto* dialog =
                    new SettingsDialog({.shortcuts = &world().shortcuts,
                                        .requestSettings = world().settings,
                                        .debugPage =
                                            [](QWidget* parent, std::function<void()> close) {
                                                // Only baseUrlOf gives real answers. The callbacks
                                                // for switching the environment, signing out and
                                                // running smoke tests do nothing, so a press on the
                                                // page cannot change the process that draws the
                                                // other sheets.
                                                return new DebugSettingsTab(
                                                    {.baseUrlOf = [](ApiEnvironment e) { return Config::baseUrlOf(e); },
                                                     .switchEnvironment = [](ApiEnvironment) {},
                                                     .signOut = [] {},
                                                     .closeSettings = std::move(close),
                                                     .runSmokeTests = [](QWidget*) {}},
                                                    parent);
                                            },
                                        .developerBuild = true,
                                        .version = applicationVersionText(),
                                        .timers = &world().clock},
                                       SettingsCategory::debug, window);
                dialog->show();
                pump(200);
                grab = dialog;
                return window;
            }};
}

Sheet helpSheet() {
    return {QStringLiteral("help-faq"), [](QWidget*& grab) {
                QWidget* window = backdrop(700, 620);
                auto* dialog = new HelpFaqDialog({}, window);
                dialog->show();
                pump(60);
                // Opens the first question of the first group so that an answer is visible too. If
                // the group has no rows the step is skipped and the dialog is pictured with
                // everything closed.
                if (auto rows = dialog->faqRows(0); !rows.empty()) rows[0]->question()->toggle();
                pump(120);
                grab = dialog;
                return window;
            }};
}

// One function for two pictures. With inside false the dialog stays at the top level, where
// collections 1 and 5 are; with true it steps into collection 1, which holds the folders
// "Accounts" and the one with the long name.
Sheet saveRequestSheet(const QString& name, bool inside) {
    return {name, [inside](QWidget*& grab) {
                QWidget* window = backdrop(860, 660);
                auto* dialog = new CollectionSelectionDialog({.repository = world().collections,
                                                              .events = &world().collectionEvents,
                                                              .clock = &world().clock,
                                                              .logger = &CollectionLogger::shared()},
                                                             1, QStringLiteral("List invoices"), window);
                dialog->show();
                runEventLoopUntil([dialog] { return dialog->bloc().idle(); }, 5000);
                pump(80);
                if (inside) {
                    // The row is found by node id and not by position, so the order in which the
                    // dialog lists the collections does not matter. It has to run after the idle
                    // wait, as there are no rows to search before the load.
                    for (auto* row : dialog->rows())
                        if (row->item().id == 1) dialog->navigateInto(row->item());
                    pump(60);
                }
                pump(120);
                grab = dialog;
                return window;
            }};
}

Sheet keyCaptureSheet() {
    return {QStringLiteral("settings-key-capture"), [](QWidget*& grab) {
                QWidget* window = backdrop(560, 420);
                auto* dialog = new KeyCaptureDialog(QStringLiteral("Global Find"),
                                                    world().shortcuts.getBinding(ShortcutAction::globalFind),
                                                    ShortcutAction::globalFind, world().shortcuts, window);
                dialog->show();
                // Calls the dialog's own handler instead of sending a key event, so the result
                // does not depend on the window having keyboard focus. The dialog opened with
                // Ctrl+Shift+K, and this offers it Ctrl+S.
                dialog->press(Qt::Key_S, Qt::ControlModifier);
                pump(120);
                grab = dialog;
                return window;
            }};
}

}  // namespace

// Stands outside the unnamed namespace, so static is what keeps the name local to this source. The
// tab numbers below are positions in the editor, 0 for general up to 5 for advanced; reordering
// the tabs means changing them here.
static std::vector<Sheet> settingsSheets() {
    return {
        requestDialogSheet(QStringLiteral("request-settings-general"), 0),
        requestDialogSheet(QStringLiteral("request-settings-timeouts"), 1,
                           [](RequestSettingsDialog& d) {
                               // The override switch comes first in each of these edits, since a
                               // section that still inherits its values is not one the user could
                               // change.
                               click(d, "timeoutsOverride");
                               d.editor()->timeouts()->slider(0)->setValue(45);
                           }),
        requestDialogSheet(QStringLiteral("request-settings-security"), 2,
                           [](RequestSettingsDialog& d) {
                               click(d, "securityOverride");
                               d.editor()->security()->verification()->click();
                               // Lets the page take in the first change before the next switch is
                               // clicked; a control that is still disabled would ignore the click.
                               pump(60);
                               d.editor()->security()->clientCertificate()->click();
                           }),
        requestDialogSheet(QStringLiteral("request-settings-proxy"), 3,
                           [](RequestSettingsDialog& d) {
                               click(d, "proxyOverride");
                               d.editor()->proxy()->enabled()->click();
                               pump(60);
                               d.editor()->proxy()->authentication()->click();
                           }),
        requestDialogSheet(QStringLiteral("request-settings-proxy-system"), 3,
                           [](RequestSettingsDialog& d) {
                               click(d, "proxyOverride");
                               d.editor()->proxy()->enabled()->click();
                               pump(60);
                               // End moves a closed combo box to its last entry, so the picture
                               // shows whichever proxy type is listed last. sendEvent() delivers
                               // at once and does not take ownership, so the event can live on the
                               // stack.
                               QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
                               QApplication::sendEvent(d.editor()->proxy()->type(), &end);
                           }),
        requestDialogListSheet(
            QStringLiteral("request-settings-security-tls-list"), 2,
            [](RequestSettingsDialog& d) { click(d, "securityOverride"); },
            [](RequestSettingsDialog& d) { return d.editor()->security()->minimumTls(); }),
        requestDialogListSheet(
            QStringLiteral("request-settings-proxy-type-list"), 3,
            [](RequestSettingsDialog& d) {
                // Two steps are needed before the type list can open: the section has to stop
                // inheriting and the proxy has to be on. The pumps in requestDialogListSheet
                // follow, so none is needed here.
                click(d, "proxyOverride");
                d.editor()->proxy()->enabled()->click();
            },
            [](RequestSettingsDialog& d) { return d.editor()->proxy()->type(); }),
        requestDialogSheet(QStringLiteral("request-settings-headers"), 4),
        requestDialogSheet(QStringLiteral("request-settings-advanced"), 5,
                           [](RequestSettingsDialog& d) {
                               // The retry fields depend on two switches, the section's override
                               // and then the retry switch itself, and are pictured with both
                               // clicked.
                               click(d, "retryOverride");
                               d.editor()->advanced()->retryEnabled()->click();
                           }),
        settingsDialogSheet(QStringLiteral("settings-theme"), SettingsCategory::theme),
        settingsDialogSheet(QStringLiteral("settings-request-defaults"), SettingsCategory::requestDefaults),
        settingsDialogSheet(QStringLiteral("settings-shortcuts"), SettingsCategory::shortcuts),
        scriptSettingsSheet(),
        settingsDialogSheet(QStringLiteral("settings-about"), SettingsCategory::about),
        keyCaptureSheet(),
        debugPageSheet(),
        cliHelperSheet(),
        whitelistSheet(),
        helpSheet(),
        saveRequestSheet(QStringLiteral("save-request-top"), false),
        saveRequestSheet(QStringLiteral("save-request-collection"), true),
    };
}

TOLVO_GALLERY_SHEETS(settingsSheets);

}  // namespace tolvo::gallery
