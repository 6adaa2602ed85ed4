#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "common/text/ascii_case.h"

namespace tolvo {

// Small text helpers the cookie jar's parsers, services and state holders share.

using common::asciiLower;
// Trims ASCII white space at both ends.
std::string trimCopy(const std::string& text);
std::vector<std::string> splitOn(const std::string& text, char separator);
std::string joinTexts(const std::vector<std::string>& parts, const std::string& separator);
// A whole number with an optional sign; nullopt for anything else.
std::optional<long long> parseWholeNumber(const std::string& text);
// The text of a caught failure: the exception's message, or `fallback` for anything else.
std::string failureText(std::exception_ptr failure, const std::string& fallback = "unknown error");

}  // namespace tolvo
