#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/clock.h"
#include "core/events/event_buses.h"
#include "core/responses/response_cleanup_service.h"
#include "presentation/bloc/bloc.h"
#include "repository/history/response_history_repository.h"

namespace tolvo {

class TabsBloc;

// ---- events (DeleteHistoryItemEvent is the history event bus's own) ----

struct GetHistoryEvent {
    std::int64_t workspaceId = 0;
};
struct SearchHistoryEvent {
    std::int64_t workspaceId = 0;
    std::string query;
};
struct ClearHistorySearchEvent {
    std::int64_t workspaceId = 0;
};
struct DeleteAllHistoryEvent {
    std::int64_t workspaceId = 0;
};
struct OpenHistoryItemEvent {
    std::int64_t workspaceId = 0;
    std::int64_t historyId = 0;
    std::string title;  // the tab's name; empty: the stored request name
};
struct SelectHistoryItemEvent {
    std::int64_t historyId = 0;
};

using HistoryBlocEvent =
    std::variant<GetHistoryEvent, SearchHistoryEvent, ClearHistorySearchEvent, DeleteHistoryItemEvent,
                 DeleteAllHistoryEvent, OpenHistoryItemEvent, SelectHistoryItemEvent>;

// ---- states ----

struct HistoryInitial {
    bool operator==(const HistoryInitial&) const = default;
};
struct HistoryLoading {
    bool operator==(const HistoryLoading&) const = default;
};
struct HistoryLoaded {
    std::int64_t workspaceId = 0;
    std::vector<HistoryGroupModel> groups;
    bool isSearching = false;
    std::optional<std::string> searchQuery;
    int totalCount = 0;
    std::optional<std::int64_t> selectedHistoryId;

    HistoryLoaded withSelected(std::optional<std::int64_t> id) const {
        auto copy = *this;
        copy.selectedHistoryId = id;
        return copy;
    }
    bool operator==(const HistoryLoaded&) const = default;
};
struct HistoryError {
    std::string message;
    bool operator==(const HistoryError&) const = default;
};

using HistoryState = std::variant<HistoryInitial, HistoryLoading, HistoryLoaded, HistoryError>;

struct HistoryBlocDependencies {
    std::shared_ptr<ResponseHistoryRepository> history;
    TabsBloc* tabs = nullptr;
    HistoryEventBus* events = nullptr;
    ResponseCleanupService* cleanup = nullptr;
    const Clock* clock = nullptr;  // what "Today" and "Yesterday" are measured from
};

// The response history of the current workspace for the history panel, the welcome screen and
// the response viewer: grouped by calendar day, searched, deleted one by one or all at once,
// and opened in tabs. It keeps the history clean-up running for the workspace loaded last.
class HistoryBloc : public Bloc<HistoryBloc, HistoryBlocEvent, HistoryState> {
public:
    explicit HistoryBloc(HistoryBlocDependencies deps, QObject* parent = nullptr);
    ~HistoryBloc() override;

    // Stops the clean-up.
    void close();

private:
    friend Bloc;

    void on(const GetHistoryEvent& e);
    void on(const SearchHistoryEvent& e);
    void on(const ClearHistorySearchEvent& e);
    void on(const DeleteHistoryItemEvent& e);
    void on(const DeleteAllHistoryEvent& e);
    void on(const OpenHistoryItemEvent& e);
    void on(const SelectHistoryItemEvent& e);

    void fail(const char* prefix, std::exception_ptr failure);

    HistoryBlocDependencies deps_;
    std::shared_ptr<ResponseHistoryCleaner> cleaner_;
    bool closed_ = false;
};

}  // namespace tolvo
