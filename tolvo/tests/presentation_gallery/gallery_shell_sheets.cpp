// The application shell: the loading screens and the home page of the local workspace.
#include <QApplication>

#include "core/event_loop.h"
#include "gallery.h"
#include "presentation/home/home_page.h"
#include "presentation/home/loading_screens.h"
#include "testing/event_loop_wait.h"
#include "tests/services_context/context_fixture.h"

namespace tolvo::gallery {
namespace {

// A workspace context of its own for the home page, with the local workspace loaded.
struct ShellFixture {
    // Has to stay above the workspace member: members are initialised in declaration order, and
    // the workspace is given pointers into this context.
    testing::ContextFixture context;
    CurrentWorkspaceBloc workspace{CurrentWorkspaceBloc::Dependencies{
        .accounts = context.accounts, .manager = &context.manager, .sync = nullptr, .clock = &context.clock}};
    ShellFixture() {
        workspace.add(SetLocalWorkspace{});
        // The event is handled asynchronously, so the constructor runs the event loop until the
        // state is loaded, with a limit of 5000.
        runEventLoopUntil([this] { return std::holds_alternative<CurrentWorkspaceLoaded>(workspace.state()); }, 5000);
    }
};

// Created on first use; both home sheets then share this one loaded workspace.
ShellFixture& shell() {
    static ShellFixture& fixture = keep<ShellFixture>();
    return fixture;
}

QWidget* homePage(QWidget*& grab, int width) {
    // No separate widget is singled out; the page returned is the whole picture.
    grab = nullptr;
    HomePageParts parts;
    parts.workspace = &shell().workspace;
    parts.clock = &Clock::system();
    // One add action is filled in: its condition holds at every call and its handler does nothing.
    parts.addActions[SliderSelection::collection] = {[] { return true; }, [] {}, QString()};
    auto* page = new MyWindowsHomePage(std::move(parts));
    page->resize(width, 720);
    return page;
}

// The two home sheets differ in width alone, 1280 against 780, at the same height of 720.
std::vector<Sheet> shellSheets() {
    return {
        {QStringLiteral("shell_loading_plain"),
         [](QWidget*&) {
             auto* w = new LoadingScreen(LoadingScreen::Kind::plain);
             w->resize(900, 600);
             return static_cast<QWidget*>(w);
         }},
        {QStringLiteral("shell_loading_workspace"),
         [](QWidget*&) {
             auto* w = new LoadingScreen(LoadingScreen::Kind::themed);
             w->resize(900, 600);
             return static_cast<QWidget*>(w);
         }},
        {QStringLiteral("shell_home"), [](QWidget*& grab) { return homePage(grab, 1280); }},
        {QStringLiteral("shell_home_narrow"), [](QWidget*& grab) { return homePage(grab, 780); }},
    };
}

TOLVO_GALLERY_SHEETS(shellSheets);

}  // namespace
}  // namespace tolvo::gallery
