/*
 * Answers HTTP Digest challenges in three steps: parseChallenge turns the server's header into a
 * DigestChallenge, computeResponse hashes it with the credentials and the request, and
 * toHeaderValue writes the result as an Authorization value. The functions are static and share no
 * state, so what one step learns reaches the next only through the two structs. The algorithm and
 * qop chosen while hashing are stored in the result, because the header must name the same ones
 * that went into the hash.
 */
#include "core/auth/digest_auth_service.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

#include "common/text/ascii_case.h"
#include "core/auth/auth_crypto.h"

namespace tolvo {
namespace {

// The cast matters: std::isalnum is undefined for negative values, which a plain char can hold for
// bytes from 0x80 up.
bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// name = "quoted" | name = bare-token, anywhere in the text; later names replace earlier ones.
std::map<std::string, std::string> parameters(const std::string& text) {
    // Scans for words and keeps those followed by an equals sign. For realm="a, b", qop=auth the
    // quoted branch stores realm as "a, b" with its comma, then the scan goes on behind the
    // closing quote and stores qop as "auth".
    std::map<std::string, std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isWordChar(text[i])) {
            ++i;
            continue;
        }
        std::size_t nameEnd = i;
        while (nameEnd < text.size() && isWordChar(text[nameEnd])) ++nameEnd;
        std::size_t j = nameEnd;
        while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        // A word without an equals sign is no parameter; the scan resumes right behind it.
        if (j >= text.size() || text[j] != '=') {
            i = nameEnd;
            continue;
        }
        ++j;
        while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        if (j < text.size() && text[j] == '"') {
            // A quoted-string: a backslash takes the next character as it is.
            std::string value;
            std::size_t k = j + 1;
            while (k < text.size() && text[k] != '"') {
                // A backslash at the very end has nothing to escape and is taken as it is; the
                // bound check keeps the read inside the text.
                if (text[k] == '\\' && k + 1 < text.size()) ++k;
                value += text[k++];
            }
            // The closing quote is missing, so this parameter is dropped. The scan resumes just
            // behind the opening quote, and later parameters can still be found.
            if (k >= text.size()) {
                i = j + 1;
                continue;
            }
            out[common::asciiLower(text.substr(i, nameEnd - i))] = std::move(value);
            i = k + 1;
            continue;
        }
        std::size_t valueEnd = j;
        while (valueEnd < text.size() && (isWordChar(text[valueEnd]) || text[valueEnd] == '-' || text[valueEnd] == '.'))
            ++valueEnd;
        // Nothing usable follows the equals sign, as in "a=,b=1". Since j is already past the
        // name, the scan still moves forward and goes on to find b.
        if (valueEnd == j) {
            i = j;
            continue;
        }
        out[common::asciiLower(text.substr(i, nameEnd - i))] = text.substr(j, valueEnd - j);
        i = valueEnd;
    }
    return out;
}

// The outer loop runs over the preferences, so "auth-int, auth" gives "auth" whatever the server's
// order. A list with neither value gives nothing, and the response is then computed as if no qop
// had been offered.
std::optional<std::string> chooseQop(const std::optional<std::string>& list) {
    if (!list) return std::nullopt;
    std::vector<std::string> items;
    std::stringstream in(*list);
    for (std::string item; std::getline(in, item, ',');) items.push_back(trim(item));
    for (const char* wanted : {"auth", "auth-int"})
        for (const auto& item : items)
            if (item == wanted) return std::string(wanted);
    return std::nullopt;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The counterpart of the quoted branch in parameters: a"b is written as "a\"b" and reads back
// unchanged.
std::string quoted(const std::string& value) {
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A user name a quoted-string cannot carry (non-ASCII, control characters) goes as username*,
// UTF-8 and percent-encoded.
bool needsExtendedUsername(const std::string& username) {
    return std::any_of(username.begin(), username.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b >= 0x7F;
    });
}

// Works on bytes, so a character of several bytes gives several escapes: é is C3 A9 in UTF-8 and
// becomes %C3%A9.
std::string extendedValue(const std::string& text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    static constexpr std::string_view attrChars = "!#$&+-.^_`|~";
    std::string out = "UTF-8''";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // The range check is needed beside isalnum, which may accept bytes above 0x7F in some
        // locales.
        if (std::isalnum(b) && b < 0x80) {
            out += c;
        } else if (attrChars.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 0x0F];
        }
    }
    return out;
}

}  // namespace

std::optional<DigestChallenge> DigestAuthService::parseChallenge(const std::string& header) {
    // The prefix is seven characters with its space, which is the offset where the parameters
    // start.
    if (common::asciiLower(header).rfind("digest ", 0) != 0) return std::nullopt;
    const auto params = parameters(header.substr(7));
    auto get = [&](const char* name) -> std::optional<std::string> {
        const auto it = params.find(name);
        return it == params.end() ? std::nullopt : std::optional(it->second);
    };
    const auto realm = get("realm");
    const auto nonce = get("nonce");
    // Only absence counts: a realm sent as an empty string is still accepted and goes into the
    // hash as such.
    if (!realm || !nonce) return std::nullopt;
    return DigestChallenge{*realm, *nonce, get("qop"), get("algorithm"), get("opaque")};
}

// A missing or empty algorithm means MD5. Known names get one fixed spelling, so "md5-SESS" is
// sent back as "MD5-sess"; others pass through unchanged.
std::string DigestAuthService::normalizeAlgorithm(const std::optional<std::string>& algorithm) {
    if (!algorithm || algorithm->empty()) return "MD5";
    const std::string l = common::asciiLower(*algorithm);
    if (l == "md5") return "MD5";
    if (l == "md5-sess") return "MD5-sess";
    if (l == "sha-256") return "SHA-256";
    if (l == "sha-256-sess") return "SHA-256-sess";
    if (l == "sha-512-256") return "SHA-512-256";
    if (l == "sha-512-256-sess") return "SHA-512-256-sess";
    return *algorithm;
}

// Matches by prefix, so a "-sess" variant uses the same digest as its base algorithm; the session
// part only changes how the first hash is built.
std::string DigestAuthService::hash(const std::string& text, const std::string& algorithm) {
    const std::string l = common::asciiLower(algorithm);
    const auto kind = l.rfind("sha-512-256", 0) == 0 ? auth_crypto::DigestKind::sha512_256
                      : l.rfind("sha-256", 0) == 0   ? auth_crypto::DigestKind::sha256
                                                     : auth_crypto::DigestKind::md5;
    return auth_crypto::toHex(auth_crypto::digest(kind, text));
}

DigestResponseData DigestAuthService::computeResponse(const DigestChallenge& challenge, const std::string& method,
                                                      const std::string& password, const std::string& uri,
                                                      const std::string& username, const std::string& entityBody) {
    return computeResponseWithCnonce(challenge, method, password, uri, username, auth_crypto::randomHex(16),
                                     entityBody);
}

// Method, password, uri, username and cnonce are all strings, so swapped arguments compile and
// merely yield a wrong response. The uri must be the exact text sent as the request target.
DigestResponseData DigestAuthService::computeResponseWithCnonce(const DigestChallenge& c, const std::string& method,
                                                                const std::string& password, const std::string& uri,
                                                                const std::string& username, const std::string& cnonce,
                                                                const std::string& entityBody) {
    const std::string algorithm = normalizeAlgorithm(c.algorithm);
    const bool session = endsWith(common::asciiLower(algorithm), "-sess");
    const auto qop = chooseQop(c.qop);
    auto H = [&](const std::string& text) { return hash(text, algorithm); };
    std::string ha1 = H(username + ":" + c.realm + ":" + password);
    // A session variant hashes the first result again with both nonces, which ties it to this
    // exchange.
    if (session) ha1 = H(ha1 + ":" + c.nonce + ":" + cnonce);
    // With "auth-int" the body's hash joins method and uri, so a changed body changes the
    // response. Otherwise entityBody has no effect.
    const std::string ha2 = qop == "auth-int" ? H(method + ":" + uri + ":" + H(entityBody)) : H(method + ":" + uri);
    // The count hashed here must equal the nc field set below, because the server repeats the
    // calculation with the value it receives.
    const std::string response = qop ? H(ha1 + ":" + c.nonce + ":00000001:" + cnonce + ":" + *qop + ":" + ha2)
                                     : H(ha1 + ":" + c.nonce + ":" + ha2);
    // Initialised by position, so this order must follow the fields of DigestResponseData. The two
    // empty slots are cnonce and nc, filled in below when they apply.
    DigestResponseData d{username,  c.realm,      c.nonce,      uri, response,
                         algorithm, std::nullopt, std::nullopt, qop, c.opaque};
    // The server needs the client nonce whenever it went into the hash: with a qop, and in the
    // session variants also without one.
    if (qop || session) d.cnonce = cnonce;
    if (qop) d.nc = "00000001";
    return d;
}

// Formats the fields without computing anything. The user name may be sent encoded here, but the
// hash was made from its plain form.
std::string DigestAuthService::toHeaderValue(const DigestResponseData& d) {
    std::string out = "Digest ";
    out +=
        needsExtendedUsername(d.username) ? "username*=" + extendedValue(d.username) : "username=" + quoted(d.username);
    out += ", realm=" + quoted(d.realm) + ", nonce=" + quoted(d.nonce) + ", uri=" + quoted(d.uri) +
           ", response=" + quoted(d.response) + ", algorithm=" + d.algorithm;
    // Algorithm, qop and nc are written without quotes, unlike the other values. The fallback
    // covers data built by a caller that set qop but left nc empty.
    if (d.qop) out += ", qop=" + *d.qop + ", nc=" + d.nc.value_or("00000001");
    if (d.cnonce) out += ", cnonce=" + quoted(*d.cnonce);
    if (d.opaque) out += ", opaque=" + quoted(*d.opaque);
    return out;
}

}  // namespace tolvo
