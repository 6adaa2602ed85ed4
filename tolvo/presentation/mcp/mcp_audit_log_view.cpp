#include "presentation/mcp/mcp_audit_log_view.h"

#include <QDateTime>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/dialogs/dialog_parts.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"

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
        message_->setText(QStringLiteral("No AI activity yet."));
        message_->setVisible(loaded->entries.empty());
        int at = 0;
        for (const auto& entry : loaded->entries) rowsLayout_->insertWidget(at++, new AuditRow(entry, rows_));
        loadMore_->setVisible(loaded->hasMore);
        loadMore_->setEnabled(!loaded->isLoadingMore);
    }
    message_->setAccessibleName(message_->text());
}

void McpAuditLogView::onThemeChanged() {
    auto& t = theme();
    title_->setStyle(AppTextStyles::fluentSubtitle(t));
    summary_->setStyle(AppTextStyles::fluentCaption(t, AppTextStyles::secondaryText(t).color));
    message_->setStyle(AppTextStyles::secondaryText(t));
}

}  // namespace tolvo
