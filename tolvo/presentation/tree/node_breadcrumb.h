#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "presentation/widgets/pointer_control.h"

class QHBoxLayout;
class QScrollArea;

namespace tolvo {

// The segments of a breadcrumb text: the names from the collection down to the node, joined by
// " / " (a name that holds " / " counts as several segments).
QStringList breadcrumbSegments(const QString& breadcrumb);
// The breadcrumb with one segment replaced; unchanged when there is no such segment.
QString withBreadcrumbSegment(const QString& breadcrumb, qsizetype index, const QString& name);

// One name of the breadcrumb: a link to an ancestor (muted, highlighted under the pointer, it
// takes the keyboard focus and opens on Space and Enter) or, for the node itself, plain
// semi-bold text. At most 200 wide, cut with an ellipsis.
class BreadcrumbSegment : public PointerControl {
public:
    BreadcrumbSegment(QString name, std::function<void()> onOpen, QWidget* parent);
    bool isLink() const { return static_cast<bool>(onOpen_); }
    QString name() const { return name_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool acceptsHover() const override { return isLink(); }
    void tapped(QMouseEvent*) override;
    bool activated() override;

private:
    QString name_;
    std::function<void()> onOpen_;
};

// The breadcrumb of a folder tab in one row that scrolls sideways, with chevrons between the
// names. With n ancestor ids (nearest first) segment i names the ancestor at n - i - 1; a segment
// opens its ancestor once the ids are known, except the last one, the node itself.
class NodeBreadcrumb : public Themed<QWidget> {
public:
    explicit NodeBreadcrumb(std::function<void(std::int64_t ancestorId)> onOpen, QWidget* parent = nullptr);

    void setBreadcrumb(const QString& text, const std::optional<std::vector<std::int64_t>>& ancestorIds);
    QString text() const { return text_; }
    std::vector<BreadcrumbSegment*> segments() const { return segments_; }

protected:
    void onThemeChanged() override;

private:
    void rebuild();

    std::function<void(std::int64_t)> onOpen_;
    QString text_;
    std::optional<std::vector<std::int64_t>> ancestorIds_;
    QScrollArea* scroll_ = nullptr;
    QWidget* row_ = nullptr;
    QHBoxLayout* rowLayout_ = nullptr;
    std::vector<BreadcrumbSegment*> segments_;
};

}  // namespace tolvo
