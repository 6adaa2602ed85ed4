/*
 * Loads, searches, deletes and opens stored responses through the history repository. Loading and
 * searching pass through HistoryLoading to a freshly grouped HistoryLoaded; deletions do not edit
 * the list but queue a new load or search. Opening fetches the entry by id and hands a tab event
 * to the tabs state holder. A plain load also points the clean-up service at its workspace, until
 * close stops that service for good.
 */
#include "presentation/bloc/history/history_bloc.h"

#include "core/logging/app_logger.h"
#include "core/required.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"

namespace tolvo {

namespace {

// The function-local static creates the scoped logger on first use, not during static
// initialization.
const AppLogger& log() {
    static const AppLogger logger = AppLogger::shared().scoped("ui", "History");
    return logger;
}

// The history repository's thinning, off the UI thread, for the clean-up service.
class RepositoryCleaner : public ResponseHistoryCleaner {
public:
    explicit RepositoryCleaner(std::shared_ptr<ResponseHistoryRepository> history) : history_(std::move(history)) {}
    Future<Result<void>> cleanupOldResponses(std::int64_t workspaceId) override {
        // The task captures the repository pointer, not `this`, so it can finish even if the
        // cleaner is destroyed meanwhile.
        return runInBackground([history = history_, workspaceId]() -> Result<void> {
            try {
                history->cleanupOldResponses(workspaceId);
                return {};
            } catch (const std::exception& e) {
                // A standard exception becomes an error result, so the clean-up service sees a
                // failure as a value. The other method does the same.
                return std::unexpected(Error{"cleanup_failed", e.what()});
            }
        });
    }
    Future<Result<void>> deleteOlderThan(Clock::TimePoint cutoff, std::int64_t workspaceId) override {
        return runInBackground([history = history_, cutoff, workspaceId]() -> Result<void> {
            try {
                history->deleteOlderThan(cutoff, workspaceId);
                return {};
            } catch (const std::exception& e) {
                return std::unexpected(Error{"cleanup_failed", e.what()});
            }
        });
    }

private:
    std::shared_ptr<ResponseHistoryRepository> history_;
};

int countOf(const std::vector<HistoryItemModel>& items) {
    return static_cast<int>(items.size());
}

}  // namespace

HistoryBloc::HistoryBloc(HistoryBlocDependencies deps, QObject* parent)
    : Bloc(HistoryInitial{}, parent), deps_(std::move(deps)) {
    requireDependency(deps_.history, "HistoryBloc", "the response history repository");
    requireDependency(deps_.tabs, "HistoryBloc", "the tabs state holder");
    requireDependency(deps_.events, "HistoryBloc", "the history event bus");
    requireDependency(deps_.cleanup, "HistoryBloc", "the response clean-up service");
    requireDependency(deps_.clock, "HistoryBloc", "a clock");
    // Built after the checks because it shares the repository just verified. Each load hands this
    // same cleaner to the clean-up service.
    cleaner_ = std::make_shared<RepositoryCleaner>(deps_.history);
}

// Destruction without an explicit close still stops the clean-up, which is handed over by pointer
// and not owned here.
HistoryBloc::~HistoryBloc() {
    close();
}

void HistoryBloc::close() {
    // The flag makes a second call harmless, as when the owner calls close and the destructor
    // follows; stop then runs once.
    if (closed_) return;
    closed_ = true;
    deps_.cleanup->stop();
}

void HistoryBloc::fail(const char* prefix, std::exception_ptr failure) {
    log().error(std::string(prefix) + errorDetail(failure), {.function = "HistoryBloc"});
    emitState(HistoryError{prefix + errorDetail(failure)});
}

void HistoryBloc::on(const GetHistoryEvent& e) {
    emitState(HistoryLoading{});
    // After close a load still reads the history but no longer restarts the clean-up. Starting it
    // here on each load makes it follow the workspace loaded last.
    if (!closed_) deps_.cleanup->start(cleaner_, e.workspaceId);
    work([history = deps_.history, id = e.workspaceId] { return history->getAllHistoryItems(id); },
         [this, id = e.workspaceId](std::vector<HistoryItemModel> items) {
             // The total counts entries, not groups: five responses spread over two days give a
             // total of 5 with two groups.
             const int total = countOf(items);
             emitState(HistoryLoaded{.workspaceId = id,
                                     .groups = ResponseHistoryRepository::groupHistoryByDate(items, deps_.clock->now()),
                                     .isSearching = false,
                                     .searchQuery = std::nullopt,
                                     .totalCount = total,
                                     .selectedHistoryId = std::nullopt});
         },
         [this](std::exception_ptr failure) { fail("Failed to load history: ", failure); });
}

// Unlike a plain load, a search leaves the clean-up as it is. The query is kept in the state so
// that a deletion can repeat the same search.
void HistoryBloc::on(const SearchHistoryEvent& e) {
    emitState(HistoryLoading{});
    work([history = deps_.history, e] { return history->searchHistoryItems(e.query, e.workspaceId); },
         [this, e](std::vector<HistoryItemModel> items) {
             const int total = countOf(items);
             emitState(HistoryLoaded{.workspaceId = e.workspaceId,
                                     .groups = ResponseHistoryRepository::groupHistoryByDate(items, deps_.clock->now()),
                                     .isSearching = true,
                                     .searchQuery = e.query,
                                     .totalCount = total,
                                     .selectedHistoryId = std::nullopt});
         },
         [this](std::exception_ptr failure) { fail("Failed to search history: ", failure); });
}

void HistoryBloc::on(const ClearHistorySearchEvent& e) {
    // Leaving a search is a full load, which also resets the query and the selection.
    add(GetHistoryEvent{e.workspaceId});
}

void HistoryBloc::on(const DeleteHistoryItemEvent& e) {
    work([history = deps_.history, id = e.historyItemId] { history->deleteHistoryItem(id); },
         [this, id = e.historyItemId] {
             // Runs only once the repository has deleted the entry, so listeners on the bus do not
             // hear of a deletion that failed.
             deps_.events->emitEvent(DeleteHistoryItemEvent{id});
             // The state is read now, not when the deletion was asked for, so the refresh matches
             // the current view. If the results for "orders" are showing, "orders" is searched
             // again; if no list is loaded, nothing is refreshed.
             if (const auto* loaded = std::get_if<HistoryLoaded>(&state())) {
                 if (loaded->isSearching && loaded->searchQuery)
                     add(SearchHistoryEvent{loaded->workspaceId, *loaded->searchQuery});
                 else
                     add(GetHistoryEvent{loaded->workspaceId});
             }
         },
         [this](std::exception_ptr failure) { fail("Failed to delete history item: ", failure); });
}

void HistoryBloc::on(const DeleteAllHistoryEvent& e) {
    // The follow-up is always a full load, so a search that was showing ends here.
    work([history = deps_.history, id = e.workspaceId] { history->deleteAllHistoryItems(id); },
         [this, id = e.workspaceId] { add(GetHistoryEvent{id}); },
         [this](std::exception_ptr failure) { fail("Failed to delete all history: ", failure); });
}

void HistoryBloc::on(const OpenHistoryItemEvent& e) {
    // The entry is read from the repository rather than from the loaded list, so it opens even
    // when the current state holds no list.
    work([history = deps_.history, id = e.historyId] { return history->getHistoryItem(id); },
         [this, e](std::optional<HistoryItemModel> item) {
             if (!item) return;  // deleted meanwhile
             // The caller names the tab (a response list gives the entry's date and status, so
             // that two responses of one request are told apart); without a title, the request's.
             deps_.tabs->add(AddTabEvent{.workspaceId = e.workspaceId,
                                         .tabName = e.title.empty() ? item->name : e.title,
                                         .tabType = TabType::historyItem,
                                         .sourceId = item->id,
                                         .isNewRequest = false,
                                         .method = item->method.empty() ? "GET" : item->method,
                                         .responseFilePath = item->responseFilePath,
                                         .requestJson = std::nullopt});
             // Marks the opened entry in the list if one is loaded; in other states the tab opens
             // without a selection.
             if (const auto* loaded = std::get_if<HistoryLoaded>(&state()))
                 emitState(loaded->withSelected(e.historyId));
         },
         [this](std::exception_ptr failure) { fail("Failed to open history item: ", failure); });
}

void HistoryBloc::on(const SelectHistoryItemEvent& e) {
    // Selecting changes only the marked id and keeps groups and search. The id is not checked
    // against the list.
    if (const auto* loaded = std::get_if<HistoryLoaded>(&state())) emitState(loaded->withSelected(e.historyId));
}

}  // namespace tolvo
