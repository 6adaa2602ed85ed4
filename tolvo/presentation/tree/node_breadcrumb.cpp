/*
 * Splits a breadcrumb text into names, replaces one of them, and shows the names as links to the
 * node's ancestors. A click travels from the segment's index to an ancestor id and on to onOpen_.
 */
#include "presentation/tree/node_breadcrumb.h"

namespace tolvo {

namespace {

const QString kSeparator = QStringLiteral(" / ");

}  // namespace

QStringList breadcrumbSegments(const QString& breadcrumb) {
    // Splitting an empty string would give one empty segment instead of none.
    if (breadcrumb.isEmpty()) return {};
    return breadcrumb.split(kSeparator);
}

QString withBreadcrumbSegment(const QString& breadcrumb, qsizetype index, const QString& name) {
    QStringList segments = breadcrumbSegments(breadcrumb);
    if (index < 0 || index >= segments.size()) return breadcrumb;
    segments[index] = name;
    return segments.join(kSeparator);
}

NodeBreadcrumb::NodeBreadcrumb(std::function<void(std::int64_t)> onOpen, QWidget* parent)
    : RequestBreadcrumb(parent), onOpen_(std::move(onOpen)) {
    setObjectName(QStringLiteral("folderBreadcrumb"));
}

void NodeBreadcrumb::setBreadcrumb(const QString& text, const std::optional<std::vector<std::int64_t>>& ancestorIds) {
    if (text == text_ && ancestorIds == ancestorIds_) return;
    text_ = text;
    ancestorIds_ = ancestorIds;
    const QStringList names = breadcrumbSegments(text_);
    // The last name gets no link. For "A / B / C" with ids {b, a}, min(2, 2) gives two links, and
    // segment 0 opens ids[2 - 0 - 1], which is a.
    const int links = ancestorIds_ ? static_cast<int>(std::min<qsizetype>(ancestorIds_->size(), names.size() - 1)) : 0;
    setParts(std::vector<QString>(names.begin(), names.end()), links, [this](int index) {
        const auto& ids = *ancestorIds_;
        if (onOpen_ && index >= 0 && static_cast<std::size_t>(index) < ids.size())
            onOpen_(ids[ids.size() - static_cast<std::size_t>(index) - 1]);
    });
}

}  // namespace tolvo
