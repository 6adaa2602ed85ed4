#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "presentation/theme/themed.h"
#include "presentation/widgets/paint_helpers.h"
#include "presentation/widgets/pointer_control.h"

namespace tolvo {

enum class CheckboxSize { small, medium, large };
enum class RadioButtonSize { small, medium, large };
enum class SegmentedSize { small, medium, large };

struct CheckboxProps {
    std::function<void(bool)> onChanged{};  // none disables the box
    bool value = false;
    bool isIndeterminate = false;
    std::optional<QString> label{};
    CheckboxSize size = CheckboxSize::medium;
    bool isDisabled = false;
};

// How a check box looks in one state.
struct CheckboxLook {
    QColor background, borderColor;
    double borderWidth = 0;
    std::optional<BoxShadow> shadow;
    std::optional<char32_t> glyph;
    QColor glyphColor;
};

// A check box; with a label the whole row is a focusable target. It never changes its own
// value: it reports the negation through `onChanged` and the screen sets the new props.
class CheckboxWidget : public PointerControl {
    Q_OBJECT

public:
    explicit CheckboxWidget(CheckboxProps props, QWidget* parent = nullptr);
    void setProps(CheckboxProps props);
    const CheckboxProps& props() const { return props_; }

    bool isBoxEnabled() const { return !props_.isDisabled && props_.onChanged; }
    CheckboxLook look() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool acceptsHover() const override { return isBoxEnabled(); }
    void tapped(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void toggle();
    QRectF boxRect() const;

    CheckboxProps props_;
    ColorAnimator background_;
};

struct RadioButtonProps {
    std::function<void(bool)> onChanged;
    bool isSelected = false;
    QString label;
    RadioButtonSize size = RadioButtonSize::medium;
    bool isDisabled = false;
};

// A radio button; enabled, it is a focusable target. Like the check box it reports the
// negation and the screen sets the new props.
class RadioButtonWidget : public PointerControl {
public:
    explicit RadioButtonWidget(RadioButtonProps props, QWidget* parent = nullptr);
    void setProps(RadioButtonProps props);
    QColor circleBackground() const;
    QColor borderColor() const;
    double borderWidth() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool acceptsHover() const override { return !props_.isDisabled; }
    void tapped(QMouseEvent*) override { activated(); }
    bool activated() override;

private:
    bool isRadioEnabled() const { return !props_.isDisabled && props_.onChanged; }

    RadioButtonProps props_;
    ColorAnimator background_;
};

struct SegmentLabel {
    QString label;
    std::optional<char32_t> icon;
};

// One segment of a segmented control; each enabled segment takes the focus in turn, and the
// chosen one does nothing when activated.
class SegmentButton : public PointerControl {
public:
    struct Place {
        bool selected = false, first = false, last = false, disabled = false;
    };
    SegmentButton(SegmentLabel item, Place place, SegmentedSize size, std::function<void()> onTap, QWidget* parent);
    // Takes a new place and tap (the selection moved); safe inside its own tap.
    void setPlace(Place place, std::function<void()> onTap);
    bool isSelected() const { return place_.selected; }

    QColor background() const;
    QColor contentColor() const;
    QColor borderColor() const;
    bool drawsLeftBorder() const { return place_.first; }
    // Radii of the top-left, top-right, bottom-right and bottom-left corners.
    std::array<double, 4> cornerRadii() const;
    QSize sizeHint() const override;
    // Never less than the label asks: the row shares out only what is left beyond that.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void tapped(QMouseEvent*) override { activated(); }
    bool activated() override;

private:
    SegmentLabel item_;
    Place place_;
    SegmentedSize size_;
    std::function<void()> onTap_;
};

// The row of segments over positions; `SegmentedWidget<T>` maps them to values.
class SegmentedControl : public Themed<QWidget> {
    Q_OBJECT

public:
    SegmentedControl(std::vector<SegmentLabel> segments, int selectedIndex, std::function<void(int)> onChanged,
                     SegmentedSize size = SegmentedSize::medium, bool isDisabled = false, QWidget* parent = nullptr);
    SegmentButton* segment(int index) const { return buttons_.at(index); }
    int count() const { return static_cast<int>(buttons_.size()); }
    int selectedIndex() const { return selected_; }
    // Shows another segment as chosen, without calling back (-1: none).
    void setSelectedIndex(int index);

private:
    void placeSegments();

    std::vector<SegmentButton*> buttons_;
    std::function<void(int)> onChanged_;
    int selected_ = -1;
    bool disabled_ = false;
};

template <class T>
struct SegmentItem {
    T value{};
    QString label{};
    std::optional<char32_t> icon{};
};

template <class T>
class SegmentedWidget : public SegmentedControl {
public:
    SegmentedWidget(T selectedValue, const std::vector<SegmentItem<T>>& segments, std::function<void(T)> onChanged,
                    SegmentedSize size = SegmentedSize::medium, bool isDisabled = false, QWidget* parent = nullptr)
        : SegmentedControl(labels(segments), indexOf(segments, selectedValue), mapped(segments, onChanged), size,
                           isDisabled, parent),
          values_(valuesOf(segments)) {}

    // Shows `value` as chosen (none when no segment has it), without calling back.
    void setValue(const T& value) {
        int index = -1;
        for (std::size_t i = 0; i < values_.size(); ++i)
            if (values_[i] == value) index = static_cast<int>(i);
        setSelectedIndex(index);
    }

private:
    static std::vector<T> valuesOf(const std::vector<SegmentItem<T>>& segments) {
        std::vector<T> out;
        for (const auto& s : segments) out.push_back(s.value);
        return out;
    }
    static std::vector<SegmentLabel> labels(const std::vector<SegmentItem<T>>& segments) {
        std::vector<SegmentLabel> out;
        for (const auto& s : segments) out.push_back({s.label, s.icon});
        return out;
    }
    static int indexOf(const std::vector<SegmentItem<T>>& segments, const T& value) {
        for (size_t i = 0; i < segments.size(); ++i)
            if (segments[i].value == value) return static_cast<int>(i);
        return -1;
    }
    static std::function<void(int)> mapped(const std::vector<SegmentItem<T>>& segments,
                                           std::function<void(T)> onChanged) {
        if (!onChanged) return {};
        return [segments, onChanged](int i) { onChanged(segments[i].value); };
    }

    std::vector<T> values_;
};

}  // namespace tolvo
