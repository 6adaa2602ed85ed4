/*
 * Builds each placeholder in its constructor as a fixed arrangement of blocks, gaps and stretch
 * factors; the inherited Shimmer does the animating afterwards. Most blocks start without a parent
 * and are adopted when their layout ends up on a widget, which settles their ownership and lets
 * them find the Shimmer above them. Layouts come from the builders with zero margins and usually
 * zero spacing, so the gaps are the explicit addSpacing calls. Tables are nested panels whose
 * header and rows use the same stretch factors to keep the columns in line.
 */
#include "presentation/widgets/skeleton/skeletons.h"

#include <QScrollArea>
#include <array>

namespace tolvo {
namespace {

using namespace skeleton;

// A scrolling, start-aligned column inside `owner`; returns the column to fill.
QVBoxLayout* scrollingColumn(QWidget* owner, int padding) {
    // The outer column makes the scroll area fill the owner, while the inner one belongs to the
    // scrolled widget and is the one callers add to.
    auto* outer = column(owner);
    auto* scroll = new QScrollArea(owner);
    // A placeholder has nothing to operate, so its scroll area stays out of the Tab order.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the viewport's width; otherwise full-width blocks would not stretch
    // with the panel.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* inner = column(content);
    inner->setContentsMargins(padding, padding, padding, padding);
    inner->setAlignment(Qt::AlignTop);
    // Qt wants the content's layout in place before setWidget(), and column(content) has already
    // installed it. Blocks may still be added to the returned column later.
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return inner;
}

// Makes a bordered box together with the layout inside it. The caller needs both, so the box is
// returned and the layout, which the box owns, comes back through layoutOut. As horizontal decides
// the real type, a caller that passed true may cast the result back to QHBoxLayout.
QWidget* panel(SkeletonPanel::Look look, QBoxLayout*& layoutOut, bool horizontal, int h, int v) {
    auto* box = new SkeletonPanel(look);
    layoutOut = horizontal ? static_cast<QBoxLayout*>(row(box)) : static_cast<QBoxLayout*>(column(box));
    margins(layoutOut, h, v);
    return box;
}

// The sizes of one row in pixels. The container flag adds a block in front of the icon and another
// at the right end.
struct TreeRow {
    bool container;
    int icon, indent, label;
};

// Indent steps of 20 suggest the nesting. Entries 0 and 6 have indent 0 and begin the two
// top-level groups; the gap chosen in CollectionTreeviewSkeleton depends on that second position.
constexpr std::array<TreeRow, 10> kTreeRows{{{true, 16, 0, 120},
                                             {false, 14, 20, 140},
                                             {false, 14, 20, 100},
                                             {true, 14, 20, 90},
                                             {false, 12, 40, 110},
                                             {false, 12, 40, 85},
                                             {true, 16, 0, 150},
                                             {false, 14, 20, 95},
                                             {false, 14, 20, 130},
                                             {false, 14, 20, 75}}};

// For {true, 14, 20, 90} the left margin is 28, the first block takes 12 and its gap 6, so the
// icon starts at 46 and the label at 46 + 14 + 8 = 68.
QWidget* treeRow(const TreeRow& r) {
    auto* w = new QWidget;
    w->setFixedHeight(36);
    auto* line = row(w);
    line->setContentsMargins(8 + r.indent, 6, 8, 6);
    if (r.container) {
        line->addWidget(block(12, 12));
        line->addSpacing(6);
    }
    line->addWidget(block(r.icon, r.icon));
    line->addSpacing(8);
    line->addWidget(block(r.label, 14));
    line->addStretch(1);
    if (r.container) {
        line->addSpacing(4);
        line->addWidget(block(16, 16));
    }
    return w;
}

// A row of blocks with flex factors and gaps.
void addFlex(QHBoxLayout* line, SkeletonBlock* b, int flex) {
    // A full-width block can already grow, so the factor is enough. A block made with a width has
    // equal minimum and maximum widths and would ignore the factor, so both limits are opened
    // first. Its original width then no longer matters: blocks of 80 and 100 with factors 2 and 3
    // share the space 2 to 3. The height stays fixed in both cases.
    if (b->isFullWidth()) {
        line->addWidget(b, flex);
    } else {
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        b->setMinimumWidth(8);
        b->setMaximumWidth(QWIDGETSIZE_MAX);
        line->addWidget(b, flex);
    }
}

}  // namespace

CollectionTreeviewSkeleton::CollectionTreeviewSkeleton(QWidget* parent) : Shimmer(parent) {
    auto* col = scrollingColumn(this, 8);
    auto* header = row(nullptr);
    margins(header, 8, 4);
    header->addWidget(block(100, 16));
    header->addStretch(1);
    header->addWidget(block(24, 24));
    col->addLayout(header);
    col->addSpacing(16);
    for (size_t i = 0; i < kTreeRows.size(); ++i) {
        // Index 6 is the second top-level row, and the wider gap sets its group apart. Moving or
        // adding rows above it in kTreeRows means changing this number too.
        if (i > 0) col->addSpacing(i == 6 ? 12 : 4);
        col->addWidget(treeRow(kTreeRows[i]));
    }
}

EnvironmentListSkeleton::EnvironmentListSkeleton(int itemCount, QWidget* parent) : Shimmer(parent) {
    auto* list = column(this);
    list->setContentsMargins(4, 4, 4, 4);
    list->setAlignment(Qt::AlignTop);
    // A count of zero or less leaves the list empty. Each item comes to 40 pixels: the fixed 36 of
    // the inner widget plus 2 above and 2 below.
    for (int i = 0; i < itemCount; ++i) {
        auto* item = new QWidget;
        item->setObjectName(QStringLiteral("environmentItem"));
        auto* outer = row(item);
        margins(outer, 4, 2);
        auto* inner = new QWidget;
        inner->setFixedHeight(36);
        auto* line = row(inner, 0);
        margins(line, 8, 4);
        line->addWidget(circle(20));
        line->addSpacing(8);
        line->addWidget(full(14));
        outer->addWidget(inner);
        list->addWidget(item);
    }
}

EnvironmentTabSkeleton::EnvironmentTabSkeleton(QWidget* parent) : Shimmer(parent) {
    auto* col = scrollingColumn(this, 16);
    auto* title = block(120, 18);
    col->addWidget(title);
    col->addSpacing(12);
    auto* actions = row(nullptr);
    // This block is the only one in the row that can grow, so it takes whatever the three fixed
    // blocks and their gaps leave.
    addFlex(actions, full(40), 2);
    actions->addSpacing(12);
    actions->addWidget(block(100, 36));
    actions->addSpacing(8);
    actions->addWidget(block(80, 36));
    actions->addSpacing(8);
    actions->addWidget(block(80, 36));
    col->addLayout(actions);
    col->addSpacing(24);
    auto* section = row(nullptr);
    section->addWidget(block(140, 18));
    section->addStretch(1);
    section->addWidget(block(120, 32));
    col->addLayout(section);
    col->addSpacing(16);

    QBoxLayout* tableLayout = nullptr;
    // The outer panel draws the border round the whole table; its margins are 0 so that header and
    // rows reach its edges.
    QWidget* table = panel({1, true, true, true, true, 8, 8}, tableLayout, false, 0, 0);
    QBoxLayout* headerLayout = nullptr;
    // The header has a fill and no sides of its own. Its top radius repeats the table's 8, so the
    // fill follows the same rounded corners, and the bottom stays square against the first row.
    tableLayout->addWidget(
        panel({0, false, false, false, false, 8, 0, true, 0xFF2D2D2D, 0xFFFFFFFF}, headerLayout, true, 16, 16));
    // The cast is valid because the panel was made with horizontal set to true.
    auto* header = static_cast<QHBoxLayout*>(headerLayout);
    // The factors 2, 3, 2 return in the rows below. The fixed tails are close too, 60 here against
    // 24 + 8 + 24 = 56 there, so the columns nearly line up.
    addFlex(header, block(80, 14), 2);
    header->addSpacing(16);
    addFlex(header, block(100, 14), 3);
    header->addSpacing(16);
    addFlex(header, block(80, 14), 2);
    header->addSpacing(16);
    header->addWidget(block(60, 14));
    for (int i = 0; i < 5; ++i) {
        QBoxLayout* rowLayout = nullptr;
        // Only the top side is on, so every row draws the line that parts it from what is above,
        // and no extra line appears under the last one.
        tableLayout->addWidget(panel({0.5, true, false, false, false}, rowLayout, true, 16, 16));
        auto* line = static_cast<QHBoxLayout*>(rowLayout);
        addFlex(line, full(36), 2);
        line->addSpacing(16);
        addFlex(line, full(36), 3);
        line->addSpacing(16);
        addFlex(line, full(36), 2);
        line->addSpacing(16);
        line->addWidget(block(24, 24));
        line->addSpacing(8);
        line->addWidget(block(24, 24));
    }
    col->addWidget(table);
}

HistoryViewSkeleton::HistoryViewSkeleton(int groupCount, int itemsPerGroup, QWidget* parent) : Shimmer(parent) {
    auto* list = column(this);
    list->setContentsMargins(0, 4, 0, 4);
    list->setAlignment(Qt::AlignTop);
    for (int g = 0; g < groupCount; ++g) {
        // The gap goes between groups only, so the first one starts right at the list's margin.
        if (g > 0) list->addSpacing(12);
        auto* group = new QWidget;
        group->setObjectName(QStringLiteral("historyGroup"));
        auto* groupColumn = column(group);
        auto* header = row(nullptr);
        margins(header, 8, 4);
        header->addWidget(block(16, 16, 2));
        header->addSpacing(8);
        header->addWidget(block(80, 14));
        header->addSpacing(8);
        header->addWidget(block(24, 18, 4));
        header->addStretch(1);
        groupColumn->addLayout(header);
        for (int i = 0; i < itemsPerGroup; ++i) {
            auto* item = new QWidget;
            item->setObjectName(QStringLiteral("historyItem"));
            auto* outer = row(item);
            margins(outer, 8, 2);
            auto* box = new QWidget;
            auto* line = row(box);
            margins(line, 12, 8);
            // The text column is 14 + 2 + 12 = 28 high and this block 18. Without the top
            // alignment it would be centred against both lines instead of sitting beside the
            // first.
            line->addWidget(block(32, 18, 2), 0, Qt::AlignTop);
            line->addSpacing(8);
            auto* texts = column(nullptr, 2);
            texts->addWidget(block(120, 14));
            texts->addWidget(full(12));
            line->addLayout(texts, 1);
            outer->addWidget(box);
            groupColumn->addWidget(item);
        }
        list->addWidget(group);
    }
}

RequestTabSkeleton::RequestTabSkeleton(QWidget* parent) : Shimmer(parent) {
    auto* col = column(this);
    auto* title = row(nullptr);
    margins(title, 15, 8);
    title->addWidget(block(200, 20));
    title->addStretch(1);
    title->addWidget(block(60, 30));
    col->addLayout(title);

    auto* request = row(nullptr);
    margins(request, 15, 10);
    request->addWidget(block(120, 40, 6));
    request->addSpacing(12);
    QBoxLayout* urlLayout = nullptr;
    QWidget* url = panel({1, true, true, true, true, 6, 6}, urlLayout, true, 12, 0);
    // Matches the 40 pixel blocks on either side. The panel's vertical margin is 0, so its
    // contents are centred within that height.
    url->setFixedHeight(40);
    urlLayout->addWidget(circle(16));
    urlLayout->addSpacing(12);
    urlLayout->addWidget(full(20, 4));
    request->addWidget(url, 1);
    request->addSpacing(12);
    request->addWidget(block(100, 40, 6));
    col->addLayout(request);
    col->addSpacing(16);

    // Everything below the request row lives in this widget, which takes the remaining height. The
    // tab blocks stay outside the scroll area, so only the sections under them scroll.
    auto* rest = new QWidget;
    auto* restColumn = column(rest);
    restColumn->setContentsMargins(15, 0, 15, 0);
    auto* tabs = row(nullptr, 8);
    // Widths follow the label length through tabBlockWidth(), and the label also goes into the
    // object name, as in "tab:Params".
    for (const char* label : {"Params", "Auth", "Headers", "Body"}) {
        auto* tab = block(tabBlockWidth(QString::fromLatin1(label)), 35, 4);
        tab->setObjectName(QStringLiteral("tab:") + QString::fromLatin1(label));
        tabs->addWidget(tab);
    }
    tabs->addStretch(1);
    restColumn->addLayout(tabs);
    restColumn->addSpacing(16);
    auto* scroll = new QScrollArea(rest);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* sections = new QWidget;
    auto* s = column(sections);
    s->setAlignment(Qt::AlignTop);

    auto* headersTitle = row(nullptr);
    headersTitle->addWidget(block(60, 18));
    headersTitle->addStretch(1);
    headersTitle->addWidget(block(80, 24));
    s->addLayout(headersTitle);
    s->addSpacing(12);
    QBoxLayout* tableLayout = nullptr;
    QWidget* table = panel({1, true, true, true, true, 8, 8}, tableLayout, false, 0, 0);
    QBoxLayout* headerLayout = nullptr;
    tableLayout->addWidget(
        panel({0, false, false, false, false, 8, 0, true, 0xFF202020, 0xFFF6F6F6}, headerLayout, true, 12, 12));
    auto* header = static_cast<QHBoxLayout*>(headerLayout);
    // Header and rows give their first two columns equal shares, which keeps them roughly aligned.
    addFlex(header, block(80, 14), 1);
    header->addSpacing(16);
    addFlex(header, block(80, 14), 1);
    header->addSpacing(16);
    header->addWidget(block(40, 14));
    for (int i = 0; i < 3; ++i) {
        QBoxLayout* rowLayout = nullptr;
        tableLayout->addWidget(panel({0.5, true, false, false, false}, rowLayout, true, 12, 12));
        auto* line = static_cast<QHBoxLayout*>(rowLayout);
        addFlex(line, full(32), 1);
        line->addSpacing(16);
        addFlex(line, full(32), 1);
        line->addSpacing(16);
        line->addWidget(block(24, 24));
    }
    s->addWidget(table);
    s->addSpacing(24);

    auto* bodyTitle = row(nullptr);
    bodyTitle->addWidget(block(40, 18));
    bodyTitle->addSpacing(24);
    bodyTitle->addWidget(block(60, 24));
    bodyTitle->addSpacing(16);
    bodyTitle->addWidget(block(80, 24));
    bodyTitle->addSpacing(16);
    bodyTitle->addWidget(block(50, 24));
    bodyTitle->addStretch(1);
    s->addLayout(bodyTitle);
    s->addSpacing(16);
    s->addWidget(full(200, 8));
    s->addSpacing(24);

    s->addWidget(block(100, 18));
    s->addSpacing(12);
    s->addWidget(block(200, 36));
    s->addSpacing(16);
    for (int i = 0; i < 2; ++i) {
        auto* line = row(nullptr);
        // Factors 1 and 2 split what the gap leaves: a 316 pixel row gives 100 and 200.
        addFlex(line, full(16), 1);
        line->addSpacing(16);
        addFlex(line, full(36), 2);
        s->addLayout(line);
        s->addSpacing(12);
    }
    // The sections are complete at this point, so the scroll area receives a widget whose layout
    // is already installed and filled.
    scroll->setWidget(sections);
    restColumn->addWidget(scroll, 1);
    col->addWidget(rest, 1);
}

ResponseLoadingSkeleton::ResponseLoadingSkeleton(QWidget* parent) : Shimmer(parent) {
    auto* col = column(this);
    // Equal stretches above and below hold the pair in the vertical middle at any height.
    col->addStretch(1);
    col->addWidget(circle(40), 0, Qt::AlignHCenter);
    col->addSpacing(16);
    col->addWidget(block(120, 16), 0, Qt::AlignHCenter);
    col->addStretch(1);
}

// The widths repeat every five tabs, so index 7 gives 100 just as index 2 does. The index must not
// be negative, because the remainder would then be negative as well.
int TabBarSkeleton::tabWidth(int index) {
    static constexpr std::array<int, 5> kWidths{120, 150, 100, 140, 110};
    return kWidths[index % 5];
}

TabBarSkeleton::TabBarSkeleton(int tabCount, QWidget* parent) : Shimmer(parent) {
    auto* col = column(this);
    auto* strip = new QWidget;
    strip->setFixedHeight(48);
    auto* line = row(strip);
    margins(line, 8, 0);
    for (int i = 0; i < tabCount; ++i) {
        QBoxLayout* tabLayout = nullptr;
        QWidget* tab = panel({1, true, true, true, true, 8, 0}, tabLayout, true, 12, 8);
        tab->setObjectName(QStringLiteral("tabItem"));
        // The full-width block inside gets what is left: in tab 0 that is 120 - 24 for the margins
        // - 28 - 14 - 16 for the gaps = 38, and in the narrowest tab, at 100, it is 18.
        tab->setFixedSize(tabWidth(i), 36);
        tabLayout->addWidget(block(28, 16));
        tabLayout->addSpacing(8);
        tabLayout->addWidget(full(12));
        tabLayout->addSpacing(8);
        tabLayout->addWidget(block(14, 14));
        line->addWidget(tab);
        line->addSpacing(2);
    }
    line->addSpacing(8);
    QBoxLayout* addLayout = nullptr;
    QWidget* add = panel({1, true, true, true, true, 6, 6}, addLayout, true, 8, 8);
    // Margins of 8 on each side leave exactly 16 by 16 for the block inside.
    add->setFixedSize(32, 32);
    addLayout->addWidget(block(16, 16));
    line->addWidget(add);
    // Pushes the last two blocks to the right end of the strip.
    line->addStretch(1);
    line->addWidget(block(24, 24));
    line->addSpacing(8);
    line->addWidget(block(24, 24));
    col->addWidget(strip);
    auto* area = new QWidget;
    auto* centre = column(area);
    centre->addWidget(block(200, 100), 0, Qt::AlignCenter);
    col->addWidget(area, 1);
}

}  // namespace tolvo
