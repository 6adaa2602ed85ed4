#include "presentation/mcp/mcp_audit_log_view.h"

#include "presentation/mcp/audit_sanitization_diff_view.h"

#include <QDateTime>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/event_loop.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/mcp/relative_time.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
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
    return QString::fromStdString(kind).replace(QLatin1Char('_'), QLatin1Char(' '));
}

// The tool in words ("send_request" reads "Send request"), else the resource, else the kind.
QString rowTitle(const db::McpAuditLog& entry) {
    if (entry.toolName && !entry.toolName->empty()) {
        auto text = QString::fromStdString(*entry.toolName).replace(QLatin1Char('_'), QLatin1Char(' '));
        text[0] = text[0].toUpper();
        return text;
    }
    if (entry.resourceUri && !entry.resourceUri->empty()) return QString::fromStdString(*entry.resourceUri);
    return kindLabel(entry.operationType);
}

QString rowSubtitle(const db::McpAuditLog& entry) {
    QStringList parts;
    if (entry.statusCode) parts << QString::number(*entry.statusCode);
    if (entry.durationMs) parts << QStringLiteral("%1 ms").arg(*entry.durationMs);
    parts << kindLabel(entry.operationType);
    return parts.join(QStringLiteral(" \u00B7 "));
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
    QColor dark;
    QColor light;
};
const Category kCategories[] = {{"tool_call", "Tool Calls", QColor(0x4F, 0xC3, 0xF7), QColor(0x00, 0x78, 0xD4)},
                                {"resource_read", "Resource Reads", QColor(0x4F, 0xC3, 0xF7), QColor(0x00, 0x78, 0xD4)},
                                {"confirmation", "Confirmations", QColor(0xE8, 0xA3, 0x17), QColor(0xD4, 0x92, 0x0A)},
                                {"error", "Errors", QColor(0xFF, 0x6B, 0x6B), QColor(0xD1, 0x34, 0x38)}};

const Category& categoryOf(const std::string& kind) {
    for (const auto& c : kCategories) {
        if (kind == c.kind) return c;
    }
    return kCategories[0];
}

QColor errorColor(bool dark) {
    return dark ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xD1, 0x34, 0x38);
}
QColor successColor(bool dark) {
    return dark ? QColor(0x54, 0xB0, 0x54) : QColor(0x0F, 0x7B, 0x0F);
}

std::chrono::milliseconds ageOf(const db::DateTime& when, const Clock& clock) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - when.instant);
}

QString shortAge(const db::DateTime& when, const Clock& clock) {
    return QString::fromStdString(RelativeTime::shortForm(ageOf(when, clock)));
}

// The local time with milliseconds and no zone: 2024-05-01T14:03:09.000.
QString localTimestamp(const db::DateTime& when) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.instant.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

TextLabel* namedLabel(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = new TextLabel(text, parent);
    label->setObjectName(objectName);
    label->setAccessibleName(text);
    return label;
}

// A selectable value line of the details.
QLabel* valueLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("mcpAuditDetailValue"));
    label->setAccessibleName(text);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

// The lines of one entry: when, what, how it went and what was kept of it.
class AuditDetail : public Themed<QWidget> {
public:
    AuditDetail(const db::McpAuditLog& entry, const Clock& clock, QWidget* parent)
        : Themed<QWidget>(parent), success_(entry.success) {
        setObjectName(QStringLiteral("mcpAuditDetail"));
        setAccessibleName(QStringLiteral("Entry details"));
        grid_ = new QGridLayout(this);
        grid_->setContentsMargins(48, 4, 12, 10);
        grid_->setHorizontalSpacing(8);
        grid_->setVerticalSpacing(4);
        grid_->setColumnMinimumWidth(0, 96);
        grid_->setColumnStretch(1, 1);
        line(QStringLiteral("Timestamp"), localTimestamp(entry.timestamp));
        line(QStringLiteral("Relative"), QString::fromStdString(RelativeTime::longForm(ageOf(entry.timestamp, clock))));
        line(QStringLiteral("Method"), QString::fromStdString(entry.method));
        const auto optional = [&](const char* label, const std::optional<std::string>& value) {
            if (value && !value->empty()) line(QString::fromUtf8(label), QString::fromStdString(*value));
        };
        optional("Tool", entry.toolName);
        optional("Resource", entry.resourceUri);
        optional("Request id", entry.requestId);
        status_ = line(QStringLiteral("Status"), entry.success ? QStringLiteral("Success") : QStringLiteral("Error"));
        if (entry.statusCode) line(QStringLiteral("Status code"), QString::number(*entry.statusCode));
        if (entry.durationMs) line(QStringLiteral("Duration"), QStringLiteral("%1 ms").arg(*entry.durationMs));
        const int row = grid_->rowCount();
        if (entry.errorMessage && !entry.errorMessage->empty()) {
            error_ = valueLabel(QString::fromStdString(*entry.errorMessage), this);
            error_->setObjectName(QStringLiteral("mcpAuditDetailError"));
            error_->setContentsMargins(8, 6, 8, 6);
            error_->setAutoFillBackground(true);
            grid_->addWidget(error_, row, 0, 1, 2);
        }
        if (entry.detailsJson && !entry.detailsJson->empty()) {
            auto* title = namedLabel(QStringLiteral("Details"), QStringLiteral("mcpAuditDetailsTitle"), this);
            labels_.push_back(title);
            grid_->addWidget(title, row + 1, 0, 1, 2);
            // The stored text as it is: reformatting it could hide what was actually kept.
            details_ = new QPlainTextEdit(QString::fromStdString(*entry.detailsJson), this);
            details_->setObjectName(QStringLiteral("mcpAuditDetailsText"));
            details_->setAccessibleName(QStringLiteral("Details"));
            details_->setReadOnly(true);
            details_->setMaximumHeight(200);
            grid_->addWidget(details_, row + 2, 0, 1, 2);
        }
        if (entry.originalBody && entry.sanitizedBody)
            grid_->addWidget(new AuditSanitizationDiffView(entry, this), row + 3, 0, 1, 2);
        onThemeChanged();
    }

protected:
    void onThemeChanged() override {
        auto& t = theme();
        const bool dark = isDarkTheme();
        for (auto* label : labels_)
            label->setStyle(AppTextStyles::fluentCaption(t, AppTextStyles::secondaryText(t).color));
        for (auto* value : values_) restyleLabel(value, AppTextStyles::fluentBody(t));
        if (status_)
            restyleLabel(status_, AppTextStyles::fluentBody(t, success_ ? successColor(dark) : errorColor(dark)));
        if (error_) {
            restyleLabel(error_, AppTextStyles::fluentBody(t, errorColor(dark)));
            auto palette = error_->palette();
            auto tint = errorColor(dark);
            tint.setAlpha(dark ? 40 : 24);
            palette.setColor(QPalette::Window, tint);
            error_->setPalette(palette);
        }
        if (details_) {
            const auto style = AppTextStyles::codeText(t);
            QFont font(style.family);
            font.setPixelSize(static_cast<int>(style.size));
            details_->setFont(font);
        }
    }

private:
    QLabel* line(const QString& label, const QString& value) {
        const int row = grid_->rowCount();
        auto* name = namedLabel(label, QStringLiteral("mcpAuditDetailLabel"), this);
        labels_.push_back(name);
        grid_->addWidget(name, row, 0, Qt::AlignTop);
        auto* shown = valueLabel(value, this);
        values_.push_back(shown);
        grid_->addWidget(shown, row, 1);
        return shown;
    }

    bool success_;
    QGridLayout* grid_;
    std::vector<TextLabel*> labels_;
    std::vector<QLabel*> values_;
    QLabel* status_ = nullptr;
    QLabel* error_ = nullptr;
    QPlainTextEdit* details_ = nullptr;
};

// One audit row: its kind's badge, what was used and how it went, its age, and a chevron.
class AuditRow : public Themed<QWidget> {
public:
    AuditRow(const db::McpAuditLog& entry, const Clock& clock, bool expanded, std::function<void()> onClick,
             QWidget* parent)
        : Themed<QWidget>(parent),
          success_(entry.success),
          category_(categoryOf(entry.operationType)),
          onClick_(std::move(onClick)) {
        setObjectName(QStringLiteral("mcpAuditRow%1").arg(entry.id));
        setAccessibleName(rowTitle(entry));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        auto* row = rowOf(this, 10);
        row->setContentsMargins(12, 8, 12, 8);
        // The round badge is painted behind its holder; the glyph sits in its middle.
        badgeHolder_ = new QWidget(this);
        badgeHolder_->setFixedSize(28, 28);
        auto* centre = columnOf(badgeHolder_, 0);
        centre->setContentsMargins(0, 0, 0, 0);
        badge_ = new GlyphView(entry.success ? glyph::kCode : glyph::kWarning, 14, badgeHolder_);
        badge_->setObjectName(QStringLiteral("mcpAuditRowBadge"));
        centre->addWidget(badge_, 0, Qt::AlignCenter);
        row->addWidget(badgeHolder_, 0, Qt::AlignTop);
        auto* texts = new QWidget(this);
        auto* column = columnOf(texts, 2);
        name_ = namedLabel(rowTitle(entry), QStringLiteral("mcpAuditRowName"), texts);
        column->addWidget(name_);
        detail_ = namedLabel(rowSubtitle(entry), QStringLiteral("mcpAuditRowDetail"), texts);
        column->addWidget(detail_);
        if (entry.errorMessage && !entry.errorMessage->empty()) {
            error_ = new QLabel(QString::fromStdString(*entry.errorMessage), texts);
            error_->setObjectName(QStringLiteral("mcpAuditRowError"));
            error_->setAccessibleName(error_->text());
            error_->setWordWrap(true);
            error_->setTextFormat(Qt::PlainText);
            error_->setMaximumHeight(error_->fontMetrics().lineSpacing() * 2 + 2);
            column->addWidget(error_);
        }
        row->addWidget(texts, 1);
        auto* side = new QWidget(this);
        auto* sideColumn = columnOf(side, 2);
        auto* pill = new StatusPill(entry.success ? QStringLiteral("Success") : QStringLiteral("Error"),
                                    entry.success ? StatusPillVariant::success : StatusPillVariant::error, std::nullopt,
                                    false, side);
        pill->setObjectName(QStringLiteral("mcpAuditRowStatus"));
        pill->setAccessibleName(entry.success ? QStringLiteral("Success") : QStringLiteral("Error"));
        sideColumn->addWidget(pill, 0, Qt::AlignRight);
        age_ = namedLabel(shortAge(entry.timestamp, clock), QStringLiteral("mcpAuditRowAge"), side);
        age_->setAlignment(Qt::AlignRight);
        sideColumn->addWidget(age_, 0, Qt::AlignRight);
        row->addWidget(side, 0, Qt::AlignTop);
        chevron_ = new GlyphView(expanded ? glyph::kChevronDown : glyph::kChevronRight, 12, this);
        chevron_->setObjectName(QStringLiteral("mcpAuditRowChevron"));
        row->addWidget(chevron_, 0, Qt::AlignVCenter);
        onThemeChanged();
    }

protected:
    void onThemeChanged() override {
        auto& t = theme();
        const bool dark = isDarkTheme();
        const auto tone = success_ ? (dark ? category_.dark : category_.light) : errorColor(dark);
        badge_->setColor(tone);
        chevron_->setColor(AppTextStyles::secondaryText(t).color);
        name_->setStyle(AppTextStyles::fluentBodyStrong(t));
        detail_->setStyle(AppTextStyles::fluentCaption(t, AppTextStyles::secondaryText(t).color));
        age_->setStyle(AppTextStyles::fluentCaption(t, AppTextStyles::secondaryText(t).color));
        if (error_) restyleLabel(error_, AppTextStyles::fluentCaption(t, errorColor(dark)));
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) {
            // The view rebuilds its rows on a click: leave this handler before that happens.
            QTimer::singleShot(0, this, [click = onClick_] { click(); });
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const bool dark = isDarkTheme();
        if (underMouse()) p.fillRect(rect(), dark ? QColor(0x2D, 0x2D, 0x2D) : QColor(0xF3, 0xF3, 0xF3));
        auto tint = success_ ? (dark ? category_.dark : category_.light) : errorColor(dark);
        tint.setAlpha(dark ? 48 : 28);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(badgeHolder_->geometry());
        p.setPen(dark ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xE5, 0xE5, 0xE5));
        p.drawLine(rect().bottomLeft(), rect().bottomRight());
    }

private:
    bool success_;
    const Category& category_;
    std::function<void()> onClick_;
    QWidget* badgeHolder_;
    GlyphView* badge_;
    TextLabel* name_;
    TextLabel* detail_;
    TextLabel* age_;
    GlyphView* chevron_;
    QLabel* error_ = nullptr;
};

// One figure of the summary: its value large, its label below.
QWidget* makeTile(const QString& key, const QString& label, TextLabel*& value, QWidget* parent) {
    auto* tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("mcpAuditTile_") + key);
    tile->setAccessibleName(label);
    auto* column = columnOf(tile, 0);
    column->setContentsMargins(10, 6, 10, 6);
    value = namedLabel(QStringLiteral("0"), QStringLiteral("mcpAuditTileValue"), tile);
    column->addWidget(value);
    column->addWidget(namedLabel(label, QStringLiteral("mcpAuditTileLabel"), tile));
    return tile;
}

}  // namespace

McpAuditLogView::McpAuditLogView(McpAuditLogBloc& bloc, const Clock& clock, QWidget* parent)
    : Themed<QWidget>(parent), bloc_(bloc), clock_(clock) {
    setObjectName(QStringLiteral("mcpAuditLogView"));
    setAccessibleName(QStringLiteral("AI activity"));
    auto* column = columnOf(this, 8);
    column->setContentsMargins(16, 16, 16, 16);
    auto* header = new QWidget(this);
    auto* headerRow = rowOf(header, 8);
    headerRow->setContentsMargins(0, 0, 0, 0);
    title_ = namedLabel(QStringLiteral("AI Activity Summary"), QStringLiteral("mcpAuditLogTitle"), header);
    headerRow->addWidget(title_);
    headerRow->addStretch(1);
    lastActivity_ = namedLabel(QString(), QStringLiteral("mcpAuditLastActivity"), header);
    headerRow->addWidget(lastActivity_, 0, Qt::AlignVCenter);
    column->addWidget(header);
    summary_ = namedLabel(QString(), QStringLiteral("mcpAuditLogSummary"), this);
    column->addWidget(summary_);

    // Three tiles to a line, so that the figures stay whole in a narrow tab.
    tiles_ = new QWidget(this);
    tiles_->setObjectName(QStringLiteral("mcpAuditLogTiles"));
    tiles_->setAccessibleName(QStringLiteral("AI activity summary"));
    auto* grid = new QGridLayout(tiles_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    std::vector<std::pair<std::string, QString>> tiles{{"total", QStringLiteral("Total ops")}};
    for (const auto& c : kCategories) tiles.emplace_back(c.kind, QString::fromUtf8(c.label));
    tiles.emplace_back("success", QStringLiteral("Success rate"));
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        TextLabel* value = nullptr;
        grid->addWidget(makeTile(QString::fromStdString(tiles[i].first), tiles[i].second, value, tiles_),
                        static_cast<int>(i / 3), static_cast<int>(i % 3));
        tileValues_.emplace_back(tiles[i].first, value);
    }
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    column->addWidget(tiles_);

    auto* timeline = new QWidget(this);
    auto* timelineRow = rowOf(timeline, 8);
    timelineRow->setContentsMargins(0, 4, 0, 0);
    timelineTitle_ = namedLabel(QStringLiteral("Activity timeline"), QStringLiteral("mcpAuditTimelineTitle"), timeline);
    timelineRow->addWidget(timelineTitle_);
    timelineSubtitle_ = namedLabel(QString(), QStringLiteral("mcpAuditTimelineSubtitle"), timeline);
    timelineRow->addWidget(timelineSubtitle_, 1);
    refresh_ = makeButton(
        QStringLiteral("Refresh"), ButtonVariant::secondary, ButtonSize::small,
        [this] { bloc_.add(RefreshMcpAuditLog{}); }, glyph::kSync, timeline);
    refresh_->setObjectName(QStringLiteral("mcpAuditRefresh"));
    refresh_->setAccessibleName(QStringLiteral("Refresh"));
    timelineRow->addWidget(refresh_);
    column->addWidget(timeline);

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
    column->addWidget(chips);

    message_ = namedLabel(QString(), QStringLiteral("mcpAuditLogMessage"), this);
    column->addWidget(message_);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("mcpAuditLogScroll"));
    scroll_->setAccessibleName(QStringLiteral("AI activity entries"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rows_ = new QWidget;
    rows_->setObjectName(QStringLiteral("mcpAuditLogRows"));
    rowsLayout_ = columnOf(rows_, 0);
    rowsLayout_->addStretch(1);
    scroll_->setWidget(rows_);
    column->addWidget(scroll_, 1);

    auto* footer = new QWidget(this);
    auto* footerRow = rowOf(footer, 8);
    footerRow->setContentsMargins(0, 0, 0, 0);
    loadMoreError_ = namedLabel(QString(), QStringLiteral("mcpAuditLogLoadMoreError"), footer);
    footerRow->addWidget(loadMoreError_);
    loadMore_ = makeButton(
        QStringLiteral("Load more"), ButtonVariant::secondary, ButtonSize::small,
        [this] { bloc_.add(LoadMoreMcpAuditLog{}); }, std::nullopt, footer);
    loadMore_->setObjectName(QStringLiteral("mcpAuditLogLoadMore"));
    loadMore_->setAccessibleName(QStringLiteral("Load more"));
    footerRow->addWidget(loadMore_);
    footerRow->addStretch(1);
    clearAll_ = makeButton(
        QStringLiteral("Clear all logs"), ButtonVariant::danger, ButtonSize::small, [this] { confirmClearAll(); },
        std::nullopt, footer);
    clearAll_->setObjectName(QStringLiteral("mcpAuditClearAll"));
    clearAll_->setAccessibleName(QStringLiteral("Clear all logs"));
    footerRow->addWidget(clearAll_);
    column->addWidget(footer);

    connect(&bloc_, &BlocBase::changed, this, [this] { render(); });
    render();
    onThemeChanged();
}

void McpAuditLogView::render() {
    while (rowsLayout_->count() > 1) {
        auto* item = rowsLayout_->takeAt(0);
        if (auto* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const auto& state = bloc_.state();
    for (auto* w : std::initializer_list<QWidget*>{loadMore_, loadMoreError_, tiles_, clearAll_, clearFilters_,
                                                   summary_, lastActivity_, timelineSubtitle_, refresh_}) {
        w->setVisible(false);
    }
    for (auto& [kind, chip] : chips_) chip->setVisible(false);
    message_->setVisible(true);
    if (std::holds_alternative<McpAuditLogInitial>(state) || std::holds_alternative<McpAuditLogLoading>(state)) {
        message_->setText(QStringLiteral("Loading AI activity\u2026"));
    } else if (const auto* error = std::get_if<McpAuditLogError>(&state)) {
        message_->setText(QStringLiteral("Unable to load audit logs\n") + QString::fromStdString(error->message));
    } else if (const auto* loaded = std::get_if<McpAuditLogLoaded>(&state)) {
        summary_->setText(countsText(loaded->counts));
        summary_->setAccessibleName(summary_->text());
        summary_->setVisible(true);
        const auto total = loaded->totalOperations();
        for (auto& [key, value] : tileValues_) {
            const auto text = key == "total"     ? QString::number(total)
                              : key == "success" ? QStringLiteral("%1%").arg(loaded->loadedSuccessRatePercent())
                                                 : QString::number(loaded->countFor(key));
            value->setText(text);
            value->setAccessibleName(text);
        }
        tiles_->setVisible(true);
        refresh_->setVisible(true);
        const auto* newest = loaded->entries.empty() ? nullptr : &loaded->entries.front();
        if (newest) {
            lastActivity_->setText(QStringLiteral("Last activity ") + shortAge(newest->timestamp, clock_));
            lastActivity_->setAccessibleName(lastActivity_->text());
            lastActivity_->setVisible(true);
        }
        if (total > 0 || newest) {
            auto subtitle = total == 0 ? QStringLiteral("No entries yet")
                                       : QStringLiteral("%1 %2").arg(total).arg(total == 1 ? QStringLiteral("entry")
                                                                                           : QStringLiteral("entries"));
            if (newest) subtitle += QStringLiteral(" \u00B7 last updated ") + shortAge(newest->timestamp, clock_);
            timelineSubtitle_->setText(subtitle);
            timelineSubtitle_->setAccessibleName(subtitle);
            timelineSubtitle_->setVisible(true);
        }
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
                                  ? QStringLiteral("No AI activity yet\nAudit entries appear once Claude Code or "
                                                   "another MCP client uses this collection's data.")
                                  : QStringLiteral("No entries match your filters\nClear the filter chips above to "
                                                   "see the full timeline."));
        }
        message_->setVisible(shown.empty());
        int at = 0;
        for (const auto& entry : shown) {
            const bool open = expanded_ == entry.id;
            rowsLayout_->insertWidget(at++, new AuditRow(
                                                entry, clock_, open, [this, id = entry.id] { toggle(id); }, rows_));
            if (open) rowsLayout_->insertWidget(at++, new AuditDetail(entry, clock_, rows_));
        }
        loadMore_->setVisible(loaded->hasMore || loaded->loadMoreError.has_value() || loaded->isLoadingMore);
        loadMore_->setEnabled(!loaded->isLoadingMore);
        if (loaded->loadMoreError) {
            loadMoreError_->setText(QString::fromStdString(*loaded->loadMoreError));
            loadMoreError_->setAccessibleName(loadMoreError_->text());
            loadMoreError_->setVisible(true);
        }
        clearAll_->setVisible(!loaded->entries.empty() || !loaded->counts.empty());
    }
    message_->setAccessibleName(message_->text());
    restyleTiles();
}

void McpAuditLogView::toggle(std::int64_t id) {
    expanded_ = expanded_ == id ? std::nullopt : std::optional<std::int64_t>(id);
    render();
}

// Rows of an earlier render are hidden at once but deleted later: only the shown one counts.
QWidget* McpAuditLogView::row(std::int64_t id) const {
    for (auto* r : rows_->findChildren<QWidget*>(QStringLiteral("mcpAuditRow%1").arg(id))) {
        if (!r->isHidden()) return r;
    }
    return nullptr;
}

QWidget* McpAuditLogView::detail() const {
    for (auto* d : rows_->findChildren<QWidget*>(QStringLiteral("mcpAuditDetail"))) {
        if (!d->isHidden()) return d;
    }
    return nullptr;
}

TextLabel* McpAuditLogView::tileValue(const std::string& key) const {
    for (const auto& [k, value] : tileValues_) {
        if (k == key) return value;
    }
    return nullptr;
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

void McpAuditLogView::restyleTiles() {
    auto& t = theme();
    const bool dark = isDarkTheme();
    const auto* loaded = std::get_if<McpAuditLogLoaded>(&bloc_.state());
    for (auto& [key, value] : tileValues_) {
        QColor color = t.accentColor().normal;
        if (key == "success") {
            color = successColor(dark);
        } else if (key != "total") {
            const auto& c = categoryOf(key);
            color = key == "error" && !(loaded && loaded->countFor(key) > 0) ? AppTextStyles::primaryText(t, 14).color
                                                                             : (dark ? c.dark : c.light);
        }
        value->setStyle(AppTextStyles::fluentSubtitle(t, color));
    }
    for (auto* label : tiles_->findChildren<TextLabel*>(QStringLiteral("mcpAuditTileLabel"))) {
        label->setStyle(AppTextStyles::fluentCaption(t, AppTextStyles::secondaryText(t).color));
    }
}

void McpAuditLogView::onThemeChanged() {
    auto& t = theme();
    restyleTiles();
    loadMoreError_->setStyle(AppTextStyles::errorText(t));
    title_->setStyle(AppTextStyles::fluentSubtitle(t));
    timelineTitle_->setStyle(AppTextStyles::fluentBodyStrong(t));
    lastActivity_->setStyle(AppTextStyles::fluentCaption(t, AppTextStyles::secondaryText(t).color));
    timelineSubtitle_->setStyle(AppTextStyles::fluentCaption(t, AppTextStyles::secondaryText(t).color));
    summary_->setStyle(AppTextStyles::fluentCaption(t, AppTextStyles::secondaryText(t).color));
    message_->setStyle(AppTextStyles::secondaryText(t));
    update();
}

}  // namespace tolvo
