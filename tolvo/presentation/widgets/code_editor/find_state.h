#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvo {

// The text a find state searches and edits: the code-editor control behind it.
class FindTarget {
public:
    virtual ~FindTarget() = default;
    virtual QString findText() const = 0;
    virtual int findCaret() const = 0;  // UTF-16 offset where a new search starts
    virtual void revealMatch(int start, int length) = 0;
    // Replaces the ranges (UTF-16, ascending, not overlapping) as one undoable edit.
    virtual void replaceRanges(const std::vector<std::pair<int, int>>& ranges, const QStringList& replacements) = 0;
};

// The find and replace state of one editor: query, replacement, options, every match and the
// current one. It counts the matches itself, once per change of the query, the options or
// the text, and the bar reads the count from here. A long text is counted off the UI loop, so
// typing in the find field never waits for it: the match at the caret is found and shown at
// once, the counter reads "…" until the count arrives, and moves to the next or previous
// match made meanwhile are taken then.
class FindState : public QObject {
    Q_OBJECT
public:
    struct Match {
        int start = 0;
        int length = 0;
        bool operator==(const Match&) const = default;
    };
    // Texts up to this many characters are counted on the loop: even a query that matches
    // every character takes well under a frame's worth of stall there.
    static constexpr int kCountedOnTheLoop = 100'000;
    static constexpr char16_t kCountingText = u'\u2026';

    explicit FindState(FindTarget& target, QObject* parent = nullptr);
    ~FindState() override;
    // Where the matches of a long text are counted: the shared thread pool unless told otherwise.
    void setWorkStarter(std::function<void(std::function<void()>)> start) { startWork_ = std::move(start); }

    bool isActive() const { return active_; }
    bool replaceMode() const { return replaceMode_; }
    bool caseSensitive() const { return caseSensitive_; }
    bool wholeWord() const { return wholeWord_; }
    bool regex() const { return regex_; }
    const QString& query() const { return query_; }
    const QString& replacement() const { return replacement_; }
    const std::vector<Match>& matches() const { return matches_; }
    int currentIndex() const { return current_; }  // -1 without matches
    // Whether the matches of a long text are being counted (matches() is empty meanwhile).
    bool isCounting() const { return counting_ != nullptr; }
    // "No results", or the current match counted from 1, "/" and the number of matches; "…"
    // while they are counted.
    QString counterText() const;
    // Calls `paint` for each match that reaches into [from, to] (UTF-16 offsets), in order, with
    // whether it is the current one; while the count runs, for the match shown at once.
    void forEachMatchIn(int from, int to, const std::function<void(const Match&, bool current)>& paint) const;

    void open(bool withReplace);
    void close();
    void setQuery(const QString& query);
    void setReplacement(const QString& replacement);
    void toggleReplaceMode();
    void toggleCaseSensitive();
    void toggleWholeWord();
    void toggleRegex();
    void next();
    void previous();
    void replaceCurrent();
    void replaceAll();
    // The target's text changed: the matches are counted again, the current one kept in place.
    void textChanged();

signals:
    void changed();

private:
    struct Count;
    // Where the current match goes once the matches are counted.
    struct Placing {
        bool fromCaret = false;  // the first at or after the caret (else the first)
        int caret = 0;
        std::optional<int> keepIndex{};  // this index, or the last match when there are fewer
        bool reveal = false;
    };

    void recount(Placing placing);
    void place(std::vector<Match> matches, const Placing& placing);
    void stopCounting();
    void dropMatches();
    QString replacementFor(const Match& match, const QString& text) const;
    void reveal();

    FindTarget& target_;
    bool active_ = false;
    bool replaceMode_ = false;
    bool caseSensitive_ = false;
    bool wholeWord_ = false;
    bool regex_ = false;
    QString query_;
    QString replacement_;
    std::vector<Match> matches_;
    int current_ = -1;
    std::shared_ptr<Count> counting_;   // the count running off the loop
    std::optional<Match> shownAtOnce_;  // while it runs: the match found and shown at once
    int stepsWhileCounting_ = 0;        // next (+1) and previous (-1) asked for meanwhile
    std::function<void(std::function<void()>)> startWork_;
};

}  // namespace tolvo
