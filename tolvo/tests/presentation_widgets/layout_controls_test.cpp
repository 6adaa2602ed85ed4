/*
 * Checks layout widgets in two ways: by calling their geometry functions with plain numbers, and
 * by placing live widgets in the fixture's window and clicking, dragging or switching the theme.
 * The expected numbers pin down minimum sizes, screen margins, snapping and rounding. Widgets that
 * take callbacks are tested for what they report and also for when they must stay silent, such as
 * a second click on a drop zone that is already picking. Geometry is read after pending events
 * have been drained where layouts need to settle first.
 */
#include "presentation/widgets/layout_controls.h"

#include <QFrame>
#include <QImage>
#include <QMenu>
#include <QWidgetAction>

#include "presentation/theme/glyph.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/skeleton/skeletons.h"
#include "widget_fixture.h"

namespace tolvo {
namespace {

using LayoutTest = WidgetFixture;

// A glyph given a box larger than itself (a tile behind it, a badge) shows in the middle of that
// box: its ink lies where the same glyph drawn alone lies, moved by half the room left over.
TEST_F(LayoutTest, AGlyphInABoxLargerThanItselfShowsInTheMiddle) {
    // Returns the smallest rectangle around the pixels that are not fully transparent. It starts
    // from an empty QRect, which adds nothing to a union, so the first inked pixel sets the
    // rectangle and later ones extend it.
    const auto inkOf = [](GlyphView& view) {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // no background: only the ink
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0) ink |= QRect(x, y, 1, 1);
        return ink;
    };
    const struct {
        char32_t glyph;
        int size, box;
    } cases[] = {{glyph::kSave, 18, 36}, {glyph::kShield, 16, 32}, {glyph::kShield, 20, 40}, {glyph::kSave, 16, 16}};
    // For size 18 in a box of 36 the ink must move by (36 - 18) / 2 = 9 pixels each way; for 16 in
    // 16 it must not move at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " in " << c.box);
        GlyphView alone(c.glyph, c.size);
        alone.setColor(Qt::black);
        GlyphView boxed(c.glyph, c.size);
        boxed.setColor(Qt::black);
        boxed.setFixedSize(c.box, c.box);
        const QRect expected = inkOf(alone).translated((c.box - c.size) / 2, (c.box - c.size) / 2);
        // If the glyph drew nothing, two empty rectangles could pass for a match, so the reference
        // has to contain some ink.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(inkOf(boxed), expected);
    }
}

TEST_F(LayoutTest, ResizablePanesRespectTheirMinimums) {
    auto* top = new QWidget;
    auto* bottom = new QWidget;
    auto* panes = place(new ResizableWidget({top, bottom}), QRect(0, 0, 400, 1000));
    using H = ResizableWidget::Heights;
    // The ratio applies to the full height: 0.7 * 1000 = 700, and the 5 pixel divider leaves 295.
    // At 400 the same ratio would give 280 and leave 115 for the lower pane, below its minimum of
    // 120, so the upper one gives way to 275.
    EXPECT_EQ(panes->layoutFor(1000), (H{700, 5, 295}));
    EXPECT_EQ(panes->layoutFor(400), (H{275, 5, 120}));
    EXPECT_EQ(top->height(), 700);
    EXPECT_EQ(bottom->geometry().top(), 705);

    // Dragging adds pixels divided by the height to the ratio, then clamps it. Going up 600 would
    // give 0.1 but stops at 0.26; going down 900 stops at (1000 - 5 - 120) / 1000 = 0.875. The
    // next drag counts from the clamped value, so the overshoot is not remembered.
    panes->dragBy(-600);
    EXPECT_DOUBLE_EQ(panes->ratio(), 0.26);
    panes->dragBy(900);
    EXPECT_DOUBLE_EQ(panes->ratio(), 0.875);
    panes->dragBy(-100);
    EXPECT_NEAR(panes->ratio(), 0.775, 1e-9);

    panes->setMinimized(true);
    // Minimized, the lower pane keeps 36 pixels, the divider takes none and the upper pane gets
    // the rest. The ratio is left alone, which is why restoring brings back 0.775.
    EXPECT_EQ(panes->heights(), (H{964, 0, 36}));
    EXPECT_FALSE(panes->divider()->isVisible());
    panes->setMinimized(false);
    EXPECT_NEAR(panes->ratio(), 0.775, 1e-9);
    EXPECT_TRUE(panes->divider()->isVisible());
}

TEST_F(LayoutTest, ActionsMenuStaysOnScreen) {
    const QSize screen(1000, 800);
    // The menu's right edge lines up with the trigger's: 500 + 24 - 160 = 364, and it opens 4
    // pixels below, at 124 + 4 = 128. Two entries of 34 plus 12 make the height 80. Near either
    // side of the screen it is pushed back to keep an 8 pixel margin.
    EXPECT_EQ(OverlayActionsMenu::menuGeometry(QRect(500, 100, 24, 24), screen, 1.0, 2, 0), QRect(364, 128, 160, 80));
    EXPECT_EQ(OverlayActionsMenu::menuGeometry(QRect(10, 100, 24, 24), screen, 1.0, 2, 0).left(), 8);
    EXPECT_EQ(OverlayActionsMenu::menuGeometry(QRect(995, 100, 24, 24), screen, 1.0, 2, 0).right(), 1000 - 8 - 1);
    // Three entries and two separators need 102 + 12 + 18 = 132 pixels. Below the trigger that
    // would reach 788 + 132 = 920 on a screen 800 high, so the menu opens above it instead, at 760
    // - 132 - 4 = 624.
    const QRect above = OverlayActionsMenu::menuGeometry(QRect(500, 760, 24, 24), screen, 1.0, 3, 2);
    EXPECT_EQ(above.height(), 3 * 34 + 12 + 2 * 9);
    EXPECT_EQ(above.top(), 760 - above.height() - 4);
    // The width grows with the scale: 160 * 18 / 14 is about 205.7, which becomes 206.
    EXPECT_EQ(OverlayActionsMenu::menuGeometry(QRect(500, 100, 24, 24), screen, 18.0 / 14, 1, 0).width(), 206);
}

TEST_F(LayoutTest, ActionsMenuOpensClosesAndRunsTheChosenEntry) {
    // A menu without entries takes up no room at all.
    EXPECT_EQ(OverlayActionsMenu({}, false).sizeHint(), QSize(0, 0));
    std::vector<std::string> log;
    auto* menu = place(
        new OverlayActionsMenu({{glyph::kCopy, QStringLiteral("Copy"), [&] { log.push_back("copy"); }},
                                {glyph::kDelete, QStringLiteral("Remove"), [&] { log.push_back("remove"); }, true},
                                {glyph::kDelete, QStringLiteral("Ban"), [] {}, true}},
                               false),
        QRect(700, 10, 24, 24));
    static_cast<QAbstractButton*>(menu->trigger())->click();
    ASSERT_TRUE(menu->isOpen());
    QWidget* panel = menu->menuPanel();
    EXPECT_EQ(panel->findChildren<QFrame*>(QStringLiteral("separator")).size(), 2);
    EXPECT_LE(panel->geometry().right(), host->width() - 8);
    // Entries are the panel's direct children after the separators; the second one is "Remove".
    std::vector<QWidget*> entries;
    // The panel's children can include objects that are not widgets, such as a layout; the cast
    // drops those and the name check drops the separators.
    for (QObject* child : panel->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w->objectName() != QStringLiteral("separator"))
            entries.push_back(w);
    ASSERT_EQ(entries.size(), 3u);
    click(entries[1]);
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(log, std::vector<std::string>{"remove"});

    static_cast<QAbstractButton*>(menu->trigger())->click();
    QWidget* overlay = menu->menuPanel()->parentWidget();
    click(overlay, QPoint(5, 5));  // a press outside the panel
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(LayoutTest, DropdownShowsItsCaptionAndReportsTheChoice) {
    std::vector<QString> chosen;
    auto caption = [](const QString& s) { return s.toUpper(); };
    auto* dropdown = place(new CustomDropdown<QString>(
        QStringLiteral("text"), {QStringLiteral("text"), QStringLiteral("file")},
        [&](QString v) { chosen.push_back(v); }, caption));
    EXPECT_EQ(dropdown->caption(), QStringLiteral("TEXT"));
    EXPECT_EQ(dropdown->height(), 32);
    dropdown->openMenu();
    const auto actions = dropdown->menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    click(static_cast<QWidgetAction*>(actions[1])->defaultWidget());
    // The caption function affects only what is shown; the callback receives the option itself,
    // "file" and not "FILE".
    EXPECT_EQ(chosen, std::vector<QString>{QStringLiteral("file")});

    // A current value that is not among the options still shows its caption, but has no index, so
    // code that uses currentIndex() must allow for -1.
    auto* stray = place(new CustomDropdown<QString>(QStringLiteral("other"), {QStringLiteral("text")}, {}, caption));
    EXPECT_EQ(stray->caption(), QStringLiteral("OTHER"));
    EXPECT_EQ(stray->currentIndex(), -1);
}

TEST_F(LayoutTest, DropZoneBrowsesOnceAtATime) {
    std::vector<std::vector<PickedFile>> delivered;
    int dialogs = 0;
    QStringList asked;
    // Declared ahead of the widget because the picker callback refers to it. The callback runs on
    // a click, by which time the pointer has been set.
    FileDropZone* zone = nullptr;
    std::vector<PickedFile> answer{{QStringLiteral("/tmp/a.json"), QStringLiteral("a.json")}};
    zone = place(new FileDropZone([&](const std::vector<PickedFile>& f) { delivered.push_back(f); },
                                  [&](QWidget*, const QStringList& extensions) {
                                      ++dialogs;
                                      asked = extensions;
                                      EXPECT_TRUE(zone->isPicking());
                                      click(zone);  // a second click while the dialog is open
                                      return answer;
                                  }),
                 QRect(0, 0, 400, 300));
    click(zone);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(asked.join(u' '), QStringLiteral("json yaml yml tolvo tolvo_env tolvo-workspace har txt curl sh"));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], answer);
    EXPECT_FALSE(zone->isPicking());
    // The picker returns this variable by reference capture, so clearing it makes the next pick
    // come back empty. An empty pick must not reach the callback, and the delivery count stays at
    // 1.
    answer.clear();
    click(zone);
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(LayoutTest, SliderSnapsToStepsAndHidesTheDotUnderTheThumb) {
    HollowDotSlider slider({.value = 14});
    // The 18 pixels beyond the track split into 9 on each side, so the track runs from 9 to 209
    // and covers 11 to 18. Positions outside it clamp to the ends; 2.4 steps round to 11 + 2 = 13
    // and 2.6 steps to 14.
    const double w = 218;  // track 200 wide, one step every 200 / 7 pixels
    EXPECT_DOUBLE_EQ(slider.valueAt(0, w), 11);
    EXPECT_DOUBLE_EQ(slider.valueAt(w, w), 18);
    EXPECT_DOUBLE_EQ(slider.valueAt(9 + 200.0 / 7 * 2.4, w), 13);
    EXPECT_DOUBLE_EQ(slider.valueAt(9 + 200.0 / 7 * 2.6, w), 14);
    const auto dots = slider.visibleDots(w);
    ASSERT_EQ(dots.size(), 8u);
    // There is one dot per value, 8 in all, and index 3 belongs to 11 + 3 = 14, the current value
    // covered by the thumb.
    EXPECT_FALSE(dots[3]);
    EXPECT_EQ(std::count(dots.begin(), dots.end(), true), 7);
    std::vector<double> reported;
    auto* live = place(new HollowDotSlider({.value = 14, .onChanged = [&](double v) { reported.push_back(v); }}),
                       QRect(0, 0, 218, 44));
    click(live, QPoint(217, 10));
    EXPECT_EQ(reported, std::vector<double>{18});
}

TEST_F(LayoutTest, FractionalBarLoaderAndDivider) {
    auto* bar = place(new AnimatedFractionallySizedBox(new QWidget, 0), QRect(0, 0, 300, 4));
    EXPECT_EQ(bar->child()->width(), 0);
    bar->hide();
    // Set while the bar is hidden, the factor must already hold when the bar is shown again: 0.33
    // * 300 = 99.
    bar->setWidthFactor(0.33);
    bar->show();
    EXPECT_EQ(bar->child()->width(), 99);
    // The moving segment starts entirely left of the track and ends entirely right of it, so it is
    // out of sight at both ends of a pass.
    EXPECT_EQ(FluentLoadingIndicator::segment(0, 400), std::make_pair(-100.0, 0.0));
    EXPECT_EQ(FluentLoadingIndicator::segment(1, 400), std::make_pair(400.0, 500.0));
    EXPECT_EQ(DividerWidget(Qt::gray).height(), 1);
}

TEST_F(LayoutTest, SidebarItemAndMaterialWrapper) {
    int taps = 0, enters = 0, exits = 0;
    SidebarNavigationItem selected(
        {glyph::kInfo, QStringLiteral("General"), true, false, [&] { ++taps; }, [&] { ++enters; }, [&] { ++exits; }},
        *manager);
    EXPECT_EQ(selected.background(), withOpacity(accent(), 0.1));
    EXPECT_EQ(selected.contentColor(), accent());
    // The fourth field lets the owner mark an item as hovered, and it gets the hover background
    // without any pointer event.
    SidebarNavigationItem hovered({glyph::kInfo, QStringLiteral("Keys"), false, true}, *manager);
    EXPECT_EQ(hovered.background(), argb(0xFFF3F2F1));
    SidebarNavigationItem idle({glyph::kInfo, QStringLiteral("Keys")}, *manager);
    EXPECT_EQ(idle.background().alpha(), 0);
    click(&selected);
    hover(&selected);
    unhover(&selected);
    EXPECT_EQ(std::tuple(taps, enters, exits), std::tuple(1, 1, 1));

    auto* material = place(new MaterialWidget(new QWidget));
    // The theme changes after the widget has been built, so its palettes have to be updated in
    // place.
    dark();
    EXPECT_EQ(material->materialPalette().color(QPalette::Highlight), argb(0xFF4FC3F7));
    EXPECT_EQ(material->palette().color(QPalette::Window), argb(0xFF202020));
}

TEST_F(LayoutTest, SkeletonArrangements) {
    RequestTabSkeleton request;
    std::vector<int> widths;
    for (const char* label : {"Params", "Auth", "Headers", "Body"}) {
        widths.push_back(request.findChild<QWidget*>(QStringLiteral("tab:") + QString::fromLatin1(label))->width());
    }
    EXPECT_EQ(widths, (std::vector<int>{72, 56, 80, 56}));

    HistoryViewSkeleton history;
    const auto groups = history.findChildren<QWidget*>(QStringLiteral("historyGroup"));
    ASSERT_EQ(groups.size(), 2);
    for (QWidget* g : groups) EXPECT_EQ(g->findChildren<QWidget*>(QStringLiteral("historyItem")).size(), 3);
    EXPECT_EQ(EnvironmentListSkeleton().findChildren<QWidget*>(QStringLiteral("environmentItem")).size(), 5);
    TabBarSkeleton tabs(4);
    std::vector<int> tabWidths;
    for (QWidget* t : tabs.findChildren<QWidget*>(QStringLiteral("tabItem"))) tabWidths.push_back(t->width());
    EXPECT_EQ(tabWidths, (std::vector<int>{120, 150, 100, 140}));

    // The same arrangement in both themes.
    auto* light = place(new CollectionTreeviewSkeleton, QRect(0, 0, 260, 500));
    // Layouts settle through posted events, so the events are drained before each snapshot;
    // otherwise a difference could come from timing and not from the theme.
    drainEvents();
    std::vector<QRect> before;
    for (QWidget* w : light->findChildren<QWidget*>()) before.push_back(w->geometry());
    dark();
    drainEvents();
    std::vector<QRect> after;
    for (QWidget* w : light->findChildren<QWidget*>()) after.push_back(w->geometry());
    // The geometries are compared by position in the child list, so a widget added, removed or
    // reordered by the theme switch can fail this as well as one that moved.
    EXPECT_EQ(before, after);
}

}  // namespace
}  // namespace tolvo
