#pragma once

// Readers shared by every record's fromJson/fromMap: a missing key or a null
// value takes the default, a present value of another kind fails the read.

#include "common/json/ordered_json.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

using Json = tolvo::common::OrderedJson;

// A stored or received record could not be read: bad JSON text, a value of the
// wrong kind, or a required key missing. No partial record is ever returned.
class RecordReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json_read {

[[noreturn]] void typeError(std::string_view key, std::string_view expected);
[[noreturn]] void missingKey(std::string_view key);

// Decodes JSON text; a text that is not JSON fails with RecordReadError.
Json parse(std::string_view text);
// Decodes JSON text that must hold an object.
Json parseObject(std::string_view text);

// Fails unless `value` is an object; `what` names it in the message.
const Json& requireObject(const Json& value, std::string_view what);
// The value under `key`, or nullptr when the key is missing or holds null.
const Json* present(const Json& object, std::string_view key);
bool hasKey(const Json& object, std::string_view key);

bool isWholeNumber(const Json& value);

std::string text(const Json& object, std::string_view key, std::string fallback = {});
std::optional<std::string> optionalText(const Json& object, std::string_view key);
std::string requiredText(const Json& object, std::string_view key);

bool flag(const Json& object, std::string_view key, bool fallback);
std::optional<bool> optionalFlag(const Json& object, std::string_view key);
bool requiredFlag(const Json& object, std::string_view key);

std::int64_t integer(const Json& object, std::string_view key, std::int64_t fallback);
std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view key);
std::int64_t requiredInteger(const Json& object, std::string_view key);

// Any JSON number, taken as a real number.
double real(const Json& object, std::string_view key, double fallback);

// True when the value is the boolean true or the number 1 (the lenient flags
// that older rows and other tools write).
bool isTrueOrOne(const Json& value);

// Compact JSON text; never fails (invalid UTF-8 is replaced).
std::string dump(const Json& value);

// The rows' maps as a JSON array.
template <typename Row>
Json rowMaps(const std::vector<Row>& rows) {
    Json list = Json::array();
    for (const Row& row : rows) list.push_back(row.toMap());
    return list;
}

// The list under `key` read row by row with Row::fromMap; empty when missing or null.
template <typename Row>
std::vector<Row> rows(const Json& object, std::string_view key) {
    std::vector<Row> result{};
    const Json* list = present(object, key);
    if (!list) return result;
    if (!list->is_array()) typeError(key, "a list");
    for (const Json& element : *list) result.push_back(Row::fromMap(element));
    return result;
}

}  // namespace json_read
}  // namespace tolvo
