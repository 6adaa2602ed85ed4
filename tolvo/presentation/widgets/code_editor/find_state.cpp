#include "presentation/widgets/code_editor/find_state.h"

#include <QRegularExpression>
#include <algorithm>

namespace tolvo {
namespace {

QRegularExpression searchPattern(const QString& query, bool caseSensitive, bool wholeWord, bool regex) {
    QString pattern = regex ? query : QRegularExpression::escape(query);
    if (wholeWord) pattern = QStringLiteral("\\b(?:") + pattern + QStringLiteral(")\\b");
    auto options = QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;
    if (!caseSensitive) options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(pattern, options);
}

}  // namespace

FindState::FindState(FindTarget& target, QObject* parent) : QObject(parent), target_(target) {}

QString FindState::counterText() const {
    if (matches_.empty() || current_ < 0) return QStringLiteral("No results");
    return QString::number(current_ + 1) + u'/' + QString::number(matches_.size());
}

void FindState::open(bool withReplace) {
    active_ = true;
    replaceMode_ = withReplace;
    recount(true);
    emit changed();
}

void FindState::close() {
    if (!active_) return;
    active_ = false;
    matches_.clear();
    current_ = -1;
    emit changed();
}

void FindState::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    recount(true);
    reveal();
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
    recount(true);
    emit changed();
}

void FindState::toggleWholeWord() {
    wholeWord_ = !wholeWord_;
    recount(true);
    emit changed();
}

void FindState::toggleRegex() {
    regex_ = !regex_;
    recount(true);
    emit changed();
}

void FindState::next() {
    if (matches_.empty()) return;
    current_ = (current_ + 1) % static_cast<int>(matches_.size());
    reveal();
    emit changed();
}

void FindState::previous() {
    if (matches_.empty()) return;
    current_ = (current_ + static_cast<int>(matches_.size()) - 1) % static_cast<int>(matches_.size());
    reveal();
    emit changed();
}

void FindState::replaceCurrent() {
    if (current_ < 0 || current_ >= static_cast<int>(matches_.size())) return;
    const Match m = matches_[current_];
    const int index = current_;
    target_.replaceRanges({{m.start, m.length}}, {replacementFor(m, target_.findText())});
    recount(false);
    if (!matches_.empty()) current_ = std::min(index, static_cast<int>(matches_.size()) - 1);
    reveal();
    emit changed();
}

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
    recount(false);
    emit changed();
}

void FindState::textChanged() {
    if (!active_) return;
    const int before = current_;
    recount(false);
    if (!matches_.empty() && before >= 0) current_ = std::min(before, static_cast<int>(matches_.size()) - 1);
    emit changed();
}

void FindState::recount(bool fromCaret) {
    matches_.clear();
    current_ = -1;
    if (!active_ || query_.isEmpty()) return;
    const QRegularExpression re = searchPattern(query_, caseSensitive_, wholeWord_, regex_);
    if (!re.isValid()) return;
    const QString text = target_.findText();
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedLength(0) == 0) continue;  // an empty match marks nothing
        matches_.push_back({static_cast<int>(m.capturedStart(0)), static_cast<int>(m.capturedLength(0))});
    }
    if (matches_.empty()) return;
    current_ = 0;
    if (fromCaret) {
        const int caret = target_.findCaret();
        const auto at =
            std::find_if(matches_.begin(), matches_.end(), [caret](const Match& m) { return m.start >= caret; });
        current_ = at == matches_.end() ? 0 : static_cast<int>(at - matches_.begin());
    }
}

QString FindState::replacementFor(const Match& match, const QString& text) const {
    if (!regex_) return replacement_;
    // Groups of the match are written $1 … $9 in the replacement.
    const QRegularExpression re = searchPattern(query_, caseSensitive_, wholeWord_, regex_);
    const auto m = re.match(text, match.start);
    QString out;
    for (int i = 0; i < replacement_.size(); ++i) {
        if (replacement_[i] == u'$' && i + 1 < replacement_.size() && replacement_[i + 1].isDigit()) {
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
