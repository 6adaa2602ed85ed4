/*
 * Draws the audit log states as one of three pages: a loading ring, an error message, or a
 * scrolling page of figures, filter chips and rows. The constructor builds the fixed widgets once;
 * render() then runs on each change of the bloc, refreshing their texts and rebuilding the rows
 * from nothing. Presses on chips and buttons send events to the bloc, and the result comes back as
 * a new state. Which row is open is kept here instead, by entry id, so it survives those rebuilds.
 * Colours and fonts are set apart from the content, in the onThemeChanged() methods and
 * restyleTiles().
 */
#include "presentation/mcp/mcp_audit_log_view.h"

#include "presentation/mcp/audit_sanitization_diff_view.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "common/json/bounded_json.h"
#include "core/event_loop.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/mcp/relative_time.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/widgets/theme_settings_panel.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"

namespace tolvo {
namespace {

// A kind not listed here keeps its own name with spaces for underscores and no capital:
// "some_kind" reads "some kind".
QString kindLabel(const std::string& kind) {
    if (kind == "tool_call") return QStringLiteral("Tool call");
    if (kind == "resource_read") return QStringLiteral("Resource read");
    if (kind == "confirmation") return QStringLiteral("Confirmation");
    if (kind == "error") return QStringLiteral("Error");
    return QString::fromStdString(kind).replace(QLatin1Char('_'), QLatin1Char(' '));
}

// The tool in words ("send_request" reads "Send request"), else the resource, else the kind.
QString rowTitle(const db::McpAuditLog& entry) {
    // An empty name counts as no name, which also guarantees a first character for text[0] below.
    if (entry.toolName && !entry.toolName->empty()) {
        auto text = QString::fromStdString(*entry.toolName).replace(QLatin1Char('_'), QLatin1Char(' '));
        text[0] = text[0].toUpper();
        return text;
    }
    if (entry.resourceUri && !entry.resourceUri->empty()) return QString::fromStdString(*entry.resourceUri);
    return kindLabel(entry.operationType);
}

// How a row went, in the words its pill shows: a confirmation row tells the user's answer.
struct RowStatus {
    QString text;
    StatusPillVariant variant;
};

// For a confirmation the success flag is not consulted: the answer comes from "outcome" in the
// details.
RowStatus rowStatus(const db::McpAuditLog& entry) {
    if (entry.operationType == "confirmation") {
        // Without stored details this is a null JSON value, which is no object, so the outcome is
        // empty and the row reads "Denied".
        const auto details =
            entry.detailsJson ? common::parseJson<nlohmann::json>(*entry.detailsJson, false) : nlohmann::json();
        const auto outcome = details.is_object() ? details.value("outcome", std::string()) : std::string();
        if (outcome == "approved") return {QStringLiteral("Allowed"), StatusPillVariant::success};
        if (outcome == "timed out") return {QStringLiteral("Timed out"), StatusPillVariant::warning};
        if (outcome == "no window") return {QStringLiteral("Not shown"), StatusPillVariant::warning};
        // Reached by every outcome not named above, an absent one included.
        return {QStringLiteral("Denied"), StatusPillVariant::warning};
    }
    return entry.success ? RowStatus{QStringLiteral("Success"), StatusPillVariant::success}
                         : RowStatus{QStringLiteral("Error"), StatusPillVariant::error};
}

// The kind is always there and comes last: status 200, 35 ms and a tool call give "200 · 35 ms ·
// Tool call". Figures that were not recorded leave no gap.
QString rowSubtitle(const db::McpAuditLog& entry) {
    QStringList parts;
    if (entry.statusCode) parts << QString::number(*entry.statusCode);
    if (entry.durationMs) parts << QStringLiteral("%1 ms").arg(*entry.durationMs);
    parts << kindLabel(entry.operationType);
    return parts.join(QStringLiteral(" \u00B7 "));
}

// A kind missing from the map counts as 0, and just the number 1 takes the singular: "1 tool call
// · 0 resource reads".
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

// kind must equal the operationType stored in the rows, since it also serves as the key of the
// tile, the chip and the filter event. dark and light are the colours for the two themes.
struct Category {
    const char* kind;
    const char* label;
    QColor dark;
    QColor light;
    char32_t icon;
};
// The order here is the order of the tiles and chips on screen. The array lives as long as the
// program, so rows and chips can hold references into it.
const Category kCategories[] = {
    {"tool_call", "Tool Calls", QColor(0x4F, 0xC3, 0xF7), QColor(0x00, 0x78, 0xD4), glyph::kLightning},
    {"resource_read", "Resource Reads", QColor(0x4F, 0xC3, 0xF7), QColor(0x00, 0x78, 0xD4), glyph::kDocument},
    {"confirmation", "Confirmations", QColor(0xE8, 0xA3, 0x17), QColor(0xD4, 0x92, 0x0A), glyph::kShield},
    {"error", "Errors", QColor(0xFF, 0x6B, 0x6B), QColor(0xD1, 0x34, 0x38), glyph::kErrorBadge}};

// An unknown kind falls back to the first entry, so its row gets the tool call icon and colour
// instead of none.
const Category& categoryOf(const std::string& kind) {
    for (const auto& c : kCategories) {
        if (kind == c.kind) return c;
    }
    return kCategories[0];
}

// The same pair as the "error" entry of kCategories; change both together, or failed rows and the
// Errors chip will differ.
QColor errorColor(bool dark) {
    return dark ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xD1, 0x34, 0x38);
}
QColor successColor(bool dark) {
    return dark ? QColor(0x54, 0xB0, 0x54) : QColor(0x0F, 0x7B, 0x0F);
}

// Negative when the row's time lies ahead of the clock.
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

// The accessible name is taken from the text just once. Code that changes the text later must set
// the name again, as render() does.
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
    // The value comes from the log, so any markup in it is shown as characters and not rendered.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

// The lines of one entry: when, what, how it went and what was kept of it.
class AuditDetail : public Themed<QWidget> {
public:
    // Everything shown is worked out here, once. The relative time therefore stands still until
    // render() builds a new AuditDetail.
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
        // Unset and empty values are treated alike: no line at all, rather than a label with
        // nothing beside it.
        const auto optional = [&](const char* label, const std::optional<std::string>& value) {
            if (value && !value->empty()) line(QString::fromUtf8(label), QString::fromStdString(*value));
        };
        optional("Tool", entry.toolName);
        optional("Resource", entry.resourceUri);
        optional("Request id", entry.requestId);
        // Kept apart from the other values because onThemeChanged() gives it a colour of its own.
        status_ = line(QStringLiteral("Status"), rowStatus(entry).text);
        if (entry.statusCode) line(QStringLiteral("Status code"), QString::number(*entry.statusCode));
        if (entry.durationMs) line(QStringLiteral("Duration"), QStringLiteral("%1 ms").arg(*entry.durationMs));
        // Taken once, after the last plain line. The error box, the details title, the details
        // text and the body comparison get fixed places from row to row + 3, so their order holds
        // whichever of them are present.
        const int row = grid_->rowCount();
        if (entry.errorMessage && !entry.errorMessage->empty()) {
            errorBox_ = new QWidget(this);
            errorBox_->setObjectName(QStringLiteral("mcpAuditDetailErrorBox"));
            // Without this the tint that onThemeChanged() puts in the palette would not be
            // painted.
            errorBox_->setAutoFillBackground(true);
            auto* errorRow = rowOf(errorBox_, 8);
            errorRow->setContentsMargins(8, 6, 8, 6);
            errorIcon_ = new GlyphView(glyph::kErrorBadge, 14, errorBox_);
            errorIcon_->setObjectName(QStringLiteral("mcpAuditDetailErrorIcon"));
            errorRow->addWidget(errorIcon_, 0, Qt::AlignTop);
            error_ = valueLabel(QString::fromStdString(*entry.errorMessage), errorBox_);
            error_->setObjectName(QStringLiteral("mcpAuditDetailError"));
            errorRow->addWidget(error_, 1);
            grid_->addWidget(errorBox_, row, 0, 1, 2);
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
            // Longer details scroll inside the box instead of pushing the following rows far down.
            details_->setMaximumHeight(200);
            grid_->addWidget(details_, row + 2, 0, 1, 2);
        }
        if (entry.originalBody && entry.sanitizedBody)
            grid_->addWidget(new AuditSanitizationDiffView(entry, this), row + 3, 0, 1, 2);
        // The labels are made without a style and get their first one here. It has to come last,
        // since it works on the children created above.
        onThemeChanged();
    }

protected:
    // Runs at the end of construction and again on a theme change, so it may set looks but must
    // not add widgets.
    void onThemeChanged() override {
        auto& t = theme();
        const bool dark = isDarkTheme();
        for (auto* label : labels_)
            label->setStyle(AppTextStyles::fluentCaption(t, AppTextStyles::secondaryText(t).color));
        for (auto* value : values_) restyleLabel(value, AppTextStyles::fluentBody(t));
        // After the loop on purpose: status_ is also in values_, and the plain body style set
        // there would otherwise replace this colour.
        if (status_)
            restyleLabel(status_, AppTextStyles::fluentBody(t, success_ ? successColor(dark) : errorColor(dark)));
        if (error_) {
            restyleLabel(error_, AppTextStyles::fluentBody(t, errorColor(dark)));
            errorIcon_->setColor(errorColor(dark));
            auto palette = errorBox_->palette();
            auto tint = errorColor(dark);
            // Alpha runs to 255, so this is about 16 percent in the dark theme and 9 percent in
            // the light one, leaving the text readable on it.
            tint.setAlpha(dark ? 40 : 24);
            palette.setColor(QPalette::Window, tint);
            errorBox_->setPalette(palette);
        }
        if (details_) {
            const auto style = AppTextStyles::codeText(t);
            QFont font(style.family);
            // setPixelSize takes a whole number, so a fraction in the style's size is cut off.
            font.setPixelSize(static_cast<int>(style.size));
            details_->setFont(font);
        }
    }

private:
    // Adds a line below the last one, as rowCount() is the index just past it. Both labels are
    // recorded in the lists that onThemeChanged() walks; a label added by other means would miss
    // theme changes.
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
    // These three are set together or all stay null, so checking error_ is enough for the icon and
    // the box as well.
    QWidget* errorBox_ = nullptr;
    GlyphView* errorIcon_ = nullptr;
    QLabel* error_ = nullptr;
    QPlainTextEdit* details_ = nullptr;
};

// One audit row: its kind's badge, what was used and how it went, its age, and a chevron.
class AuditRow : public Themed<QWidget> {
public:
    // A row is fixed once built: expanded just picks the chevron, and opening or closing it makes
    // the view build a new row.
    AuditRow(const db::McpAuditLog& entry, const Clock& clock, bool expanded, std::function<void()> onClick,
             QWidget* parent)
        : Themed<QWidget>(parent),
          success_(entry.success),
          category_(categoryOf(entry.operationType)),
          onClick_(std::move(onClick)) {
        // McpAuditLogView::row() looks the row up by this name, so the two patterns must stay the
        // same.
        setObjectName(QStringLiteral("mcpAuditRow%1").arg(entry.id));
        setAccessibleName(rowTitle(entry));
        setCursor(Qt::PointingHandCursor);
        // Repaints the row when the pointer enters or leaves; paintEvent() needs that for its
        // hover fill.
        setAttribute(Qt::WA_Hover);
        auto* row = rowOf(this, 10);
        row->setContentsMargins(12, 8, 12, 8);
        // The round badge is painted behind its holder; the glyph sits in its middle.
        badgeHolder_ = new QWidget(this);
        badgeHolder_->setFixedSize(28, 28);
        auto* centre = columnOf(badgeHolder_, 0);
        centre->setContentsMargins(0, 0, 0, 0);
        badge_ = new GlyphView(category_.icon, 14, badgeHolder_);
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
            // Room for two lines, with 2 pixels to spare: a line spacing of 16 gives 34. The whole
            // message is shown in AuditDetail once the row is open.
            error_->setMaximumHeight(error_->fontMetrics().lineSpacing() * 2 + 2);
            column->addWidget(error_);
        }
        row->addWidget(texts, 1);
        auto* side = new QWidget(this);
        auto* sideColumn = columnOf(side, 2);
        const auto status = rowStatus(entry);
        auto* pill = new StatusPill(status.text, status.variant, std::nullopt, false, side);
        pill->setObjectName(QStringLiteral("mcpAuditRowStatus"));
        pill->setAccessibleName(status.text);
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
        // Failure outranks the kind: a failed tool call is drawn in the error colour, not in the
        // blue of tool calls. paintEvent() makes the same choice for the circle, so the two must
        // agree.
        const auto tone = success_ ? (dark ? category_.dark : category_.light) : errorColor(dark);
        badge_->setColor(tone);
        chevron_->setColor(AppTextStyles::secondaryText(t).color);
        name_->setStyle(AppTextStyles::fluentBodyStrong(t));
        detail_->setStyle(AppTextStyles::fluentCaption(t, AppTextStyles::secondaryText(t).color));
        age_->setStyle(AppTextStyles::fluentCaption(t, AppTextStyles::secondaryText(t).color));
        if (error_) restyleLabel(error_, AppTextStyles::fluentCaption(t, errorColor(dark)));
        update();
    }
    // Acts on release, and just inside the row, so dragging off before letting go cancels the
    // click. The timer has the row as its context: if the row is deleted first, the click is
    // dropped.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) {
            // The view rebuilds its rows on a click: leave this handler before that happens.
            QTimer::singleShot(0, this, [click = onClick_] { click(); });
        }
    }
    // The hover fill goes first, so that the circle and the bottom line stay visible over it. The
    // glyph is a child widget and is painted after all of this.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const bool dark = isDarkTheme();
        if (underMouse()) p.fillRect(rect(), dark ? QColor(0x2D, 0x2D, 0x2D) : QColor(0xF3, 0xF3, 0xF3));
        auto tint = success_ ? (dark ? category_.dark : category_.light) : errorColor(dark);
        tint.setAlpha(dark ? 48 : 28);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        // badgeHolder_ is a direct child of the row, so its geometry is already in the coordinates
        // painted in here.
        p.drawEllipse(badgeHolder_->geometry());
        p.setPen(dark ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xE5, 0xE5, 0xE5));
        p.drawLine(rect().bottomLeft(), rect().bottomRight());
    }

private:
    bool success_;
    // Refers into kCategories, which outlives every row.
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

// A glyph on a small rounded square tinted in the glyph's colour.
class TintedIcon : public QWidget {
    Q_OBJECT

public:
    // The glyph takes half the side: 12 in a box of 24. Q_OBJECT lets findChild<TintedIcon*>() in
    // restyleTiles() pick out this class, and is the reason for the .moc include at the end.
    TintedIcon(char32_t code, int side, QWidget* parent) : QWidget(parent) {
        setFixedSize(side, side);
        auto* centre = columnOf(this, 0);
        centre->setContentsMargins(0, 0, 0, 0);
        glyph_ = new GlyphView(code, side / 2, this);
        centre->addWidget(glyph_, 0, Qt::AlignCenter);
    }
    // Gives the glyph the full colour and the square a faint version of it. The tint has no colour
    // before the first call, which restyleTiles() makes.
    void setColor(const QColor& color, bool dark) {
        glyph_->setColor(color);
        tint_ = color;
        tint_.setAlpha(dark ? 48 : 28);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tint_);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }

private:
    GlyphView* glyph_;
    QColor tint_;
};

// One figure of the summary: an icon box, its value large, its label below.
QWidget* makeTile(const QString& key, const QString& label, char32_t icon, TextLabel*& value, QWidget* parent) {
    auto* tile = new QWidget(parent);
    // restyleTiles() finds the tile by this prefix and its key.
    tile->setObjectName(QStringLiteral("mcpAuditTile_") + key);
    tile->setAccessibleName(label);
    auto* column = columnOf(tile, 2);
    column->setContentsMargins(10, 6, 10, 6);
    auto* box = new TintedIcon(icon, 24, tile);
    box->setObjectName(QStringLiteral("mcpAuditTileIcon"));
    column->addWidget(box);
    value = namedLabel(QStringLiteral("0"), QStringLiteral("mcpAuditTileValue"), tile);
    column->addWidget(value);
    column->addWidget(namedLabel(label, QStringLiteral("mcpAuditTileLabel"), tile));
    return tile;
}

// A filter chip of one category: selected, it is tinted and bordered in the category's colour.
class FilterChip : public Themed<QAbstractButton> {
public:
    // The chip keeps a reference to its category, which must come from kCategories and not from a
    // temporary.
    FilterChip(const Category& category, QWidget* parent) : Themed<QAbstractButton>(parent), category_(category) {
        setObjectName(QStringLiteral("mcpAuditFilter_%1").arg(QString::fromUtf8(category.kind)));
        setAccessibleName(QString::fromUtf8(category.label));
        setText(QString::fromUtf8(category.label));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }
    // Drawn from the holder's state; a press only asks the holder to change it.
    void setSelected(bool selected) {
        selected_ = selected;
        setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
        // The label is semi-bold while selected, so the chip's width changes with it.
        updateGeometry();
        update();
    }
    bool isSelected() const { return selected_; }
    // The padding, the glyph, the gap, the text and the end padding. A label 60.2 wide is rounded
    // up to 61, giving 10 + 12 + 6 + 61 + 12 = 101.
    QSize sizeHint() const override {
        const auto style = labelStyle();
        const int textWidth = static_cast<int>(std::ceil(style.measure(text()).width()));
        return QSize(10 + 12 + 6 + textWidth + 12, 26);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkTheme();
        const QColor colour = dark ? category_.dark : category_.light;
        const QColor idle = dark ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xE5, 0xE5, 0xE5);
        QColor fill = Qt::transparent;
        if (selected_) {
            fill = colour;
            fill.setAlpha(dark ? 40 : 24);
        } else if (underMouse()) {
            fill = dark ? QColor(0x2D, 0x2D, 0x2D) : QColor(0xF3, 0xF3, 0xF3);
        }
        // Half a pixel in on each side, so that the outline, 1 wide, lies wholly inside the
        // widget.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(fill);
        p.setPen(QPen(selected_ ? colour : idle, 1));
        // A radius of half the height makes the ends round: a chip 26 high has a frame of 25 and a
        // radius of 12.5.
        p.drawRoundedRect(frame, frame.height() / 2, frame.height() / 2);
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(theme().accentColor().normal, 1.5));
            // Moved in by 1.5 with the radius cut by as much, so the focus ring runs parallel to
            // the frame: 22 high with a radius of 11.
            p.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), frame.height() / 2 - 1.5, frame.height() / 2 - 1.5);
        }
        const QColor ink = selected_ ? colour : AppTextStyles::secondaryText(theme()).color;
        paintGlyph(p, QRectF(10, (height() - 12) / 2.0, 12, 12), category_.icon, ink);
        auto style = labelStyle();
        style.color = ink;
        // The text starts at 28, where the 10 + 12 + 6 of sizeHint() ends. It gets the width less
        // 38, 2 more than was measured. Change these numbers together with sizeHint().
        style.paint(p, QRectF(28, 0, width() - 28 - 10, height()), text(), Qt::AlignLeft | Qt::AlignVCenter);
    }
    void onThemeChanged() override { update(); }

private:
    // Used for both measuring and painting, so the width asked for matches the weight drawn.
    TextStyle labelStyle() const {
        auto style = AppTextStyles::fluentCaption(theme());
        return selected_ ? style.withWeight(600) : style;
    }

    const Category& category_;
    bool selected_ = false;
};

}  // namespace

// The bloc and the clock are held by reference and must outlive the view. The loading, error and
// loaded pages share one column, and render() shows one of them at a time.
McpAuditLogView::McpAuditLogView(McpAuditLogBloc& bloc, const Clock& clock, QWidget* parent)
    : Themed<QWidget>(parent), bloc_(bloc), clock_(clock) {
    setObjectName(QStringLiteral("mcpAuditLogView"));
    setAccessibleName(QStringLiteral("AI activity"));
    auto* outer = columnOf(this, 0);
    outer->setContentsMargins(0, 0, 0, 0);

    loading_ = new QWidget(this);
    loading_->setObjectName(QStringLiteral("mcpAuditLoading"));
    loading_->setAccessibleName(QStringLiteral("Loading AI activity"));
    auto* loadingColumn = columnOf(loading_, 0);
    loadingRing_ = new ProgressRing(32, loading_);
    loadingRing_->setObjectName(QStringLiteral("mcpAuditLoadingRing"));
    loadingRing_->setAccessibleName(QStringLiteral("Loading AI activity"));
    loadingColumn->addWidget(loadingRing_, 0, Qt::AlignCenter);
    outer->addWidget(loading_, 1);

    errorView_ = new QWidget(this);
    errorView_->setObjectName(QStringLiteral("mcpAuditErrorView"));
    errorView_->setAccessibleName(QStringLiteral("Unable to load audit logs"));
    auto* errorOuter = columnOf(errorView_, 0);
    errorOuter->setContentsMargins(24, 24, 24, 24);
    auto* errorBox = new QWidget(errorView_);
    errorBox->setMaximumWidth(360);
    auto* errorColumn = columnOf(errorBox, 8);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    errorIcon_ = new GlyphView(glyph::kErrorBadge, 40, errorBox);
    errorIcon_->setObjectName(QStringLiteral("mcpAuditErrorIcon"));
    errorIcon_->setAccessibleName(QStringLiteral("Error"));
    errorColumn->addWidget(errorIcon_, 0, Qt::AlignHCenter);
    errorTitle_ =
        namedLabel(QStringLiteral("Unable to load audit logs"), QStringLiteral("mcpAuditErrorTitle"), errorBox);
    errorTitle_->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(errorTitle_);
    errorMessage_ = new QLabel(errorBox);
    errorMessage_->setObjectName(QStringLiteral("mcpAuditErrorMessage"));
    errorMessage_->setTextFormat(Qt::PlainText);
    errorMessage_->setWordWrap(true);
    errorMessage_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    errorMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorColumn->addWidget(errorMessage_);
    // Centred, as wide as the tab allows up to its maximum, so that the message wraps in full.
    auto* errorLine = new QHBoxLayout;
    errorLine->addStretch(1);
    errorLine->addWidget(errorBox, 100);
    errorLine->addStretch(1);
    errorOuter->addStretch(1);
    errorOuter->addLayout(errorLine);
    errorOuter->addStretch(1);
    outer->addWidget(errorView_, 1);

    // The loaded page scrolls as a whole: the summary, then the timeline with its rows.
    scroll_ = new QScrollArea(this);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setObjectName(QStringLiteral("mcpAuditLogScroll"));
    scroll_->setAccessibleName(QStringLiteral("AI activity entries"));
    // The page takes the width of the viewport, which the wrapping labels and chips rely on, since
    // there is no horizontal scroll bar.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Always shown, so the page keeps its width when opening a row makes it longer, and texts do
    // not wrap anew.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll_, 1);
    // Made without a parent: setWidget() below gives it to the scroll area, which then owns it.
    loaded_ = new QWidget;
    loaded_->setObjectName(QStringLiteral("mcpAuditLoadedPage"));
    loaded_->setAccessibleName(QStringLiteral("AI activity"));
    scroll_->setWidget(loaded_);
    auto* column = columnOf(loaded_, 8);
    column->setContentsMargins(16, 16, 16, 16);
    auto* header = new QWidget(loaded_);
    auto* headerRow = rowOf(header, 8);
    headerRow->setContentsMargins(0, 0, 0, 0);
    titleIcon_ = new GlyphView(glyph::kLightning, 16, header);
    titleIcon_->setObjectName(QStringLiteral("mcpAuditLogTitleIcon"));
    headerRow->addWidget(titleIcon_, 0, Qt::AlignVCenter);
    title_ = namedLabel(QStringLiteral("AI Activity Summary"), QStringLiteral("mcpAuditLogTitle"), header);
    headerRow->addWidget(title_);
    headerRow->addStretch(1);
    lastActivity_ = namedLabel(QString(), QStringLiteral("mcpAuditLastActivity"), header);
    headerRow->addWidget(lastActivity_, 0, Qt::AlignVCenter);
    column->addWidget(header);
    summary_ = namedLabel(QString(), QStringLiteral("mcpAuditLogSummary"), loaded_);
    column->addWidget(summary_);

    // Three tiles to a line, so that the figures stay whole in a narrow tab.
    tiles_ = new QWidget(loaded_);
    tiles_->setObjectName(QStringLiteral("mcpAuditLogTiles"));
    tiles_->setAccessibleName(QStringLiteral("AI activity summary"));
    auto* grid = new QGridLayout(tiles_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    struct TileSpec {
        std::string key;
        QString label;
        char32_t icon;
    };
    // "total" and "success" are keys of this view and not kinds; render() and restyleTiles() treat
    // them apart by these exact words.
    std::vector<TileSpec> tiles{{"total", QStringLiteral("Total ops"), glyph::kLibrary}};
    for (const auto& c : kCategories) tiles.push_back({c.kind, QString::fromUtf8(c.label), c.icon});
    tiles.push_back({"success", QStringLiteral("Success rate"), glyph::kCompleted});
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        TextLabel* value = nullptr;
        grid->addWidget(makeTile(QString::fromStdString(tiles[i].key), tiles[i].label, tiles[i].icon, value, tiles_),
                        static_cast<int>(i / 3), static_cast<int>(i % 3));
        tileValues_.emplace_back(tiles[i].key, value);
    }
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    column->addWidget(tiles_);

    auto* timeline = new QWidget(loaded_);
    auto* timelineRow = rowOf(timeline, 8);
    timelineRow->setContentsMargins(0, 4, 0, 0);
    timelineTitle_ = namedLabel(QStringLiteral("Activity timeline"), QStringLiteral("mcpAuditTimelineTitle"), timeline);
    timelineRow->addWidget(timelineTitle_);
    timelineSubtitle_ = namedLabel(QString(), QStringLiteral("mcpAuditTimelineSubtitle"), timeline);
    timelineRow->addWidget(timelineSubtitle_, 1);
    // Just asks for a reload. The loading page and the new rows follow from the states the bloc
    // emits.
    refresh_ = makeButton(
        QStringLiteral("Refresh"), ButtonVariant::secondary, ButtonSize::small,
        [this] { bloc_.add(RefreshMcpAuditLog{}); }, glyph::kSync, timeline);
    refresh_->setObjectName(QStringLiteral("mcpAuditRefresh"));
    refresh_->setAccessibleName(QStringLiteral("Refresh"));
    // Aligned, the button keeps its own width when there is no subtitle to take the room.
    timelineRow->addWidget(refresh_, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(timeline);

    // The chips wrap onto a further line when the tab is too narrow for all of them.
    auto* chips = new QWidget(loaded_);
    chips->setObjectName(QStringLiteral("mcpAuditLogFilters"));
    auto* chipRow = new WrapLayout(6, 6, chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    for (const auto& c : kCategories) {
        const std::string kind = c.kind;
        auto* chip = new FilterChip(c, chips);
        // The holder decides what is selected: a press only asks it.
        connect(chip, &QAbstractButton::clicked, this, [this, kind] { bloc_.add(ToggleMcpAuditFilter{kind}); });
        chipRow->addWidget(chip);
        chips_.emplace_back(kind, chip);
    }
    clearFilters_ = makeButton(
        QStringLiteral("Clear filters"), ButtonVariant::secondary, ButtonSize::small,
        [this] { bloc_.add(ClearMcpAuditFilters{}); }, std::nullopt, chips);
    clearFilters_->setObjectName(QStringLiteral("mcpAuditClearFilters"));
    clearFilters_->setAccessibleName(QStringLiteral("Clear filters"));
    chipRow->addWidget(clearFilters_);
    column->addWidget(chips);

    // Its two lines wrap in a narrow tab rather than being cut off.
    message_ = new QLabel(loaded_);
    message_->setObjectName(QStringLiteral("mcpAuditLogMessage"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    column->addWidget(message_);
    rows_ = new QWidget(loaded_);
    rows_->setObjectName(QStringLiteral("mcpAuditLogRows"));
    rowsLayout_ = columnOf(rows_, 0);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    // This stretch must stay the last item: render() removes items until it alone is left, and
    // inserts the new rows before it.
    rowsLayout_->addStretch(1);
    column->addWidget(rows_);

    auto* footer = new QWidget(loaded_);
    auto* footerRow = rowOf(footer, 8);
    footerRow->setContentsMargins(0, 0, 0, 0);
    loadMoreRing_ = new ProgressRing(16, footer);
    loadMoreRing_->setObjectName(QStringLiteral("mcpAuditLoadMoreRing"));
    loadMoreRing_->setAccessibleName(QStringLiteral("Loading more entries"));
    footerRow->addWidget(loadMoreRing_, 0, Qt::AlignVCenter);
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
    column->addStretch(1);

    connect(&bloc_, &BlocBase::changed, this, [this] { render(); });
    // The signal reports later changes only, so the state the bloc already has is drawn here.
    render();
    // Needed as well as render(), which styles no more than the tiles, and those just for a loaded
    // state.
    onThemeChanged();
}

// Brings every widget in line with the bloc's current state. It can be called at any time and as
// often as needed, since it keeps nothing from the last run but expanded_.
void McpAuditLogView::render() {
    while (rowsLayout_->count() > 1) {
        auto* item = rowsLayout_->takeAt(0);
        if (auto* w = item->widget()) {
            // Taking the layout item away does not remove the widget, which stays a child of rows_
            // until the event loop deletes it. Hidden now, it does not show beside its
            // replacement.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const auto& state = bloc_.state();
    const auto* loaded = std::get_if<McpAuditLogLoaded>(&state);
    const auto* error = std::get_if<McpAuditLogError>(&state);
    // Covers both the initial and the loading state, so nothing looks empty before the first load.
    loading_->setVisible(!loaded && !error);
    errorView_->setVisible(error != nullptr);
    scroll_->setVisible(loaded != nullptr);
    if (error) {
        errorMessage_->setText(QString::fromStdString(error->message));
        errorMessage_->setAccessibleName(errorMessage_->text());
    }
    // All parts that depend on the state are hidden first, and the code below shows again those
    // that apply. A new optional part belongs in this list, or it would linger from an earlier
    // state.
    for (auto* w : std::initializer_list<QWidget*>{loadMore_, loadMoreError_, loadMoreRing_, clearAll_, clearFilters_,
                                                   lastActivity_, timelineSubtitle_}) {
        w->setVisible(false);
    }
    // In the other states the loaded page keeps its old texts, which is harmless to the eye
    // because scroll_ is hidden.
    if (!loaded) return;
    summary_->setText(countsText(loaded->counts));
    summary_->setAccessibleName(summary_->text());
    const auto total = loaded->totalOperations();
    // The errors come from their own figure and not from countFor("error"): 3 failed calls and 1
    // row of the kind "error" show 4, not 1. The success rate covers just the loaded rows, so it
    // can move after "Load more" while the other tiles stand.
    for (auto& [key, value] : tileValues_) {
        const auto text = key == "total"     ? QString::number(total)
                          : key == "success" ? QStringLiteral("%1%").arg(loaded->loadedSuccessRatePercent())
                          : key == "error"   ? QString::number(loaded->errors)
                                             : QString::number(loaded->countFor(key));
        value->setText(text);
        value->setAccessibleName(text);
    }
    // The entries are newest first, so the front one dates the last activity, whatever the filters
    // hide.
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
    // The static_cast relies on the constructor putting nothing but FilterChip objects into
    // chips_.
    for (auto& [kind, chip] : chips_)
        static_cast<FilterChip*>(chip)->setSelected(loaded->selectedFilters.contains(kind));
    clearFilters_->setVisible(!loaded->selectedFilters.empty());
    // A copy of the matching rows among those loaded. It can be empty although later pages hold
    // matches, which "Load more" may still bring in.
    const auto shown = loaded->filteredLogs();
    if (shown.empty()) {
        message_->setText(loaded->selectedFilters.empty()
                              ? QStringLiteral("No AI activity yet\nAudit entries appear once Claude Code or "
                                               "another MCP client uses this collection's data.")
                              : QStringLiteral("No entries match your filters\nClear the filter chips above to "
                                               "see the full timeline."));
    }
    message_->setVisible(shown.empty());
    message_->setAccessibleName(message_->text());
    // Counts widgets, not entries, because an open row puts its details in the place after it:
    // with the first of three rows open, the third goes to index 3.
    int at = 0;
    for (const auto& entry : shown) {
        // False for every row when nothing is open. An open row that a filter hides is open again
        // when it comes back, as expanded_ is left alone.
        const bool open = expanded_ == entry.id;
        // The click keeps the id and not the entry, which belongs to the local list and is gone by
        // the time of a click.
        rowsLayout_->insertWidget(at++, new AuditRow(
                                            entry, clock_, open, [this, id = entry.id] { toggle(id); }, rows_));
        if (open) rowsLayout_->insertWidget(at++, new AuditDetail(entry, clock_, rows_));
    }
    // The ring and the button exclude each other. After a failed fetch the button stays beside the
    // message, so the user can try again.
    const bool footerLeft = loaded->hasMore || loaded->loadMoreError.has_value() || loaded->isLoadingMore;
    loadMoreRing_->setVisible(footerLeft && loaded->isLoadingMore);
    loadMore_->setVisible(footerLeft && !loaded->isLoadingMore);
    if (loaded->loadMoreError && !loaded->isLoadingMore) {
        loadMoreError_->setText(QString::fromStdString(*loaded->loadMoreError));
        loadMoreError_->setAccessibleName(loadMoreError_->text());
        loadMoreError_->setVisible(true);
    }
    // Offered also when no row is loaded but counts exist.
    clearAll_->setVisible(!loaded->entries.empty() || !loaded->counts.empty());
    // The colour of the errors figure depends on the number just set, so the tiles are styled
    // again without any theme change.
    restyleTiles();
}

// At most one entry is open: with 7 open, a click on 9 moves the details there, and a second click
// on 9 closes them. This is the view's own state, so render() is called directly and no event is
// sent.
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

// Needs no id, as at most one entry is open; null when none is. Details left from an earlier
// render are passed over, as in row().
QWidget* McpAuditLogView::detail() const {
    for (auto* d : rows_->findChildren<QWidget*>(QStringLiteral("mcpAuditDetail"))) {
        if (!d->isHidden()) return d;
    }
    return nullptr;
}

// Accepts "total", "success" or a kind from kCategories; any other key gives null.
TextLabel* McpAuditLogView::tileValue(const std::string& key) const {
    for (const auto& [k, value] : tileValues_) {
        if (k == key) return value;
    }
    return nullptr;
}

QAbstractButton* McpAuditLogView::filterChip(const std::string& kind) const {
    for (const auto& [k, chip] : chips_) {
        if (k == kind) return chip;
    }
    return nullptr;
}

// Nothing is erased until the user confirms. The dialog's button then runs the callback below,
// which must report its result through done exactly once.
void McpAuditLogView::confirmClearAll() {
    QPointer<McpAuditLogView> self(this);
    CommonDeletionDialog::show(
        window(), QStringLiteral("Delete all audit logs?"),
        QStringLiteral("This cannot be undone and impacts forensic review. The AI activity of every collection in "
                       "this workspace will be erased; other workspaces keep theirs."),
        QStringLiteral("Delete all"), [self](std::function<void(bool)> done) {
            // The dialog sits on the window and not on the view, so the view may be gone by now.
            if (!self) return done(false);
            auto& bloc = self->bloc_;
            // Closes once the log is shown again (or its failure); a dialog left open can be tried again.
            auto finished = std::make_shared<bool>(false);
            // A shared holder, because the listener has to refer to its own subscription, which
            // exists only once listen() has returned.
            auto subscription = std::make_shared<Subscription>();
            *subscription = bloc.listen([finished, done, subscription](const McpAuditLogState& state) {
                // The listener and the timer share this flag: whichever comes first calls done,
                // and the other returns here or at its own check.
                if (*finished) return;
                if (!std::holds_alternative<McpAuditLogLoaded>(state) &&
                    !std::holds_alternative<McpAuditLogError>(state))
                    return;
                *finished = true;
                // A failed clearing closes the dialog too, since the view then shows the error
                // page with the message.
                done(true);
                // Posted, so that the subscription is not cancelled while its own listener is
                // still running.
                postToEventLoop([subscription] { subscription->cancel(); });
            });
            // Stops waiting after 10 seconds. This ends just the wait: the event already sent to
            // the bloc is not withdrawn. With the view as context, the timer does not fire once
            // the view is deleted.
            QTimer::singleShot(10000, self, [finished, done, subscription] {
                if (*finished) return;
                *finished = true;
                subscription->cancel();
                done(false);
            });
            // Sent after the listener is in place, or a state emitted at once could be missed.
            bloc.add(ClearAllMcpAuditLogs{});
        });
}

// Called on a theme change and at the end of render() for a loaded state.
void McpAuditLogView::restyleTiles() {
    auto& t = theme();
    const bool dark = isDarkTheme();
    // Null in the other states, and then the errors figure counts as having no errors.
    const auto* loaded = std::get_if<McpAuditLogLoaded>(&bloc_.state());
    for (auto& [key, value] : tileValues_) {
        QColor color = t.accentColor().normal;
        if (key == "success") {
            color = successColor(dark);
        } else if (key != "total") {
            const auto& c = categoryOf(key);
            // With no errors the figure has the plain text colour, and it turns to the error
            // colour from the first one on. The icon below keeps its category colour either way.
            color = key == "error" && !(loaded && loaded->errors > 0) ? AppTextStyles::primaryText(t, 14).color
                                                                      : (dark ? c.dark : c.light);
        }
        value->setStyle(AppTextStyles::fluentSubtitle(t, color));
        auto* tile = tiles_->findChild<QWidget*>(QStringLiteral("mcpAuditTile_") + QString::fromStdString(key));
        if (auto* icon = tile ? tile->findChild<TintedIcon*>() : nullptr) {
            const QColor tone = key == "total"     ? t.accentColor().normal
                                : key == "success" ? successColor(dark)
                                                   : (dark ? categoryOf(key).dark : categoryOf(key).light);
            icon->setColor(tone, dark);
        }
    }
    for (auto* label : tiles_->findChildren<TextLabel*>(QStringLiteral("mcpAuditTileLabel"))) {
        label->setStyle(AppTextStyles::fluentCaption(t, AppTextStyles::secondaryText(t).color));
    }
}

// Styles the fixed widgets; AuditRow, AuditDetail and FilterChip have their own handlers. It uses
// nearly every member, so the constructor calls it after all of them exist.
void McpAuditLogView::onThemeChanged() {
    auto& t = theme();
    restyleTiles();
    loadMoreError_->setStyle(AppTextStyles::errorText(t));
    title_->setStyle(AppTextStyles::fluentSubtitle(t));
    timelineTitle_->setStyle(AppTextStyles::fluentBodyStrong(t));
    lastActivity_->setStyle(AppTextStyles::fluentCaption(t, AppTextStyles::secondaryText(t).color));
    timelineSubtitle_->setStyle(AppTextStyles::fluentCaption(t, AppTextStyles::secondaryText(t).color));
    summary_->setStyle(AppTextStyles::fluentCaption(t, AppTextStyles::secondaryText(t).color));
    restyleLabel(message_, AppTextStyles::secondaryText(t));
    titleIcon_->setColor(t.accentColor().normal);
    errorIcon_->setColor(errorColor(isDarkTheme()));
    errorTitle_->setStyle(AppTextStyles::fluentSubtitle(t));
    restyleLabel(errorMessage_, AppTextStyles::fluentBody(t, AppTextStyles::secondaryText(t).color));
    update();
}

}  // namespace tolvo

#include "mcp_audit_log_view.moc"
