#pragma once

#include <QStringList>
#include <functional>
#include <optional>

#include "presentation/theme/text_style.h"
#include "presentation/widgets/pointer_control.h"

namespace tolvo {

// How a strip of choices looks: its height, its backdrop and how its parts are spaced.
struct ChoiceStripLook {
    int height = 28;
    quint32 backgroundDark = 0xFF505050, backgroundLight = 0xFFE1DFDD;
    double backgroundOpacity = 0.1;
    std::optional<std::pair<quint32, quint32>> border;  // dark, light; 1 px
    bool equalParts = false;                            // parts share the width; else each is as wide as its caption
    int horizontalPadding = 12;
    int weight = 500;
    bool bodyText = false;  // fluentBody captions; else fluentCaption
};

// A row of captions of which one is chosen: the chosen part has the accent colour behind
// white text. A click on another part reports its index; the owner sets the new choice.
// With the keyboard focus, Left and Right move a dotted frame over the parts and Space or
// Enter reports the framed one.
class ChoiceStrip : public PointerControl {
    Q_OBJECT

public:
    ChoiceStrip(QStringList captions, int selected, std::function<void(int)> onSelect, ChoiceStripLook look,
                QWidget* parent = nullptr);
    void setSelected(int index);
    int selected() const { return selected_; }
    QStringList captions() const { return captions_; }
    QRect partRect(int index) const;
    QColor partBackground(int index) const;
    QColor partTextColor(int index) const;
    // The part the keyboard is on.
    int focusedPart() const { return focused_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void tapped(QMouseEvent* event) override;
    bool activated() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    TextStyle captionStyle() const;
    int naturalWidth(int index) const;

    QStringList captions_;
    int selected_;
    int focused_;
    std::function<void(int)> onSelect_;
    ChoiceStripLook look_;
};

}  // namespace tolvo
