#pragma once

#include <QWidget>

#include <array>
#include <optional>

#include "data/tables/mcp_audit_logs_table.h"
#include "presentation/theme/themed.h"

class QGridLayout;
class QLabel;
class QPushButton;

namespace tolvo {

class GlyphView;
class StatusPill;

// The body an MCP tool returned beside the body its client received after field-level
// redaction, side by side from 640 wide, else one above the other. Empty unless the row has
// both bodies. Each panel shows at most 3,000 characters until its own "Show full" is pressed.
class AuditSanitizationDiffView : public Themed<QWidget> {
public:
    enum Panel { original, sanitized };
    static constexpr int kTruncateAt = 3000;
    static constexpr int kSideBySideWidth = 640;

    explicit AuditSanitizationDiffView(const db::McpAuditLog& row, QWidget* parent = nullptr);

    // A JSON object or array indented by two spaces; anything else as stored.
    static QString displayText(const std::string& body);
    // "1 field replaced", "n fields replaced", or "No fields replaced".
    static QString replacedText(std::optional<std::int64_t> count);

    bool isEmpty() const { return !shown_; }
    bool sideBySide() const { return sideBySide_; }
    QLabel* body(Panel panel) const { return bodies_[panel]; }
    // None when the panel's text is short enough to show whole.
    QPushButton* toggle(Panel panel) const { return toggles_[panel]; }
    bool isExpanded(Panel panel) const { return expanded_[panel]; }
    QString replacedLabel() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void onThemeChanged() override;

private:
    QWidget* buildPanel(Panel panel, const QString& title, const QString& subtitle);
    void renderPanel(Panel panel);
    void place(bool sideBySide);
    QColor accent(Panel panel) const;

    bool shown_ = false;
    bool sideBySide_ = true;
    std::array<QString, 2> texts_{};
    std::array<bool, 2> expanded_{false, false};
    std::array<QWidget*, 2> panels_{};
    std::array<QLabel*, 2> bodies_{};
    std::array<QPushButton*, 2> toggles_{};
    std::array<QLabel*, 2> titles_{};
    std::array<QWidget*, 2> strips_{};
    QWidget* divider_ = nullptr;
    QGridLayout* grid_ = nullptr;
    StatusPill* pill_ = nullptr;
    GlyphView* shield_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* legend_ = nullptr;
    std::optional<std::int64_t> count_;
};

}  // namespace tolvo
