#include "tab_walk.h"

#include <gtest/gtest.h>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QGraphicsEffect>
#include <QImage>
#include <QMenu>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <map>

#include "core/event_loop.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/reading_order.h"
#include "testing/event_loop_wait.h"
#include "testing/wait_scale.h"

namespace tolvo::testing {
namespace {

// Around a control, the room in which its own ring or its parent's highlight of it is drawn.
constexpr int kRingRoom = 3;

// The caret blinks: while the walk looks, it stays on, as it is at the moment a control takes
// the keyboard.
class SteadyCaret {
public:
    SteadyCaret() : flashTime_(QApplication::cursorFlashTime()) { QApplication::setCursorFlashTime(0); }
    ~SteadyCaret() { QApplication::setCursorFlashTime(flashTime_); }
    SteadyCaret(const SteadyCaret&) = delete;
    SteadyCaret& operator=(const SteadyCaret&) = delete;

private:
    int flashTime_;
};

QRect areaInWindow(QWidget* widget) {
    QWidget* window = widget->window();
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return area.adjusted(-kRingRoom, -kRingRoom, kRingRoom, kRingRoom).intersected(window->rect());
}

QImage lookOf(QWidget* window, const QRect& area) {
    return window->grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
}

// What a screen reader says for `widget`.
QString spokenName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name).trimmed() : QString();
}

// Why `widget`, holding the focus, cannot be seen; empty when it shows.
QString hiddenFault(QWidget* widget) {
    if (!widget->isVisible()) return QStringLiteral("is not shown");
    if (widget->width() < 4 || widget->height() < 4)
        return QStringLiteral("has no room (%1x%2)").arg(widget->width()).arg(widget->height());
    // What of it the widgets that hold it leave in view (a scroll area's viewport, a clipped row).
    QWidget* window = widget->window();
    const QRect whole(widget->mapTo(window, QPoint(0, 0)), widget->size());
    QRect shown = whole;
    // A scroll area may show a control larger than its view in part; any other holder that cuts
    // it leaves it cut for good (a panel narrower than its content).
    QRect cut = whole;
    bool scrolled = false;
    for (QWidget* holder = widget; holder != window; holder = holder->parentWidget()) {
        const QRect held(holder->mapTo(window, QPoint(0, 0)), holder->size());
        shown &= held;
        const auto* area = qobject_cast<const QAbstractScrollArea*>(holder->parentWidget());
        scrolled = scrolled || (area && area->viewport() == holder);
        if (!scrolled) cut &= held;
    }
    shown &= window->rect();
    if (shown.width() < 4 || shown.height() < 4) return QStringLiteral("is out of sight (clipped by what holds it)");
    if (cut != whole)
        return QStringLiteral("is cut by what holds it (%1x%2 of %3x%4 shown)")
            .arg(cut.width())
            .arg(cut.height())
            .arg(whole.width())
            .arg(whole.height());
    return {};
}

// The look of `widget` with and without the focus, which it holds and holds again afterwards.
// Events run in between, and a screen may draw its controls anew then (a list that reloads): the
// stop is held by a guarded pointer, and one that is gone is said to be.
enum class Look { Focused, Plain, Gone };

// A screen that fades in when it is first shown (the welcome page) draws its controls faintly,
// or not at all, until the fade is over and its effect goes.
bool fadingIn(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget())
        if (widget->graphicsEffect() && widget->graphicsEffect()->isEnabled()) return true;
    return false;
}

// The look of `area` of `window` once it keeps still (two looks a moment apart alike): a
// control whose colours are still moving (an item's fill fading to its new state) differs between
// two looks by more than its focus.
QImage steadyLook(QWidget* window, const QRect& area) {
    QImage last = lookOf(window, area);
    for (QDeadlineTimer bound(static_cast<qint64>(2000 * testkit::waitScale())); !bound.hasExpired();) {
        QTest::qWait(40);
        QImage now = lookOf(window, area);
        if (now == last) return now;
        last = std::move(now);
    }
    return last;
}

// The look of `stop` as it is now and without the focus, which it then takes again by `reason`.
Look compareLooks(const QPointer<QWidget>& stop, bool steady, Qt::FocusReason reason) {
    if (!stop) return Look::Gone;
    QWidget* window = stop->window();
    const QRect area = areaInWindow(stop);
    const QImage focused = steady ? steadyLook(window, area) : lookOf(window, area);
    if (!stop) return Look::Gone;
    stop->clearFocus();
    drainEvents();
    if (!stop) return Look::Gone;
    const QImage plain = lookOf(stop->window(), area);
    stop->setFocus(reason);
    drainEvents();
    if (!stop) return Look::Gone;
    // The control's own rectangle within the two looks, which take in the room round it.
    const QRect own =
        QRect(stop->mapTo(window, QPoint(0, 0)) - area.topLeft(), stop->size()).intersected(QRect({}, area.size()));
    return showsFocus(focused, plain, own) ? Look::Focused : Look::Plain;
}

void waitForFadeIn(const QPointer<QWidget>& stop) {
    // A layout still pending (a form that just changed its rows) moves the control first.
    drainEvents();
    // The look is taken of the screen the user sees once it has settled, as a loaded machine
    // may show the fade for longer than it lasts.
    runEventLoopUntil([&] { return !stop || !fadingIn(stop); }, 10000);
}

Look lookWithFocus(QWidget* widget) {
    const QPointer<QWidget> stop(widget);
    waitForFadeIn(stop);
    // A look that shows no focus is taken once more once the control keeps still.
    const Look first = compareLooks(stop, false, Qt::TabFocusReason);
    if (first != Look::Plain) return first;
    return compareLooks(stop, true, Qt::TabFocusReason);
}

// No control but `widget` takes the keyboard by Tab in its window (a notice with one button):
// Tab stays on it and the round is over at once.
bool aloneInWindow(QWidget* widget) {
    for (QWidget* other : widget->window()->findChildren<QWidget*>())
        if (other != widget && other->isVisible() && other->isEnabled() && (other->focusPolicy() & Qt::TabFocus) &&
            !other->focusProxy())
            return false;
    return true;
}

void press(bool backwards) {
    const QPointer<QWidget> focus = QApplication::focusWidget();
    if (!focus) return;
    // A code editor takes Tab as indentation; its description tells how to move on.
    if (focus->accessibleDescription().contains(QStringLiteral("Press Escape, then Tab"))) {
        QTest::keyClick(focus, Qt::Key_Escape);
        if (!focus || QApplication::focusWidget() != focus) return;
    }
    if (backwards)
        QTest::keyClick(focus, Qt::Key_Backtab, Qt::ShiftModifier);
    else
        QTest::keyClick(focus, Qt::Key_Tab);
    drainEvents();
}

// The stop `widget` as the walk meets it: named, and placed where it stands then.
TabWalk::Stop metStop(QWidget* widget) {
    TabWalk::Stop stop{widget, widget->objectName(), describe(widget), readingRegion(widget), readingBox(widget), {}};
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget())
        if (ReadingOrder::isPart(w))
            stop.parts.insert(stop.parts.begin(), {reinterpret_cast<quintptr>(w), readingRegion(w), readingBox(w)});
    return stop;
}

// What is wrong with the stop `widget`, the `index`th of the walk.
void checkStop(TabWalk& walk, const TabWalkOptions& options, QWidget* widget, int index) {
    const QPointer<QWidget> held(widget);
    const QString stop = QStringLiteral("stop %1, %2, ").arg(index).arg(describe(widget));
    if (const QString why = hiddenFault(widget); !why.isEmpty()) {
        walk.faults << stop + why;
    } else if (options.checkLooks) {
        const Look look = lookWithFocus(widget);
        if (look == Look::Gone) {
            walk.faults << stop + QStringLiteral("is gone while the walk looks at it");
            return;
        }
        if (look == Look::Plain) walk.faults << stop + QStringLiteral("shows no focus a user sees (no ring, no fill)");
    }
    if (held && spokenName(held).isEmpty())
        walk.faults << stop + QStringLiteral("has no name a screen reader could say");
}

// One round by Tab (or Shift+Tab) from the focused control; the stops, the faults on the way.
// Every control is held by a guarded pointer across the keys and the events they run: a screen
// may delete a stop and draw it anew meanwhile, and the walk then says so instead of reading it.
// Each stop is also named as the walk meets it (`met`): a list that draws its rows anew later in
// the walk takes those widgets away, and only what the user met is left to compare.
void walkRound(TabWalk& walk, const TabWalkOptions& options, bool backwards, std::vector<QPointer<QWidget>>& round,
               QStringList& met) {
    const QPointer<QWidget> start = QApplication::focusWidget();
    const QPointer<QWidget> window = start->window();
    const QString startName = describe(start);
    const QString key = backwards ? QStringLiteral("Shift+Tab") : QStringLiteral("Tab");
    round.push_back(start);
    met << startName;
    for (int i = 0; i < options.limit; ++i) {
        const QPointer<QWidget> from = QApplication::focusWidget();
        const QString fromName = describe(from);
        press(backwards);
        if (!start || !window) {
            walk.faults << QStringLiteral("%1 on %2: the first stop %3 is gone while the walk looks at it")
                               .arg(key, fromName, startName);
            return;
        }
        const QPointer<QWidget> to = QApplication::focusWidget();
        if (!to) {
            walk.faults << QStringLiteral("%1 on %2 leaves the focus nowhere").arg(key, fromName);
            return;
        }
        if (to->window() != window) {
            walk.faults
                << QStringLiteral("%1 on %2 moves the focus out of the window, to %3").arg(key, fromName, describe(to));
            return;
        }
        if (to == start && (to != from || aloneInWindow(start))) {
            if (!backwards) walk.returned = true;
            return;
        }
        if (to == from) {
            walk.faults << QStringLiteral("%1 does not leave %2 (a trap)").arg(key, fromName);
            return;
        }
        if (std::find(round.begin(), round.end(), to) != round.end()) {
            walk.faults << QStringLiteral("%1 goes round from %2 back to %3 and never reaches %4 again (a trap)")
                               .arg(key, fromName, describe(to), startName);
            return;
        }
        round.push_back(to);
        met << describe(to);
        if (backwards) continue;
        walk.stops.push_back(metStop(to));
        checkStop(walk, options, to, static_cast<int>(round.size()) - 1);
        if (!walk.faults.isEmpty() && walk.faults.last().endsWith(QStringLiteral("is gone while the walk looks at it")))
            return;
    }
    walk.faults
        << QStringLiteral("%1 did not come back to %2 within %3 presses").arg(key, startName).arg(options.limit);
}

}  // namespace

// Whether the difference between a control's look with the focus and without it is one a user
// sees between two blinks of a caret: a ring (at least a quarter of the control's outline changes:
// a frame, or an accent bar along a field's long edge) or a fill (at least a fifth of its area
// changes), each by a clear contrast; or the same round or over one part of it (the item of a bar
// or the row of a list that holds the keys), a part of at least kPart pixels each way. A caret, a
// short mark, a tint a few shades off, a pixel or two do not count. `control` is the control's
// own rectangle within the images, which take in the room around it where a ring may be drawn.
bool showsFocus(const QImage& focused, const QImage& plain, const QRect& control) {
    if (focused.size() != plain.size() || focused.isNull() || control.isEmpty()) return false;
    // A clear contrast: one of the channels at least this far apart (of 255).
    constexpr int kContrast = 32;
    // The band across an edge, a ring's width inside and outside.
    constexpr int kBand = 3;
    constexpr int kPart = 12;
    const QRect image = focused.rect();
    const auto differs = [&](int x, int y) {
        if (!image.contains(x, y)) return false;
        const QRgb a = focused.pixel(x, y);
        const QRgb b = plain.pixel(x, y);
        return std::abs(qRed(a) - qRed(b)) >= kContrast || std::abs(qGreen(a) - qGreen(b)) >= kContrast ||
               std::abs(qBlue(a) - qBlue(b)) >= kContrast;
    };
    // `round`: the ring must go round, three of its sides changed along at least half of each (a
    // part's bounds always touch changes on every side).
    const auto ringedOrFilled = [&](const QRect& box, bool round) {
        // The outline, place by place along the edge: a place counts when the band across the
        // edge there changed anywhere.
        const auto across = [&](int x, int y, bool vertical) {
            for (int d = -kBand; d <= kBand; ++d)
                if (vertical ? differs(x, y + d) : differs(x + d, y)) return true;
            return false;
        };
        int top = 0, bottom = 0, left = 0, right = 0;
        for (int x = box.left(); x <= box.right(); ++x) {
            top += across(x, box.top(), true);
            bottom += across(x, box.bottom(), true);
        }
        for (int y = box.top(); y <= box.bottom(); ++y) {
            left += across(box.left(), y, false);
            right += across(box.right(), y, false);
        }
        const int w = box.width();
        const int h = box.height();
        // Round a part, three sides do: the fourth may lie on a bar already drawn in the same
        // colour (a chosen row's accent bar, a chosen tab's underline).
        const int sides = (2 * top >= w) + (2 * bottom >= w) + (2 * left >= h) + (2 * right >= h);
        const bool ringed = round ? sides >= 3 : (top + bottom + left + right) * 4 >= 2 * (w + h);
        if (ringed) return true;
        int filled = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) filled += differs(x, y);
        return filled * 5 >= w * h;
    };
    if (ringedOrFilled(control, false)) return true;
    // The part that changed: the bounds of every clear change in and around the control.
    QRect part;
    const QRect around = control.adjusted(-kBand, -kBand, kBand, kBand).intersected(image);
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x)
            if (differs(x, y)) part |= QRect(x, y, 1, 1);
    if (part.width() < kPart || part.height() < kPart) return false;
    // A ring is drawn round the part, a ring's width inside the changes' bounds.
    const QRect box = part.adjusted(kBand - 1, kBand - 1, 1 - kBand, 1 - kBand);
    return box.isValid() && ringedOrFilled(box, true);
}

bool ringLit(const QWidget* control) {
    auto* ring = control ? control->property("tolvoFocusRing").value<QObject*>() : nullptr;
    return ring && static_cast<FocusRing*>(ring)->isLit();
}

QRect readingBox(const QWidget* widget) {
    const QWidget* window = widget->window();
    QPoint at = widget->mapTo(window, QPoint(0, 0));
    // A scroll area's page lies in its viewport at minus the distance scrolled.
    for (const QWidget* held = widget; held && held != window; held = held->parentWidget()) {
        const QWidget* viewport = held->parentWidget();
        const auto* area = viewport ? qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
        if (area && area->viewport() == viewport) at -= held->pos();
    }
    return {at, widget->size()};
}

namespace {

const QWidget* regionHolder(const QWidget* widget) {
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget())
        if (ReadingOrder::isPart(w)) return w;
    return widget->window();
}

// Whether `a` is read before `b`: a box holding the other first; on one line (each box half in
// the other's height, at the least the lower one's), the one to the left; else the one above.
bool readBefore(const QRect& a, const QRect& b) {
    if (a.contains(b) && a != b) return true;
    if (b.contains(a)) return false;
    const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
    if (2 * overlap >= std::min(a.height(), b.height())) return a.center().x() < b.center().x();
    return a.center().y() < b.center().y();
}

}  // namespace

QString readingRegion(const QWidget* widget) {
    const QWidget* holder = regionHolder(widget);
    if (holder == widget->window()) return QStringLiteral("(window)");
    return holder->objectName().isEmpty() ? QString::fromLatin1(holder->metaObject()->className())
                                          : holder->objectName();
}

QStringList readingOrderFaults(const std::vector<TabWalk::Stop>& round) {
    QStringList faults;
    const std::size_t n = round.size();
    if (n < 2) return faults;
    // What stands for stop `s` among the units of the part `depth` levels in: the part it lies in
    // at that depth, or the stop itself.
    struct Unit {
        quintptr key;
        QString name;
        QRect box;
    };
    const auto unitAt = [&](std::size_t s, std::size_t depth) -> Unit {
        const auto& stop = round[s];
        if (depth < stop.parts.size()) {
            const auto& part = stop.parts[depth];
            return {part.id, QStringLiteral("the part ") + part.name, part.box};
        }
        return {static_cast<quintptr>(s) + 1, stop.name, stop.box};  // parts' ids are addresses, far above
    };
    const auto firstRead = [](const std::vector<Unit>& units) {
        for (const auto& u : units) {
            bool first = true;
            for (const auto& other : units)
                if (other.key != u.key && readBefore(other.box, u.box)) first = false;
            if (first) return u.key;
        }
        return units.front().key;
    };
    // Read from the unit of the window that is read first (descending into a part that holds every
    // stop): the round may have begun anywhere.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    for (std::size_t depth = 0;; ++depth) {
        std::vector<Unit> units;
        for (std::size_t s = 0; s < n; ++s) {
            const Unit u = unitAt(s, depth);
            if (std::none_of(units.begin(), units.end(), [&](const Unit& k) { return k.key == u.key; }))
                units.push_back(u);
        }
        const bool onePart = units.size() == 1 && round[0].parts.size() > depth;
        if (onePart) continue;
        const quintptr first = firstRead(units);
        for (std::size_t s = 0; s < n; ++s)
            if (unitAt(s, depth).key == first && unitAt((s + n - 1) % n, depth).key != first) {
                std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(s), order.end());
                break;
            }
        break;
    }
    const auto at = [&](std::size_t i) -> const TabWalk::Stop& { return round[order[i]]; };
    // Each part at one go.
    std::map<quintptr, std::pair<std::size_t, std::size_t>> spans;  // first and last place
    std::map<quintptr, QString> partNames;
    for (std::size_t i = 0; i < n; ++i)
        for (const auto& part : at(i).parts) {
            auto [it, inserted] = spans.try_emplace(part.id, i, i);
            if (!inserted) it->second.second = i;
            partNames[part.id] = part.name;
        }
    for (const auto& [id, span] : spans)
        for (std::size_t i = span.first; i <= span.second; ++i) {
            const auto& parts = at(i).parts;
            if (std::any_of(parts.begin(), parts.end(), [id = id](const auto& p) { return p.id == id; })) continue;
            std::size_t back = i;
            while (back <= span.second && std::none_of(at(back).parts.begin(), at(back).parts.end(),
                                                       [id = id](const auto& p) { return p.id == id; }))
                ++back;
            faults << QStringLiteral("Tab leaves the part %1 at %2 and comes back into it at %3 after %4")
                          .arg(partNames[id], at(i - 1).name, at(back).name, at(back - 1).name);
            return faults;
        }
    // In the window and in each part, its stops and the parts it holds in the order they stand.
    const auto checkUnits = [&](std::size_t begin, std::size_t end, std::size_t depth, const QString& where) {
        std::vector<Unit> units;
        for (std::size_t i = begin; i < end; ++i) {
            const Unit u = unitAt(order[i], depth);
            if (units.empty() || units.back().key != u.key) units.push_back(u);
        }
        for (std::size_t a = 0; a < units.size(); ++a)
            for (std::size_t b = a + 1; b < units.size(); ++b)
                if (readBefore(units[b].box, units[a].box)) {
                    faults << QStringLiteral(
                                  "in %1 Tab reaches %2 (%3,%4 %5x%6) after %7 (%8,%9 %10x%11), which stands after it")
                                  .arg(where, units[b].name)
                                  .arg(units[b].box.x())
                                  .arg(units[b].box.y())
                                  .arg(units[b].box.width())
                                  .arg(units[b].box.height())
                                  .arg(units[a].name)
                                  .arg(units[a].box.x())
                                  .arg(units[a].box.y())
                                  .arg(units[a].box.width())
                                  .arg(units[a].box.height());
                    return;
                }
    };
    checkUnits(0, n, 0, QStringLiteral("the window"));
    for (const auto& [id, span] : spans) {
        std::size_t depth = 0;
        const auto& parts = at(span.first).parts;
        while (parts[depth].id != id) ++depth;
        checkUnits(span.first, span.second + 1, depth + 1, QStringLiteral("the part ") + partNames[id]);
        if (faults.size() >= 4) break;
    }
    return faults;
}

::testing::AssertionResult keysBackIn(const QWidget* window, const std::string& what, bool ringed) {
    const QPointer<const QWidget> opener(window);
    // A control of the window, shown, one that Tab stops at (not the window's own root).
    const auto holder = [&]() -> QWidget* {
        QWidget* focus = QApplication::focusWidget();
        if (!opener || !focus || focus->window() != opener || QApplication::activeWindow() != opener) return nullptr;
        if (QApplication::activePopupWidget()) return nullptr;
        if (!focus->isVisible() || !(focus->focusPolicy() & Qt::TabFocus)) return nullptr;
        return focus;
    };
    if (!runEventLoopUntil([&] { return holder() != nullptr; }, 10000))
        return ::testing::AssertionFailure()
               << what << ": no control of " << describe(window).toStdString() << " holds the keys; the focus is on "
               << describe(QApplication::focusWidget()).toStdString() << " in the active window "
               << describe(QApplication::activeWindow()).toStdString();
    const QPointer<QWidget> control(holder());
    const QString name = describe(control);
    if (!ringed) return ::testing::AssertionSuccess() << what << ": the keys are back on " << name.toStdString();
    waitForFadeIn(control);
    if (hiddenFault(control).isEmpty() && compareLooks(control, true, Qt::OtherFocusReason) == Look::Focused)
        return ::testing::AssertionSuccess() << what << ": the keys are back on " << name.toStdString();
    return ::testing::AssertionFailure() << what << ": the keys are back on " << name.toStdString()
                                         << ", which shows no focus a user sees (no ring, no fill)"
                                         << hiddenFault(control).toStdString();
}

::testing::AssertionResult currentItemMarked(QWidget* list, const QRect& item, const std::function<void()>& elsewhere) {
    const QPointer<QWidget> held(list);
    drainEvents();
    const QImage current = list->grab().toImage();
    elsewhere();
    drainEvents();
    if (!held) return ::testing::AssertionFailure() << "the list is gone";
    const QImage plain = list->grab().toImage();
    const qreal scale = current.devicePixelRatio();
    const QRect own(QPoint(qRound(item.x() * scale), qRound(item.y() * scale)), item.size() * scale);
    if (showsFocus(current.convertToFormat(QImage::Format_ARGB32), plain.convertToFormat(QImage::Format_ARGB32), own))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the current item of " << describe(list).toStdString()
                                         << " is marked no more clearly than a hover (no ring, no fill of 3:1)";
}

QString describe(const QWidget* widget) {
    if (!widget) return QStringLiteral("(nothing)");
    QString name = widget->objectName();
    if (name.isEmpty()) name = QLatin1Char('"') + spokenName(const_cast<QWidget*>(widget)) + QLatin1Char('"');
    return name + QLatin1Char(' ') + QString::fromLatin1(widget->metaObject()->className());
}

QString dialogName(const QDialog& dialog) {
    const QString name = dialog.objectName();
    if (name.isEmpty() || name == QLatin1String("commonActionDialog") || name == QLatin1String("commonDeletionDialog"))
        return dialog.windowTitle();
    return name;
}

std::string TabWalk::report() const {
    QStringList lines;
    lines << QStringLiteral("Tab chain (%1 stops):").arg(stops.size());
    for (std::size_t i = 0; i < stops.size(); ++i)
        lines << QStringLiteral("  %1. %2 in %3 at (%4,%5 %6x%7)")
                     .arg(i)
                     .arg(stops[i].name, stops[i].region)
                     .arg(stops[i].box.x())
                     .arg(stops[i].box.y())
                     .arg(stops[i].box.width())
                     .arg(stops[i].box.height());
    for (const auto& fault : faults) lines << QStringLiteral("FAULT: ") + fault;
    return lines.join(QLatin1Char('\n')).toStdString();
}

int TabWalk::indexOf(const QString& objectName) const {
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (stops[i].objectName == objectName) return static_cast<int>(i);
    return -1;
}

::testing::AssertionResult chooseFromMenuByKeys(QToolButton* button, const QString& entry) {
    if (!button) return ::testing::AssertionFailure() << "no button";
    if (auto reached = tabTo(button); !reached) return reached;
    // The menu runs its own loop while it is open: the keys go in from inside it.
    enum class Outcome { waiting, chosen, missing };
    Outcome outcome = Outcome::waiting;
    QStringList passed;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        QMenu* menu = button->menu();
        if (!menu || !menu->isVisible()) return;
        chooser.stop();
        for (int i = 0; i <= menu->actions().size(); ++i) {
            QTest::keyClick(menu, Qt::Key_Down);
            QAction* current = menu->activeAction();
            if (current && current->objectName() == entry) {
                outcome = Outcome::chosen;
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
            passed << (current ? current->objectName() : QStringLiteral("(none)"));
        }
        outcome = Outcome::missing;
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    chooser.start(0);
    pressOnFocus(Qt::Key_Space);
    runEventLoopUntil([&] { return outcome != Outcome::waiting; }, 10000);
    chooser.stop();
    if (outcome == Outcome::chosen) return ::testing::AssertionSuccess();
    if (outcome == Outcome::waiting)
        return ::testing::AssertionFailure() << "Space on " << describe(button).toStdString() << " opened no menu";
    return ::testing::AssertionFailure() << "Down never reached " << entry.toStdString() << "; it passed "
                                         << passed.join(QStringLiteral(", ")).toStdString();
}

::testing::AssertionResult tabTo(QWidget* target, int limit) {
    const QPointer<QWidget> watched(target);
    return tabTo([&]() -> QWidget* { return watched; }, limit);
}

::testing::AssertionResult tabTo(const std::function<QWidget*()>& target, int limit) {
    QStringList passed;
    for (int i = 0; i < limit; ++i) {
        QWidget* wanted = target();
        if (!wanted)
            return ::testing::AssertionFailure()
                   << "the control Tab went for is gone; it passed " << passed.join(QStringLiteral(", ")).toStdString();
        const QWidget* focus = QApplication::focusWidget();
        if (focus == wanted) return ::testing::AssertionSuccess();
        if (!focus) break;
        passed << describe(focus);
        press(false);
    }
    QWidget* wanted = target();
    if (wanted && QApplication::focusWidget() == wanted) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "Tab never reached "
                                         << (wanted ? describe(wanted).toStdString()
                                                    : std::string("a control now gone"))
                                         << "; it passed " << passed.join(QStringLiteral(", ")).toStdString();
}

void pressOnFocus(int key, Qt::KeyboardModifiers modifiers) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing holds the keyboard focus";
    QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
}

TabWalk expectRound(const std::string& screen, const QStringList& expected) {
    auto walk = walkTabChain();
    EXPECT_TRUE(walk.returned) << screen << "\n" << walk.report();
    EXPECT_TRUE(walk.faults.isEmpty()) << screen << "\n" << walk.report();
    for (const auto& name : expected)
        EXPECT_GE(walk.indexOf(name), 0) << screen << ": no stop " << name.toStdString() << "\n" << walk.report();
    return walk;
}

TabWalk walkTabChain(TabWalkOptions options) {
    TabWalk walk;
    const QPointer<QWidget> start = QApplication::focusWidget();
    if (!start) {
        walk.faults << QStringLiteral("nothing holds the keyboard focus to start from");
        return walk;
    }
    const SteadyCaret caret;
    walk.stops.push_back(metStop(start));
    checkStop(walk, options, start, 0);
    if (!start) return walk;

    std::vector<QPointer<QWidget>> forward;
    QStringList forwardMet;
    walkRound(walk, options, false, forward, forwardMet);
    if (walk.returned && options.checkOrder) walk.faults << readingOrderFaults(walk.stops);
    if (!walk.returned || !options.backwards || !start || QApplication::focusWidget() != start) return walk;

    // Shift+Tab goes the same round the other way.
    std::vector<QPointer<QWidget>> back;
    QStringList backMet;
    walkRound(walk, options, true, back, backMet);
    // The stops are compared as the user meets them, by what they are: a list that draws its rows
    // anew between or during the two rounds (a reload of the environment's variables) gives the
    // same stops in new widgets, and the way back is still the way Tab came.
    QStringList expected{forwardMet.front()};
    for (auto it = forwardMet.crbegin(); it != forwardMet.crend() - 1; ++it) expected << *it;
    if (walk.faults.isEmpty() && backMet != expected)
        walk.faults << QStringLiteral("Shift+Tab does not go back the way Tab came: ") +
                           backMet.join(QStringLiteral(" <- ")) + QStringLiteral(" (expected ") +
                           expected.join(QStringLiteral(" <- ")) + QLatin1Char(')');
    return walk;
}

}  // namespace tolvo::testing
