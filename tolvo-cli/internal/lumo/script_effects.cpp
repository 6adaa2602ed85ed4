#include "internal/lumo/script_effects.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace tolvo::cli::lumo {
namespace {

// Names through which a script reaches the global object, a prototype or another shared object,
// changes an object it was given, or runs text as code. The generic array methods change any
// object they are called on (a callback's `this` given to forEach reaches a shared one).
constexpr std::string_view kDenied[] = {
    "eval",
    "Function",
    "constructor",
    "prototype",
    "__proto__",
    "__defineGetter__",
    "__defineSetter__",
    "__lookupGetter__",
    "__lookupSetter__",
    "call",
    "apply",
    "bind",
    "Reflect",
    "Proxy",
    "globalThis",
    "window",
    "self",
    "global",
    "this",
    "with",
    "class",
    "delete",
    "import",
    "export",
    "defineProperty",
    "defineProperties",
    "assign",
    "setPrototypeOf",
    "getPrototypeOf",
    "getOwnPropertyDescriptor",
    "getOwnPropertyDescriptors",
    "freeze",
    "seal",
    "preventExtensions",
    "captureStackTrace",
    "Atomics",
    "SharedArrayBuffer",
    "WeakRef",
    "FinalizationRegistry",
    "callee",
    "caller",
    "arguments",
    "super",
    "push",
    "pop",
    "shift",
    "unshift",
    "splice",
    "sort",
    "reverse",
    "fill",
    "copyWithin",
};

// Operators that change what they are applied to.
constexpr std::string_view kAssignments[] = {
    "=", ">>>=", "**=", "<<=", ">>=", "&&=", "||=", "?\?=", "+=", "-=", "*=", "%=", "&=", "|=", "^=", "++", "--",
};

// Longest first, so the longest operator at a place is taken.
constexpr std::string_view kLongOperators[] = {
    ">>>=", "===", "!==", "**=", "<<=", ">>=", ">>>", "&&=", "||=", "?\?=", "...", "=>", "==", "!=", "<=", ">=",
    "&&",   "||",  "??",  "?.",  "++",  "--",  "+=",  "-=",  "*=",  "%=",   "&=",  "|=", "^=", "**", "<<", ">>",
};
constexpr std::string_view kShortOperators = "{}()[];,<>+-*%&|^!~?:=.";

// After these words an opening bracket starts an array, not a member access.
constexpr std::string_view kExpressionWords[] = {
    "return", "typeof", "in", "of", "case", "do", "else", "new", "void", "yield", "await", "instanceof", "throw",
};

// The first characters are compared before the texts: a script's words are checked against these
// lists for every parallel request it runs in.
template <std::size_t N>
bool among(const std::string_view (&set)[N], std::string_view word) {
    if (word.empty()) return false;
    return std::any_of(std::begin(set), std::end(set), [word](std::string_view w) {
        return w.size() == word.size() && w.front() == word.front() && w == word;
    });
}

bool identifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}
bool identifierPart(char c) {
    return identifierStart(c) || (c >= '0' && c <= '9');
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}

enum class Frame { Block, FunctionBody, Parens, FunctionParams, Brackets, Substitution };
enum class Kind { None, Value, Word, Operator };

class Checker {
public:
    explicit Checker(std::string_view s) : s_(s) {}

    bool run() {
        while (true) {
            if (!skipSpace()) return false;
            if (at_ >= s_.size()) break;
            if (!token()) return false;
        }
        return frames_.empty() && !pendingFunction_ && !bodyNext_ && index_ == 0;
    }

private:
    // Spaces and comments; false on a comment without its end or a character the check does not
    // read (outside ASCII: some are spaces or line ends to the engine).
    bool skipSpace() {
        while (at_ < s_.size()) {
            const char c = s_[at_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++at_;
            } else if (c == '/' && at_ + 1 < s_.size() && s_[at_ + 1] == '/') {
                while (at_ < s_.size() && s_[at_] != '\n' && s_[at_] != '\r') {
                    if (static_cast<unsigned char>(s_[at_]) >= 0x80) return false;
                    ++at_;
                }
            } else if (c == '/' && at_ + 1 < s_.size() && s_[at_ + 1] == '*') {
                const auto end = s_.find("*/", at_ + 2);
                if (end == std::string_view::npos) return false;
                for (std::size_t k = at_; k < end; ++k)
                    if (static_cast<unsigned char>(s_[k]) >= 0x80) return false;
                at_ = end + 2;
            } else {
                return true;
            }
        }
        return true;
    }

    bool inFunction() const { return std::find(frames_.begin(), frames_.end(), Frame::FunctionBody) != frames_.end(); }

    // A quoted text; `content` is what stands between the quotes.
    bool quoted(std::string_view& content) {
        const char quote = s_[at_];
        const std::size_t start = ++at_;
        while (at_ < s_.size() && s_[at_] != quote) {
            if (s_[at_] == '\n' || s_[at_] == '\r') return false;
            at_ += s_[at_] == '\\' ? 2 : 1;
        }
        if (at_ >= s_.size()) return false;
        content = s_.substr(start, at_ - start);
        ++at_;
        return true;
    }

    // The text of a template up to its end or its next substitution.
    bool templateText() {
        while (at_ < s_.size()) {
            const char c = s_[at_];
            if (c == '\\') {
                at_ += 2;
            } else if (c == '`') {
                ++at_;
                return true;
            } else if (c == '$' && at_ + 1 < s_.size() && s_[at_ + 1] == '{') {
                at_ += 2;
                frames_.push_back(Frame::Substitution);
                return true;
            } else {
                ++at_;
            }
        }
        return false;
    }

    bool token() {
        const char c = s_[at_];
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\\' || c == '#' || c == '@' || c == '/') return false;
        if (c == '\'' || c == '"') {
            std::string_view content;
            if (!quoted(content)) return false;
            if (index_ == 1) {
                if (content.find('\\') != std::string_view::npos || among(kDenied, content)) return false;
                index_ = 2;
            } else if (!plain()) {
                return false;
            }
            return value();
        }
        if (c == '`') {
            if (index_ != 0 || !plain()) return false;
            ++at_;
            if (!templateText()) return false;
            return value();
        }
        if (digit(c) || (c == '.' && at_ + 1 < s_.size() && digit(s_[at_ + 1]))) {
            while (at_ < s_.size() && (identifierPart(s_[at_]) || s_[at_] == '.')) ++at_;
            if (index_ == 1) {
                index_ = 2;
            } else if (!plain()) {
                return false;
            }
            return value();
        }
        if (identifierStart(c)) {
            const std::size_t start = at_;
            while (at_ < s_.size() && identifierPart(s_[at_])) ++at_;
            return word(s_.substr(start, at_ - start));
        }
        std::string_view op;
        // Every longer operator goes on with a character of the short ones.
        if (at_ + 1 < s_.size() && kShortOperators.find(s_[at_ + 1]) != std::string_view::npos)
            for (const auto candidate : kLongOperators)
                if (candidate.front() == c && s_.substr(at_, candidate.size()) == candidate) {
                    op = candidate;
                    break;
                }
        if (op.empty()) {
            if (kShortOperators.find(c) == std::string_view::npos) return false;
            op = s_.substr(at_, 1);
        }
        // "?." before a digit is a condition and a number.
        if (op == "?." && at_ + 2 < s_.size() && digit(s_[at_ + 2])) op = "?";
        at_ += op.size();
        return punctuator(op);
    }

    // A token that is neither a computed member's literal nor part of a declaration.
    bool plain() {
        if (index_ != 0) return false;
        declaring_ = 0;
        return !pendingFunction_ && !bodyNext_;
    }

    bool value() {
        kind_ = Kind::Value;
        last_ = {};
        return true;
    }

    bool word(std::string_view name) {
        if (among(kDenied, name)) return false;
        if (index_ != 0) return false;
        if (pendingFunction_) {  // a function expression's name
            kind_ = Kind::Value;
            return true;
        }
        if (bodyNext_) return false;
        if (declaring_ == 1) {
            declaring_ = 2;
            kind_ = Kind::Value;
            return true;
        }
        declaring_ = 0;
        if (name == "var" || name == "let" || name == "const") {
            // Declared in a function, a variable is that function's own. At the top, `let` and
            // `const` live in the block each script runs in (Runtime::ownScope); `var` is a global.
            if (name == "var" && !inFunction()) return false;
            declaring_ = 1;
            kind_ = Kind::Word;
            last_ = name;
            return true;
        }
        if (name == "function") {
            // Only a function passed or given as a value: a declaration makes a global.
            if (kind_ != Kind::Operator || (last_ != "(" && last_ != "," && last_ != ":" && last_ != "?")) return false;
            pendingFunction_ = true;
            kind_ = Kind::Word;
            last_ = name;
            return true;
        }
        kind_ = among(kExpressionWords, name) ? Kind::Word : Kind::Value;
        last_ = name;
        return true;
    }

    // True when an opening bracket here starts an array rather than a member access or a
    // computed property name.
    bool startsArray() const {
        if (kind_ == Kind::None || kind_ == Kind::Word) return true;
        if (kind_ == Kind::Value) return false;
        if (last_ == ")" || last_ == "]" || last_ == "}" || last_ == "?." || last_ == "{") return false;
        if (last_ == ",")
            return !frames_.empty() && (frames_.back() == Frame::Parens || frames_.back() == Frame::FunctionParams ||
                                        frames_.back() == Frame::Brackets);
        return true;
    }

    bool punctuator(std::string_view op) {
        if (index_ == 1) return false;
        if (index_ == 2) {
            if (op != "]") return false;
            index_ = 0;
        }
        if (op == "=" && declaring_ == 2) {
            declaring_ = 0;
            return operatorToken(op);
        }
        declaring_ = 0;
        if (among(kAssignments, op)) return false;
        if (pendingFunction_) {
            if (op == "*") return operatorToken(op);
            if (op != "(") return false;
            pendingFunction_ = false;
            frames_.push_back(Frame::FunctionParams);
            return operatorToken(op);
        }
        const bool body = bodyNext_ || (kind_ == Kind::Operator && last_ == "=>");
        if (bodyNext_ && op != "{") return false;
        bodyNext_ = false;
        if (op == "{") {
            frames_.push_back(body ? Frame::FunctionBody : Frame::Block);
        } else if (op == "(") {
            frames_.push_back(Frame::Parens);
        } else if (op == "[") {
            if (!startsArray()) index_ = 1;
            frames_.push_back(Frame::Brackets);
        } else if (op == "}" || op == ")" || op == "]") {
            if (frames_.empty()) return false;
            const Frame top = frames_.back();
            frames_.pop_back();
            if (op == "}" && top == Frame::Substitution) {
                if (!templateText()) return false;
                return value();
            }
            const bool matches = op == "}"   ? (top == Frame::Block || top == Frame::FunctionBody)
                                 : op == ")" ? (top == Frame::Parens || top == Frame::FunctionParams)
                                             : top == Frame::Brackets;
            if (!matches) return false;
            if (top == Frame::FunctionParams) bodyNext_ = true;
        }
        return operatorToken(op);
    }

    bool operatorToken(std::string_view op) {
        kind_ = Kind::Operator;
        last_ = op;
        return true;
    }

    std::string_view s_;
    std::size_t at_ = 0;
    std::vector<Frame> frames_;
    Kind kind_ = Kind::None;
    std::string_view last_;
    bool pendingFunction_ = false;  // after "function", before its parameters
    bool bodyNext_ = false;         // after a function's parameters, before its body
    int declaring_ = 0;             // 1: after var/let/const, 2: after the declared name
    int index_ = 0;                 // 1: inside a computed member, 2: after its literal
};

}  // namespace

bool LeavesRuntimeUnchanged(std::string_view script) {
    return Checker(script).run();
}

}  // namespace tolvo::cli::lumo
