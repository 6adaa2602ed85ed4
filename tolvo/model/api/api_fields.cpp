/*
 * Reads typed members out of JSON records and turns each mismatch into an ApiRecordError that
 * names the key. The readers go through one look-up that treats null as missing; they differ in
 * whether absence throws, gives an empty optional or gives a fallback. A member that is there but
 * of the wrong kind throws in all of them, fallback or not.
 */
#include "model/api/api_fields.h"

#include <cmath>

namespace tolvo::api {

namespace {

// Quotes the key in front of the reason, as in "id" is missing. Being noreturn, it lets asInt end
// without a return value.
[[noreturn]] void fail(std::string_view key, std::string_view what) {
    throw ApiRecordError("\"" + std::string(key) + "\" " + std::string(what));
}

const Json& required(const Json& object, std::string_view key) {
    const Json* value = present(object, key);
    if (!value) fail(key, "is missing");
    return *value;
}

std::int64_t asInt(const Json& value, std::string_view key) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) return static_cast<std::int64_t>(value.get<std::uint64_t>());
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Casting a double outside the int64 range is undefined, so the bound sits just below the
        // maximum of about 9.223e18; NaN and infinity are refused first.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18) fail(key, "is out of range");
        // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<std::int64_t>(std::trunc(d));
    }
    fail(key, "is not a number");
}

}  // namespace

const Json& requireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) throw ApiRecordError(std::string(what) + " is not an object");
    return value;
}

// The pointer refers into the given object, so it is valid only while that object lives and the
// member is not removed.
const Json* present(const Json& object, std::string_view key) {
    requireObject(object, "record");
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::int64_t requiredInt(const Json& object, std::string_view key) {
    return asInt(required(object, key), key);
}

std::optional<std::int64_t> optionalInt(const Json& object, std::string_view key) {
    const Json* value = present(object, key);
    if (!value) return std::nullopt;
    return asInt(*value, key);
}

// The fallback covers a missing or null member only; a text such as "5" still throws.
std::int64_t intOr(const Json& object, std::string_view key, std::int64_t fallback) {
    return optionalInt(object, key).value_or(fallback);
}

std::string requiredText(const Json& object, std::string_view key) {
    const Json& value = required(object, key);
    if (!value.is_string()) fail(key, "is not text");
    return value.get<std::string>();
}

std::optional<std::string> optionalText(const Json& object, std::string_view key) {
    const Json* value = present(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) fail(key, "is not text");
    return value->get<std::string>();
}

bool requiredBool(const Json& object, std::string_view key) {
    const Json& value = required(object, key);
    if (!value.is_boolean()) fail(key, "is not a boolean");
    return value.get<bool>();
}

bool boolOr(const Json& object, std::string_view key, bool fallback) {
    const Json* value = present(object, key);
    if (!value) return fallback;
    if (!value->is_boolean()) fail(key, "is not a boolean");
    return value->get<bool>();
}

// Returns a reference into the record without copying, so the record must outlive its use. An
// empty list is accepted.
const Json& requiredArray(const Json& object, std::string_view key) {
    const Json& value = required(object, key);
    if (!value.is_array()) fail(key, "is not a list");
    return value;
}

const Json& requiredObjectMember(const Json& object, std::string_view key) {
    const Json& value = required(object, key);
    if (!value.is_object()) fail(key, "is not an object");
    return value;
}

}  // namespace tolvo::api
