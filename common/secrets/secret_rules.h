#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// Which values are secret: the one rule that the application's masking of what an agent sees
// and every exporter of committed or shared files ask. A value counts as secret by the name it
// stands under (a header, a query or form field, a variable, an auth setting, a JSON member),
// by a flag its row carries (the callers read those), or by its place (the password of a URL).
// A value made of variable references holds no secret of its own, whatever its name.
namespace tolvo::common {

// The words that make any name secret, whichever rule reads it: "password" and its kin
// anywhere in the name ("passwd", "passcode", "passphrase", "secret", "credential",
// "session", "signature"), and the short words only as a whole part of the name ("pwd",
// "pin", "otp", "sig", "cvv"... in "userPin", "x-pin", "PIN_CODE", but not in "shipping").
bool hasSecretWord(std::string_view name);
bool isSecretBodyKey(std::string_view name);
bool isSecretHeaderName(std::string_view name);
bool isSecretParamName(std::string_view name);
// A form field carries what a query would: the same names are secret in both.
bool isSecretFormFieldName(std::string_view name);
bool isSecretVariableName(std::string_view name);
// A variable row that is secret: marked so (its type reads "secret", in any case) or by its name.
bool isSecretVariable(std::string_view type, std::string_view name);
// Besides the generic names, the stored field names of every scheme that holds a secret.
bool isSecretAuthField(std::string_view name);

// The text is variable references alone ("{{a}}", "{{a}} {{b}}"), blanks between them allowed.
bool onlyReferences(std::string_view value);
// The text holds no secret of its own: onlyReferences, after at most one scheme word ahead of
// them ("Bearer {{token}}", "Basic {{credentials}}").
bool onlyPlaceholders(std::string_view value);

// Where the password of a URL's "user:password@" stands in `url`; none when it has none
// (no scheme, no "@", or nothing after the colon).
struct TextSpan {
    std::size_t offset = 0, length = 0;
    bool operator==(const TextSpan&) const = default;
};
std::optional<TextSpan> urlPasswordSpan(std::string_view url);

}  // namespace tolvo::common
