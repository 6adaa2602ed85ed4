#pragma once

#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/timer.h"
#include "presentation/theme/themed.h"

namespace tolvo {

// A yes/no value that tells its listeners when it changes: the suggestion list's visibility,
// shared with the hover card (which stays hidden while the list is shown).
class ChangeFlag : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool value() const { return value_; }
    void set(bool value) {
        if (value == value_) return;
        value_ = value;
        emit changed(value_);
    }

signals:
    void changed(bool value);

private:
    bool value_ = false;
};

// What a suggestion list shows: rows for item indices, built on demand.
struct SuggestListSource {
    std::function<int()> count{};
    std::function<bool(int item, const QString& query)> accepts{};
    std::function<QWidget*(int item, bool highlighted, QWidget* parent)> buildRow{};
};

struct SuggestServices {
    EnhancedThemeManager* theme = nullptr;
    TimerFactory* timers = nullptr;
    const Clock* clock = nullptr;
};

// The dropdown of matching suggestions over the window: a card of 48-high rows that the arrow
// keys and the pointer move through. It closes itself on a press anywhere outside it (the
// press still reaches what lies under it).
class SuggestDropdown : public Themed<QWidget> {
public:
    static constexpr int kRowHeight = 48;
    // A row's height at the theme's zoom: zoomed in, the name and value of a row kept 48 and
    // were squeezed against each other, and the list's height (from the same number) scrolled.
    int rowHeight() const;

    SuggestDropdown(SuggestListSource source, SuggestServices services, std::function<void(int item)> onPick,
                    std::function<void()> onOutsidePress, QWidget* window);
    ~SuggestDropdown() override;

    // Recomputes the matching items for `query`; the highlight goes back to the first.
    void filter(const QString& query);
    const std::vector<int>& items() const { return items_; }
    int highlighted() const { return highlighted_; }
    // Up or down one row, wrapping; a held key moves at most one row per 80 ms.
    bool step(int direction, bool isRepeat);
    void pickHighlighted();
    void rebuild();
    QWidget* row(int index) const;
    // Guards the item being picked against a second pick and against closing by the press.
    bool isSelecting() const { return selecting_; }
    void markSelecting();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void onThemeChanged() override { rebuild(); }

private:
    void scrollToHighlighted();

    SuggestListSource source_;
    SuggestServices services_;
    std::function<void(int)> onPick_;
    std::function<void()> onOutsidePress_;
    std::vector<int> items_;
    int highlighted_ = 0;
    std::optional<Clock::TimePoint> lastStep_;
    bool selecting_ = false;
    std::unique_ptr<Timer> selectingTimer_;
    QScrollArea* scroll_;
    QWidget* list_;
    std::vector<QWidget*> rows_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvo
