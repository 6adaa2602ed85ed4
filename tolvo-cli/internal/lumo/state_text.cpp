#include "internal/lumo/state_text.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

#include "common/lumo/prelude.h"
#include "common/text/json_string.h"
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

// The text form the console tool gives a value of the state: a text as it is, null as the empty
// text, anything else as JSON writes it.
std::string textForm(const StateJson& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return "";
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    return v.dump(-1, ' ', false, StateJson::error_handler_t::replace);
}

const StateJson* member(const StateJson& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A name given again takes the first one's place with its own value, as a JSON object keeps it.
void put(TextPairs& pairs, std::string name, std::string value) {
    for (auto& [k, v] : pairs)
        if (k == name) {
            v = std::move(value);
            return;
        }
    pairs.emplace_back(std::move(name), std::move(value));
}

TextPairs pairsOf(const StateJson* object) {
    TextPairs out;
    if (object && object->is_object())
        for (const auto& [k, v] : object->items()) put(out, k, textForm(v));
    return out;
}

constexpr const char* kKeptScopes[] = {"environment", "collection", "folder", "request"};

bool isKeptScope(std::string_view name) {
    for (const char* s : kKeptScopes)
        if (name == s) return true;
    return false;
}

// Reads what the program takes straight from the text of a state as JSON.stringify writes it,
// building no tree: the variables' values and the tests' fields in their text forms, and a
// pre-request script's changes as the JSON values the request is changed from. Every part of the
// text is checked, also the parts passed over; anything it does not expect ends the reading
// (false): text that is no JSON, or the escape of a lone surrogate.
class TakenReader {
public:
    TakenReader(std::string_view text, bool post) : s_(text), post_(post) {}

    bool read(TakenState& out) {
        space();
        if (at_ >= s_.size() || s_[at_] != '{') return false;
        const bool ok = elements('}', [&] {
            std::string_view key;
            if (!name(key) || !colon()) return false;
            return topMember(key, out);
        });
        return ok && atEnd();
    }

private:
    bool topMember(std::string_view key, TakenState& out) {
        if (key == "unsetVariables") {
            out.unset.clear();
            if (!isAt('[')) return value();
            return elements(']', [&] {
                std::string t;
                if (!text(t)) return false;
                out.unset.push_back(std::move(t));
                return true;
            });
        }
        if (key == "modifiedVariables") {
            out.modified.clear();
            return isAt('{') ? pairs(out.modified) : value();
        }
        if (key == "persistedVariables") {
            out.kept.clear();
            if (!isAt('{')) return value();
            return elements('}', [&] {
                std::string_view scope;
                if (!name(scope) || !colon()) return false;
                if (!isKeptScope(scope) || !isAt('{')) {
                    if (isKeptScope(scope)) out.kept.erase(std::string(scope));
                    return value();
                }
                TextPairs& kept = out.kept[std::string(scope)];
                kept.clear();
                return pairs(kept);
            });
        }
        if (post_ && key == "testResults") {
            out.tests.reset();
            if (!isAt('[')) return value();
            out.tests.emplace();
            return elements(']', [&] {
                out.tests->emplace_back();
                return isAt('{') ? test(out.tests->back()) : value();
            });
        }
        if (!post_) {
            for (auto [name, place] : {std::pair{"modifiedRequest", &out.request},
                                       {"modifiedBodyConfig", &out.bodyConfig},
                                       {"modifiedAuth", &out.auth},
                                       {"parentAuthModifications", &out.parents}})
                if (key == name) {
                    const std::size_t start = at_;
                    if (!value()) return false;
                    *place = StateJson::parse(s_.substr(start, at_ - start), nullptr, false);
                    if (place->has_value() && ((*place)->is_discarded() || (*place)->is_null())) place->reset();
                    return true;
                }
        }
        return value();
    }

    // The fields of one test's record; a field given again counts as given last.
    bool test(TestResult& t) {
        return elements('}', [&] {
            std::string_view field;
            if (!name(field) || !colon()) return false;
            if (field == "name") {
                t.Name.clear();
                return isNull() ? word("null") : text(t.Name);
            }
            if (field == "error") {
                t.Error.reset();
                if (isNull()) return word("null");
                std::string e;
                if (!text(e)) return false;
                t.Error = std::move(e);
                return true;
            }
            if (field == "passed") {
                t.Passed = false;
                if (isAt('t')) return (t.Passed = true, word("true"));
                return value();
            }
            if (field == "durationMs") {
                t.Duration = 0;
                if (at_ >= s_.size() || !(s_[at_] == '-' || (s_[at_] >= '0' && s_[at_] <= '9'))) return value();
                const std::size_t start = at_;
                if (!number()) return false;
                double ms = 0;
                const auto [end, error] = std::from_chars(s_.data() + start, s_.data() + at_, ms);
                t.Duration = error == std::errc() && end == s_.data() + at_ ? ms / 1000 : 0;
                return true;
            }
            return value();
        });
    }

    bool pairs(TextPairs& out) {
        return elements('}', [&] {
            std::string key, v;
            if (!string(key) || !colon() || !text(v)) return false;
            put(out, std::move(key), std::move(v));
            return true;
        });
    }

    // One value in its text form.
    bool text(std::string& out) {
        if (at_ >= s_.size()) return false;
        const char c = s_[at_];
        if (c == '"') return string(out);
        if (c == 'n') return (out.clear(), word("null"));
        if (c == 't') return (out = "true", word("true"));
        if (c == 'f') return (out = "false", word("false"));
        const std::size_t start = at_;
        bool integer = false;
        if (c == '-' || (c >= '0' && c <= '9')) {
            if (!number(&integer)) return false;
        } else if (!value()) {
            return false;
        }
        const std::string_view raw = s_.substr(start, at_ - start);
        // An integer of at most 18 digits reads as the JSON library writes it back; "-0" as 0.
        if (integer && raw.size() <= 18) {
            out = raw == "-0" ? std::string("0") : std::string(raw);
            return true;
        }
        const auto parsed = StateJson::parse(raw, nullptr, false);
        if (parsed.is_discarded()) return false;
        out = textForm(parsed);
        return true;
    }

    bool isAt(char c) const { return at_ < s_.size() && s_[at_] == c; }
    bool isNull() const { return isAt('n'); }
    bool colon() {
        space();
        if (!take(':')) return false;
        space();
        return true;
    }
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
    // One value of any kind, checked and passed over.
    bool value() {
        if (at_ >= s_.size()) return false;
        switch (s_[at_]) {
            case '{':
                return elements('}', [&] {
                    std::string_view key;
                    return name(key) && colon() && value();
                });
            case '[':
                return elements(']', [&] { return value(); });
            case '"': {
                std::string_view skipped;
                return name(skipped);
            }
            case 't':
                return word("true");
            case 'f':
                return word("false");
            case 'n':
                return word("null");
            default:
                return number();
        }
    }
    // A number as JSON writes it; `integer` tells whether it has neither fraction nor exponent.
    // Any number but an integer of at most 18 digits is checked by the JSON library, which refuses
    // one past the range of a double.
    bool number(bool* integer = nullptr) {
        const std::size_t start = at_;
        bool whole = false;
        if (!numberToken(whole)) return false;
        if (integer) *integer = whole;
        if (whole && at_ - start <= 18) return true;
        return !StateJson::parse(s_.substr(start, at_ - start), nullptr, false).is_discarded();
    }
    bool numberToken(bool& whole) { return common::scanJsonNumber(s_, at_, whole); }
    // A text only looked at: in place when it has no escape.
    bool name(std::string_view& out) { return common::readJsonName(s_, at_, scratch_, out); }
    bool string(std::string& out) { return common::readJsonString(s_, at_, out); }

    std::string_view s_;
    bool post_;
    std::size_t at_ = 0;
    std::string scratch_;  // a text with escapes that name() read
};

}  // namespace

std::optional<StateJson> readStateMembersByEvents(std::string_view text, bool post) {
    StateJson state;
    StateMembers members(state, post);
    if (!StateJson::sax_parse(text.begin(), text.end(), &members) || !state.is_object()) return std::nullopt;
    return state;
}

TakenState takenFromTree(const StateJson& state, bool post) {
    TakenState out;
    if (const StateJson* unset = member(state, "unsetVariables"); unset && unset->is_array())
        for (const auto& v : *unset) out.unset.push_back(textForm(v));
    out.modified = pairsOf(member(state, "modifiedVariables"));
    if (const StateJson* kept = member(state, "persistedVariables"))
        for (const char* scope : kKeptScopes)
            if (const StateJson* pairs = member(*kept, scope); pairs && pairs->is_object())
                out.kept[scope] = pairsOf(pairs);
    if (post) {
        if (const StateJson* tests = member(state, "testResults"); tests && tests->is_array()) {
            out.tests.emplace();
            for (const StateJson& t : *tests) {
                TestResult& r = out.tests->emplace_back();
                if (const StateJson* n = member(t, "name")) r.Name = textForm(*n);
                if (const StateJson* p = member(t, "passed"); p && p->is_boolean()) r.Passed = p->get<bool>();
                if (const StateJson* e = member(t, "error")) r.Error = textForm(*e);
                if (const StateJson* d = member(t, "durationMs"); d && d->is_number())
                    r.Duration = d->get<double>() / 1000;
            }
        }
        return out;
    }
    for (auto [name, place] : {std::pair{"modifiedRequest", &out.request},
                               {"modifiedBodyConfig", &out.bodyConfig},
                               {"modifiedAuth", &out.auth},
                               {"parentAuthModifications", &out.parents}})
        if (const StateJson* v = member(state, name)) *place = *v;
    return out;
}

std::optional<TakenState> readTakenStateDirectly(std::string_view text, bool post) {
    if (!common::isValidUtf8(text)) return std::nullopt;
    TakenState out;
    if (!TakenReader(text, post).read(out)) return std::nullopt;
    return out;
}

std::optional<TakenState> readTakenState(std::string_view text, bool post) {
    if (auto direct = readTakenStateDirectly(text, post)) return direct;
    if (const auto tree = readStateMembersByEvents(text, post)) return takenFromTree(*tree, post);
    return std::nullopt;
}

}  // namespace tolvo::cli::lumo
