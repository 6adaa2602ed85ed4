/*
 * Lists the spellings in which a secret can turn up in text, and replaces them there. The plain
 * and the encoded forms are built separately and merged by everySecretFormOf(). The masking
 * functions apply forms in list order, which is why the functions for several values sort the
 * longest first: a short form applied early would break up a longer one and leave the rest of it
 * readable. JSON text is masked string by string and everything else as a whole.
 */
#include "core/validation/secret_forms.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "common/text/base64.h"
#include "common/text/hex.h"
#include "common/text/json_string.h"
#include "common/text/percent.h"
#include "core/validation/url_param_utils.h"

namespace tolvo {

namespace {

// Bytes from 0x80 up belong to multi-byte UTF-8 characters and count as part of a word.
bool isWordCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '-' || c == '_' ||
           u >= 0x80;
}

// The characters of `encoded` (the encoding of `offset` bytes, then the value's `length`) that the
// value's bytes alone decide: those whose six bits all come from it.
std::string ownPartOfEncoding(const std::string& encoded, std::size_t offset, std::size_t length) {
    // Each base64 character holds six bits. With offset 1 and length 4 the value covers bits 8 to
    // 39; first is 13 / 6 = 2 and end is 40 / 6 = 6, so characters 2 to 5 remain. Characters 1 and
    // 6 also hold bits from outside the value and are left out.
    const auto first = (offset * 8 + 5) / 6;
    const auto end = (offset + length) * 8 / 6;
    // A very short value may decide no character alone: offset 1 and length 1 give 2 for both
    // bounds.
    if (end <= first || end > encoded.size()) return {};
    return encoded.substr(first, end - first);
}

void addOnce(std::vector<std::string>& forms, std::string form) {
    if (!form.empty() && std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(std::move(form));
}

}  // namespace

std::vector<std::string> encodedSecretFormsOf(const std::string& value) {
    std::vector<std::string> forms;
    if (value.empty()) return forms;
    addOnce(forms, common::hexLower(value));
    addOnce(forms, common::hexUpper(value));
    addOnce(forms, common::base64Encode(value));
    // Base64 works in groups of three bytes, so offset 3 would repeat offset 0. The zero bytes
    // only shift the value; what they influence is cut off.
    for (std::size_t offset = 0; offset < 3; ++offset) {
        const auto shifted = std::string(offset, '\0') + value;
        addOnce(forms, ownPartOfEncoding(common::base64Encode(shifted), offset, value.size()));
        addOnce(forms, ownPartOfEncoding(common::base64UrlEncode(shifted), offset, value.size()));
    }
    // A base64 text inside a URL or a form ("Basic ..." repeated in a Location) has its "+", "/"
    // and "=" percent-encoded.
    const auto count = forms.size();
    // The count is taken beforehand because the loop appends to the list; the new entries must not
    // be encoded a second time.
    for (std::size_t i = 0; i < count; ++i) addOnce(forms, common::percentEncode(forms[i]));
    return forms;
}

std::vector<std::string> everySecretFormOf(const std::vector<std::string>& values) {
    std::vector<std::string> forms;
    for (const auto& value : values) {
        for (auto& form : secretFormsOf(value)) addOnce(forms, std::move(form));
        for (auto& form : encodedSecretFormsOf(value)) addOnce(forms, std::move(form));
    }
    // The stable sort keeps forms of equal length in the order they were found.
    std::stable_sort(forms.begin(), forms.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return forms;
}

std::vector<std::string> secretFormsOf(const std::string& value) {
    std::vector<std::string> forms;
    const auto add = [&](std::string form) {
        if (!form.empty() && std::find(forms.begin(), forms.end(), form) == forms.end())
            forms.push_back(std::move(form));
    };
    if (value.empty()) return forms;
    add(value);
    constexpr std::string_view kBase = "http://h/";
    // The value is sent through the real URL writer behind a dummy base, which is then cut off, so
    // the form matches what a request carries in its path.
    add(UrlParamUtils::sendUrl(std::string(kBase) + urlTextOfValue(value), {}).substr(kBase.size()));
    const auto inQuery =
        UrlParamUtils::sendUrl(std::string(kBase) + "?" + UrlParamUtils::encodeQueryComponent(value), {});
    // The extra 1 skips the "?". The minimum keeps substr() within range, and an empty result is
    // not added.
    add(inQuery.substr(std::min(inQuery.size(), kBase.size() + 1)));
    add(common::percentEncode(value));
    add(common::percentEncode(value, {.keepSlash = true}));
    add(common::percentEncode(value, {.spaceAsPlus = true}));
    // Invalid UTF-8 is replaced instead of making dump() throw. The outer quotes are removed,
    // since the secret may be only part of a longer string.
    const auto quoted = nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (quoted.size() >= 2) add(quoted.substr(1, quoted.size() - 2));
    return forms;
}

std::vector<std::string> secretFormsOf(const std::vector<std::string>& values) {
    std::vector<std::string> forms;
    for (const auto& value : values)
        for (auto& form : secretFormsOf(value))
            if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(std::move(form));
    std::stable_sort(forms.begin(), forms.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return forms;
}

std::string maskSecretForms(std::string text, const std::vector<std::string>& forms, std::string_view shownAs) {
    for (const auto& form : forms) {
        // An empty form would match at every position.
        if (form.empty()) continue;
        const bool anywhere = form.size() >= kShortSecret;
        for (auto at = text.find(form); at != std::string::npos;) {
            // The start and end of the text count as word borders. "prod" is replaced in "prod."
            // but not in "prod-1", because the hyphen belongs to the word.
            const bool whole = (at == 0 || !isWordCharacter(text[at - 1])) &&
                               (at + form.size() == text.size() || !isWordCharacter(text[at + form.size()]));
            if (anywhere || whole) {
                text.replace(at, form.size(), shownAs);
                // Searching goes on behind the replacement, so a shownAs that contains the form
                // cannot make the loop endless.
                at = text.find(form, at + shownAs.size());
            } else {
                // A single step forward, not the form's length, so that an overlapping occurrence
                // is still found.
                at = text.find(form, at + 1);
            }
        }
    }
    return text;
}

namespace {

// Whether `text` is one JSON value, read without building it.
bool isJsonText(std::string_view text) {
    const auto start = text.find_first_not_of(" \t\r\n");
    // A bare number or word would be valid JSON too, but it has no strings to mask, so it is
    // treated as plain text.
    if (start == std::string_view::npos || (text[start] != '{' && text[start] != '[' && text[start] != '"'))
        return false;
    return nlohmann::json::accept(text.begin(), text.end());
}

}  // namespace

std::string maskSecretFormsInText(std::string text, const std::vector<std::string>& forms, std::string_view shownAs) {
    if (forms.empty() || text.empty()) return text;
    if (!isJsonText(text)) return maskSecretForms(std::move(text), forms, shownAs);
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Outside strings JSON has no quotes, so a quote found here opens a string.
        if (text[i] != '"') {
            ++i;
            continue;
        }
        const auto start = i;
        std::string value;
        // The text is JSON, so every string reads; should one not, all of it is masked as text.
        if (!common::readJsonString(text, i, value)) return maskSecretForms(std::move(text), forms, shownAs);
        auto masked = maskSecretForms(value, forms, shownAs);
        // Unchanged strings are not written anew and keep their original escapes. Since copied
        // stays behind, they go out with the next stretch.
        if (masked == value) continue;
        out.append(text, copied, start - copied);
        // dump() adds the quotes itself, so the copied stretch ends before the opening one.
        out += nlohmann::json(masked).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        copied = i;
    }
    // Adds what follows the last replaced string, or the entire text if nothing was masked.
    out.append(text, copied, std::string::npos);
    return out;
}

}  // namespace tolvo
