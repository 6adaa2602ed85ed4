#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolvo::common {

// How deep JSON from outside (a client's message, a server's answer, an imported file, a body
// stored from either) may nest. Deeper text is refused as it is parsed, so that every later
// walk of a parsed value (a copy, a dump, a comparison, our own visitors) may recurse safely.
inline constexpr std::size_t kMaxJsonDepth = 256;

// The byte at which `text` opens its (limit + 1)-th level of arrays and objects, counted outside
// strings, or none when it never nests that deep. Brackets of text that is not JSON are counted
// all the same: a text that passes is never deeper than `limit` once it parses.
inline std::optional<std::size_t> jsonDepthExceededAt(std::string_view text, std::size_t limit = kMaxJsonDepth) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > limit) return i;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return std::nullopt;
}

inline bool isJsonTooDeep(std::string_view text, std::size_t limit = kMaxJsonDepth) {
    return jsonDepthExceededAt(text, limit).has_value();
}

// The text of the parse error a text too deep gets ("... nested deeper than 256 levels").
inline std::string jsonTooDeepMessage(std::size_t limit = kMaxJsonDepth) {
    return "JSON nested deeper than " + std::to_string(limit) + " levels";
}

namespace detail {

// An object type that takes its members all at once (common::IndexedOrderedMap).
template <class Json>
concept TakesMembersAtOnce = requires(typename Json::object_t& object,
                                      std::pair<typename Json::string_t, Json>* members) {
    object.assignInOrder(members, members);
};

// nlohmann's DOM parser (the same values, the same errors), except that the members of an
// object are gathered as they are read and handed to the object at its end all at once: a
// member added to a wide object while the text is read waits on memory for the object's index
// each time, which made a wide object cost three to four times an array as long.
template <class Json>
class GatheringDomParser {
public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;

    GatheringDomParser(Json& root, bool allowExceptions) : root_(root), allowExceptions_(allowExceptions) {}

    bool null() { return value(Json(nullptr)); }
    bool boolean(bool v) { return value(Json(v)); }
    bool number_integer(number_integer_t v) { return value(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return value(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return value(Json(v)); }
    bool string(string_t& v) { return value(Json(std::move(v))); }
    bool binary(binary_t& v) { return value(Json(std::move(v))); }
    bool start_object(std::size_t) {
        open_.push_back({.object = true, .firstMember = members_.size(), .array = Json()});
        return true;
    }
    bool key(string_t& name) {
        members_.emplace_back(std::move(name), Json());
        return true;
    }
    bool end_object() {
        const std::size_t first = open_.back().firstMember;
        open_.pop_back();
        Json object(Json::value_t::object);
        const auto from = members_.begin() + static_cast<std::ptrdiff_t>(first);
        object.template get_ref<typename Json::object_t&>().assignInOrder(from, members_.end());
        members_.erase(from, members_.end());
        return value(std::move(object));
    }
    bool start_array(std::size_t) {
        open_.push_back({.object = false, .firstMember = 0, .array = Json(Json::value_t::array)});
        return true;
    }
    bool end_array() {
        Json array = std::move(open_.back().array);
        open_.pop_back();
        return value(std::move(array));
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        errored_ = true;
        if (allowExceptions_) throw error;
        return false;
    }
    bool errored() const { return errored_; }

private:
    struct Open {
        bool object;
        std::size_t firstMember;  // an object's first member in members_
        Json array;               // an array's elements so far
    };

    bool value(Json&& v) {
        if (open_.empty()) {
            root_ = std::move(v);
        } else if (open_.back().object) {
            members_.back().second = std::move(v);
        } else {
            open_.back().array.template get_ref<typename Json::array_t&>().push_back(std::move(v));
        }
        return true;
    }

    Json& root_;
    bool allowExceptions_;
    bool errored_ = false;
    std::vector<Open> open_;
    // The members of every open object, the innermost last.
    std::vector<std::pair<string_t, Json>> members_;
};

}  // namespace detail

// The parse of `parseJson` without its depth check, for a caller that measured the text itself.
template <class Json = nlohmann::json>
Json parseMeasuredJson(std::string_view text, bool allowExceptions = true) {
    if constexpr (detail::TakesMembersAtOnce<Json>) {
        Json result;
        detail::GatheringDomParser<Json> parser(result, allowExceptions);
        Json::sax_parse(text, &parser);
        if (parser.errored()) return Json(Json::value_t::discarded);
        return result;
    } else {
        return Json::parse(text, nullptr, allowExceptions);
    }
}

// `Json::parse` for text from outside: the same value and the same errors, and text nested deeper
// than `limit` fails as a parse error (`Json::parse_error`, or a discarded value when
// `allowExceptions` is false) before any of it is built.
template <class Json = nlohmann::json>
Json parseJson(std::string_view text, bool allowExceptions = true, std::size_t limit = kMaxJsonDepth) {
    if (const auto at = jsonDepthExceededAt(text, limit)) {
        if (!allowExceptions) return Json(Json::value_t::discarded);
        throw Json::parse_error::create(101, *at + 1, jsonTooDeepMessage(limit), nullptr);
    }
    return parseMeasuredJson<Json>(text, allowExceptions);
}

// The parsed value, or none for text that is not JSON or nests too deep.
template <class Json = nlohmann::json>
std::optional<Json> tryParseJson(std::string_view text, std::size_t limit = kMaxJsonDepth) {
    Json parsed = parseJson<Json>(text, false, limit);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

namespace detail {

// A DOM builder that builds only the members `keep(depth, key)` takes (see parseJsonKeeping). A
// member left out is read past with everything it holds: the builder only counts the levels it
// opens and closes. Each value is added to its container once, where it ends, so a text costs one
// pass however many members are left out or kept beside them.
template <class Json, class Keep>
class KeepingDomParser {
public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;

    KeepingDomParser(Json& root, Keep& keep) : root_(root), keep_(keep) {}

    bool null() { return value(Json(nullptr)); }
    bool boolean(bool v) { return value(Json(v)); }
    bool number_integer(number_integer_t v) { return value(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return value(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return value(Json(v)); }
    bool string(string_t& v) { return value(Json(std::move(v))); }
    bool binary(binary_t& v) { return value(Json(std::move(v))); }
    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(string_t& name) {
        if (skipped_ > 0) return true;
        Open& object = open_.back();
        object.keyKept = keep_(static_cast<int>(open_.size()), std::as_const(name));
        if (object.keyKept) object.key = std::move(name);
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&) {
        errored_ = true;
        return false;
    }
    bool errored() const { return errored_; }

private:
    struct Open {
        Json value;
        string_t key;          // an object's member being read
        bool keyKept = false;  // whether that member is built
    };

    // Whether the value that starts now is one of a member left out.
    bool leftOut() const { return !open_.empty() && open_.back().value.is_object() && !open_.back().keyKept; }

    bool open(typename Json::value_t type) {
        if (skipped_ > 0 || leftOut()) {
            ++skipped_;
        } else {
            open_.push_back(Open{.value = Json(type), .key = {}, .keyKept = false});
        }
        return true;
    }

    bool close() {
        if (skipped_ > 0) {
            --skipped_;
            return true;
        }
        Json done = std::move(open_.back().value);
        open_.pop_back();
        return add(std::move(done));
    }

    bool value(Json&& v) {
        if (skipped_ > 0 || leftOut()) return true;
        return add(std::move(v));
    }

    bool add(Json&& v) {
        if (open_.empty()) {
            root_ = std::move(v);
        } else if (Open& parent = open_.back(); parent.value.is_object()) {
            // A repeated name takes its last value, as a parse of the whole text gives it.
            parent.value[parent.key] = std::move(v);
        } else {
            parent.value.template get_ref<typename Json::array_t&>().push_back(std::move(v));
        }
        return true;
    }

    Json& root_;
    Keep& keep_;
    bool errored_ = false;
    std::vector<Open> open_;   // the arrays and objects being built, the innermost last
    std::size_t skipped_ = 0;  // levels open inside a member left out
};

}  // namespace detail

// `parseJson(text, false)` building only the members `keep(depth, key)` takes (depth 1: the
// members of the top-level object, 2: those of a value one level below, ...; every array and
// object counts as a level). A member left out is read past with all it holds, never built. One
// pass over the text, however wide it is and whatever is kept or left out.
template <class Json = nlohmann::json, class Keep>
Json parseJsonKeeping(std::string_view text, Keep keep, std::size_t limit = kMaxJsonDepth) {
    if (jsonDepthExceededAt(text, limit)) return Json(Json::value_t::discarded);
    Json result;
    detail::KeepingDomParser<Json, Keep> parser(result, keep);
    if (!Json::sax_parse(text, &parser) || parser.errored()) return Json(Json::value_t::discarded);
    return result;
}

namespace detail {

// Reads the top level of an object text member by member (see parseJsonTopLevelScalars): a
// scalar member is kept or overwrites the one of its name, a structured one drops the one of its
// name, as a parse that discards structured members would, without walking the object for each.
template <class Json>
class TopLevelScalarsReader final : public nlohmann::json_sax<Json> {
public:
    using Base = nlohmann::json_sax<Json>;
    using typename Base::binary_t;
    using typename Base::number_float_t;
    using typename Base::number_integer_t;
    using typename Base::number_unsigned_t;
    using typename Base::string_t;

    bool null() override { return scalar(Json(nullptr)); }
    bool boolean(bool value) override { return scalar(Json(value)); }
    bool number_integer(number_integer_t value) override { return scalar(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return scalar(Json(value)); }
    bool string(string_t& value) override { return scalar(Json(std::move(value))); }
    bool binary(binary_t&) override { return depth_ > 0; }
    bool start_object(std::size_t) override { return open(); }
    bool start_array(std::size_t) override { return depth_ > 0 && open(); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        if (depth_ == 1) key_ = std::move(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    // The members kept, in the order of their first kept appearance.
    Json result() && {
        Json out = Json::object();
        auto& object = out.template get_ref<typename Json::object_t&>();
        for (auto& member : members_) {
            if (member) object.emplace(std::move(member->first), std::move(member->second));
        }
        return out;
    }

private:
    bool open() {
        if (depth_ == 1) drop();
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }
    bool scalar(Json value) {
        if (depth_ == 0) return false;  // a text of one scalar is no object
        if (depth_ > 1) return true;
        if (const auto at = places_.find(key_); at != places_.end()) {
            members_[at->second]->second = std::move(value);
        } else {
            places_.emplace(key_, members_.size());
            members_.emplace_back(std::in_place, key_, std::move(value));
        }
        return true;
    }
    void drop() {
        if (const auto at = places_.find(key_); at != places_.end()) {
            members_[at->second].reset();
            places_.erase(at);
        }
    }

    std::size_t depth_ = 0;
    std::string key_;
    std::vector<std::optional<std::pair<std::string, Json>>> members_;
    std::unordered_map<std::string, std::size_t> places_;
};

}  // namespace detail

// The top level of an object text, each member that holds an array or an object left out: what
// a reader still learns of a message too deep to parse whole (its "id", its "method"). None when
// the text is no JSON object. Nothing below the top level is built, and a wide object costs no
// more than a long array.
template <class Json = nlohmann::json>
std::optional<Json> parseJsonTopLevelScalars(std::string_view text) {
    detail::TopLevelScalarsReader<Json> reader;
    if (!Json::sax_parse(text, &reader)) return std::nullopt;
    return std::move(reader).result();
}

}  // namespace tolvo::common
