#pragma once

#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <QUrl>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "presentation/theme/themed.h"
#include "presentation/widgets/pointer_control.h"

namespace tolvo {

// Two panes stacked vertically with a draggable divider.
class ResizableWidget : public Themed<QWidget> {
public:
    struct Props {
        QWidget* topChild = nullptr;
        QWidget* bottomChild = nullptr;
        double minTopHeight = 260;
        double minBottomHeight = 120;
        double minimizedHeight = 36;
        bool isMinimized = false;
    };
    struct Heights {
        double upper, strip, lower;
        bool operator==(const Heights&) const = default;
    };
    static constexpr double kStripHeight = 5;

    explicit ResizableWidget(Props props, QWidget* parent = nullptr);
    void setMinimized(bool minimized);
    double ratio() const { return ratio_; }
    Heights heights() const { return layoutFor(height()); }
    Heights layoutFor(double totalHeight) const;
    // One drag step of `dy` pixels at the last laid-out height.
    void dragBy(double dy);
    QWidget* divider() const;
    double hoverValue() const;  // the eased hover animation, 0 to 1

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    class Divider;
    void relayout();
    void hoverTo(bool hovered);

    Props props_;
    double ratio_ = 0.7;
    double lastHeight_ = 0;
    Divider* divider_;
    QVariantAnimation hover_;
};

struct PopupActionItem {
    char32_t icon;
    QString label;
    std::function<void()> onTap;
    bool isDestructive = false;
};

// A "more" button that opens a floating menu of actions.
class OverlayActionsMenu : public Themed<QWidget> {
public:
    OverlayActionsMenu(std::vector<PopupActionItem> actions, bool isDark, double menuWidth = 160,
                       double itemHeight = 34, QWidget* parent = nullptr);
    ~OverlayActionsMenu() override;

    // Where the menu opens for a trigger at `trigger` (global coordinates) on a screen of `screen`.
    static QRect menuGeometry(const QRect& trigger, const QSize& screen, double fontScale, int actionCount,
                              int destructiveCount, double menuWidth = 160, double itemHeight = 34);

    void open();
    void close();
    bool isOpen() const { return !overlay_.isNull(); }
    QWidget* menuPanel() const;
    QWidget* trigger() const { return trigger_; }
    QSize sizeHint() const override;

private:
    std::vector<PopupActionItem> actions_;
    bool isDark_;
    double menuWidth_, itemHeight_;
    QWidget* trigger_ = nullptr;
    QPointer<QWidget> overlay_;
};

// A compact drop-down over positions; `CustomDropdown<T>` maps them to values.
class DropdownControl : public Themed<QWidget> {
public:
    DropdownControl(QStringList captions, QString currentCaption, int currentIndex, std::function<void(int)> onChanged,
                    QWidget* parent = nullptr);
    QString caption() const { return caption_; }
    int currentIndex() const { return current_; }
    // Shows the entry at `index` as chosen, keeping the control (and the keyboard focus on it).
    void setCurrentIndex(int index);
    void openMenu();
    QMenu* menu() const { return menu_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    // Space, Enter, F4, Down or Alt+Up/Down open the menu; in it the arrow keys move and Enter
    // chooses.
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    QStringList captions_;
    QString caption_;
    int current_;
    std::function<void(int)> onChanged_;
    QMenu* menu_ = nullptr;
};

template <class T>
class CustomDropdown : public DropdownControl {
public:
    CustomDropdown(T value, std::vector<T> items, std::function<void(T)> onChanged,
                   std::function<QString(const T&)> displayText, QWidget* parent = nullptr)
        : DropdownControl(
              captions(items, displayText), displayText(value), indexOf(items, value),
              [items, onChanged](int i) {
                  if (onChanged) onChanged(items[i]);
              },
              parent),
          items_(std::move(items)) {}

    // Shows `value` as chosen; a value not among the items changes nothing.
    void setValue(const T& value) {
        if (const int i = indexOf(items_, value); i >= 0) setCurrentIndex(i);
    }

private:
    static QStringList captions(const std::vector<T>& items, const std::function<QString(const T&)>& text) {
        QStringList out;
        for (const T& item : items) out << text(item);
        return out;
    }
    static int indexOf(const std::vector<T>& items, const T& value) {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == value) return static_cast<int>(i);
        return -1;
    }
    std::vector<T> items_;
};

struct PickedFile {
    QString path;
    QString name;
    bool operator==(const PickedFile&) const = default;
};

// Opens the file dialog for import files; tests replace the dialog.
using OpenFilesDialog = std::function<std::vector<PickedFile>(QWidget* parent, const QStringList& extensions)>;
// The platform's dialog, several files of those extensions.
std::vector<PickedFile> openFilesWithPlatformDialog(QWidget* parent, const QStringList& extensions);

class FileDropZone : public PointerControl {
    Q_OBJECT

public:
    explicit FileDropZone(std::function<void(const std::vector<PickedFile>&)> onFilesSelected,
                          OpenFilesDialog dialog = {}, QWidget* parent = nullptr);
    static const QStringList& importExtensions();
    bool isPicking() const { return picking_; }
    // Local files being dragged over the zone (they are taken when dropped).
    bool isDropTarget() const { return dropTarget_; }
    void browse();
    QSize sizeHint() const override;
    // The local files among `urls`; none when any of them is not a local file.
    static std::vector<PickedFile> localFiles(const QList<QUrl>& urls);

protected:
    void paintEvent(QPaintEvent*) override;
    void tapped(QMouseEvent*) override { browse(); }
    // Space and Enter open the picker as a click does.
    bool activated() override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::function<void(const std::vector<PickedFile>&)> onFilesSelected_;
    OpenFilesDialog dialog_;
    bool picking_ = false;
    bool dropTarget_ = false;
};

// One row of a dialog's side navigation; the parent keeps which row is hovered. It takes the
// keyboard focus: Space and Enter tap it, the up and down arrows move to the row before or after.
class SidebarNavigationItem : public QWidget {
    Q_OBJECT

public:
    struct Props {
        char32_t icon{};
        QString label{};
        bool selected = false;
        bool hovered = false;
        std::function<void()> onTap{}, onHoverEnter{}, onHoverExit{};
    };
    SidebarNavigationItem(Props props, EnhancedThemeManager& themeManager, QWidget* parent = nullptr);
    QColor background() const;
    QColor contentColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    Props props_;
    EnhancedThemeManager& manager_;
};

// A discrete slider with a hollow dot on every step.
class HollowDotSlider : public QWidget {
public:
    struct Props {
        double value = 14, min = 11, max = 18;
        int divisions = 7;
        QColor activeColor{}, inactiveColor{}, fillColor{};
        std::function<void(double)> onChanged{};
        std::function<QString(double)> labelBuilder{};  // the text under the thumb
        double labelHeight = 16, thumbRadius = 9, dotRadius = 3.5, trackHeight = 4.5, sliderHeight = 28,
               thumbBorderWidth = 2.5, dotBorderWidth = 1.8;
    };
    explicit HollowDotSlider(Props props, QWidget* parent = nullptr);
    void setValue(double value);
    // The snapped value for a pointer at `x` on a slider `width` wide.
    double valueAt(double x, double width) const;
    double thumbX(double width) const;
    // Which step dots are drawn (the one under the thumb is hidden).
    std::vector<bool> visibleDots(double width) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    // The arrows move the thumb a step, Home and End to the ends.
    void keyPressEvent(QKeyEvent*) override;

private:
    Props props_;
};

// An indeterminate horizontal progress bar.
class FluentLoadingIndicator : public Themed<QWidget> {
public:
    explicit FluentLoadingIndicator(double height = 3, QWidget* parent = nullptr);
    // The moving segment for animation value `a` on a bar `width` wide.
    static std::pair<double, double> segment(double a, double width);
    bool isRunning() const { return animation_.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent*) override;
    // The bar moves only while it is on screen: a hidden tab keeps no timer going.
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QVariantAnimation animation_;
};

// Gives the child the palette of the toolkit's plain controls that matches the theme.
class MaterialWidget : public Themed<QWidget> {
public:
    explicit MaterialWidget(QWidget* child, QWidget* parent = nullptr);
    QPalette materialPalette() const;

protected:
    void onThemeChanged() override;
};

class DividerWidget : public QWidget {
public:
    explicit DividerWidget(QColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
};

// A bar that takes an animated fraction of the available width, anchored at the left.
class AnimatedFractionallySizedBox : public QWidget {
public:
    AnimatedFractionallySizedBox(QWidget* child, double widthFactor, QWidget* parent = nullptr, int durationMs = 300);
    void setWidthFactor(double factor);
    double widthFactor() const { return target_; }
    QWidget* child() const { return child_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();

    QWidget* child_;
    double target_;
    double current_;
    QVariantAnimation animation_;
};

}  // namespace tolvo
