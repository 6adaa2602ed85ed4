/*
 * Checks the console output view through what a user gets from it: the lines on screen, the text
 * on the clipboard, the colours and the parts of the header that show at a given width. A test
 * builds its entries, hands them to one view placed on a fake clock, then replaces the entries,
 * changes the filter or presses a button and reads the result back. The clipboard is shared by the
 * whole application, so each check of it comes right after a copy.
 */
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include "presentation/scripts/console_output_view.h"
#include "presentation/widgets/common_views.h"
#include "testing/fake_clock.h"
#include "tests/presentation_widgets/widget_fixture.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

// A local time of today, as a script's console line would carry it.
std::chrono::system_clock::time_point at(int hour, int minute, int second) {
    const QDateTime local(QDate::currentDate(), QTime(hour, minute, second));
    // The instant comes from local time, so a view that prints local time shows these very numbers
    // in any time zone.
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

std::vector<ConsoleEntry> numbered(int count, ConsoleLevel level = ConsoleLevel::log, int from = 1) {
    std::vector<ConsoleEntry> lines;
    for (int i = from; i < from + count; ++i)
        lines.push_back(ConsoleEntry(level, "line " + std::to_string(i), ConsoleSource::unknown, at(9, 0, 0)));
    return lines;
}

class ConsoleOutputViewTest : public WidgetFixture {
protected:
    void TearDown() override {
        // The view was given a pointer to the fixture's clock, so it goes here, while the clock is
        // still alive. Only the view made last is deleted, so a test calls `make` once.
        delete view;
        WidgetFixture::TearDown();
    }
    ConsoleOutputView* make(std::vector<ConsoleEntry> entries, int width = 700) {
        view = place(new ConsoleOutputView(std::move(entries), {.timers = &clock}), QRect(0, 0, width, 300));
        return view;
    }
    // This counts rows, not entries: a message with its own line break gives two, and an empty
    // text still gives one empty string.
    QStringList shownLines() const { return view->lines()->toPlainText().split(u'\n'); }

    FakeClock clock;
    ConsoleOutputView* view = nullptr;
};

TEST_F(ConsoleOutputViewTest, TheLastThousandOfTheFilteredLinesAreShownAndCopied) {
    make(numbered(1500));
    QStringList lines = shownLines();
    ASSERT_EQ(lines.size(), 1000);
    EXPECT_EQ(lines.front(), QStringLiteral("09:00:00  [LOG  ]  line 501"));
    EXPECT_EQ(lines.back(), QStringLiteral("09:00:00  [LOG  ]  line 1500"));

    view->copyButton()->click();
    const QStringList copied = QApplication::clipboard()->text().split(u'\n');
    ASSERT_EQ(copied.size(), 1000);
    EXPECT_EQ(copied.front(), QStringLiteral("[09:00:00] [LOG] line 501"));
    EXPECT_EQ(copied.back(), QStringLiteral("[09:00:00] [LOG] line 1500"));

    // 1200 of 1500 lines are info: the filter keeps the last 1000 of those, and copies them alone.
    auto mixed = numbered(300, ConsoleLevel::warn);
    auto infos = numbered(1200, ConsoleLevel::info, 1);
    mixed.insert(mixed.begin() + 150, infos.begin(), infos.end());
    view->setEntries(mixed);
    view->levelPicker()->setCurrentIndex(2);
    // Setting the index from code doesn't emit `activated`, which Qt keeps for a user's choice, so
    // the test emits it itself.
    emit view->levelPicker()->activated(2);
    EXPECT_EQ(view->filter(), ConsoleLevel::info);
    lines = shownLines();
    ASSERT_EQ(lines.size(), 1000);
    EXPECT_EQ(lines.front(), QStringLiteral("09:00:00  [INFO ]  line 201"));
    EXPECT_EQ(lines.back(), QStringLiteral("09:00:00  [INFO ]  line 1200"));
    view->copyButton()->click();
    const QStringList filtered = QApplication::clipboard()->text().split(u'\n');
    ASSERT_EQ(filtered.size(), 1000);
    EXPECT_TRUE(filtered.filter(QStringLiteral("[WARN]")).isEmpty());
    EXPECT_EQ(filtered.front(), QStringLiteral("[09:00:00] [INFO] line 201"));
}

TEST_F(ConsoleOutputViewTest, AFilterWithoutMatchesSaysSoAndCanBeCleared) {
    make(numbered(3));
    view->setFilter(ConsoleLevel::error);
    EXPECT_TRUE(view->filteredEmptyState()->isVisible());
    EXPECT_EQ(view->filteredEmptyText()->text(), QStringLiteral("No error logs"));
    emit view->clearFilterLink()->linkActivated(QStringLiteral("clear"));
    EXPECT_EQ(view->filter(), std::nullopt);
    EXPECT_TRUE(view->lines()->isVisible());
    EXPECT_EQ(shownLines().size(), 3);
    EXPECT_EQ(view->levelPicker()->currentText(), QStringLiteral("All"));
}

TEST_F(ConsoleOutputViewTest, AnEmptyConsoleHasNoActions) {
    make({});
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_FALSE(view->levelPicker()->isVisible());
    EXPECT_FALSE(view->overflowButton()->isVisible());
    view->setEntries(numbered(1));
    EXPECT_TRUE(view->levelPicker()->isVisible());
}

TEST_F(ConsoleOutputViewTest, LinesCarryTheirSourceTagPaddedLevelAndColours) {
    // The 14:03 entry comes before the 09:05 ones and has to stay there: lines keep the order
    // given, not that of their times. An unknown source gets no tag.
    make({ConsoleEntry(ConsoleLevel::warn, "slow response", ConsoleSource::collectionPost, at(14, 3, 9)),
          ConsoleEntry(ConsoleLevel::error, "boom", ConsoleSource::unknown, at(9, 5, 1)),
          ConsoleEntry(ConsoleLevel::log, "two\nrows", ConsoleSource::requestPre, at(9, 5, 2))});
    const QStringList lines = shownLines();
    ASSERT_EQ(lines.size(), 4);  // the message's own line break stays
    EXPECT_EQ(lines[0], QStringLiteral("14:03:09  [COL-POST] [WARN ]  slow response"));
    EXPECT_EQ(lines[1], QStringLiteral("09:05:01  [ERROR]  boom"));
    EXPECT_EQ(lines[2], QStringLiteral("09:05:02  [REQ-PRE] [LOG  ]  two"));

    // A warning's message is in the normal text colour, an error's in red.
    const auto colourOfLast = [](const QTextBlock& block) {
        QTextBlock::iterator it = block.begin();
        QColor colour;
        // Each differently formatted piece of a row is its own fragment, and the message comes
        // last, so the colour left after the loop is the message's.
        for (; !it.atEnd(); ++it) colour = it.fragment().charFormat().foreground().color();
        return colour;
    };
    const QTextDocument* doc = view->lines()->document();
    EXPECT_EQ(colourOfLast(doc->findBlockByNumber(0)), QColor(0xFF1A1A1A));
    EXPECT_EQ(colourOfLast(doc->findBlockByNumber(1)), QColor(0xFFD13438));

    view->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("[14:03:09] [WARN] slow response\n"
                                                                "[09:05:01] [ERROR] boom\n"
                                                                "[09:05:02] [LOG] two\nrows"));
}

TEST_F(ConsoleOutputViewTest, TheHeaderFollowsItsWidth) {
    make(numbered(2));
    struct Case {
        int width;
        bool title, buttons;
    };
    // One width for each state: the overflow button alone at 140, the title added at 200, and
    // title and buttons at 300, where the overflow button goes.
    for (const auto& c : {Case{140, false, false}, Case{200, true, false}, Case{300, true, true}}) {
        view->resize(c.width, 300);
        QApplication::processEvents();
        EXPECT_EQ(view->titleLabel()->isVisible(), c.title) << c.width;
        EXPECT_EQ(view->levelPicker()->isVisible(), c.buttons) << c.width;
        EXPECT_EQ(view->copyButton()->isVisible(), c.buttons) << c.width;
        EXPECT_EQ(view->overflowButton()->isVisible(), !c.buttons) << c.width;
    }
    // The narrow header's menu: the filter, wrap and copy, no clear.
    emit view->overflowMenu()->aboutToShow();
    QStringList texts;
    for (QAction* a : view->overflowMenu()->actions())
        if (!a->isSeparator()) texts << a->text();
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("Filter: All"), QStringLiteral("Enable wrap"), QStringLiteral("Copy logs")}));
    view->overflowMenu()->actions()[0]->menu()->actions()[4]->trigger();  // Error
    EXPECT_EQ(view->filter(), ConsoleLevel::error);
    // Separators were left out of the texts but count here, so wrap is action 2 though it is the
    // second text.
    view->overflowMenu()->actions()[2]->trigger();
    EXPECT_TRUE(view->wraps());
    EXPECT_EQ(view->lines()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST_F(ConsoleOutputViewTest, InTheDarkItsScrollBarsAndItsMoreButtonAreTheThemes) {
    dark();
    // 60 lines don't fit in 300 pixels, so the vertical bar shows, and a width of 140 brings out
    // the overflow button needed below.
    make(numbered(60), 140);
    QApplication::processEvents();
    QScrollBar* bar = view->lines()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // The option is filled in by hand because the scroll bar's own method for it is protected.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const auto part = [&](QStyle::SubControl control) {
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, control, bar);
    };
    EXPECT_TRUE(part(QStyle::SC_ScrollBarAddLine).isEmpty()) << "an arrow box";
    EXPECT_TRUE(part(QStyle::SC_ScrollBarSubLine).isEmpty()) << "an arrow box";
    // The groove away from the handle shows the console's dark ground.
    const QRect handle = part(QStyle::SC_ScrollBarSlider);
    // The sample is taken at the end away from the handle: near the top if the handle starts in
    // the lower half, else near the bottom. The point is logical and the picture in device pixels,
    // hence the factor below.
    const QPoint groove(bar->width() / 2, handle.top() > bar->height() / 2 ? 4 : bar->height() - 4);
    const QImage picture = bar->grab().toImage();
    const QColor ground = picture.pixelColor(groove * qRound(picture.devicePixelRatio()));
    EXPECT_LT(ground.lightness(), 80) << ground.name().toStdString();

    // The narrow header's "more" button draws its icon alone: as it would without a menu.
    QToolButton* more = view->overflowButton();
    ASSERT_TRUE(more->isVisible());
    // The same button is drawn with and without its menu, so an added menu mark shows as a
    // difference. Taking the menu off doesn't delete it, since a tool button doesn't own it.
    const QImage withMenu = more->grab().toImage();
    QMenu* menu = more->menu();
    more->setMenu(nullptr);
    const QImage bare = more->grab().toImage();
    more->setMenu(menu);
    EXPECT_TRUE(withMenu == bare) << "a menu arrow beside the dots";
}

TEST_F(ConsoleOutputViewTest, CopyConfirmsFor1500MsAfterEachCopy) {
    make(numbered(2));
    EXPECT_FALSE(view->clearButton()->isEnabled());
    EXPECT_EQ(view->clearButton()->toolTip(), QStringLiteral("Cannot clear (read-only)"));
    view->copyButton()->click();
    EXPECT_EQ(view->copyButton()->toolTip(), QStringLiteral("Copied!"));
    clock.advance(1000ms);
    view->copyButton()->click();
    clock.advance(500ms);  // the first copy's reset ends the confirmation
    EXPECT_EQ(view->copyButton()->toolTip(), QStringLiteral("Copy logs"));
    EXPECT_FALSE(view->copied());
}

TEST_F(ConsoleOutputViewTest, ANewLineScrollsToTheBottomAndAnEqualListDoesNot) {
    make(numbered(200));
    QScrollBar* bar = view->lines()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    // The contents change but the count stays 200, so a changed text alone must not scroll.
    view->setEntries(numbered(200, ConsoleLevel::info));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0) << "a list as long as the last one stays where it is";
    view->setEntries(numbered(201));
    // The scroll may come in a later event, so the comparison is retried. The check after it rules
    // out a match of 0 with 0.
    QTRY_COMPARE(bar->value(), bar->maximum());
    EXPECT_GT(bar->value(), 0);
}

}  // namespace
}  // namespace tolvo::testing
