#pragma once

#include <QColor>
#include <QLabel>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "presentation/theme/text_style.h"
#include "presentation/theme/themed.h"

namespace tolvo {

// Pieces that the workspace and organization management dialogs draw alike.

// The upper-cased first character of the name, else of the e-mail, else "?".
QString initialOf(const std::string& name, const std::string& email);

// A round avatar with one letter in the role colour.
class MemberAvatar : public Themed<QWidget> {
public:
    MemberAvatar(QString letter, QString role, int size, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString letter_;
    QString role_;
};

// A small chip: a glyph and a caption in one colour over a tint of it.
class BadgeChip : public Themed<QWidget> {
public:
    BadgeChip(char32_t icon, QString text, QColor color, QWidget* parent);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TextStyle style() const;
    char32_t icon_;
    QString text_;
    QColor color_;
};

// A bordered box of label-value rows, 44 high each; the box takes the value widgets.
QWidget* detailBox(QWidget* parent, const std::vector<std::tuple<char32_t, QString, QWidget*>>& rows);
QLabel* detailValueLabel(const QString& text, QWidget* parent, std::optional<QColor> color = std::nullopt,
                         int weight = 400);
// A block heading with an optional control at its right end.
QWidget* sectionHeadingRow(const QString& text, QWidget* parent, QWidget* trailing = nullptr);

}  // namespace tolvo
