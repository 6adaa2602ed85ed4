// The history panel: entries of three days, one of them opened in a tab.
#include <QApplication>
#include <QCursor>

#include "core/event_loop.h"
#include "gallery.h"
#include "model/date_time.h"
#include "presentation/history/history_view.h"
#include "testing/event_loop_wait.h"
#include "tests/presentation_common_bloc_tabs/tabs_fixture.h"

namespace tolvo::gallery {
namespace {

// Adds a history store and its bloc to the database, clock, workspace and tabs of the base. The
// bloc keeps raw pointers to the cleanup service, the clock and the tabs; being declared last it
// is destroyed first, while all of them still exist. Keep that order.
struct GalleryHistory : testing::TabsWorld {
    ResponseCleanupService cleanup{clock, clock};
    std::shared_ptr<ResponseHistoryRepository> history =
        std::make_shared<ResponseHistoryRepository>(fixedWorkspaceDatabase(db), &responseFiles, &clock);
    std::unique_ptr<HistoryBloc> historyBloc;

    GalleryHistory() {
        // The clock is fixed before any entry is written, so the grouping by day does not depend
        // on when the gallery runs. Seen from 15:00 on the 12th, two entries are from the same
        // day, two from the day before and one is ten days old.
        clock.setNow(localTime(2025, 6, 12, 15, 0));
        workspace->add(SelectWorkspace{1});
        // Selecting the workspace takes effect through the event loop. The tabs have to exist
        // before the history bloc is given them and asked to open an entry.
        waitUntil([this] { return bloc->tabs() != nullptr; });
        std::int64_t id = 100;
        for (const auto& [name, method, url, when] :
             {std::tuple{"List users", "GET", "https://api.example.com/users", localTime(2025, 6, 12, 14, 0)},
              std::tuple{"Create user", "POST", "https://api.example.com/users", localTime(2025, 6, 12, 11, 30)},
              std::tuple{"Update a budget with a rather long name", "PUT",
                         "https://api.example.com/budgets/7?expand=lines&currency=EUR", localTime(2025, 6, 11, 9, 0)},
              std::tuple{"Remove token", "DELETE", "https://api.example.com/tokens/abc", localTime(2025, 6, 11, 8, 0)},
              std::tuple{"Health", "HEAD", "", localTime(2025, 6, 2, 8, 0)}}) {
            db::ResponseHistoryCompanion h;
            // The increment comes first, so the five rows get the ids 101 to 105 in the order
            // listed. The event below relies on this: 102 is "Create user".
            h.id = ++id;
            h.requestName = std::string(name);
            h.requestMethod = std::string(method);
            h.requestUrl = std::string(url);
            h.requestData = std::string("{}");
            h.workspaceId = std::optional<std::int64_t>(1);
            h.responseFilePath = std::string("/tmp/gallery-history.json");
            h.timestamp = db::DateTime::fromTimePoint(when);
            db->responseHistory().insert(h);
        }
        // Created only after all the rows are in the database, so its first load cannot miss one.
        historyBloc = std::make_unique<HistoryBloc>(HistoryBlocDependencies{
            .history = history, .tabs = bloc.get(), .events = &historyBus, .cleanup = &cleanup, .clock = &clock});
        // Workspace 1 and entry 102, the second row inserted. Adding or moving a row above it
        // means changing this id too.
        historyBloc->add(OpenHistoryItemEvent{1, 102, "Create user"});
        // Opening an entry involves both blocs, so the wait ends only when neither has work left.
        runEventLoopUntil([this] { return historyBloc->idle() && bloc->idle(); }, 10000);
        settle();
    }
};

// Built on the first call, when a sheet is made, and then shared. Both sheets see the same rows
// and the same opened entry.
GalleryHistory& world() {
    static GalleryHistory& instance = keep<GalleryHistory>();
    return instance;
}

Sheet panelSheet(QString name, bool focused) {
    return {std::move(name), [focused](QWidget*&) {
                // The pointer is sent far outside the 300 by 420 window, since an entry that
                // happened to lie under it would be drawn as hovered.
                QCursor::setPos(4000, 4000);
                auto* window = new QWidget;
                window->setAutoFillBackground(true);
                window->resize(300, 420);
                auto* view = new HistoryView({.history = world().historyBloc.get(),
                                              .tabs = world().bloc.get(),
                                              .workspace = world().workspace.get()},
                                             window);
                // No layout is used: the view is sized once to the window, which must therefore
                // have its final size by now.
                view->setGeometry(window->rect());
                window->show();
                // Without this wait the picture could show the loading state. The bloc is shared,
                // so the second sheet may find it loaded already.
                runEventLoopUntil([] { return std::holds_alternative<HistoryLoaded>(world().historyBloc->state()); },
                                  10000);
                // Reached by Tab: the first entry shows where the keys are.
                if (focused) {
                    // The window has to be active first; otherwise setFocus only notes the view as
                    // the one to focus later.
                    QApplication::setActiveWindow(window);
                    view->setFocus(Qt::TabFocusReason);
                }
                pump(100);
                return window;
            }};
}

std::vector<Sheet> historySheets() {
    // The same panel twice, without and with the keyboard focus.
    return {panelSheet(QStringLiteral("history_panel"), false),
            panelSheet(QStringLiteral("history_panel_focused"), true)};
}

TOLVO_GALLERY_SHEETS(historySheets);

}  // namespace
}  // namespace tolvo::gallery
