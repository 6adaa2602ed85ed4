// The Tab walker itself, on a small window of its own: a screen may delete the control that holds
// the keyboard and draw it anew while the walk looks at it (a list whose late answer redraws its
// cards), and the walk must say so, not read the control it no longer has.
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "tab_walk.h"

namespace tolvo {
namespace {

// A card that draws itself anew, once, as the keyboard leaves it (as the walk looks at it without
// the focus): deleted, and a new card of the same name put in its place.
class RedrawnCard : public QPushButton {
public:
    RedrawnCard(QWidget* list, bool redraw) : QPushButton(QStringLiteral("Acme"), list), redraw_(redraw) {
        setObjectName(QStringLiteral("card"));
        setAccessibleName(QStringLiteral("Acme"));
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void focusOutEvent(QFocusEvent* event) override {
        QPushButton::focusOutEvent(event);
        if (!redraw_) return;
        redraw_ = false;
        QWidget* list = parentWidget();
        QTimer::singleShot(0, list, [this, list] {
            auto* layout = list->layout();
            const int at = layout->indexOf(this);
            delete this;
            auto* card = new RedrawnCard(list, false);
            static_cast<QVBoxLayout*>(layout)->insertWidget(at, card);
            card->show();
        });
    }

private:
    bool redraw_;
};

TEST(TabWalker, AStopDrawnAnewWhileTheWalkLooksAtItIsAFaultOfTheWalk) {
    QWidget window;
    window.setStyleSheet(QStringLiteral("QPushButton:focus { border: 2px solid #0060c0; }"));
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QPushButton(QStringLiteral("Create"), &window);
    first->setObjectName(QStringLiteral("create"));
    first->setAccessibleName(QStringLiteral("Create"));
    first->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(first);
    layout->addWidget(new RedrawnCard(&window, true));
    auto* last = new QPushButton(QStringLiteral("Close"), &window);
    last->setObjectName(QStringLiteral("close"));
    last->setAccessibleName(QStringLiteral("Close"));
    last->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(last);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), first);

    const auto walk = testing::walkTabChain();

    ASSERT_FALSE(walk.faults.isEmpty()) << walk.report();
    EXPECT_TRUE(walk.faults.front().contains(QStringLiteral("card")) &&
                walk.faults.front().endsWith(QStringLiteral("is gone while the walk looks at it")))
        << walk.report();
    ASSERT_EQ(walk.stops.size(), 2u) << walk.report();
    EXPECT_TRUE(walk.stops.back().widget.isNull()) << "the stop the walk kept is the deleted card";
}

}  // namespace
}  // namespace tolvo
