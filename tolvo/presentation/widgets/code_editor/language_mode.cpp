/*
 * Compiles a grammar's modes into one combined regular expression each, then walks text line by
 * line with a stack of the modes that are open. Where the expression matches, a mode opens, ends
 * or is broken off, and the text between matches is checked for keywords. The stack left at the
 * end of a line is stored under a number, which the caller passes in with the next line to resume
 * there. These numbers belong to the Highlighter that gave them, since its stacks point into its
 * own compiled modes.
 */
#include "presentation/widgets/code_editor/language_mode.h"

#include <QtGlobal>
#include <functional>

namespace tolvo {

// A mode ready for matching. The terminators expression joins what can come next inside it: the
// begins of its children, its own end and its illegal text. The alternatives list the same parts
// in the same order.
struct Highlighter::Compiled {
    struct Alternative {
        enum Kind { child, end, illegal } kind;
        // The capture group that wraps this part in terminators; it tells which part matched.
        int group = 0;
        const Compiled* mode = nullptr;
    };

    QString scope;
    bool excludeBegin = false;
    bool excludeEnd = false;
    bool returnBegin = false;
    bool opensOnKeyword = false;  // begin-keywords: not after a dot
    QString beginPattern;
    QString endPattern;
    QString illegalPattern;
    QHash<QString, QString> keywords;
    bool caseInsensitiveKeywords = false;
    QRegularExpression terminators;
    std::vector<Alternative> alternatives;
};

namespace {

// A mode and one of its variants as one mode.
LanguageMode merged(const LanguageMode& base, const LanguageMode& variant) {
    // What the variant sets replaces the base's value, and what it leaves empty is kept: the quote
    // variants of a string bring their own begin and end and inherit the scope. Flags are or-ed,
    // so a variant can switch one on but not off. The variants are cleared because the result
    // stands for one of them.
    LanguageMode m = base;
    m.variants.clear();
    auto take = [](QString& into, const QString& from) {
        if (!from.isEmpty()) into = from;
    };
    take(m.scope, variant.scope);
    take(m.begin, variant.begin);
    take(m.end, variant.end);
    take(m.match, variant.match);
    take(m.beginKeywords, variant.beginKeywords);
    take(m.illegal, variant.illegal);
    if (!variant.keywords.empty()) m.keywords = variant.keywords;
    if (!variant.contains.empty()) m.contains = variant.contains;
    m.excludeBegin = m.excludeBegin || variant.excludeBegin;
    m.excludeEnd = m.excludeEnd || variant.excludeEnd;
    m.returnBegin = m.returnBegin || variant.returnBegin;
    return m;
}

// The index just after the group that opens at `open` (a "(" of `pattern`).
int closingParen(const QString& pattern, int open) {
    // Skips escaped characters and ignores parentheses inside a character class, as neither opens
    // or closes a group. For "(?<=:\s*)\[?" with open 0 the group closes at index 8 and the result
    // is 9; without a closing parenthesis it is -1.
    int depth = 0;
    bool inClass = false;
    for (int i = open; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\') {
            ++i;
        } else if (inClass) {
            if (c == u']') inClass = false;
        } else if (c == u'[') {
            inClass = true;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')' && --depth == 0) {
            return i + 1;
        }
    }
    return -1;
}

// PCRE2 before 10.43 takes only look-behinds of a fixed length. A pattern that opens with a
// look-behind of variable length is matched instead from the look-behind's text on, with \K
// moving the reported start of the match past it; the text it covered stays with the mode
// around, as it would with a true look-behind.
QString withPortableLookBehind(const QString& pattern, QRegularExpression::PatternOptions options) {
    if (!pattern.startsWith(QLatin1String("(?<=")) && !pattern.startsWith(QLatin1String("(?<!"))) return pattern;
    // A look-behind that the library accepts is kept. A negative one is kept as well, since \K can
    // skip text that is there but can't express that text is absent.
    if (QRegularExpression(pattern, options).isValid() || pattern.startsWith(QLatin1String("(?<!"))) return pattern;
    const int close = closingParen(pattern, 0);
    if (close < 0) return pattern;
    // Drops the four characters "(?<=" and the closing parenthesis: with close at 9, "(?<=:\s*)X"
    // gives mid(4, 4) = ":\s*" and becomes "(?::\s*)\KX".
    return QStringLiteral("(?:") + pattern.mid(4, close - 5) + QStringLiteral(")\\K") + pattern.mid(close);
}

QString keywordsPattern(const QString& words) {
    // "var let const" becomes \b(?:var|let|const) followed by a check for a word end that isn't a
    // dot, so neither letter nor let.x matches. The words go in as pattern text, unescaped.
    return QStringLiteral("\\b(?:") + words.split(u' ', Qt::SkipEmptyParts).join(u'|') +
           QStringLiteral(")(?!\\.)(?=\\b|\\.)");
}

const QString& immediately() {
    // Matches the empty text at whatever position it is tried, and stands in for a missing begin
    // or end. Children come before the end in the alternation, so a mode with this end stays open
    // just as long as a child begins right at the current position.
    static const QString pattern = QStringLiteral("\\B|\\b");
    return pattern;
}

}  // namespace

Highlighter::Highlighter(const LanguageGrammar& grammar) {
    QRegularExpression::PatternOptions options = QRegularExpression::MultilineOption;
    if (grammar.caseInsensitive) options |= QRegularExpression::CaseInsensitiveOption;
    if (grammar.unicode) options |= QRegularExpression::UseUnicodePropertiesOption;

    // Keyed by the mode's address and variant index, -1 when it has no variants, so a mode used in
    // several places is compiled once. A merged variant is a temporary, hence the key is the mode
    // it came from.
    std::map<std::pair<const LanguageMode*, int>, Compiled*> memo;
    auto fillKeywords = [&](Compiled& c, const std::vector<std::pair<QString, QString>>& keywords) {
        c.caseInsensitiveKeywords = grammar.caseInsensitive;
        for (const auto& [klass, words] : keywords)
            for (const QString& w : words.split(u' ', Qt::SkipEmptyParts))
                c.keywords.insert(grammar.caseInsensitive ? w.toLower() : w, klass);
    };
    auto finish = [&](Compiled& c, const std::vector<ModePtr>& contains, bool isRoot, auto& compileChild) {
        QStringList parts;
        int group = 1;
        auto add = [&](const QString& pattern, Compiled::Alternative alt) {
            // Group 0 is the whole match, so parts count from 1, and each takes its own group plus
            // those inside its pattern. In the JSON grammar number is part 6 with five inner
            // groups, which puts the line comment at 12. A numbered back-reference in a pattern
            // would count in this joined numbering too.
            alt.group = group;
            group += 1 + QRegularExpression(pattern, options).captureCount();
            parts << QLatin1Char('(') + pattern + QLatin1Char(')');
            c.alternatives.push_back(alt);
        };
        for (const auto& child : contains) {
            if (child->variants.empty()) {
                const Compiled* cc = compileChild(*child, -1, *child);
                add(cc->beginPattern, {Compiled::Alternative::child, 0, cc});
            } else {
                for (int v = 0; v < static_cast<int>(child->variants.size()); ++v) {
                    const Compiled* cc = compileChild(*child, v, merged(*child, *child->variants[v]));
                    add(cc->beginPattern, {Compiled::Alternative::child, 0, cc});
                }
            }
        }
        // The order settles ties: a child wins over the end, and the end over illegal text. The
        // root gets no end and so can't be closed.
        if (!isRoot) add(c.endPattern, {Compiled::Alternative::end, 0, nullptr});
        if (!c.illegalPattern.isEmpty()) add(c.illegalPattern, {Compiled::Alternative::illegal, 0, nullptr});
        if (parts.isEmpty()) return;
        c.terminators = QRegularExpression(parts.join(u'|'), options);
        // Without alternatives highlightLine treats the mode's text as plain, so a broken pattern
        // costs colours in this mode instead of being run.
        if (!c.terminators.isValid()) {
            qWarning("code editor grammar %s: %s", qPrintable(grammar.name), qPrintable(c.terminators.errorString()));
            c.alternatives.clear();
        }
    };
    std::function<const Compiled*(const LanguageMode&, int, const LanguageMode&)> compileChild;
    compileChild = [&](const LanguageMode& key, int variant, const LanguageMode& m) -> const Compiled* {
        if (auto it = memo.find({&key, variant}); it != memo.end()) return it->second;
        auto owned = std::make_unique<Compiled>();
        Compiled& c = *owned;
        compiled_.push_back(std::move(owned));
        // Entered before the children are compiled, so that a mode reached again through its own
        // children finds this entry instead of recursing without end. For the same reason
        // beginPattern is set before finish, which reads it from the child.
        memo[{&key, variant}] = &c;
        c.scope = m.scope;
        c.excludeBegin = m.excludeBegin;
        c.excludeEnd = m.excludeEnd;
        c.returnBegin = m.returnBegin;
        if (!m.beginKeywords.isEmpty()) {
            c.opensOnKeyword = true;
            c.beginPattern = keywordsPattern(m.beginKeywords);
            // Without a list of its own, the mode colours the words that open it as keywords, as
            // with function in "function add".
            fillKeywords(c, m.keywords.empty()
                                ? std::vector<std::pair<QString, QString>>{{QStringLiteral("keyword"), m.beginKeywords}}
                                : m.keywords);
        } else {
            c.beginPattern = withPortableLookBehind(m.match.isEmpty() ? m.begin : m.match, options);
            fillKeywords(c, m.keywords);
        }
        if (c.beginPattern.isEmpty()) c.beginPattern = immediately();
        // A mode given by match is complete once its begin has matched, so it closes at once.
        c.endPattern = !m.match.isEmpty() || m.end.isEmpty() ? immediately() : m.end;
        c.illegalPattern = m.illegal;
        finish(c, m.contains, false, compileChild);
        return &c;
    };

    auto root = std::make_unique<Compiled>();
    root->illegalPattern = grammar.illegal;
    fillKeywords(*root, grammar.keywords);
    root_ = root.get();
    compiled_.push_back(std::move(root));
    // The children are appended to compiled_ during this call. The reference stays good, as the
    // vector moves the owning pointers and not the modes.
    finish(*compiled_.back(), grammar.contains, true, compileChild);
    // Registers the stack holding just the root first, which gives it the number 0.
    stateOf({root_});
}

Highlighter::~Highlighter() = default;

// Equal stacks share one number, so two lines that end with the same modes open return the same
// state. Stacks are added and not removed, which keeps earlier numbers usable.
int Highlighter::stateOf(const std::vector<const Compiled*>& stack) {
    if (auto it = stateIds_.find(stack); it != stateIds_.end()) return it->second;
    const int id = static_cast<int>(states_.size());
    states_.push_back(stack);
    stateIds_.emplace(stack, id);
    return id;
}

// Appends the line's tokens to `out`, with offsets counted from the start of the line, and returns
// the state for the next one. The tokens cover the line without gaps. A state number out of range
// starts from the root.
int Highlighter::highlightLine(int state, QStringView given, std::vector<Token>& out) {
    // The pattern library checks the whole subject for valid UTF-16 on every match unless told
    // not to, which made a line cost the square of its length: a minified body of a few megabytes
    // on one line held the UI loop for minutes. The line is checked once here instead; a lone
    // surrogate becomes U+FFFD, one unit for one, so every offset stays.
    QString repaired;
    if (!given.isValidUtf16()) {
        repaired = given.toString();
        for (qsizetype i = 0; i < repaired.size(); ++i) {
            const QChar c = repaired.at(i);
            if (c.isHighSurrogate() && i + 1 < repaired.size() && repaired.at(i + 1).isLowSurrogate()) {
                ++i;
            } else if (c.isSurrogate()) {
                repaired[i] = QChar::ReplacementCharacter;
            }
        }
    }
    const QStringView line = repaired.isNull() ? given : QStringView(repaired);
    constexpr auto kChecked = QRegularExpression::DontCheckSubjectStringMatchOption;
    std::vector<const Compiled*> stack =
        state >= 0 && state < static_cast<int>(states_.size()) ? states_[state] : std::vector<const Compiled*>{root_};
    const int n = static_cast<int>(line.size());
    const std::size_t firstToken = out.size();

    // Outermost first, with the keyword class last; the theme's lookup depends on this order.
    auto scopesOf = [&](const QString& extra = {}) {
        QStringList scopes;
        for (const Compiled* c : stack)
            if (!c->scope.isEmpty()) scopes << c->scope;
        if (!extra.isEmpty()) scopes << extra;
        return scopes;
    };
    auto push = [&](int from, int to, QStringList scopes) {
        if (to <= from) return;
        // Joins touching tokens with equal scopes, so "a\"b" comes out as one string token
        // although an escape mode opened inside it. Tokens from before this call are left alone,
        // as their offsets may belong to another line.
        if (out.size() > firstToken && out.back().scopes == scopes && out.back().start + out.back().length == from) {
            out.back().length += to - from;
            return;
        }
        out.push_back({from, to - from, std::move(scopes)});
    };
    // Text of the innermost mode that no sub-mode took: whole words of its keyword lists get
    // their class.
    auto plain = [&](int from, int to) {
        const Compiled* top = stack.back();
        if (top->keywords.isEmpty()) return push(from, to, scopesOf());
        static const QRegularExpression word(QStringLiteral("[A-Za-z0-9_]+"));
        int last = from;
        auto it = word.globalMatch(line.mid(from, to - from), 0, QRegularExpression::NormalMatch, kChecked);
        while (it.hasNext()) {
            const auto m = it.next();
            // The match ran on the cut-out piece, so its offsets need `from` added.
            const int s = from + static_cast<int>(m.capturedStart(0));
            const QString w = m.captured(0);
            const auto k = top->keywords.constFind(top->caseInsensitiveKeywords ? w.toLower() : w);
            if (k == top->keywords.constEnd()) continue;
            push(last, s, scopesOf());
            push(s, s + static_cast<int>(w.size()), scopesOf(*k));
            last = s + static_cast<int>(w.size());
        }
        push(last, to, scopesOf());
    };

    int pos = 0;
    int stepsWithoutProgress = 0;
    // The position may equal n, so that an end that matches empty text, such as the "$" of a line
    // comment, can still close its mode there.
    while (pos <= n) {
        const Compiled* top = stack.back();
        if (top->alternatives.empty()) {
            plain(pos, n);
            break;
        }
        const auto m = top->terminators.match(line, pos, QRegularExpression::NormalMatch, kChecked);
        // No match leaves the modes open, and the returned state carries them on: this is how a
        // block comment spans lines.
        if (!m.hasMatch()) {
            plain(pos, n);
            break;
        }
        const int start = static_cast<int>(m.capturedStart(0));
        const int end = static_cast<int>(m.capturedEnd(0));
        const Compiled::Alternative* alt = nullptr;
        for (const auto& a : top->alternatives) {
            if (m.capturedStart(a.group) >= 0) {
                alt = &a;
                break;
            }
        }
        if (!alt) break;
        // A mode that neither moves on nor changes the open modes would loop: give it a character.
        if (end == pos && ++stepsWithoutProgress > 32) {
            if (pos >= n) break;
            plain(pos, pos + 1);
            pos += 1;
            stepsWithoutProgress = 0;
            continue;
        }
        if (end > pos) stepsWithoutProgress = 0;
        plain(pos, start);
        switch (alt->kind) {
            case Compiled::Alternative::child: {
                const Compiled* child = alt->mode;
                // In "a.class" the word is a member name and opens nothing. Going one character on
                // puts the position inside the word, where the \b of the keyword pattern no longer
                // matches.
                if (child->opensOnKeyword && start > 0 && line[start - 1] == u'.') {
                    plain(start, std::min(n, start + 1));
                    pos = start + 1;
                    continue;
                }
                // An excluded begin is emitted before the mode opens and so gets the outer scopes.
                // With returnBegin the text is read again by the mode's own children. Otherwise
                // the mode opens first, so the begin gets its scope and its keywords.
                if (child->excludeBegin) {
                    push(start, end, scopesOf());
                    stack.push_back(child);
                    pos = end;
                } else if (child->returnBegin) {
                    stack.push_back(child);
                    pos = start;
                } else {
                    stack.push_back(child);
                    plain(start, end);
                    pos = end;
                }
                break;
            }
            case Compiled::Alternative::end:
                if (top->excludeEnd) {
                    stack.pop_back();
                    push(start, end, scopesOf());
                } else {
                    push(start, end, scopesOf());
                    stack.pop_back();
                }
                pos = end;
                break;
            case Compiled::Alternative::illegal:
                // Illegal text breaks off the innermost mode and goes to the one around it: an
                // unclosed quote ends at the newline and doesn't colour the next line. The root
                // stays, as the stack must not become empty.
                if (stack.size() > 1) stack.pop_back();
                push(start, end, scopesOf());
                pos = end;
                break;
        }
        // An empty begin at the end of the line has nothing left to colour, so the walk stops.
        // After an end it goes on, so that several modes can close there one after another.
        if (pos >= n && end == start && alt->kind != Compiled::Alternative::end) break;
    }
    const int covered = out.size() > firstToken ? out.back().start + out.back().length : 0;
    if (covered < n) push(covered, n, scopesOf());
    return stateOf(stack);
}

// Passes each line with its newline, which patterns such as the illegal "\n" of strings need to
// see, and shifts the tokens to offsets in the whole text. "a\nb" is read as [0, 2) and [2, 3); a
// final newline adds no empty line.
std::vector<Highlighter::Token> Highlighter::highlight(QStringView text) {
    std::vector<Token> out;
    int state = kInitialState;
    int lineStart = 0;
    while (lineStart <= text.size()) {
        int lineEnd = static_cast<int>(text.indexOf(u'\n', lineStart));
        lineEnd = lineEnd < 0 ? static_cast<int>(text.size()) : lineEnd + 1;
        std::vector<Token> tokens;
        state = highlightLine(state, text.mid(lineStart, lineEnd - lineStart), tokens);
        for (auto& t : tokens) {
            t.start += lineStart;
            out.push_back(std::move(t));
        }
        if (lineEnd >= text.size()) break;
        lineStart = lineEnd;
    }
    return out;
}

// Highlights the whole text on each call. An empty list means plain text or an index outside it.
QStringList Highlighter::scopesAt(QStringView text, int index) {
    for (const auto& t : highlight(text))
        if (index >= t.start && index < t.start + t.length) return t.scopes;
    return {};
}

}  // namespace tolvo
