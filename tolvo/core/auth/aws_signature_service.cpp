/*
 * Signs an HTTP request with AWS Signature Version 4 and returns the headers to add to it.
 * signRequest folds method, path, query, headers and body hash into one canonical text, hashes
 * that into the string to sign, and signs it with a key narrowed to one day, region and service.
 * The helpers before it each build one piece of the canonical text. The receiver rebuilds the same
 * text from the request it gets, so a single differing byte changes the signature.
 */
#include <algorithm>
#include <ctime>
#include <map>

#include "common/text/ascii_case.h"
#include "common/text/percent.h"
#include "core/auth/auth_crypto.h"
#include "core/auth/request_signers.h"

namespace tolvo {
namespace {

// Blank text has to return early: substr with npos as its start would throw std::out_of_range.
std::string trimmedValue(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Gives UTC in the fixed-width form the signature uses: 1440938160 becomes 20150830T123600Z, 16
// characters plus the terminator, which fits the buffer.
std::string amzDate(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buffer[20];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &utc);
    return buffer;
}

// Encodes segment by segment and puts the slashes back itself, so empty segments survive: "/a//b"
// is read as "", "a", "" and "b" and keeps both inner slashes.
std::string canonicalUri(const SigningUrl& url) {
    if (url.path.empty()) return "/";
    std::string out;
    std::size_t start = 0;
    while (true) {
        const auto slash = url.path.find('/', start);
        // On the last segment slash is npos, and the huge count makes substr take the rest of the
        // path.
        out += AWSSignatureService::awsUriEncode(url.path.substr(start, slash - start), false);
        if (slash == std::string::npos) break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

// Repeated names stay separate pairs and sort by value, so "b=2&a=3&a=1" becomes "a=1&a=3&b=2".
// Decoding first keeps text that arrives percent-encoded from being encoded twice.
std::string canonicalQuery(const SigningUrl& url) {
    if (url.query.empty()) return {};
    auto pairs = decodeQueryPairs(url.query);
    std::sort(pairs.begin(), pairs.end());
    std::string out;
    for (const auto& [name, value] : pairs)
        out += (out.empty() ? "" : "&") + AWSSignatureService::awsUriEncode(name, true) + "=" +
               AWSSignatureService::awsUriEncode(value, true);
    return out;
}

// Must match the Host header that is sent, so the port appears only when it is not the scheme's
// default. Port 0 counts as not given, while https on port 80 keeps its port.
std::string hostHeader(const SigningUrl& url) {
    const bool standard =
        url.port == 0 || (url.scheme == "https" && url.port == 443) || (url.scheme == "http" && url.port == 80);
    return standard ? url.host : url.host + ":" + std::to_string(url.port);
}

}  // namespace

std::string AWSSignatureService::awsUriEncode(const std::string& text, bool encodeSlash) {
    return common::percentEncode(text, {.keepSlash = !encodeSlash});
}

SignedHeaders AWSSignatureService::signRequest(const std::string& accessKey, const std::string& secretKey,
                                               const std::string& region, const std::string& service,
                                               const std::optional<std::string>& sessionToken,
                                               const SigningRequest& request, const SigningMoment& moment) {
    const auto url = parseSigningUrl(request.url);
    if (accessKey.empty() || secretKey.empty() || region.empty() || service.empty() || !url) return {};
    using auth_crypto::DigestKind;
    // The moment is read once, so the date header, the scope and the key derivation cannot fall on
    // different days around midnight.
    const std::string date = amzDate(signingSeconds(moment));
    const std::string dateStamp = date.substr(0, 8);
    const std::string payloadHash =
        auth_crypto::toHex(auth_crypto::digest(DigestKind::sha256, request.body.value_or("")));

    // The map's order is part of the result: it yields the lower-case names sorted, as both the
    // header block and the name list need them.
    std::map<std::string, std::string> signedHeaders;
    static const std::vector<std::string> own{"authorization", "host", "x-amz-date", "x-amz-content-sha256",
                                              "x-amz-security-token"};
    // A header sent more than once is signed with its values joined by commas, in order.
    for (const auto& [name, value] : request.headers) {
        const std::string key = common::asciiLower(name);
        // These names are set below from computed values, so a caller's copy is neither signed nor
        // joined to them.
        if (std::find(own.begin(), own.end(), key) != own.end()) continue;
        const auto [slot, first] = signedHeaders.try_emplace(key, trimmedValue(value));
        if (!first) slot->second += "," + trimmedValue(value);
    }
    signedHeaders["host"] = hostHeader(*url);
    signedHeaders["x-amz-date"] = date;
    signedHeaders["x-amz-content-sha256"] = payloadHash;
    if (sessionToken) signedHeaders["x-amz-security-token"] = *sessionToken;

    std::string names, canonicalHeaders;
    for (const auto& [name, value] : signedHeaders) {
        names += (names.empty() ? "" : ";") + name;
        canonicalHeaders += name + ":" + value + "\n";
    }
    // Each header line already ends in a newline, so the extra one here makes the blank line that
    // separates the headers from the name list.
    const std::string canonicalRequest = request.method + "\n" + canonicalUri(*url) + "\n" + canonicalQuery(*url) +
                                         "\n" + canonicalHeaders + "\n" + names + "\n" + payloadHash;
    const std::string scope = dateStamp + "/" + region + "/" + service + "/aws4_request";
    const std::string toSign = "AWS4-HMAC-SHA256\n" + date + "\n" + scope + "\n" +
                               auth_crypto::toHex(auth_crypto::digest(DigestKind::sha256, canonicalRequest));
    // Each HMAC result is the key of the next, in the order date, region, service, fixed suffix.
    // The parts must equal those in the scope, or the receiver derives another key.
    Bytes key = auth_crypto::hmac(DigestKind::sha256, "AWS4" + secretKey, dateStamp);
    for (const std::string& part : {region, service, std::string("aws4_request")})
        key = auth_crypto::hmac(DigestKind::sha256, key, part);
    const std::string signature = auth_crypto::toHex(auth_crypto::hmac(DigestKind::sha256, key, toSign));

    SignedHeaders out{{"Authorization", "AWS4-HMAC-SHA256 Credential=" + accessKey + "/" + scope +
                                            ", SignedHeaders=" + names + ", Signature=" + signature},
                      {"X-Amz-Date", date},
                      {"X-Amz-Content-Sha256", payloadHash}};
    // The token was signed above, so it has to travel with the request as well.
    if (sessionToken) out.emplace_back("X-Amz-Security-Token", *sessionToken);
    return out;
}

}  // namespace tolvo
