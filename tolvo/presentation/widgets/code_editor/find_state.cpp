/*
 * Searches a target's text, tracks the current match and replaces matches through the target. A
 * change of query, option or text goes through recount(), which drops the old result first. A
 * short text is searched at once; for a long one a quick look finds the match to show, and a
 * background count posts its result back to the event loop, where place() takes it. While
 * counting_ is set, matches_ is empty, current_ is -1, and next and previous steps are only
 * tallied. Each count has its own stop flag, so an outdated result is ignored.
 */
#include "presentation/widgets/code_editor/find_state.h"

#include <QRegularExpression>
#include <algorithm>
#include <atomic>

#include "core/event_loop.h"

namespace tolvo {
namespace {

QRegularExpression searchPattern(const QString& query, bool caseSensitive, bool wholeWord, bool regex) {
    QString pattern = regex ? query : QRegularExpression::escape(query);
    // The group makes both boundaries apply to the whole query: a|b becomes \b(?:a|b)\b, not
    // \ba|b\b. It is non-capturing so that $1 in a replacement still means the user's first group.
    if (wholeWord) pattern = QStringLiteral("\\b(?:") + pattern + QStringLiteral(")\\b");
    // Multiline lets ^ and $ match at each line, and the Unicode option makes \w and \b work for
    // letters beyond ASCII.
    auto options = QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;
    if (!caseSensitive) options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(pattern, options);
}

using Match = FindState::Match;

// Every match of `re` in `text` that marks something (an empty match marks nothing); empty when
// `stop` is raised meanwhile.
std::vector<Match> allMatches(const QRegularExpression& re, const QString& text,
                              const std::atomic<bool>* stop = nullptr) {
    std::vector<Match> matches;
    auto it = re.globalMatch(text);
    for (int n = 0; it.hasNext(); ++n) {
        // Polled once per 4096 matches to keep the loop cheap. Relaxed order is enough because the
        // flag guards no other data.
        if (stop && n % 4096 == 0 && stop->load(std::memory_order_relaxed)) return {};
        const auto m = it.next();
        if (m.capturedLength(0) == 0) continue;
        matches.push_back({static_cast<int>(m.capturedStart(0)), static_cast<int>(m.capturedLength(0))});
    }
    return matches;
}

// The index of the first match at or after `caret`, else of the first match.
int firstAtOrAfter(const std::vector<Match>& matches, int caret) {
    // With starts 5, 20 and 40, a caret at 21 gives index 2, and one at 41 wraps to 0.
    const auto at = std::find_if(matches.begin(), matches.end(), [caret](const Match& m) { return m.start >= caret; });
    return at == matches.end() ? 0 : static_cast<int>(at - matches.begin());
}

// What a quick look for the first match from an offset found: a match, none in the rest of the
// text, or nothing yet (so many empty matches came first that the count will tell).
struct QuickLook {
    std::optional<Match> match;
    bool noneInTheRest = false;
};

QuickLook lookFrom(const QRegularExpression& re, const QString& text, int from) {
    constexpr int kTries = 1000;
    // Starting at an offset instead of cutting the text lets \b and lookbehinds still see what
    // precedes it.
    auto it = re.globalMatch(text, from);
    for (int n = 0; n < kTries; ++n) {
        if (!it.hasNext()) return {std::nullopt, true};
        const auto m = it.next();
        if (m.capturedLength(0) > 0)
            return {Match{static_cast<int>(m.capturedStart(0)), static_cast<int>(m.capturedLength(0))}, false};
    }
    // A pattern such as x* can match emptily at nearly every position; giving up after kTries
    // keeps the event loop responsive.
    return {};
}

}  // namespace

// One count off the loop; raised `stop` makes its result go unseen.
struct FindState::Count {
    // Atomic because the event loop raises it while the worker reads it.
    std::atomic<bool> stop = false;
};

FindState::FindState(FindTarget& target, QObject* parent)
    : QObject(parent), target_(target), startWork_(startOnThreadPool) {}

FindState::~FindState() {
    stopCounting();
}

QString FindState::counterText() const {
    if (counting_) return QString(kCountingText);
    if (matches_.empty() || current_ < 0) return QStringLiteral("No results");
    return QString::number(current_ + 1) + u'/' + QString::number(matches_.size());
}

// Both ends count as inside: for 10 to 20, a match that ends at 10 or starts at 20 is painted.
// During a count only the match from the quick look is known.
void FindState::forEachMatchIn(int from, int to, const std::function<void(const Match&, bool current)>& paint) const {
    if (counting_) {
        if (shownAtOnce_ && shownAtOnce_->start + shownAtOnce_->length >= from && shownAtOnce_->start <= to)
            paint(*shownAtOnce_, true);
        return;
    }
    // The binary search needs the matches ordered by their ends, which holds because they come in
    // text order and do not overlap.
    auto it = std::lower_bound(matches_.begin(), matches_.end(), from,
                               [](const Match& m, int offset) { return m.start + m.length < offset; });
    for (; it != matches_.end() && it->start <= to; ++it)
        paint(*it, static_cast<int>(it - matches_.begin()) == current_);
}

void FindState::open(bool withReplace) {
    // Has to be set before recount(), which stops early while the search is inactive.
    active_ = true;
    replaceMode_ = withReplace;
    recount({.fromCaret = true});
    emit changed();
}

void FindState::close() {
    if (!active_) return;
    active_ = false;
    stopCounting();
    dropMatches();
    current_ = -1;
    emit changed();
}

void FindState::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    // Unlike the option toggles, a new query also asks for its match to be scrolled into view.
    recount({.fromCaret = true, .reveal = true});
    emit changed();
}

void FindState::setReplacement(const QString& replacement) {
    if (replacement == replacement_) return;
    replacement_ = replacement;
    emit changed();
}

void FindState::toggleReplaceMode() {
    replaceMode_ = !replaceMode_;
    emit changed();
}

void FindState::toggleCaseSensitive() {
    caseSensitive_ = !caseSensitive_;
    recount({.fromCaret = true});
    emit changed();
}

void FindState::toggleWholeWord() {
    wholeWord_ = !wholeWord_;
    recount({.fromCaret = true});
    emit changed();
}

void FindState::toggleRegex() {
    regex_ = !regex_;
    recount({.fromCaret = true});
    emit changed();
}

void FindState::next() {
    if (counting_) {
        // The total is not known yet, so the step is saved for place() to apply.
        ++stepsWhileCounting_;
        return;
    }
    if (matches_.empty()) return;
    current_ = (current_ + 1) % static_cast<int>(matches_.size());
    reveal();
    emit changed();
}

void FindState::previous() {
    if (counting_) {
        --stepsWhileCounting_;
        return;
    }
    if (matches_.empty()) return;
    // Adding the size before subtracting avoids a negative remainder: from 0 of 3, (0 + 3 - 1) % 3
    // is 2, the last match.
    current_ = (current_ + static_cast<int>(matches_.size()) - 1) % static_cast<int>(matches_.size());
    reveal();
    emit changed();
}

void FindState::replaceCurrent() {
    if (current_ < 0 || current_ >= static_cast<int>(matches_.size())) return;
    // Match and index are copied because the recount clears both. If the replacement no longer
    // matches, the same index then names the following match.
    const Match m = matches_[current_];
    const int index = current_;
    target_.replaceRanges({{m.start, m.length}}, {replacementFor(m, target_.findText())});
    recount({.keepIndex = index, .reveal = true});
    emit changed();
}

// All ranges and replacements are worked out from one unedited text and handed over in a single
// call, since replacing one by one would shift the later offsets.
void FindState::replaceAll() {
    if (matches_.empty()) return;
    const QString text = target_.findText();
    std::vector<std::pair<int, int>> ranges;
    QStringList replacements;
    for (const Match& m : matches_) {
        ranges.emplace_back(m.start, m.length);
        replacements << replacementFor(m, text);
    }
    target_.replaceRanges(ranges, replacements);
    recount({});
    emit changed();
}

void FindState::textChanged() {
    if (!active_) return;
    // Read before recount() resets it. It is -1 while a count runs, and then there is no index to
    // keep.
    const int before = current_;
    recount({.keepIndex = before >= 0 ? std::optional<int>(before) : std::nullopt});
    emit changed();
}

// The worker holds its own share of the Count, so it can still read the flag after counting_ is
// reset.
void FindState::stopCounting() {
    if (counting_) counting_->stop = true;
    counting_.reset();
    shownAtOnce_.reset();
    stepsWhileCounting_ = 0;
}

// Millions of matches take a while to give back to the system: that is done off the loop.
void FindState::dropMatches() {
    constexpr std::size_t kFreedOnTheLoop = 100'000;
    // Checks capacity, not size, because clear() keeps the memory allocated; a small buffer is
    // kept for reuse.
    if (matches_.capacity() <= kFreedOnTheLoop) return matches_.clear();
    auto old = std::make_shared<std::vector<Match>>(std::exchange(matches_, {}));
    startWork_([old] {
        old->clear();
        old->shrink_to_fit();
    });
}

// The old result goes before the early returns, so an inactive search, an empty query or an
// invalid expression all end without matches.
void FindState::recount(Placing placing) {
    stopCounting();
    dropMatches();
    current_ = -1;
    if (!active_ || query_.isEmpty()) return;
    const QRegularExpression re = searchPattern(query_, caseSensitive_, wholeWord_, regex_);
    if (!re.isValid()) return;
    const QString text = target_.findText();
    // Taken now, so moving the caret during a long count does not change where the result is
    // placed.
    if (placing.fromCaret) placing.caret = target_.findCaret();
    if (text.size() <= kCountedOnTheLoop) return place(allMatches(re, text), placing);

    // A long text: the match at the caret now, the count off the loop.
    QuickLook look = lookFrom(re, text, placing.fromCaret ? placing.caret : 0);
    // Wraps to the start, but only once the rest of the text is known to hold no match.
    if (!look.match && look.noneInTheRest && placing.fromCaret && placing.caret > 0) look = lookFrom(re, text, 0);
    if (!look.match && look.noneInTheRest) return;  // no match anywhere: "No results" at once
    auto count = std::make_shared<Count>();
    counting_ = count;
    // Which match has the kept index is known only after the count, so none is shown early.
    if (!placing.keepIndex) shownAtOnce_ = look.match;
    if (shownAtOnce_ && placing.reveal) target_.revealMatch(shownAtOnce_->start, shownAtOnce_->length);
    // The worker gets the pattern and options as values and builds its own expression from them.
    startWork_([this, count, text, placing, pattern = re.pattern(), options = re.patternOptions()] {
        std::vector<Match> matches = allMatches(QRegularExpression(pattern, options), text, &count->stop);
        postToEventLoop(
            [this, count, placing, matches = std::move(matches)]() mutable {
                if (count->stop || counting_ != count) return;  // a newer count, or this state, is gone
                place(std::move(matches), placing);
                emit changed();
            },
            this);
    });
}

// Takes the counted matches and puts the current one where `placing` says; while the count ran,
// a match shown at once stays current and the steps asked for meanwhile are taken from it.
void FindState::place(std::vector<Match> matches, const Placing& placing) {
    const std::optional<Match> shown = std::exchange(shownAtOnce_, std::nullopt);
    const int steps = std::exchange(stepsWhileCounting_, 0);
    counting_.reset();
    dropMatches();
    matches_ = std::move(matches);
    current_ = -1;
    if (matches_.empty()) return;
    const int n = static_cast<int>(matches_.size());
    if (placing.keepIndex)
        current_ = std::min(*placing.keepIndex, n - 1);
    else
        current_ = firstAtOrAfter(matches_, placing.fromCaret ? (shown ? shown->start : placing.caret) : 0);
    // Steps may be negative and exceed the size: index 1 with -8 steps of 5 gives -7 % 5 = -2, and
    // -2 + 5 = 3.
    current_ = ((current_ + steps) % n + n) % n;
    // Avoids scrolling a second time to the match the quick look already revealed.
    const bool alreadyShown = shown && matches_[static_cast<std::size_t>(current_)] == *shown;
    if (placing.reveal && !alreadyShown) reveal();
}

QString FindState::replacementFor(const Match& match, const QString& text) const {
    if (!regex_) return replacement_;
    // Groups of the match are written $1 … $9 in the replacement.
    const QRegularExpression re = searchPattern(query_, caseSensitive_, wholeWord_, regex_);
    // Matches again in the full text from the same start, so the groups are found in their
    // original context.
    const auto m = re.match(text, match.start);
    QString out;
    for (int i = 0; i < replacement_.size(); ++i) {
        if (replacement_[i] == u'$' && i + 1 < replacement_.size() && replacement_[i + 1].isDigit()) {
            // Reads a single digit: $0 is the whole match, $12 is group 1 followed by "2", and a
            // group that took no part adds nothing. With (\w+)=(\w+) on a=b, "$2=$1" gives b=a. A
            // $ without a digit after it is kept as it is.
            out += m.captured(replacement_[i + 1].digitValue());
            ++i;
        } else {
            out += replacement_[i];
        }
    }
    return out;
}

void FindState::reveal() {
    if (current_ >= 0 && current_ < static_cast<int>(matches_.size()))
        target_.revealMatch(matches_[current_].start, matches_[current_].length);
}

}  // namespace tolvo
