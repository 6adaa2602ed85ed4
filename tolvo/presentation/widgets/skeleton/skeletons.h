/*
 * Declares one Shimmer subclass for each panel that needs a placeholder. The arrangement, counts
 * included, is settled in the constructor, so showing a different number of items means creating a
 * new widget.
 */
#pragma once

#include "presentation/widgets/skeleton/skeleton_blocks.h"

namespace tolvo {

// Placeholders laid out like the panels they stand in for while those load.

class CollectionTreeviewSkeleton : public Shimmer {
public:
    explicit CollectionTreeviewSkeleton(QWidget* parent = nullptr);
};

class EnvironmentListSkeleton : public Shimmer {
public:
    explicit EnvironmentListSkeleton(int itemCount = 5, QWidget* parent = nullptr);
};

class EnvironmentTabSkeleton : public Shimmer {
public:
    explicit EnvironmentTabSkeleton(QWidget* parent = nullptr);
};

class HistoryViewSkeleton : public Shimmer {
public:
    // No groups give an empty list; groups with no items still show their headers.
    explicit HistoryViewSkeleton(int groupCount = 2, int itemsPerGroup = 3, QWidget* parent = nullptr);
};

class RequestTabSkeleton : public Shimmer {
public:
    explicit RequestTabSkeleton(QWidget* parent = nullptr);
    // Allows 8 pixels for each character and 24 around them: "Auth" gives 4 * 8 + 24 = 56.
    static int tabBlockWidth(const QString& label) { return 8 * static_cast<int>(label.size()) + 24; }
};

class ResponseLoadingSkeleton : public Shimmer {
public:
    explicit ResponseLoadingSkeleton(QWidget* parent = nullptr);
};

class TabBarSkeleton : public Shimmer {
public:
    explicit TabBarSkeleton(int tabCount = 3, QWidget* parent = nullptr);
    static int tabWidth(int index);
};

}  // namespace tolvo
