#pragma once

#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

#include "presentation/widgets/pointer_control.h"

namespace tolvo {

// One row of the tree's menu: a glyph, a label and, at the right, the keys of the same action,
// in one line, red for "Delete", highlighted under the pointer or the menu's keyboard choice.
class FluentMenuItem : public PointerControl {
    Q_OBJECT

public:
    FluentMenuItem(QString label, char32_t glyph, bool destructive, int rowHeight, std::function<void()> onTap,
                   QWidget* parent, QString keys = {});

    QString label() const { return label_; }
    QString keys() const { return keys_; }
    // The width the row needs to show its label and keys whole.
    int naturalWidth() const;
    bool isDestructive() const { return destructive_; }
    bool isHighlighted() const { return isHovered() || current_; }
    void setCurrent(bool current);
    // What the row says and is drawn in.
    QColor color() const;
    // Runs the row as a tap would.
    void trigger();

    // Told when the pointer enters the row.
    std::function<void()> onHovered{};

protected:
    void tapped(QMouseEvent*) override { trigger(); }
    void hoverChanged() override;
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    QString keys_;
    char32_t glyph_;
    bool destructive_;
    bool current_ = false;
    std::function<void()> onTap_;
};

// The tree's context menu: a raised panel in the window at the pointer, one row per entry and
// a divider before "Delete" and before each entry that starts a group. A press anywhere outside the panel closes it and
// still reaches what it was aimed at. It takes the keyboard while open: Up and Down choose a row, Enter runs it, Escape
// closes.
class CollectionTreeMenu : public Themed<QWidget> {
public:
    static constexpr int kMargin = 8;         // to the window's edges
    static constexpr int kPadding = 6;        // above the first row and below the last
    static constexpr int kDividerHeight = 9;  // a line between groups with its space

    struct Entry {
        QString label;
        char32_t glyph = 0;
        std::function<void()> action{};
        QString keys{};            // the keys of the same action, shown at the right
        bool startsGroup = false;  // a divider goes before it ("Delete" always has one)
    };
    struct Metrics {
        int width = 0;
        int rowHeight = 0;
        int height = 0;
    };
    // The size at a text scale (the theme's base font size over 14) for these rows and dividers;
    // the rows' texts may make it wider.
    static Metrics metrics(double scale, int rows, int dividers);
    // Where the panel's top-left goes for a press at `at` (window coordinates).
    static QPoint constrainOffset(QPoint at, QSize menu, QSize window);

    // `onClosed` runs once, whichever way the menu goes; the menu deletes itself after.
    CollectionTreeMenu(QWidget* window, QPoint at, std::vector<Entry> entries, double scale,
                       std::function<void()> onClosed);
    ~CollectionTreeMenu() override;

    const std::vector<FluentMenuItem*>& items() const { return items_; }
    FluentMenuItem* item(const QString& objectName) const;
    QStringList labels() const;
    // The panel, in the window's coordinates.
    QRect panelRect() const;
    int currentIndex() const { return current_; }
    bool isClosed() const { return closed_; }
    void close();
    // Closes without telling the owner, which is going away.
    void abandon();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    bool focusNextPrevChild(bool) override { return true; }

private:
    void place();
    void choose(int index);
    void setCurrent(int index);
    bool insidePanel(const QPoint& globalPos) const;

    QPointer<QWidget> window_;
    QPoint at_;
    std::vector<Entry> entries_;
    std::vector<FluentMenuItem*> items_;
    Metrics metrics_;         // the rows at their text size; the height as shown
    int shownRowHeight_ = 0;  // the rows as shown: less in a window too short for them
    int current_ = -1;
    bool closed_ = false;
    std::function<void()> onClosed_;
};

}  // namespace tolvo
