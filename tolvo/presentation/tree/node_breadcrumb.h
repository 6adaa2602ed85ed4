#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "presentation/request/request_breadcrumb.h"

namespace tolvo {

// The segments of a breadcrumb text: the names from the collection down to the node, joined by
// " / " (a name that holds " / " counts as several segments).
QStringList breadcrumbSegments(const QString& breadcrumb);
// The breadcrumb with one segment replaced; unchanged when there is no such segment.
QString withBreadcrumbSegment(const QString& breadcrumb, qsizetype index, const QString& name);

// The breadcrumb of a folder tab, in the request editor's look. With n ancestor ids (nearest
// first) segment i names the ancestor at n - i - 1; a segment opens its ancestor once the ids are
// known, except the last one, the node itself.
class NodeBreadcrumb : public RequestBreadcrumb {
public:
    explicit NodeBreadcrumb(std::function<void(std::int64_t ancestorId)> onOpen, QWidget* parent = nullptr);

    void setBreadcrumb(const QString& text, const std::optional<std::vector<std::int64_t>>& ancestorIds);
    QString text() const { return text_; }
    std::vector<BreadcrumbPart*> segments() const { return parts(); }

private:
    std::function<void(std::int64_t)> onOpen_;
    QString text_;
    std::optional<std::vector<std::int64_t>> ancestorIds_;
};

}  // namespace tolvo
