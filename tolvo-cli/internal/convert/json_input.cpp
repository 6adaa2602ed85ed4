/*
 * Turns outside text into a Json document and reads its fields by kind. The text passes a size
 * check, a UTF-8 repair and a depth check before it is parsed, and what is refused travels as a
 * DecodeError, which parseJson turns into a failed Result. The field readers look a key up through
 * member and then check the kind of what they found, so a wrong kind throws out of them and their
 * caller must be ready to catch it.
 */
#include "internal/convert/json_input.h"

#include <cmath>

#include "common/json/bounded_json.h"
#include "common/text/utf8.h"
#include "internal/convert/node_budget.h"
#include "internal/output/json_text.h"

namespace tolvo::cli::convert {

namespace {

// Library messages open with a bracketed tag: "[json.exception.parse_error.101] parse error"
// becomes "parse error". A message without the closing "] " stays whole.
std::string withoutExceptionPrefix(std::string message) {
    if (message.starts_with("[json.exception.")) {
        const auto close = message.find("] ");
        if (close != std::string::npos) message.erase(0, close + 2);
    }
    return message;
}

// Marked noreturn so that requireInt may end on this call without returning a value.
[[noreturn]] void wrongKind(std::string_view what, std::string_view expected, const Json& found) {
    throw DecodeError("cannot read " + std::string(what) + ": expected " + std::string(expected) + ", found " +
                      kindName(found));
}

std::string quotedKey(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

}  // namespace

std::string kindName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object:
            return "an object";
        case Json::value_t::array:
            return "a list";
        case Json::value_t::string:
            return "a text";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a real number";
        case Json::value_t::null:
            return "null";
        default:
            return "a value";
    }
}

std::string tooDeepMessage() {
    return tooDeepText();
}

Json parseJsonOrThrow(std::string_view text) {
    // Measured on the raw bytes, before the repair makes a copy; exactly kMaxInputBytes still
    // passes. The repaired text can be longer, since U+FFFD takes three bytes.
    if (text.size() > kMaxInputBytes) {
        throw DecodeError("input exceeds maximum size of " + std::to_string(kMaxInputBytes) + " bytes");
    }
    const std::string valid = common::toValidUtf8(text);
    // The parse below relies on this check, so it must come first and look at the same repaired
    // text.
    if (common::isJsonTooDeep(valid, static_cast<std::size_t>(kMaxNestingDepth))) throw DecodeError(tooDeepMessage());
    try {
        return common::parseMeasuredJson<Json>(valid);  // measured above
    } catch (const Json::exception& e) {
        throw DecodeError(withoutExceptionPrefix(e.what()));
    }
}

Result<Json> parseJson(std::string_view text) {
    try {
        return parseJsonOrThrow(text);
    } catch (const DecodeError& e) {
        return fail(e.what());
    }
}

// The result points into the object, so it holds only while that object lives unchanged. Asking a
// list for "url" throws: cannot read "url": expected an object around it, found a list.
const Json* member(const Json& object, std::string_view key) {
    if (object.is_null()) return nullptr;
    if (!object.is_object()) wrongKind(quotedKey(key), "an object around it", object);
    const auto it = object.find(std::string(key));
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string requireText(const Json& value, std::string_view what) {
    if (!value.is_string()) wrongKind(what, "a text", value);
    return value.get<std::string>();
}

std::int64_t requireInt(const Json& value, std::string_view what) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    // is_number_integer() is true for unsigned numbers too, so they get their own range check:
    // 9223372036854775807 passes, 9223372036854775808 throws instead of wrapping to a negative
    // value.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u);
        throw DecodeError("cannot read " + std::string(what) + ": number " + std::to_string(u) +
                          " overflows a 64-bit integer");
    }
    wrongKind(what, "an integer", value);
}

void requireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) wrongKind(what, "an object", value);
}

void requireList(const Json& value, std::string_view what) {
    if (!value.is_array()) wrongKind(what, "a list", value);
}

std::string textOf(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    return v ? requireText(*v, quotedKey(key)) : std::string();
}

std::int64_t intOf(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    return v ? requireInt(*v, quotedKey(key)) : 0;
}

double realOf(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    if (!v) return 0;
    // is_number() takes integers too; one beyond 2^53 may be rounded in the double.
    if (!v->is_number()) wrongKind(quotedKey(key), "a number", *v);
    return v->get<double>();
}

bool boolOf(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    if (!v) return false;
    if (!v->is_boolean()) wrongKind(quotedKey(key), "a boolean", *v);
    return v->get<bool>();
}

const Json* objectOf(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    if (v) requireObject(*v, quotedKey(key));
    return v;
}

const Json* listOf(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    if (v) requireList(*v, quotedKey(key));
    return v;
}

// A null element reads as 0 and keeps its place: [4, null, 7] gives 4, 0, 7. An absent list gives
// an empty one.
std::vector<std::int64_t> intListOf(const Json& object, std::string_view key) {
    std::vector<std::int64_t> out;
    if (const Json* list = listOf(object, key)) {
        for (const auto& v : *list) out.push_back(v.is_null() ? 0 : requireInt(v, quotedKey(key)));
    }
    return out;
}

std::string compactJson(const Json& value) {
    return jsonText(value);
}

}  // namespace tolvo::cli::convert
