/*
 * Signs a request with the Hawk scheme and returns a single Authorization header. A body, if there
 * is one, is hashed first together with its content type; that hash then goes into a line-based
 * text with time, nonce, method and target, over which the MAC is taken. The header repeats the
 * id, time, nonce, hash and ext, so the receiver can rebuild the text and compare.
 */
#include "common/text/ascii_case.h"
#include "core/auth/auth_crypto.h"
#include "core/auth/request_signers.h"

#include <QString>

namespace tolvo {
namespace {

std::string lowerTrim(std::string text) {
    const auto first = text.find_first_not_of(" \t");
    text = first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t") - first + 1);
    return common::asciiLower(text);
}

// The first matching header wins, cut at its parameters: "Text/Plain; charset=utf-8" gives
// "text/plain". Without a semicolon find returns npos and the whole value is used.
std::string contentTypeOf(const SigningRequest& request) {
    for (const auto& [name, value] : request.headers)
        if (lowerTrim(name) == "content-type") return lowerTrim(value.substr(0, value.find(';')));
    return {};
}

// Malformed UTF-8 becomes replacement characters, as a lenient decoder gives it.
std::string lenientUtf8(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

}  // namespace

SignedHeaders HawkAuthService::signRequest(const std::string& algorithm, const std::optional<std::string>& ext,
                                           const std::string& hawkId, const std::string& hawkKey,
                                           const SigningRequest& request, const SigningMoment& moment) {
    const auto url = parseSigningUrl(request.url);
    // No headers at all means the request could not be signed.
    if (hawkId.empty() || hawkKey.empty() || !url) return {};
    // Only the exact text "sha1" selects SHA-1; other names use SHA-256, for the payload hash and
    // the MAC alike.
    const auto kind = algorithm == "sha1" ? auth_crypto::DigestKind::sha1 : auth_crypto::DigestKind::sha256;
    std::string resource = url->path.empty() ? "/" : url->path;
    if (!url->query.empty()) resource = url->path + "?" + url->query;
    const std::string ts = std::to_string(signingSeconds(moment));
    const std::string nonce = moment.nonce.value_or(auth_crypto::randomHex(6));
    std::optional<std::string> hash;
    // An absent and an empty body are treated alike: the hash line stays empty and the header
    // carries no hash attribute.
    if (request.body && !request.body->empty()) {
        const std::string payload =
            "hawk.1.payload\n" + contentTypeOf(request) + "\n" + lenientUtf8(*request.body) + "\n";
        hash = base64Encode(auth_crypto::digest(kind, payload));
    }
    const std::string extText = ext.value_or("");
    // Each field keeps its line even when empty, so a missing hash or ext leaves a blank line and
    // the later fields do not move up.
    const std::string normalized = "hawk.1.header\n" + ts + "\n" + nonce + "\n" + request.method + "\n" + resource +
                                   "\n" + url->host + "\n" + std::to_string(url->port) + "\n" + hash.value_or("") +
                                   "\n" + extText + "\n";
    const std::string mac = base64Encode(auth_crypto::hmac(kind, hawkKey, normalized));
    std::string header = "Hawk id=\"" + hawkId + "\", ts=\"" + ts + "\", nonce=\"" + nonce + "\", mac=\"" + mac + "\"";
    if (hash) header += ", hash=\"" + *hash + "\"";
    if (!extText.empty()) header += ", ext=\"" + extText + "\"";
    return {{"Authorization", header}};
}

}  // namespace tolvo
