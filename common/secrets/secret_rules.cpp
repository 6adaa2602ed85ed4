/*
 * Tells by a name whether its value is secret, and by a text whether it holds more than variable
 * references. The name rules compare an ASCII-lower-cased name with lists of whole names and of
 * fragments, and each also asks hasSecretWord, directly or through another rule, so a word added
 * there reaches them all. The lists differ from rule to rule: "sort_key" is secret as a query
 * parameter but not as a body member. No state is kept between calls.
 */
#include "common/secrets/secret_rules.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "common/text/ascii_case.h"

namespace tolvo::common {

namespace {

// Both helpers compare exactly, so the caller lower-cases the name first and the lists must be
// written in lower case.
bool equalsAny(std::string_view lower, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return lower == n; });
}

// A word matches at any position, so a short one catches many names; an empty one would match
// every name.
bool containsAny(std::string_view lower, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return lower.find(w) != std::string_view::npos; });
}

}  // namespace

bool hasSecretWord(std::string_view name) {
    const auto lower = asciiLower(name);
    if (containsAny(lower,
                    {"password", "passwd", "passcode", "passphrase", "secret", "credential", "session", "signature"}))
        return true;
    // The parts of the name: split at every character that is no letter or digit ("x-pin",
    // "PIN_CODE"), and within those where a lower-case letter or a digit meets an upper-case one
    // ("userPin"). The shortest words count only as parts of the first kind: "sig" in "x-sig" or
    // "sig=" is a signature, in "awsSigV4" a scheme's name.
    auto isShortSecret = [](std::string_view p) {
        // These are compared with a whole part, never searched for inside one.
        return equalsAny(p, {"pwd", "pin", "otp", "totp", "mfa", "cvv", "cvc", "ssn", "passcode"});
    };
    auto isShortestSecret = [](std::string_view p) { return equalsAny(p, {"pw", "pass", "sig", "sid"}); };
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    std::size_t start = 0;
    // The loop runs one step past the last character so that the end of the name closes the last
    // piece. The bounds test in `alnum` comes first and keeps name[i] from being read there. Bytes
    // outside ASCII count as separators.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        const bool alnum = i < name.size() && (upper(name[i]) || lowerOrDigit(name[i]));
        if (alnum) continue;
        const auto piece = name.substr(start, i - start);
        start = i + 1;
        // Two separators in a row, or one at either end, leave an empty piece.
        if (piece.empty()) continue;
        if (isShortSecret(asciiLower(piece)) || isShortestSecret(asciiLower(piece))) return true;
        std::size_t from = 0;
        // Splits on the original letters, since lower-casing would lose the boundaries. In
        // "userPin" the first boundary is k = 4, giving "user"; the end at k = 7 gives "Pin",
        // which matches. A run of capitals stays in one part.
        for (std::size_t k = 1; k <= piece.size(); ++k) {
            const bool boundary = k == piece.size() || (upper(piece[k]) && lowerOrDigit(piece[k - 1]));
            if (!boundary) continue;
            if (isShortSecret(asciiLower(piece.substr(from, k - from)))) return true;
            from = k;
        }
    }
    return false;
}

// "key" alone is no fragment here, unlike in the header and parameter rules; only the API and
// private key spellings are. Through isSecretAuthField a member named just "value" counts too.
bool isSecretBodyKey(std::string_view name) {
    const auto lower = asciiLower(name);
    return equalsAny(lower, {"password", "secret", "token", "api_key", "apikey", "access_token", "refresh_token",
                             "client_secret", "private_key", "credential", "authorization"}) ||
           containsAny(lower, {"token", "apikey", "api_key", "api-key", "privatekey", "private_key"}) ||
           isSecretAuthField(name) || hasSecretWord(name);
}

// The fragments already cover the longer whole names; "cookie", "set-cookie", "bearer", "basic"
// and "digest" match only because they are listed.
bool isSecretHeaderName(std::string_view name) {
    const auto lower = asciiLower(name);
    return equalsAny(lower,
                     {"authorization", "x-api-key", "api-key", "x-auth-token", "cookie", "set-cookie", "x-access-token",
                      "x-refresh-token", "x-csrf-token", "x-xsrf-token", "bearer", "basic", "digest"}) ||
           containsAny(lower, {"secret", "password", "token", "auth", "key"}) || hasSecretWord(name);
}

// "auth" counts only as the whole name here, so "author" stays plain, while the header and
// variable rules find it anywhere.
bool isSecretParamName(std::string_view name) {
    const auto lower = asciiLower(name);
    return equalsAny(lower, {"api_key", "apikey", "access_token", "token", "key", "secret", "password", "auth",
                             "authorization"}) ||
           containsAny(lower, {"secret", "password", "token", "key"}) || hasSecretWord(name);
}

bool isSecretFormFieldName(std::string_view name) {
    return isSecretParamName(name);
}

bool isSecretVariableName(std::string_view name) {
    return containsAny(asciiLower(name), {"secret", "password", "token", "key", "auth", "credential"}) ||
           hasSecretWord(name);
}

// Either sign is enough: another type does not clear a name such as "apiKey".
bool isSecretVariable(std::string_view type, std::string_view name) {
    return asciiLower(type) == "secret" || isSecretVariableName(name);
}

// The listed names are compared whole, so "accessToken" is secret and "accessTokenUrl" is not.
bool isSecretAuthField(std::string_view name) {
    if (hasSecretWord(name)) return true;
    return equalsAny(asciiLower(name), {"token",
                                        "bearertoken",
                                        "bearer_token",
                                        "password",
                                        "basicpassword",
                                        "basic_password",
                                        "secret",
                                        "clientsecret",
                                        "client_secret",
                                        "apikey",
                                        "api_key",
                                        "apikeyvalue",
                                        "api_key_value",
                                        "jwtsecret",
                                        "jwt_secret",
                                        "privatekey",
                                        "private_key",
                                        "refreshtoken",
                                        "refresh_token",
                                        "accesstoken",
                                        "access_token",
                                        "oauth2clientsecret",
                                        "oauth2password",
                                        "oauth2accesstoken",
                                        "oauth2refreshtoken",
                                        "digestpassword",
                                        "ntlmpassword",
                                        "awssigv4secretkey",
                                        "secretkey",
                                        "secret_key",
                                        "awssigv4sessiontoken",
                                        "sessiontoken",
                                        "oauth1consumersecret",
                                        "consumersecret",
                                        "oauth1token",
                                        "oauth1tokensecret",
                                        "tokensecret",
                                        "hawkkey",
                                        "value"});
}

// In "{{a}} {{b}}" the first reference closes at 3, so `at` moves to 5, past the blank to 6, and
// after the second to 11, the end. `any` makes an empty or blank text answer false.
bool onlyReferences(std::string_view value) {
    bool any = false;
    std::size_t at = 0;
    while (at < value.size()) {
        if (value[at] == ' ' || value[at] == '\t') {
            ++at;
            continue;
        }
        if (value.compare(at, 2, "{{") != 0) return false;
        const auto end = value.find("}}", at + 2);
        // An unclosed reference and the empty "{{}}" both fail.
        if (end == std::string_view::npos || end == at + 2) return false;
        any = true;
        at = end + 2;
    }
    return any;
}

bool onlyPlaceholders(std::string_view value) {
    // One scheme word ahead of the references, as an Authorization value writes it.
    const auto start = value.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    std::string_view rest = value.substr(start);
    for (std::string_view word : {"bearer", "basic", "token", "digest"}) {
        // The size test guards the read of the character after the word, which must be a blank:
        // "Bearer{{t}}" keeps its word and so fails below. The blank itself is left for
        // onlyReferences to skip.
        if (rest.size() > word.size() && (rest[word.size()] == ' ' || rest[word.size()] == '\t') &&
            asciiLower(rest.substr(0, word.size())) == word) {
            rest.remove_prefix(word.size());
            break;
        }
    }
    return onlyReferences(rest);
}

std::optional<TextSpan> urlPasswordSpan(std::string_view url) {
    // npos is the largest value, so the minimum is whichever mark comes first, or the whole URL
    // when neither is there. An "@" in a query is thus not taken for the end of a password.
    const auto head = url.substr(0, std::min(url.find('#'), url.find('?')));
    const auto scheme = head.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    const auto authorityStart = scheme + 3;
    const auto authorityEnd = std::min(head.find('/', authorityStart), head.size());
    const auto authority = head.substr(authorityStart, authorityEnd - authorityStart);
    // The last "@" ends the password, so one that contains "@" is covered whole; the first colon
    // ends the user name.
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos) return std::nullopt;
    const auto colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos || colon + 1 == at) return std::nullopt;
    return TextSpan{authorityStart + colon + 1, at - colon - 1};
}

}  // namespace tolvo::common
