#pragma once

#include <QWidget>

#include "presentation/mcp/mcp_audit_log_bloc.h"
#include "presentation/theme/themed.h"

class QScrollArea;
class QVBoxLayout;

namespace tolvo {

class ButtonWidget;
class TextLabel;

// The AI activity of a collection: one row per tool call or resource read, newest first, with
// counts per kind and "Load more" while older rows remain. Renders the states of its holder.
class McpAuditLogView : public Themed<QWidget> {
public:
    explicit McpAuditLogView(McpAuditLogBloc& bloc, QWidget* parent = nullptr);

    QWidget* rowsContainer() const { return rows_; }
    ButtonWidget* loadMoreButton() const { return loadMore_; }
    TextLabel* summaryLabel() const { return summary_; }
    TextLabel* messageLabel() const { return message_; }
    // The chip of an activity kind ("tool_call", ...); pressing it filters the rows.
    ButtonWidget* filterChip(const std::string& kind) const;
    ButtonWidget* clearFiltersButton() const { return clearFilters_; }
    ButtonWidget* clearAllButton() const { return clearAll_; }
    TextLabel* tilesLabel() const { return tiles_; }

protected:
    void onThemeChanged() override;

private:
    void render();
    void confirmClearAll();

    McpAuditLogBloc& bloc_;
    TextLabel* title_;
    TextLabel* summary_;
    TextLabel* message_;
    QScrollArea* scroll_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    ButtonWidget* loadMore_;
    TextLabel* tiles_;
    TextLabel* loadMoreError_;
    std::vector<std::pair<std::string, ButtonWidget*>> chips_;
    ButtonWidget* clearFilters_;
    ButtonWidget* clearAll_;
};

}  // namespace tolvo
