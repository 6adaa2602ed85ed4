/*
 * Turns events about one collection's audit log into states that a view can draw. A load stores
 * its target first, because refresh, load more and clear all read it later. Repository calls run
 * inside work(), whose callbacks emit the next state: a first page replaces everything, while a
 * further page is appended to the loaded state found when it arrives. Filters touch just the
 * loaded rows and never reach the repository.
 */
#include "presentation/mcp/mcp_audit_log_bloc.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tolvo {

McpAuditLogBloc::McpAuditLogBloc(std::shared_ptr<McpAuditRepository> repository, QObject* parent)
    : Bloc(McpAuditLogInitial{}, parent), repository_(std::move(repository)) {
    if (!repository_) throw std::invalid_argument("McpAuditLogBloc needs the audit repository");
    handleOneAtATime();
}

// A confirmation with success false is not an error here, so a user's refusal does not count as a
// failure.
bool McpAuditLogLoaded::isErrorRow(const db::McpAuditLog& row) {
    return row.operationType == "error" ||
           (!row.success && (row.operationType == "tool_call" || row.operationType == "resource_read"));
}

// A failed tool call passes under either "tool_call" or "error", and is added once even when both
// are selected.
std::vector<db::McpAuditLog> McpAuditLogLoaded::filteredLogs() const {
    if (selectedFilters.empty()) return entries;
    std::vector<db::McpAuditLog> out;
    for (const auto& e : entries) {
        // "Errors" shows the rows it counts: those marked Error, whatever their kind.
        if (selectedFilters.contains(e.operationType) || (selectedFilters.contains("error") && isErrorRow(e)))
            out.push_back(e);
    }
    return out;
}

std::int64_t McpAuditLogLoaded::countFor(const std::string& kind) const {
    const auto it = counts.find(kind);
    return it == counts.end() ? 0 : it->second;
}

// The errors figure is left out of the sum, since a failed call is already counted under its own
// kind.
std::int64_t McpAuditLogLoaded::totalOperations() const {
    std::int64_t total = 0;
    for (const auto& kind : McpAuditRepository::activityKinds()) total += countFor(kind);
    return total;
}

int McpAuditLogLoaded::loadedSuccessRatePercent() const {
    if (entries.empty()) return 100;
    const auto ok = std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.success; });
    // Rounded to the nearest whole number: 2 successes in 3 rows give 66.67, shown as 67.
    const auto percent = std::lround(100.0 * static_cast<double>(ok) / static_cast<double>(entries.size()));
    return static_cast<int>(std::clamp<long>(percent, 0, 100));
}

void McpAuditLogBloc::on(const LoadMcpAuditLog& event) {
    target_ = event;
    emitState(McpAuditLogLoading{});
    loadFirstPage({}, "Failed to load audit logs");
}

void McpAuditLogBloc::on(const RefreshMcpAuditLog&) {
    if (!target_) return;
    const auto* loaded = std::get_if<McpAuditLogLoaded>(&state());
    // Copied before Loading is emitted, because loaded points into the state being replaced. From
    // any state but Loaded the filters start empty.
    auto filters = loaded ? loaded->selectedFilters : std::set<std::string>{};
    emitState(McpAuditLogLoading{});
    loadFirstPage(std::move(filters), "Failed to refresh audit logs");
}

void McpAuditLogBloc::on(const ToggleMcpAuditFilter& event) {
    const auto* loaded = std::get_if<McpAuditLogLoaded>(&state());
    if (!loaded) return;
    auto next = *loaded;
    // erase returns 0 when the kind was not selected, and just then it is inserted.
    if (!next.selectedFilters.erase(event.kind)) next.selectedFilters.insert(event.kind);
    emitState(std::move(next));
}

void McpAuditLogBloc::on(const ClearMcpAuditFilters&) {
    const auto* loaded = std::get_if<McpAuditLogLoaded>(&state());
    if (!loaded) return;
    auto next = *loaded;
    next.selectedFilters.clear();
    emitState(std::move(next));
}

void McpAuditLogBloc::on(const ClearAllMcpAuditLogs&) {
    if (!target_) {
        // With no target there is nothing to delete, yet a state is still emitted, so a listener
        // waiting for the outcome gets one.
        emitState(McpAuditLogLoaded{});
        return;
    }
    auto repository = repository_;
    const auto workspace = target_->workspaceId;
    // The deletion covers the workspace, the reload just the target collection. No Loading state
    // comes between, so the old rows stay until the reload ends.
    work([repository, workspace] { repository->deleteAllForWorkspace(workspace); },
         [this] { loadFirstPage({}, "Failed to clear audit logs"); },
         [this](std::exception_ptr failure) {
             emitState(McpAuditLogError{errorMessage("Failed to clear audit logs", failure)});
         });
}

void McpAuditLogBloc::loadFirstPage(std::set<std::string> filters, const char* failurePrefix) {
    const auto target = *target_;
    auto repository = repository_;
    work(
        [repository, target, filters] {
            McpAuditLogLoaded loaded;
            loaded.selectedFilters = filters;
            loaded.entries = repository->fetchAIActivityAfter(target.collectionId, target.workspaceId, std::nullopt);
            loaded.counts = repository->countByOperationType(target.collectionId, target.workspaceId);
            loaded.errors = repository->countErrors(target.collectionId, target.workspaceId);
            // A full page is taken to mean more rows. If the log ends exactly there, the next
            // fetch returns none and clears the flag.
            loaded.hasMore = static_cast<std::int64_t>(loaded.entries.size()) == McpAuditRepository::kPageSize;
            return loaded;
        },
        [this](McpAuditLogLoaded loaded) { emitState(std::move(loaded)); },
        [this, failurePrefix](std::exception_ptr failure) {
            emitState(McpAuditLogError{errorMessage(failurePrefix, failure)});
        });
}

void McpAuditLogBloc::on(const LoadMoreMcpAuditLog&) {
    const auto* loaded = std::get_if<McpAuditLogLoaded>(&state());
    // The isLoadingMore check stops a second press from fetching the same page and appending it
    // twice.
    if (!target_ || !loaded || !loaded->hasMore || loaded->isLoadingMore) return;
    auto next = *loaded;
    next.isLoadingMore = true;
    next.loadMoreError.reset();
    emitState(next);
    const auto target = *target_;
    // The page after the last row shown, however many rows agents wrote since.
    std::optional<McpAuditRepository::PageCursor> after;
    if (!loaded->entries.empty())
        after = McpAuditRepository::PageCursor{.timestamp = loaded->entries.back().timestamp,
                                               .id = loaded->entries.back().id};
    auto repository = repository_;
    work([repository, target,
          after] { return repository->fetchAIActivityAfter(target.collectionId, target.workspaceId, after); },
         [this](std::vector<db::McpAuditLog> page) {
             // Read again on arrival, so that changes made meanwhile are kept; if the log is no
             // longer loaded, the page is dropped.
             const auto* current = std::get_if<McpAuditLogLoaded>(&state());
             if (!current) return;
             auto next = *current;
             next.hasMore = static_cast<std::int64_t>(page.size()) == McpAuditRepository::kPageSize;
             next.isLoadingMore = false;
             next.entries.insert(next.entries.end(), page.begin(), page.end());
             emitState(std::move(next));
         },
         [this](std::exception_ptr) {
             const auto* current = std::get_if<McpAuditLogLoaded>(&state());
             if (!current) return;
             auto next = *current;
             // The entries and hasMore stay as they were, so the same page can be asked for again.
             next.isLoadingMore = false;
             next.loadMoreError = "Unable to load more entries.";
             emitState(std::move(next));
         });
}

}  // namespace tolvo
