#include "internal/lumo/state_text.h"

#include <cstdint>
#include <string>

#include "common/lumo/prelude.h"
#include "common/text/utf8.h"

namespace tolvo::cli::lumo {
namespace {

// The members of a state that the program reads: the console lines and the error never are, and a
// pre-request script's state has no tests to take, a post-response script's no request changes.
bool isTakenMember(std::string_view name, bool post) {
    if (name == "unsetVariables" || name == "modifiedVariables" || name == "persistedVariables") return true;
    if (post) return name == "testResults";
    return name == "modifiedRequest" || name == "modifiedBodyConfig" || name == "modifiedAuth" ||
           name == "parentAuthModifications";
}

// Builds the members of a script's state that the program reads and passes over the rest as it
// parses: the console lines and the error are never read, and a pre-request script's state has
// no tests to take, a post-response script's no request changes. Building values costs far more
// than reading their text; the members built are as the whole text would have given them.
class StateMembers {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<StateJson>;
    using String = StateJson::string_t;

    StateMembers(StateJson& out, bool post) : dom_(out, false), post_(post) {}

    bool null() {
        return scalar([&] { return dom_.null(); });
    }
    bool boolean(bool v) {
        return scalar([&] { return dom_.boolean(v); });
    }
    bool number_integer(StateJson::number_integer_t v) {
        return scalar([&] { return dom_.number_integer(v); });
    }
    bool number_unsigned(StateJson::number_unsigned_t v) {
        return scalar([&] { return dom_.number_unsigned(v); });
    }
    bool number_float(StateJson::number_float_t v, const String& text) {
        return scalar([&] { return dom_.number_float(v, text); });
    }
    bool string(String& v) {
        return scalar([&] { return dom_.string(v); });
    }
    bool binary(StateJson::binary_t& v) {
        return scalar([&] { return dom_.binary(v); });
    }
    bool start_object(std::size_t n) {
        return open([&] { return dom_.start_object(n); });
    }
    bool start_array(std::size_t n) {
        return open([&] { return dom_.start_array(n); });
    }
    bool end_object() {
        return close([&] { return dom_.end_object(); });
    }
    bool end_array() {
        return close([&] { return dom_.end_array(); });
    }
    bool key(String& name) {
        if (skipping_) return true;
        if (depth_ == kMemberDepth && !wanted(name)) {
            skipping_ = true;  // the member's value, of whatever size
            return true;
        }
        return dom_.key(name);
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool wanted(const String& name) const { return isTakenMember(name, post_); }
    template <class Build>
    bool scalar(Build build) {
        if (!skipping_) return build();
        if (depth_ == kMemberDepth) skipping_ = false;  // a skipped member's value was a single one
        return true;
    }
    template <class Build>
    bool open(Build build) {
        ++depth_;
        return skipping_ || build();
    }
    template <class Build>
    bool close(Build build) {
        --depth_;
        if (!skipping_) return build();
        if (depth_ == kMemberDepth) skipping_ = false;
        return true;
    }

    Dom dom_;
    bool post_;
    int depth_ = 0;
    bool skipping_ = false;
    static constexpr int kMemberDepth = 1;  // inside the state object, where members are passed over
};

// Reads a state as JSON.stringify writes it, building the taken members as the event parser does
// (an object's name given twice keeps its first place and its last value). Anything it does not
// expect ends the reading (false): text that is no JSON or the escape of a lone surrogate.
class DirectReader {
public:
    DirectReader(std::string_view text, bool post) : s_(text), post_(post) {}

    bool read(StateJson& out) {
        space();
        return at_ < s_.size() && s_[at_] == '{' && object(&out, true) && atEnd();
    }

private:
    bool atEnd() {
        space();
        return at_ == s_.size();
    }
    void space() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
    }
    bool take(char c) {
        if (at_ >= s_.size() || s_[at_] != c) return false;
        ++at_;
        return true;
    }
    bool word(std::string_view w) {
        if (s_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }
    // The elements of an object or a list from its opening bracket to `close`, each read by `element`.
    template <class Element>
    bool elements(char close, Element element) {
        ++at_;
        space();
        if (take(close)) return true;
        for (;;) {
            if (!element()) return false;
            space();
            if (!take(',')) return take(close);
            space();
        }
    }
    // One value, built and handed to `place`, or only checked when not `build`.
    template <class Place>
    bool child(bool build, Place place) {
        if (!build) return value(nullptr);
        StateJson v;
        if (!value(&v)) return false;
        place(std::move(v));
        return true;
    }
    // An object at its brace; built into `out` unless it is null (then only checked). In the state
    // itself (`top`), only the members the program takes are built.
    bool object(StateJson* out, bool top) {
        if (out) *out = StateJson::object();
        return elements('}', [&] {
            std::string key;
            if (!string(key)) return false;
            space();
            if (!take(':')) return false;
            space();
            return child(out && (!top || isTakenMember(key, post_)), [&](StateJson v) { (*out)[key] = std::move(v); });
        });
    }
    // One value; built into `out` unless it is null (then only checked).
    bool value(StateJson* out) {
        if (at_ >= s_.size()) return false;
        switch (s_[at_]) {
            case '{':
                return object(out, false);
            case '[':
                if (out) *out = StateJson::array();
                return elements(']', [&] { return child(out, [&](StateJson v) { out->push_back(std::move(v)); }); });
            case '"': {
                std::string text;
                if (!string(text)) return false;
                if (out) *out = std::move(text);
                return true;
            }
            case 't':
                if (out) *out = true;
                return word("true");
            case 'f':
                if (out) *out = false;
                return word("false");
            case 'n':
                if (out) *out = nullptr;
                return word("null");
            default:
                return number(out);
        }
    }
    // A number as JSON writes it. An integer of at most 18 digits is built as the JSON library
    // builds it (unsigned when it has no sign); any other number is built by the library itself.
    bool number(StateJson* out) {
        const std::size_t start = at_;
        const auto digits = [&] {
            const std::size_t from = at_;
            while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
            return at_ - from;
        };
        const bool negative = take('-');
        const std::size_t first = at_;
        const std::size_t count = digits();
        if (count == 0 || (count > 1 && s_[first] == '0')) return false;
        bool integer = true;
        if (take('.')) {
            integer = false;
            if (digits() == 0) return false;
        }
        if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
            integer = false;
            ++at_;
            if (!take('+')) take('-');
            if (digits() == 0) return false;
        }
        if (!out) return true;
        if (!integer || count > 18) {
            *out = StateJson::parse(s_.substr(start, at_ - start), nullptr, false);
            return !out->is_discarded();
        }
        std::uint64_t n = 0;
        for (std::size_t i = first; i < first + count; ++i) n = n * 10 + static_cast<std::uint64_t>(s_[i] - '0');
        if (negative)
            *out = -static_cast<std::int64_t>(n);
        else
            *out = n;
        return true;
    }
    // The code unit of the escape "\uXXXX" at the backslash, or -1; after it when there is one.
    int escaped() {
        const int unit = common::lumo::escapedUnit(s_, at_);
        if (unit >= 0) at_ += 6;
        return unit;
    }
    bool string(std::string& out) {
        if (!take('"')) return false;
        for (;;) {
            const std::size_t run = at_;
            while (at_ < s_.size() && s_[at_] != '"' && s_[at_] != '\\' && static_cast<unsigned char>(s_[at_]) >= 0x20)
                ++at_;
            out.append(s_, run, at_ - run);
            if (at_ >= s_.size()) return false;
            const char c = s_[at_++];
            if (c == '"') return true;
            if (c != '\\' || at_ >= s_.size()) return false;  // a control character
            switch (s_[at_++]) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    at_ -= 2;
                    const int unit = escaped();
                    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
                    if (unit < 0xD800 || unit > 0xDBFF) {
                        common::appendUtf8(out, static_cast<char32_t>(unit));
                        break;
                    }
                    const int low = escaped();
                    if (low < 0xDC00 || low > 0xDFFF) return false;
                    common::appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                                (static_cast<char32_t>(low) - 0xDC00));
                    break;
                }
                default:
                    return false;
            }
        }
    }

    std::string_view s_;
    bool post_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<StateJson> readStateMembersByEvents(std::string_view text, bool post) {
    StateJson state;
    StateMembers members(state, post);
    if (!StateJson::sax_parse(text.begin(), text.end(), &members) || !state.is_object()) return std::nullopt;
    return state;
}

std::optional<StateJson> readStateMembersDirectly(std::string_view text, bool post) {
    if (!common::isValidUtf8(text)) return std::nullopt;
    StateJson state;
    if (!DirectReader(text, post).read(state)) return std::nullopt;
    return state;
}

std::optional<StateJson> readStateMembers(std::string_view text, bool post) {
    if (auto direct = readStateMembersDirectly(text, post)) return direct;
    return readStateMembersByEvents(text, post);
}

}  // namespace tolvo::cli::lumo
