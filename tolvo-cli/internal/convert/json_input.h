#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "internal/convert/parse_result.h"

// Reading JSON input strictly by kind: a key that is absent or null reads as
// the empty value, a value of another kind fails the whole document.
namespace tolvo::cli::convert {

using Json = tolvo::common::OrderedJson;

inline constexpr std::size_t kMaxInputBytes = 52'428'800;  // 50 MiB
// The depth every reader of outside JSON keeps to (YAML input too, once converted).
inline constexpr int kMaxNestingDepth = static_cast<int>(common::kMaxJsonDepth);
// The error of a document nested deeper than kMaxNestingDepth.
std::string tooDeepMessage();

// Thrown by the field readers; the importers turn it into their error text.
struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses a whole document. Invalid UTF-8 is replaced by U+FFFD first; input
// beyond kMaxInputBytes and nesting beyond kMaxNestingDepth are refused.
Result<Json> parseJson(std::string_view text);
// The same, throwing DecodeError.
Json parseJsonOrThrow(std::string_view text);
// Parses the text and hands the document to `parse`; a text that is no JSON fails with
// `failure` followed by the reason.
template <typename F>
auto parseJsonThen(std::string_view text, std::string_view failure, F&& parse) -> decltype(parse(Json())) {
    Json doc;
    try {
        doc = parseJsonOrThrow(text);
    } catch (const DecodeError& e) {
        return fail(std::string(failure) + e.what());
    }
    return parse(doc);
}

std::string kindName(const Json& value);

// Field readers on an object (a non-object reads as having no keys only when
// it is null; any other kind throws).
const Json* member(const Json& object, std::string_view key);
std::string textOf(const Json& object, std::string_view key);
std::int64_t intOf(const Json& object, std::string_view key);
double realOf(const Json& object, std::string_view key);
bool boolOf(const Json& object, std::string_view key);
const Json* objectOf(const Json& object, std::string_view key);  // nullptr when absent or null
const Json* listOf(const Json& object, std::string_view key);    // nullptr when absent or null
std::vector<std::int64_t> intListOf(const Json& object, std::string_view key);

void requireObject(const Json& value, std::string_view what);
void requireList(const Json& value, std::string_view what);
std::string requireText(const Json& value, std::string_view what);
std::int64_t requireInt(const Json& value, std::string_view what);

// Members written only when they carry something: a non-empty text, a true flag.
template <typename J>
void putText(J& object, const char* key, const std::string& value) {
    if (!value.empty()) object[key] = value;
}
template <typename J>
void putFlag(J& object, const char* key, bool value) {
    if (value) object[key] = true;
}

// The value re-encoded as compact JSON by the output conventions.
std::string compactJson(const Json& value);

}  // namespace tolvo::cli::convert
