#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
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
// the text, and the bar reads the count from here.
class FindState : public QObject {
    Q_OBJECT
public:
    struct Match {
        int start = 0;
        int length = 0;
        bool operator==(const Match&) const = default;
    };

    explicit FindState(FindTarget& target, QObject* parent = nullptr);

    bool isActive() const { return active_; }
    bool replaceMode() const { return replaceMode_; }
    bool caseSensitive() const { return caseSensitive_; }
    bool wholeWord() const { return wholeWord_; }
    bool regex() const { return regex_; }
    const QString& query() const { return query_; }
    const QString& replacement() const { return replacement_; }
    const std::vector<Match>& matches() const { return matches_; }
    int currentIndex() const { return current_; }  // -1 without matches
    // "No results", or the current match counted from 1, "/" and the number of matches.
    QString counterText() const;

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
    void recount(bool fromCaret);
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
};

}  // namespace tolvo
