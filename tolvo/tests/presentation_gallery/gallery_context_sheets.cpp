// The title bar's context selector (wide and compact) and its environment picker.
#include <QAbstractButton>
#include <QCursor>
#include <QFrame>

#include "core/event_loop.h"
#include "gallery.h"
#include "presentation/context_selector/context_selector.h"
#include "presentation/context_selector/context_switching_overlay.h"
#include "presentation/context_selector/environment_picker.h"
#include "repository/environments/environment_offline_repository.h"
#include "repository/environments/environment_repository.h"
#include "testing/event_loop_wait.h"
#include "tests/presentation_common_bloc_tabs/tabs_fixture.h"

namespace tolvo::gallery {
namespace {

// Workspace 1 with three environments, "Staging" active.
struct GalleryContext : testing::TabsWorld {
    EnvironmentRepository::VariableCache variableCache{clock, clock};
    // Both repositories use this getter, so environments written through the offline one are found
    // by the other in the same database.
    WorkspaceDatabaseGetter getter = [this] { return db; };
    std::shared_ptr<EnvironmentRepository> repository = std::make_shared<EnvironmentRepository>(
        getter, EnvironmentRepositoryOptions{.variableCache = &variableCache, .clock = &clock, .timers = &clock});
    std::shared_ptr<EnvironmentOfflineRepository> offline =
        std::make_shared<EnvironmentOfflineRepository>(getter, clock);
    // Left null until the constructor has stored the environments, so the bloc's first load
    // already finds all three.
    std::unique_ptr<EnvironmentBloc> environments;

    GalleryContext() {
        // The workspace is selected and loaded first, because the environments below are stored
        // under its id, 1.
        workspace->add(SelectWorkspace{1});
        waitUntil([this] { return std::holds_alternative<CurrentWorkspaceLoaded>(workspace->state()); });
        offline->createEnvironmentOffline("Development", 1);
        // The id is kept so that this environment can be made active after the load. The long name
        // of the next one shows how the picker treats a text that may not fit.
        const auto staging = offline->createEnvironmentOffline("Staging", 1).id;
        offline->createEnvironmentOffline("Production (EU, primary region)", 1);
        environments = std::make_unique<EnvironmentBloc>(EnvironmentBlocDependencies{.environments = repository,
                                                                                     .offline = offline,
                                                                                     .events = &environmentBus,
                                                                                     .clock = &clock,
                                                                                     .timers = &clock});
        environments->add(EnvironmentWorkspaceChangedEvent{1});
        // LoadEnvironment is a state here, not a request: it carries the loaded environments and
        // the id of the active one. The active environment is set only after it has been reached.
        runEventLoopUntil([this] { return std::holds_alternative<LoadEnvironment>(environments->state()); }, 10000);
        environments->add(SetActiveEnvironment{1, staging});
        runEventLoopUntil(
            [this] {
                // Ends as soon as some active id is set. It does not compare that id with
                // Staging's.
                const auto* loaded = std::get_if<LoadEnvironment>(&environments->state());
                return loaded && loaded->activeEnvironmentId;
            },
            10000);
    }
};

// One instance for all sheets of this file, built on first use. An environment made active by one
// sheet would still be active in the next.
GalleryContext& world() {
    static GalleryContext& instance = keep<GalleryContext>();
    return instance;
}

// The width alone decides the form of the selector: the sheets use 1100 for the wide one and 900
// for the compact one. The pointer is parked far away so that no segment is drawn as hovered.
QWidget* selectorSheet(int width) {
    QCursor::setPos(4000, 4000);
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    window->resize(width, 44);
    auto* selector = new HierarchicalContextSelector(
        {.workspace = world().workspace.get(), .environments = world().environments.get()}, window);
    selector->move(8, 6);
    window->show();
    pump(100);
    // Fitted again once the event loop has run, when the segments have had time to take in the
    // workspace and environment. The second pump lets the new size take effect before the picture
    // is taken.
    selector->adjustSize();
    pump(50);
    return window;
}

// The compact button's flyout, on its menu or on the environment view (as the shortcut opens it).
QWidget* compactFlyoutSheet(QWidget*& grab, bool environment) {
    // 900 is the width at which the selector is compact, so the segment clicked below is there.
    auto* window = selectorSheet(900);
    auto* selector = window->findChild<HierarchicalContextSelector*>();
    // The static call takes the route of the shortcut and needs no pointer to the selector; the
    // other branch clicks the button as a user would.
    if (environment)
        HierarchicalContextSelector::openEnvironmentSelector();
    else
        selector->segment(QStringLiteral("compact_segment"))->click();
    pump(100);
    // The environment view may still be loading when the flyout opens. Waiting for idle, and then
    // a little longer, gives its list time to settle.
    runEventLoopUntil([&] { return world().environments->idle(); }, 10000);
    pump(300);
    // Read last, because the flyout exists only after it has been opened.
    grab = selector->openFlyout();
    return window;
}

std::vector<Sheet> contextSheets() {
    return {
        {QStringLiteral("context_selector"), [](QWidget*&) { return selectorSheet(1100); }},
        {QStringLiteral("context_selector_compact"), [](QWidget*&) { return selectorSheet(900); }},
        {QStringLiteral("context_selector_compact_flyout"),
         [](QWidget*& grab) { return compactFlyoutSheet(grab, false); }},
        {QStringLiteral("context_selector_compact_environments"),
         [](QWidget*& grab) { return compactFlyoutSheet(grab, true); }},
        {QStringLiteral("context_switch_overlay"),
         [](QWidget*& grab) {
             // The overlay is given pointers to both channels, so they are kept for the life of
             // the program and not as locals of this lambda, which returns while the overlay still
             // exists.
             static BroadcastChannel<ContextSwitchingState>& progress = keep<BroadcastChannel<ContextSwitchingState>>();
             static SessionExpirationEventBus& sessions = keep<SessionExpirationEventBus>();
             auto* window = new QWidget;
             window->resize(480, 320);
             auto* overlay = new ContextSwitchingOverlay({.type = ContextSwitchType::toOrganization,
                                                          .progress = &progress,
                                                          .sessions = &sessions,
                                                          .timers = &world().clock},
                                                         window);
             overlay->show();
             // Published after the overlay has been created, because a broadcast reaches only
             // those already listening. Sent earlier, the loading message would be missing from
             // the picture.
             progress.publish(ContextSwitchingState::progressOf(ContextSwitchingPhase::loadingCollections,
                                                                "Loading collections for first time..."));
             pump(100);
             grab = overlay;
             return window;
         }},
        {QStringLiteral("environment_picker"),
         [](QWidget*&) {
             QCursor::setPos(4000, 4000);
             auto* window = new QWidget;
             window->setAutoFillBackground(true);
             auto* picker = new EnvironmentPickerPopover(
                 {.environments = world().environments.get(), .workspace = world().workspace.get()}, window);
             // The picker is built before its window is sized, since its width is known only then.
             // A picker 280 wide gives a window of 320, with 20 on each side.
             window->resize(picker->width() + 40, 260);  // the picker grows with the zoom
             picker->move(20, 16);
             window->show();
             // Lets a load started by the picker finish, so that the list is shown and not its
             // loading state.
             runEventLoopUntil([&] { return world().environments->idle(); }, 10000);
             pump(100);
             return window;
         }},
    };
}

TOLVO_GALLERY_SHEETS(contextSheets);

}  // namespace
}  // namespace tolvo::gallery
