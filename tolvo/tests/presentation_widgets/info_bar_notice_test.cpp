/*
 * Shows notices from a widget inside the window and checks where the bars appear, how they stack
 * and when they close. A bar is a child of the window rather than of the widget that asked for it,
 * and its lifetime runs on a FakeClock, so time passes only when a test advances it. Closed bars
 * go away through deferred deletion, which has to be flushed before the open ones are listed.
 */
#include <QCoreApplication>

#include "presentation/widgets/error_notices.h"
#include "presentation/widgets/info_bar_notice.h"
#include "testing/fake_clock.h"
#include "widget_fixture.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

class NoticeTest : public WidgetFixture {
protected:
    FakeClock clock;
    QWidget* screen = nullptr;

    void SetUp() override {
        WidgetFixture::SetUp();
        screen = place(new QWidget, QRect(100, 100, 300, 200));  // notices go to the window, not the screen widget
    }
    std::vector<InfoBar*> shown() {
        // Runs pending deferred deletions first; no event loop is running here to do so, and a bar
        // that has just closed could still be counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return shownInfoBars(screen);
    }
};

TEST_F(NoticeTest, ErrorNoticeShowsTheMessageForFourSeconds) {
    InfoBar* bar = ErrorNotices::showError(screen, QStringLiteral("Invalid code"), clock);
    ASSERT_EQ(shown(), std::vector<InfoBar*>{bar});
    EXPECT_EQ(bar->parentWidget(), host.get());
    EXPECT_EQ(bar->title(), QStringLiteral("Invalid code"));
    EXPECT_EQ(bar->severity(), InfoBarSeverity::error);
    EXPECT_EQ(bar->content(), std::nullopt);
    ASSERT_NE(bar->closeButton(), nullptr);
    EXPECT_EQ(bar->closeButton()->glyph(), glyph::kClear);
    // Centred near the bottom edge of the window.
    EXPECT_NEAR(bar->geometry().center().x(), host->width() / 2, 1);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: with a 16 pixel
    // margin in a window 400 high it is 383.
    EXPECT_EQ(bar->geometry().bottom(), host->height() - 16 - 1);
    clock.advance(3999ms);
    EXPECT_EQ(shown().size(), 1u);
    clock.advance(1ms);
    EXPECT_TRUE(shown().empty());
}

TEST_F(NoticeTest, SuccessNoticeClosesEarlyFromItsButton) {
    InfoBar* bar = ErrorNotices::showSuccess(screen, clock);
    EXPECT_EQ(bar->title(), QStringLiteral("Verification code sent to your email"));
    EXPECT_EQ(bar->severity(), InfoBarSeverity::success);
    bar->closeButton()->click();
    EXPECT_TRUE(shown().empty());
    clock.advance(5s);  // the stopped timer does not touch the deleted bar
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(NoticeTest, LaterBarsStackUnderEarlierOnesAndFollowTheWindowSize) {
    InfoBar* first = displayInfoBar(screen,
                                    {.title = QStringLiteral("Copied"),
                                     .severity = InfoBarSeverity::success,
                                     .content = QStringLiteral("2 cookies copied to clipboard")},
                                    3s, clock);
    InfoBar* second = displayInfoBar(screen, {.title = QStringLiteral("Plain"), .closable = false}, 5s, clock);
    EXPECT_EQ(second->closeButton(), nullptr);
    EXPECT_EQ(shown(), (std::vector<InfoBar*>{first, second}));
    EXPECT_EQ(first->geometry().bottom() + 8 + 1, second->geometry().top());
    host->resize(600, 400);
    EXPECT_EQ(second->geometry().bottom(), 400 - 16 - 1);
    // The first bar's 3 s are up while the second, shown for 5 s, has 2 s left.
    clock.advance(3s);
    EXPECT_EQ(shown(), std::vector<InfoBar*>{second});
    // Without a widget there is no window to show the bar in, and the result is null, so callers
    // must be ready for that.
    EXPECT_EQ(displayInfoBar(nullptr, {.title = QStringLiteral("x")}, 1s, clock), nullptr);
}

}  // namespace
}  // namespace tolvo
