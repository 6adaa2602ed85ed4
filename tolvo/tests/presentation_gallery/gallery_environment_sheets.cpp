// The environments: the sidebar's list, an environment tab with its variables and the variable dialog.
#include <QCursor>

#include "core/encryption/encryption_manager.h"
#include "core/event_loop.h"
#include "gallery.h"
#include "presentation/environment/environment_tab_content.h"
#include "presentation/environment/environment_variable_edit_modal.h"
#include "presentation/environment/environments_list_view.h"
#include "repository/environments/environment_offline_repository.h"
#include "services/environment_sync/environment_sync_repository.h"
#include "testing/event_loop_wait.h"
#include "tests/presentation_common_bloc_tabs/tabs_fixture.h"

namespace tolvo::gallery {
namespace {

// Workspace 1 with three environments; "Dev" holds a few variables, one of them secret.
struct GalleryEnvironments : testing::TabsWorld {
    // The fixture's clock serves as both time source and timer factory. It belongs to the base
    // class and is therefore constructed before these members.
    EnvironmentRepository::VariableCache variableCache{clock, clock};
    // Reads db through this at every call instead of holding a copy, so the object must stay at
    // its address. The members below use the getter in their initializers and have to follow it.
    WorkspaceDatabaseGetter getter = [this] { return db; };
    std::shared_ptr<EnvironmentRepository> repository = std::make_shared<EnvironmentRepository>(
        getter, EnvironmentRepositoryOptions{.variableCache = &variableCache, .clock = &clock, .timers = &clock});
    std::shared_ptr<EnvironmentOfflineRepository> offline =
        std::make_shared<EnvironmentOfflineRepository>(getter, clock);
    EncryptionManager keys{clock};
    std::shared_ptr<EnvironmentSyncRepository> syncRepository = std::make_shared<EnvironmentSyncRepository>(
        getter, nullptr, repository,
        EnvironmentSyncRepository::Options{
            .encryption = &keys, .keys = {}, .clock = &clock, .events = &environmentBus});
    std::unique_ptr<EnvironmentBloc> environments;
    std::int64_t dev = 0;

    GalleryEnvironments() {
        workspace->add(SelectWorkspace{1});
        // Selecting a workspace takes effect through events. The tab added further down needs the
        // tab state, so the constructor waits until it exists.
        waitUntil([this] { return bloc->tabs() != nullptr; });
        dev = offline->createEnvironmentOffline("Dev", 1).id;
        offline->createEnvironmentOffline("Staging", 1);
        offline->createEnvironmentOffline("Production (EU, primary region)", 1);
        // Counts up with each variable: baseUrl gets 0, token 1, userId 2 and region 3. The dialog
        // sheet picks its variable by position, so reordering the table changes which one it
        // opens.
        std::int64_t order = 0;
        for (const auto& [key, type, initial, current] :
             {std::tuple{"baseUrl", "default", "https://api.example.com", ""},
              std::tuple{"token", "secret", "s3cret-token", "local-token"}, std::tuple{"userId", "default", "42", "7"},
              std::tuple{"region", "default", "", ""}})
            offline->createVariableOffline(dev, {.initialValue = initial,
                                                 .variableKey = key,
                                                 .type = type,
                                                 .visible = true,
                                                 .currentValue = std::string(current),
                                                 .orderIndex = order++});
        // Created after the rows are stored, so the load triggered by the workspace event below
        // already covers all three environments.
        environments = std::make_unique<EnvironmentBloc>(EnvironmentBlocDependencies{.environments = repository,
                                                                                     .offline = offline,
                                                                                     .events = &environmentBus,
                                                                                     .clock = &clock,
                                                                                     .timers = &clock});
        environments->add(EnvironmentWorkspaceChangedEvent{1});
        bloc->add(AddTabEvent{.workspaceId = 1, .tabName = "Dev", .tabType = TabType::environment, .sourceId = dev});
        settle();
        // Sheets read this bloc without waiting for its data, so the loaded state has to be
        // reached here, before the world is handed out.
        runEventLoopUntil([this] { return std::holds_alternative<LoadEnvironment>(environments->state()); }, 10000);
    }
    // The tab runs on system timers, unlike the bloc and the repositories with their fixture
    // clock, so its delays elapse in real time while a sheet pumps. Sync and suggestions are null,
    // and the raw pointers require the world to outlive the tab.
    EnvironmentTabDependencies tabDeps() {
        return {.environments = environments.get(),
                .workspace = workspace.get(),
                .sync = nullptr,
                .suggestions = nullptr,
                .repository = repository,
                .offline = offline,
                .syncRepository = syncRepository,
                .events = &environmentBus,
                .timers = &TimerFactory::system()};
    }
};

GalleryEnvironments& world() {
    static GalleryEnvironments& instance = keep<GalleryEnvironments>();
    return instance;
}

QWidget* windowOf(int width, int height) {
    // Puts the pointer far away so that no row or button is drawn as hovered because the mouse
    // happens to rest on it.
    QCursor::setPos(4000, 4000);
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    window->resize(width, height);
    return window;
}

std::vector<Sheet> environmentSheets() {
    return {
        {QStringLiteral("environment_list"),
         [](QWidget*&) {
             auto* window = windowOf(280, 360);
             auto* view = new EnvironmentsListView({.environments = world().environments.get(),
                                                    .tabs = world().bloc.get(),
                                                    .workspace = world().workspace.get()},
                                                   window);
             // windowOf installs no layout, so each view is sized by hand to the window. This
             // happens once; a later resize of the window would not carry over.
             view->setGeometry(window->rect());
             window->show();
             pump(100);
             return window;
         }},
        {QStringLiteral("environment_tab"),
         [](QWidget*&) {
             auto* window = windowOf(1000, 420);
             auto* tab = new EnvironmentTabContent(world().dev, world().tabDeps(), window);
             tab->setGeometry(window->rect());
             window->show();
             pump(200);
             return window;
         }},
        {QStringLiteral("environment_variable_dialog"),
         [](QWidget*& grab) {
             auto* window = windowOf(1000, 640);
             auto* tab = new EnvironmentTabContent(world().dev, world().tabDeps(), window);
             tab->setGeometry(window->rect());
             window->show();
             pump(200);
             // Read after the pump, because the tab loads its variables through the event loop.
             // With fewer than two the dialog is opened without a variable; otherwise it gets the
             // second, which by the order above is token, the secret one.
             const auto variables = tab->bloc().currentVariables();
             auto* dialog = new EnvironmentVariableEditModal(
                 tab->bloc(), *world().workspace, world().dev,
                 variables.size() > 1 ? std::optional(variables[1]) : std::nullopt, window);
             // Names the base class function, so a show declared by the modal class itself is not
             // the one called. It returns at once, which lets the sheet pump and finish while the
             // dialog is open.
             dialog->QWidget::show();
             pump(100);
             // Names the dialog as the widget to capture. The window is still returned, because it
             // holds the tab whose bloc the dialog works on.
             grab = dialog;
             return window;
         }},
    };
}

TOLVO_GALLERY_SHEETS(environmentSheets);

}  // namespace
}  // namespace tolvo::gallery
