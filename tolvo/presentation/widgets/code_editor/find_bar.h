#pragma once

#include <QLineEdit>
#include <QPointer>

#include "presentation/theme/themed.h"
#include "presentation/widgets/code_editor/find_state.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

// One of the "Aa", "W" and ".*" options of the find bar: its label in grey while off, in the
// accent colour on an accent tint with an accent border while on.
class FindOptionButton : public Themed<QAbstractButton> {
public:
    FindOptionButton(const QString& label, const QString& tooltip, QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }
    void setAccent(const QColor& accent);
    QColor labelColor() const;
    QColor fillColor() const;  // transparent while off
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    bool on_ = false;
    QColor accent_;
};

// The find (and replace) bar over the top-right corner of a code editor. It keeps nothing of
// its own: it shows the find state and forwards the user's actions to it.
class FindBar : public Themed<QWidget> {
public:
    enum class Kind {
        editor,        // find and replace, "Aa", "W" and ".*", the theme's accent
        responseView,  // find only, "Aa" and ".*", a blue accent
    };

    FindBar(FindState& state, Kind kind, QWidget* parent = nullptr);

    QLineEdit* findField() const { return find_; }
    QLineEdit* replaceField() const { return replace_; }
    TextLabel* counter() const { return counter_; }
    GlyphButton* replaceToggle() const { return toggle_; }
    GlyphButton* previousButton() const { return previous_; }
    GlyphButton* nextButton() const { return next_; }
    GlyphButton* closeButton() const { return close_; }
    GlyphButton* replaceButton() const { return replaceOne_; }
    GlyphButton* replaceAllButton() const { return replaceAll_; }
    FindOptionButton* caseOption() const { return case_; }
    FindOptionButton* wordOption() const { return word_; }
    FindOptionButton* regexOption() const { return regex_; }

    // Puts the bar at the top-right corner of `area` (in the parent's coordinates).
    void placeIn(const QRect& area);
    void focusFind();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onThemeChanged() override;

private:
    void render();
    QColor accent() const;

    FindState& state_;
    Kind kind_;
    GlyphButton* toggle_ = nullptr;
    QLineEdit* find_ = nullptr;
    TextLabel* counter_ = nullptr;
    GlyphButton* previous_ = nullptr;
    GlyphButton* next_ = nullptr;
    FindOptionButton* case_ = nullptr;
    FindOptionButton* word_ = nullptr;
    FindOptionButton* regex_ = nullptr;
    GlyphButton* close_ = nullptr;
    QWidget* replaceRow_ = nullptr;
    QLineEdit* replace_ = nullptr;
    GlyphButton* replaceOne_ = nullptr;
    GlyphButton* replaceAll_ = nullptr;
};

}  // namespace tolvo
