#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvo::common {

// The code unit of the "\uXXXX" escape at `at` (the backslash) of JSON text, or -1.
int jsonEscapedUnit(std::string_view json, std::size_t at);

// The JSON string at `at` (its opening quote) of `json`, unescaped into `out`; `at` goes past its
// closing quote. False, with `at` somewhere inside it, for a string that is not well formed: no
// end, a control character, an unknown escape or a surrogate without its pair.
bool readJsonString(std::string_view json, std::size_t& at, std::string& out);

// The JSON string at `at` as readJsonString reads it, for a text only looked at: `out` is the
// span of `json` between the quotes when it has no escape, else `scratch` with it unescaped.
bool readJsonName(std::string_view json, std::size_t& at, std::string& scratch, std::string_view& out);

// The JSON number at `at` of `json`, passed over: `at` goes past it, and `whole` says whether it
// has neither a fraction nor an exponent. False for one that is not well formed (no digit, a
// leading zero, a point or an exponent without digits).
bool scanJsonNumber(std::string_view json, std::size_t& at, bool& whole);

}  // namespace tolvo::common
