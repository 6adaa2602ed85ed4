#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <optional>

#include "presentation/theme/themed.h"

namespace tolvo {

class GlyphView;
class TextLabel;

// A level of the context breadcrumb, or an item of the compact menu: icon, label and an optional
// trailing icon on a hover button. A secondary segment has a dimmed label.
class ContextSegment : public Themed<QAbstractButton> {
    Q_OBJECT

public:
    ContextSegment(char32_t icon, const QString& label, bool secondary, std::optional<char32_t> trailing,
                   QWidget* parent);
    bool isSecondary() const { return secondary_; }
    // Shows another icon and label in the same control: one that holds the keys or a press keeps it.
    void setContent(char32_t icon, const QString& label, bool secondary);
    QSize sizeHint() const override;

protected:
    void onThemeChanged() override;
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* e) override;

private:
    bool secondary_;
    GlyphView* icon_ = nullptr;
    TextLabel* label_ = nullptr;
    GlyphView* trailing_ = nullptr;
};

// The card a flyout's content sits on.
class FlyoutCard : public Themed<QWidget> {
public:
    using Themed<QWidget>::Themed;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace tolvo
