#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// Variable references between double braces: "{{name}}".
namespace tolvo::cli::templating {

using Variables = std::map<std::string, std::string, std::less<>>;

// Replaces every reference whose name the map has; others stay as written.
// One pass: replaced values are not scanned again.
std::string Resolve(std::string_view text, const Variables& variables);
// The same, each value put in through `form` (URL text takes values through urlTextOfValue, so a
// blank in a value is escaped where the URL's own blanks are dropped).
using ValueForm = std::string (*)(const std::string& value);
std::string Resolve(std::string_view text, const Variables& variables, ValueForm form);

// The names, in order and with repeats, whose references have no value.
std::vector<std::string> FindUnresolved(std::string_view text, const Variables& variables);

// Gives a URL without a scheme one: http:// for localhost and 127.0.0.1,
// https:// otherwise; a URL that starts with an unresolved reference stays.
std::string EnsureProtocol(std::string_view url);

}  // namespace tolvo::cli::templating
