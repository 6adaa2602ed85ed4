#include "presentation/mcp/mcp_audit_log_bloc.h"

#include <stdexcept>

namespace tolvo {

McpAuditLogBloc::McpAuditLogBloc(std::shared_ptr<McpAuditRepository> repository, QObject* parent)
    : Bloc(McpAuditLogInitial{}, parent), repository_(std::move(repository)) {
    if (!repository_) throw std::invalid_argument("McpAuditLogBloc needs the audit repository");
    handleOneAtATime();
}

void McpAuditLogBloc::on(const LoadMcpAuditLog& event) {
    target_ = event;
    emitState(McpAuditLogLoading{});
    loadFirstPage();
}

void McpAuditLogBloc::on(const RefreshMcpAuditLog&) {
    if (target_) loadFirstPage();
}

void McpAuditLogBloc::loadFirstPage() {
    const auto target = *target_;
    auto repository = repository_;
    work(
        [repository, target] {
            McpAuditLogLoaded loaded;
            loaded.entries = repository->fetchAIActivity(target.collectionId, 0, target.workspaceId);
            loaded.counts = repository->countByOperationType(target.collectionId, target.workspaceId);
            loaded.hasMore = static_cast<std::int64_t>(loaded.entries.size()) == McpAuditRepository::kPageSize;
            return loaded;
        },
        [this](McpAuditLogLoaded loaded) { emitState(std::move(loaded)); },
        [this](std::exception_ptr failure) {
            emitState(McpAuditLogError{errorMessage("Failed to load AI activity", failure)});
        });
}

void McpAuditLogBloc::on(const LoadMoreMcpAuditLog&) {
    const auto* loaded = std::get_if<McpAuditLogLoaded>(&state());
    if (!target_ || !loaded || !loaded->hasMore || loaded->isLoadingMore) return;
    auto next = *loaded;
    next.isLoadingMore = true;
    emitState(next);
    const auto target = *target_;
    const auto offset = static_cast<std::int64_t>(loaded->entries.size());
    auto repository = repository_;
    work([repository, target,
          offset] { return repository->fetchAIActivity(target.collectionId, offset, target.workspaceId); },
         [this](std::vector<db::McpAuditLog> page) {
             const auto* current = std::get_if<McpAuditLogLoaded>(&state());
             if (!current) return;
             auto next = *current;
             next.hasMore = static_cast<std::int64_t>(page.size()) == McpAuditRepository::kPageSize;
             next.isLoadingMore = false;
             next.entries.insert(next.entries.end(), page.begin(), page.end());
             emitState(std::move(next));
         },
         [this](std::exception_ptr failure) {
             emitState(McpAuditLogError{errorMessage("Failed to load AI activity", failure)});
         });
}

}  // namespace tolvo
