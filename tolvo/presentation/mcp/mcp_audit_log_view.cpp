#include "presentation/mcp/mcp_audit_log_view.h"

#include <QDateTime>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/event_loop.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"

namespace tolvo {
namespace {

QString kindLabel(const std::string& kind) {
    if (kind == "tool_call") return QStringLiteral("Tool call");
    if (kind == "resource_read") return QStringLiteral("Resource read");
    if (kind == "confirmation") return QStringLiteral("Confirmation");
    if (kind == "error") return QStringLiteral("Error");
    return QString::fromStdString(kind);
}

QString countsText(const std::map<std::string, std::int64_t>& counts) {
    auto count = [&](const char* kind) {
        auto it = counts.find(kind);
        return it == counts.end() ? std::int64_t{0} : it->second;
    };
    const auto calls = count("tool_call");
    const auto reads = count("resource_read");
    return QStringLiteral("%1 tool call%2 \u00B7 %3 resource read%4")
        .arg(calls)
        .arg(calls == 1 ? QString() : QStringLiteral("s"))
        .arg(reads)
        .arg(reads == 1 ? QString() : QStringLiteral("s"));
}

struct Category {
    const char* kind;
    const char* label;
};
constexpr Category kCategories[] = {{"tool_call", "Tool Calls"},
                                    {"resource_read", "Resource Reads"},
                                    {"confirmation", "Confirmations"},
                                    {"error", "Errors"}};

QString tilesText(const McpAuditLogLoaded& loaded) {
    QStringList parts{QStringLiteral("Total ops %1").arg(loaded.totalOperations())};
    for (const auto& c : kCategories) {
        parts << QStringLiteral("%1 %2").arg(QString::fromUtf8(c.label)).arg(loaded.countFor(c.kind));
    }
    parts << QStringLiteral("Success rate %1%").arg(loaded.loadedSuccessRatePercent());
    return parts.join(QStringLiteral(" \u00B7 "));
}

// One audit row: a mark for success or failure, what was used, when and how long it took.
class AuditRow : public Themed<QWidget> {
public:
    AuditRow(const db::McpAuditLog& entry, QWidget* parent) : Themed<QWidget>(parent), success_(entry.success) {
        setObjectName(QStringLiteral("mcpAuditRow%1").arg(entry.id));
        auto* row = rowOf(this, 10);
        row->setContentsMargins(12, 8, 12, 8);
        mark_ = new GlyphView(entry.success ? glyph::kCheckMark : glyph::kWarning, 14, this);
        row->addWidget(mark_, 0, Qt::AlignTop);
        auto* texts = new QWidget(this);
        auto* column = columnOf(texts, 2);
        const auto what = entry.toolName ? *entry.toolName : entry.resourceUri.value_or(entry.method);
        name_ = new TextLabel(QString::fromStdString(what), texts);
        name_->setObjectName(QStringLiteral("mcpAuditRowName"));
        name_->setAccessibleName(name_->text());
        column->addWidget(name_);
        const auto when = QDateTime::fromSecsSinceEpoch(entry.timestamp.secondsSinceEpoch())
                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QString detail = kindLabel(entry.operationType) + QStringLiteral(" \u00B7 ") + when;
        if (entry.durationMs) detail += QStringLiteral(" \u00B7 %1 ms").arg(*entry.durationMs);
        detail_ = new TextLabel(detail, texts);
        detail_->setObjectName(QStringLiteral("mcpAuditRowDetail"));
        detail_->setAccessibleName(detail);
        column->addWidget(detail_);
        if (entry.errorMessage) {
            error_ = new QLabel(QString::fromStdString(*entry.errorMessage), texts);
            error_->setObjectName(QStringLiteral("mcpAuditRowError"));
            error_->setAccessibleName(error_->text());
            error_->setWordWrap(true);
            error_->setTextFormat(Qt::PlainText);
            column->addWidget(error_);
        }
        row->addWidget(texts, 1);
        onThemeChanged();
    }

protected:
    void onThemeChanged() override {
        auto& t = theme();
        mark_->setColor(success_ ? QColor(0x10, 0x7C, 0x10) : AppTextStyles::errorText(t).color);
        name_->setStyle(AppTextStyles::fluentBodyStrong(t));
        detail_->setStyle(AppTextStyles::fluentCaption(t, AppTextStyles::secondaryText(t).color));
        if (error_) restyleLabel(error_, AppTextStyles::errorText(t));
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(isDarkTheme() ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xE5, 0xE5, 0xE5));
        p.drawLine(rect().bottomLeft(), rect().bottomRight());
    }

private:
    bool success_;
    GlyphView* mark_;
    TextLabel* name_;
    TextLabel* detail_;
    QLabel* error_ = nullptr;
};

}  // namespace

McpAuditLogView::McpAuditLogView(McpAuditLogBloc& bloc, QWidget* parent) : Themed<QWidget>(parent), bloc_(bloc) {
    setObjectName(QStringLiteral("mcpAuditLogView"));
    setAccessibleName(QStringLiteral("AI activity"));
    auto* column = columnOf(this, 8);
    column->setContentsMargins(16, 16, 16, 16);
    title_ = new TextLabel(QStringLiteral("AI activity"), this);
    title_->setObjectName(QStringLiteral("mcpAuditLogTitle"));
    title_->setAccessibleName(title_->text());
    column->addWidget(title_);
    summary_ = new TextLabel(QString(), this);
    summary_->setObjectName(QStringLiteral("mcpAuditLogSummary"));
    column->addWidget(summary_);
    message_ = new TextLabel(QString(), this);
    message_->setObjectName(QStringLiteral("mcpAuditLogMessage"));
    column->addWidget(message_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("mcpAuditLogScroll"));
    scroll_->setAccessibleName(QStringLiteral("AI activity entries"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    rows_ = new QWidget;
    rows_->setObjectName(QStringLiteral("mcpAuditLogRows"));
    rowsLayout_ = columnOf(rows_, 0);
    rowsLayout_->addStretch(1);
    scroll_->setWidget(rows_);
    column->addWidget(scroll_, 1);

    loadMore_ = makeButton(
        QStringLiteral("Load more"), ButtonVariant::secondary, ButtonSize::small,
        [this] { bloc_.add(LoadMoreMcpAuditLog{}); }, std::nullopt, this);
    loadMore_->setObjectName(QStringLiteral("mcpAuditLogLoadMore"));
    loadMore_->setAccessibleName(QStringLiteral("Load more"));
    column->addWidget(loadMore_, 0, Qt::AlignHCenter);
    loadMoreError_ = new TextLabel(QString(), this);
    loadMoreError_->setObjectName(QStringLiteral("mcpAuditLogLoadMoreError"));
    column->addWidget(loadMoreError_, 0, Qt::AlignHCenter);

    tiles_ = new TextLabel(QString(), this);
    tiles_->setObjectName(QStringLiteral("mcpAuditLogTiles"));
    column->insertWidget(2, tiles_);
    auto* chips = new QWidget(this);
    chips->setObjectName(QStringLiteral("mcpAuditLogFilters"));
    auto* chipRow = rowOf(chips, 6);
    for (const auto& c : kCategories) {
        const std::string kind = c.kind;
        auto* chip = makeButton(
            QString::fromUtf8(c.label), ButtonVariant::secondary, ButtonSize::small,
            [this, kind] { bloc_.add(ToggleMcpAuditFilter{kind}); }, std::nullopt, chips);
        chip->setObjectName(QStringLiteral("mcpAuditFilter_%1").arg(QString::fromStdString(kind)));
        chip->setAccessibleName(QString::fromUtf8(c.label));
        chipRow->addWidget(chip);
        chips_.emplace_back(kind, chip);
    }
    clearFilters_ = makeButton(
        QStringLiteral("Clear filters"), ButtonVariant::secondary, ButtonSize::small,
        [this] { bloc_.add(ClearMcpAuditFilters{}); }, std::nullopt, chips);
    clearFilters_->setObjectName(QStringLiteral("mcpAuditClearFilters"));
    clearFilters_->setAccessibleName(QStringLiteral("Clear filters"));
    chipRow->addWidget(clearFilters_);
    chipRow->addStretch(1);
    column->insertWidget(3, chips);
    clearAll_ = makeButton(
        QStringLiteral("Clear all logs"), ButtonVariant::danger, ButtonSize::small, [this] { confirmClearAll(); },
        std::nullopt, this);
    clearAll_->setObjectName(QStringLiteral("mcpAuditClearAll"));
    clearAll_->setAccessibleName(QStringLiteral("Clear all logs"));
    column->addWidget(clearAll_, 0, Qt::AlignRight);

    connect(&bloc_, &BlocBase::changed, this, [this] { render(); });
    render();
    onThemeChanged();
}

void McpAuditLogView::render() {
    while (rowsLayout_->count() > 1) {
        auto* item = rowsLayout_->takeAt(0);
        if (auto* w = item->widget()) w->deleteLater();
        delete item;
    }
    const auto& state = bloc_.state();
    loadMore_->setVisible(false);
    loadMoreError_->setVisible(false);
    tiles_->setVisible(false);
    clearAll_->setVisible(false);
    clearFilters_->setVisible(false);
    for (auto& [kind, chip] : chips_) chip->setVisible(false);
    summary_->setVisible(false);
    message_->setVisible(true);
    if (std::holds_alternative<McpAuditLogInitial>(state) || std::holds_alternative<McpAuditLogLoading>(state)) {
        message_->setText(QStringLiteral("Loading AI activity\u2026"));
    } else if (const auto* error = std::get_if<McpAuditLogError>(&state)) {
        message_->setText(QString::fromStdString(error->message));
    } else if (const auto* loaded = std::get_if<McpAuditLogLoaded>(&state)) {
        summary_->setText(countsText(loaded->counts));
        summary_->setAccessibleName(summary_->text());
        summary_->setVisible(true);
        tiles_->setText(tilesText(*loaded));
        tiles_->setAccessibleName(tiles_->text());
        tiles_->setVisible(true);
        for (auto& [kind, chip] : chips_) {
            chip->setVisible(true);
            auto props = ButtonProps{
                .text = chip->accessibleName(),
                .onPressed = [this, kind = kind] { bloc_.add(ToggleMcpAuditFilter{kind}); },
                .variant = loaded->selectedFilters.contains(kind) ? ButtonVariant::primary : ButtonVariant::secondary,
                .size = ButtonSize::small};
            chip->setProps(props);
        }
        clearFilters_->setVisible(!loaded->selectedFilters.empty());
        const auto shown = loaded->filteredLogs();
        if (shown.empty()) {
            message_->setText(loaded->selectedFilters.empty()
                                  ? QStringLiteral("No AI activity yet.\nAudit entries appear once Claude Code or "
                                                   "another MCP client uses this collection's data.")
                                  : QStringLiteral("No entries match your filters.\nClear the filter chips above to "
                                                   "see the full timeline."));
        }
        message_->setVisible(shown.empty());
        int at = 0;
        for (const auto& entry : shown) rowsLayout_->insertWidget(at++, new AuditRow(entry, rows_));
        loadMore_->setVisible(loaded->hasMore || loaded->loadMoreError.has_value());
        loadMore_->setEnabled(!loaded->isLoadingMore);
        if (loaded->loadMoreError) {
            loadMoreError_->setText(QString::fromStdString(*loaded->loadMoreError));
            loadMoreError_->setAccessibleName(loadMoreError_->text());
            loadMoreError_->setVisible(true);
        }
        clearAll_->setVisible(!loaded->entries.empty() || !loaded->counts.empty());
    }
    message_->setAccessibleName(message_->text());
}

ButtonWidget* McpAuditLogView::filterChip(const std::string& kind) const {
    for (const auto& [k, chip] : chips_) {
        if (k == kind) return chip;
    }
    return nullptr;
}

void McpAuditLogView::confirmClearAll() {
    QPointer<McpAuditLogView> self(this);
    CommonDeletionDialog::show(
        window(), QStringLiteral("Delete all audit logs?"),
        QStringLiteral("This cannot be undone and impacts forensic review. The AI activity of every collection in "
                       "this workspace will be erased; other workspaces keep theirs."),
        QStringLiteral("Delete all"), [self](std::function<void(bool)> done) {
            if (!self) return done(false);
            auto& bloc = self->bloc_;
            // Closes once the log is shown again (or its failure); a dialog left open can be tried again.
            auto finished = std::make_shared<bool>(false);
            auto subscription = std::make_shared<Subscription>();
            *subscription = bloc.listen([finished, done, subscription](const McpAuditLogState& state) {
                if (*finished) return;
                if (!std::holds_alternative<McpAuditLogLoaded>(state) &&
                    !std::holds_alternative<McpAuditLogError>(state))
                    return;
                *finished = true;
                done(true);
                postToEventLoop([subscription] { subscription->cancel(); });
            });
            QTimer::singleShot(10000, self, [finished, done, subscription] {
                if (*finished) return;
                *finished = true;
                subscription->cancel();
                done(false);
            });
            bloc.add(ClearAllMcpAuditLogs{});
        });
}

void McpAuditLogView::onThemeChanged() {
    auto& t = theme();
    tiles_->setStyle(AppTextStyles::fluentBodyStrong(t));
    loadMoreError_->setStyle(AppTextStyles::errorText(t));
    title_->setStyle(AppTextStyles::fluentSubtitle(t));
    summary_->setStyle(AppTextStyles::fluentCaption(t, AppTextStyles::secondaryText(t).color));
    message_->setStyle(AppTextStyles::secondaryText(t));
}

}  // namespace tolvo
