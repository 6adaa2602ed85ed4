#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "presentation/theme/themed.h"

namespace tolvo {

class McpAuditLogBloc;
class McpAuditLogView;
class McpAuditRepository;

// The "AI Audit" page of a collection tab: what AI agents did with the collection in the
// current workspace, or a placeholder while no workspace is loaded.
class CollectionAiAuditPage : public Themed<QWidget> {
public:
    CollectionAiAuditPage(std::int64_t collectionId, std::optional<std::int64_t> workspaceId,
                          std::shared_ptr<McpAuditRepository> audit, const Clock& clock, QWidget* parent = nullptr);
    ~CollectionAiAuditPage() override;

    McpAuditLogView* log() const { return log_; }
    QWidget* noWorkspaceView() const { return placeholder_; }

private:
    std::unique_ptr<McpAuditLogBloc> bloc_;
    McpAuditLogView* log_ = nullptr;
    QWidget* placeholder_ = nullptr;
};

}  // namespace tolvo
