#pragma once

#include <QWidget>

#include <optional>

#include "core/clock.h"
#include "presentation/mcp/mcp_audit_log_bloc.h"
#include "presentation/theme/themed.h"

class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvo {

class ButtonWidget;
class GlyphView;
class ProgressRing;
class TextLabel;

// The AI activity of a collection: one row per tool call or resource read, newest first, with
// counts per kind and "Load more" while older rows remain; a row opens to its details. Renders
// the states of its holder; ages are read from `clock`.
class McpAuditLogView : public Themed<QWidget> {
public:
    McpAuditLogView(McpAuditLogBloc& bloc, const Clock& clock, QWidget* parent = nullptr);

    QWidget* rowsContainer() const { return rows_; }
    ButtonWidget* loadMoreButton() const { return loadMore_; }
    TextLabel* summaryLabel() const { return summary_; }
    QLabel* messageLabel() const { return message_; }
    // Shown while the first page loads; the loaded page and the error view are hidden then.
    ProgressRing* loadingRing() const { return loadingRing_; }
    QWidget* loadedPage() const { return loaded_; }
    // The failure of a load, a refresh or a clear-all: icon, title and message, without actions.
    QWidget* errorView() const { return errorView_; }
    GlyphView* errorIcon() const { return errorIcon_; }
    TextLabel* errorTitle() const { return errorTitle_; }
    QLabel* errorMessage() const { return errorMessage_; }
    // Stands in for "Load more" while a further page loads.
    ProgressRing* loadMoreRing() const { return loadMoreRing_; }
    // The chip of an activity kind ("tool_call", ...); pressing it filters the rows.
    QAbstractButton* filterChip(const std::string& kind) const;
    ButtonWidget* clearFiltersButton() const { return clearFilters_; }
    ButtonWidget* clearAllButton() const { return clearAll_; }
    // The value of a tile: "total", a kind ("tool_call", ...) or "success".
    TextLabel* tileValue(const std::string& key) const;
    TextLabel* lastActivityLabel() const { return lastActivity_; }
    TextLabel* timelineSubtitle() const { return timelineSubtitle_; }
    ButtonWidget* refreshButton() const { return refresh_; }
    // The row of an audit entry, which opens and closes its details when clicked.
    QWidget* row(std::int64_t id) const;
    QWidget* detail() const;

protected:
    void onThemeChanged() override;

private:
    void render();
    void confirmClearAll();
    void toggle(std::int64_t id);
    void restyleTiles();

    McpAuditLogBloc& bloc_;
    const Clock& clock_;
    // The one row whose details are open; the view's own, not the holder's.
    std::optional<std::int64_t> expanded_;
    QWidget* loading_;
    ProgressRing* loadingRing_;
    QWidget* errorView_;
    GlyphView* errorIcon_;
    TextLabel* errorTitle_;
    QLabel* errorMessage_;
    QWidget* loaded_;
    TextLabel* title_;
    GlyphView* titleIcon_;
    TextLabel* lastActivity_;
    TextLabel* timelineTitle_;
    TextLabel* timelineSubtitle_;
    ButtonWidget* refresh_;
    TextLabel* summary_;
    QLabel* message_;
    QScrollArea* scroll_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    ButtonWidget* loadMore_;
    QWidget* tiles_;
    std::vector<std::pair<std::string, TextLabel*>> tileValues_;
    TextLabel* loadMoreError_;
    ProgressRing* loadMoreRing_;
    std::vector<std::pair<std::string, QAbstractButton*>> chips_;
    ButtonWidget* clearFilters_;
    ButtonWidget* clearAll_;
};

}  // namespace tolvo
