#include "presentation/widgets/reading_order.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <vector>

namespace tolvo {
namespace {

constexpr const char* kPart = "tolvoReadingPart";
// A window of more widgets than this is left as it is (a bound on the walk of its chain).
constexpr int kMostWidgets = 20000;

// Where `widget` stands in its window as laid out: a scroll area's page counts from its top,
// however far it is scrolled.
QRect boxOf(const QWidget* widget, const QWidget* window) {
    QPoint at = widget->mapTo(window, QPoint(0, 0));
    for (const QWidget* held = widget; held && held != window; held = held->parentWidget()) {
        const QWidget* viewport = held->parentWidget();
        const auto* area = viewport ? qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
        if (area && area->viewport() == viewport) at -= held->pos();
    }
    return {at, widget->size()};
}

bool isStop(const QWidget* widget, const QWidget* window) {
    if (widget == window || widget->window() != window || !widget->isVisible() || !widget->isEnabled() ||
        !(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy())
        return false;
    // The editor of an item view's cell goes with its view, whose own keys move between cells.
    for (const QWidget* holder = widget->parentWidget(); holder && holder != window; holder = holder->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(holder)) return false;
    return true;
}

// A stop, or a part of the window with the stops and parts it holds.
struct Unit {
    QWidget* widget = nullptr;
    QRect box;
    bool part = false;
    std::vector<Unit*> units;
};

// Whether `a` is read before `b`: a box holding the other first; on one line (each half in the
// other's height, at the least the lower one's), the one to the left; else the one above.
bool readBefore(const QRect& a, const QRect& b) {
    if (a.contains(b) && a != b) return true;
    if (b.contains(a)) return false;
    const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
    if (2 * overlap >= std::min(a.height(), b.height())) return a.center().x() < b.center().x();
    return a.center().y() < b.center().y();
}

// In reading order: each next unit one that no unit left is read before (the topmost of those),
// or, where the units' places leave none (a circle of them), the topmost left.
void sortAsRead(std::vector<Unit*>& units) {
    std::stable_sort(units.begin(), units.end(), [](const Unit* a, const Unit* b) {
        if (a->box.top() != b->box.top()) return a->box.top() < b->box.top();
        return a->box.left() < b->box.left();
    });
    std::vector<Unit*> left = std::move(units);
    units.clear();
    while (!left.empty()) {
        std::size_t pick = 0;
        for (std::size_t c = 0; c < left.size(); ++c) {
            bool first = true;
            // A unit whose top is below the candidate's bottom is read after it.
            for (std::size_t u = 0; u < left.size() && left[u]->box.top() <= left[c]->box.bottom(); ++u)
                if (u != c && readBefore(left[u]->box, left[c]->box)) {
                    first = false;
                    break;
                }
            if (first) {
                pick = c;
                break;
            }
        }
        units.push_back(left[pick]);
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(pick));
    }
}

void emitStops(Unit* unit, std::vector<QWidget*>& stops) {
    sortAsRead(unit->units);
    for (Unit* inner : unit->units) {
        if (inner->part)
            emitStops(inner, stops);
        else
            stops.push_back(inner->widget);
    }
}

// The part that holds `widget` (itself, when it is one), or the window.
QWidget* partOf(QWidget* widget, QWidget* window) {
    for (QWidget* w = widget; w && w != window; w = w->parentWidget())
        if (ReadingOrder::isPart(w)) return w;
    return window;
}

class TabKeys : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Once, as the key reaches the control that holds the keys (not again on its way up).
        if (widget == QApplication::focusWidget()) ReadingOrder::apply(widget->window());
        return false;
    }
};

}  // namespace

void ReadingOrder::install() {
    static TabKeys* keys = nullptr;
    if (keys || !qApp) return;
    keys = new TabKeys;
    keys->setParent(qApp);
    qApp->installEventFilter(keys);
}

void ReadingOrder::markPart(QWidget* part) {
    part->setProperty(kPart, true);
}

bool ReadingOrder::isPart(const QWidget* widget) {
    // A page that scrolls is read where it stands, however far it reaches below.
    return widget && (widget->property(kPart).toBool() || qobject_cast<const QScrollArea*>(widget));
}

void ReadingOrder::apply(QWidget* window) {
    if (!window) return;
    std::vector<std::unique_ptr<Unit>> units;
    QHash<QWidget*, Unit*> parts;
    const auto unitOf = [&](QWidget* part) -> Unit* {
        if (Unit* known = parts.value(part)) return known;
        units.push_back(std::make_unique<Unit>());
        Unit* unit = units.back().get();
        unit->widget = part;
        unit->part = true;
        unit->box = part == window ? window->rect() : boxOf(part, window);
        parts.insert(part, unit);
        return unit;
    };
    Unit* root = unitOf(window);
    // Every part met on the way up from a stop goes into the part that holds it.
    const auto place = [&](QWidget* part) {
        Unit* unit = unitOf(part);
        while (part != window) {
            QWidget* outer = partOf(part->parentWidget(), window);
            Unit* holder = unitOf(outer);
            if (std::find(holder->units.begin(), holder->units.end(), unit) != holder->units.end()) break;
            holder->units.push_back(unit);
            part = outer;
            unit = holder;
        }
    };
    std::vector<QWidget*> chain;
    int seen = 0;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (++seen > kMostWidgets) return;
        if (!isStop(w, window) || std::find(chain.begin(), chain.end(), w) != chain.end()) continue;
        chain.push_back(w);
        QWidget* part = partOf(w, window);
        place(part);
        units.push_back(std::make_unique<Unit>());
        Unit* stop = units.back().get();
        stop->widget = w;
        stop->box = boxOf(w, window);
        unitOf(part)->units.push_back(stop);
    }
    if (chain.size() < 2) return;
    std::vector<QWidget*> stops;
    emitStops(root, stops);
    if (stops == chain) return;
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) QWidget::setTabOrder(stops[i], stops[i + 1]);
}

}  // namespace tolvo
