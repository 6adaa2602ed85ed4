#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "core/timer.h"
#include "features/scripts/data/models/console_entry.h"
#include "presentation/theme/themed.h"

class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QTextCursor;
class QToolButton;
class QVariantAnimation;

namespace tolvo {

class GlyphButton;
class GlyphView;
class TextLabel;

// How console lines are drawn: "HH:mm:ss  [SOURCE] [LEVEL]  message", the time muted, the tags
// in their colours, an error's message in red. Entries are separated by one line break.
struct ConsoleLineStyle {
    bool withSource = true;
};
void writeConsoleLines(QPlainTextEdit& target, const std::vector<ConsoleEntry>& entries, bool dark,
                       ConsoleLineStyle style = {});
// "14:03:09": the entry's local time.
QString consoleTimeText(const ConsoleEntry& entry);
// "[14:03:09] [WARN] slow response" per entry, joined by line breaks: what "Copy logs" copies.
QString consoleCopyText(const std::vector<ConsoleEntry>& entries);

// The read-only console of a finished run: filtered by level, wrapping or scrolling long lines,
// keeping its newest line in view, copying what it shows. It shows at most the last 1000 of the
// entries that pass the filter.
class ConsoleOutputView : public Themed<QWidget> {
public:
    static constexpr std::size_t kMaxShownLines = 1000;
    static constexpr int kWideHeader = 280;  // from this width on the actions are buttons
    static constexpr int kTitleWidth = 150;  // above this width the title shows

    struct Props {
        QString title = QStringLiteral("Console");
        std::optional<int> maximumHeight{};  // of the whole view, header included
        TimerFactory* timers = nullptr;      // the copy confirmation's end; none: real timers
        bool wrap = false;                   // whether long lines wrap from the start
    };

    ConsoleOutputView(std::vector<ConsoleEntry> entries, Props props, QWidget* parent = nullptr);
    ~ConsoleOutputView() override;

    // The host's new list; a longer one brings the newest line into view.
    void setEntries(std::vector<ConsoleEntry> entries);

    // None: every level.
    void setFilter(std::optional<ConsoleLevel> level);
    std::optional<ConsoleLevel> filter() const { return filter_; }
    void setWrap(bool on);
    bool wraps() const { return wrap_; }
    void copyLogs();
    bool copied() const { return copied_; }

    // The entries drawn: the filter applied, then the last 1000.
    std::vector<ConsoleEntry> displayedEntries() const;
    static std::vector<ConsoleEntry> displayedEntries(const std::vector<ConsoleEntry>& entries,
                                                      std::optional<ConsoleLevel> filter);
    // "All", "Log", "Info", "Warn", "Error" or "Debug".
    static QString filterLabel(std::optional<ConsoleLevel> level);

    QPlainTextEdit* lines() const { return text_; }
    QComboBox* levelPicker() const { return level_; }
    GlyphButton* wrapButton() const { return wrapButton_; }
    GlyphButton* copyButton() const { return copy_; }
    GlyphButton* clearButton() const { return clear_; }
    QToolButton* overflowButton() const { return overflow_; }
    QWidget* titleLabel() const;
    QWidget* emptyState() const { return empty_; }
    QWidget* filteredEmptyState() const { return filteredEmpty_; }
    QLabel* filteredEmptyText() const { return filteredText_; }
    QLabel* clearFilterLink() const { return clearFilter_; }
    // The overflow menu of a narrow header, as it would open now.
    QMenu* overflowMenu() const { return menu_; }

protected:
    void onThemeChanged() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    void render();
    void renderHeader();
    void fillOverflowMenu();
    void scrollToBottomSoon();

    std::vector<ConsoleEntry> entries_;
    QString title_;
    TimerFactory* timers_;
    std::vector<std::unique_ptr<Timer>> copyResets_;
    std::optional<ConsoleLevel> filter_;
    bool wrap_ = false;
    bool copied_ = false;

    QWidget* header_ = nullptr;
    GlyphView* icon_ = nullptr;
    TextLabel* titleText_ = nullptr;
    QWidget* actions_ = nullptr;
    QComboBox* level_ = nullptr;
    GlyphButton* wrapButton_ = nullptr;
    GlyphButton* copy_ = nullptr;
    GlyphButton* clear_ = nullptr;
    QWidget* dividers_[2] = {nullptr, nullptr};
    QToolButton* overflow_ = nullptr;
    QMenu* menu_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* filteredEmpty_ = nullptr;
    GlyphView* filterIcon_ = nullptr;
    QLabel* filteredText_ = nullptr;
    QLabel* clearFilter_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QPointer<QVariantAnimation> scroll_;
    bool rendering_ = false;
};

}  // namespace tolvo
