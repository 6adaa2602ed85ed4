/*
 * Builds an AWS Signature Version 4 signature and writes it into the request's headers. The
 * signing function first sets the headers the signature must cover, then reduces method, path,
 * query, headers and body to one canonical text. The hash of that text, together with the time and
 * the credential scope, is signed with a key derived from the secret. The helpers read the request
 * without changing it, so URL, body and signed headers must be final before signing.
 */
#include "internal/http/aws_v4.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <vector>

#include "common/crypto/digest.h"
#include "common/text/ascii_case.h"
#include "common/text/hex.h"
#include "common/text/percent.h"
#include "internal/http/url_parts.h"

namespace tolvo::cli::http {
namespace {

// Both texts come from one UTC instant, so the scope's date matches the X-Amz-Date header:
// 12:03:12 on 1 May 2024 gives "20240501T120312Z" and "20240501".
std::pair<std::string, std::string> signingTimeTexts(std::chrono::system_clock::time_point at) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    const std::string dateTime = buf;
    return {dateTime, dateTime.substr(0, 8)};
}

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n\v\f");
    // Text of whitespace alone ends here; substr would throw on a start of npos.
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r\n\v\f");
    return s.substr(b, e - b + 1);
}

}  // namespace

std::string awsV4URIEncode(std::string_view text, bool encodeSlash) {
    return common::percentEncode(text, {.keepSlash = !encodeSlash});
}

std::string awsV4CanonicalURI(std::string_view url) {
    const auto parts = parseUrl(url);
    // Decoded first so that an escape already in the URL is not encoded twice ("%20" would turn
    // into "%2520"). A path that does not decode is taken as written, and a URL that does not
    // parse is signed as "/".
    const std::string path = parts ? common::percentDecode(parts->path).value_or(parts->path) : std::string();
    if (path.empty()) return "/";
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const auto slash = path.find('/', pos);
        // For the last segment slash is npos, and substr cuts the oversized count at the end of
        // the path. A trailing slash leaves an empty last segment, so "/a/" stays "/a/".
        out += awsV4URIEncode(path.substr(pos, slash - pos), false);
        if (slash == std::string::npos) break;
        out += '/';
        pos = slash + 1;
    }
    return out;
}

std::string awsV4CanonicalQueryString(std::string_view url) {
    const auto parts = parseUrl(url);
    if (!parts || !parts->query || parts->query->empty()) return "";
    std::vector<std::string> items;
    for (const auto& [k, v] : parseQuery(*parts->query))
        items.push_back(awsV4URIEncode(k, true) + "=" + awsV4URIEncode(v, true));
    // Sorted after encoding, because the canonical order is that of the encoded text: "b=2&a=1"
    // becomes "a=1&b=2".
    std::sort(items.begin(), items.end());
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : "&") + i;
    return out;
}

std::pair<std::string, std::string> awsV4CanonicalHeaders(const OutgoingRequest& request) {
    // The map's order puts the names in the sorted order the signature needs, and names that
    // differ only in case share one line.
    std::map<std::string, std::vector<std::string>> byName;
    for (const auto& [name, value] : request.headers.entries()) {
        const std::string lower = common::asciiLower(name);
        // The signature is set as this header afterwards: signing the value it
        // replaces would make the server's check fail.
        if (lower == "authorization") continue;
        byName[lower].push_back(trimmed(value));
    }
    std::string lines;
    std::string signedHeaders;
    for (auto& [name, values] : byName) {
        std::sort(values.begin(), values.end());
        std::string joined;
        for (const auto& v : values) joined += (joined.empty() ? "" : ",") + v;
        lines += name + ":" + joined + "\n";
        signedHeaders += (signedHeaders.empty() ? "" : ";") + name;
    }
    return {lines, signedHeaders};
}

// A request without a body hashes like one with an empty body.
std::string awsV4HashedPayload(const OutgoingRequest& request) {
    return common::sha256Hex(request.body.value_or(""));
}

// Each HMAC result is the key of the next, which ties the signing key to one date, region and
// service.
std::string awsV4DeriveSigningKey(std::string_view secretKey, std::string_view date, std::string_view region,
                                  std::string_view service) {
    const std::string kDate = common::hmacSha256("AWS4" + std::string(secretKey), date);
    const std::string kRegion = common::hmacSha256(kDate, region);
    const std::string kService = common::hmacSha256(kRegion, service);
    return common::hmacSha256(kService, "aws4_request");
}

void awsV4Sign(OutgoingRequest& request, const AwsCredentials& c, std::chrono::system_clock::time_point at) {
    const auto [dateTime, date] = signingTimeTexts(at);
    // These headers are set before the canonical ones are collected; set later, they would be sent
    // unsigned.
    request.headers.set("X-Amz-Date", dateTime);
    if (!c.sessionToken.empty()) request.headers.set("X-Amz-Security-Token", c.sessionToken);
    if (const auto parts = parseUrl(request.url)) request.headers.set("Host", parts->hostPort());

    const auto [canonicalHeaders, signedHeaders] = awsV4CanonicalHeaders(request);
    // The header lines already end in a newline, so the one added after them makes the blank line
    // the format requires.
    const std::string canonicalRequest = request.method + "\n" + awsV4CanonicalURI(request.url) + "\n" +
                                         awsV4CanonicalQueryString(request.url) + "\n" + canonicalHeaders + "\n" +
                                         signedHeaders + "\n" + awsV4HashedPayload(request);
    // For example "20240501/us-east-1/s3/aws4_request"; the signed text and the Credential field
    // must carry the same scope.
    const std::string scope = date + "/" + c.region + "/" + c.service + "/aws4_request";
    const std::string stringToSign =
        "AWS4-HMAC-SHA256\n" + dateTime + "\n" + scope + "\n" + common::sha256Hex(canonicalRequest);
    const std::string key = awsV4DeriveSigningKey(c.secretKey, date, c.region, c.service);
    const std::string signature = common::hexLower(common::hmacSha256(key, stringToSign));
    request.headers.set("Authorization", "AWS4-HMAC-SHA256 Credential=" + c.accessKey + "/" + scope +
                                             ", SignedHeaders=" + signedHeaders + ", Signature=" + signature);
}

}  // namespace tolvo::cli::http
