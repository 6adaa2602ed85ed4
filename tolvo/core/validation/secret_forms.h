#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

// Every text a secret value may take where a request or an answer repeats it: as sent, as the
// send writes it in a URL's path and in its query, percent-encoded with every reserved character
// escaped (with "/" kept or "+" for a space), and escaped inside a JSON string. The one list that
// every mask of sent secrets (History, the results agents read, the audit log) works from.
std::vector<std::string> secretFormsOf(const std::string& value);

// The forms of all `values`, each once, the longest first (so that a secret holding a shorter
// one is replaced whole).
std::vector<std::string> secretFormsOf(const std::vector<std::string>& values);

// How a secret travels inside encoded bytes: hex in either case, and base64 and base64url, of the
// value alone and of the part of its encoding that its bytes alone decide at each of the three
// offsets it can stand at inside longer encoded bytes (so that the password of "user:password" in
// a Basic header is found in its encoding wherever the user name puts it).
std::vector<std::string> encodedSecretFormsOf(const std::string& value);

// Every form of all `values` that anything sent or shown may carry (`secretFormsOf` and
// `encodedSecretFormsOf`), each once, the longest first. What an AI agent is handed is masked by it.
std::vector<std::string> everySecretFormOf(const std::vector<std::string>& values);

// `text` with each occurrence of one of `forms` replaced by `shownAs`. A form shorter than
// `kShortSecret` is replaced only where it stands as a word of its own (no letter, digit, "-" or
// "_" next to it), so that a short secret ("prod") does not eat the words it is part of.
inline constexpr std::size_t kShortSecret = 8;
std::string maskSecretForms(std::string text, const std::vector<std::string>& forms,
                            std::string_view shownAs = "[REDACTED]");

// The same for a text that may be JSON: in a JSON text only the texts of its strings (names
// included) are masked, each read unescaped and written back escaped, so that the result stays
// JSON whatever a secret looks like (a number, a word of the syntax); any other text as above.
std::string maskSecretFormsInText(std::string text, const std::vector<std::string>& forms,
                                  std::string_view shownAs = "[REDACTED]");

}  // namespace tolvo
