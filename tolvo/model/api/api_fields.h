#pragma once

// Readers of backend answer records. Integers accept any JSON number (a
// fraction is cut toward zero); a required member that is missing, null or of
// another kind fails the read with ApiRecordError; a member with a default
// takes it when missing or null.

#include "common/json/ordered_json.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvo::api {

using Json = tolvo::common::OrderedJson;

class ApiRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

const Json& requireObject(const Json& value, std::string_view what);
// The member, or nullptr when it is missing or null (fails unless `object` is an object).
const Json* present(const Json& object, std::string_view key);

std::int64_t requiredInt(const Json& object, std::string_view key);
std::optional<std::int64_t> optionalInt(const Json& object, std::string_view key);
std::int64_t intOr(const Json& object, std::string_view key, std::int64_t fallback);

std::string requiredText(const Json& object, std::string_view key);
std::optional<std::string> optionalText(const Json& object, std::string_view key);

bool requiredBool(const Json& object, std::string_view key);
bool boolOr(const Json& object, std::string_view key, bool fallback);

// The member as a JSON array (required).
const Json& requiredArray(const Json& object, std::string_view key);
const Json& requiredObjectMember(const Json& object, std::string_view key);

// Writers: null for an empty optional.
template <class T>
Json orNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace tolvo::api
