#include <algorithm>
#include <map>

#include "common/text/ascii_case.h"
#include "common/text/percent.h"
#include "core/auth/auth_crypto.h"
#include "core/auth/request_signers.h"

namespace tolvo {
namespace {

bool nonStandardPort(const SigningUrl& url) {
    if (url.port == 0) return false;
    return !((url.scheme == "https" && url.port == 443) || (url.scheme == "http" && url.port == 80));
}

bool isFormBody(const SigningRequest& request) {
    for (const auto& [name, value] : request.headers)
        if (common::asciiLower(name) == "content-type")
            return common::asciiLower(value).find("application/x-www-form-urlencoded") != std::string::npos;
    return false;
}

}  // namespace

std::string OAuth1SignatureService::percentEncode(const std::string& text) {
    return common::percentEncode(text);
}

std::string OAuth1SignatureService::normalizedParameters(
    const std::vector<std::pair<std::string, std::string>>& parameters) {
    std::vector<std::string> items;
    for (const auto& [name, value] : parameters) items.push_back(percentEncode(name) + "=" + percentEncode(value));
    std::sort(items.begin(), items.end());
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : "&") + item;
    return out;
}

SignedHeaders OAuth1SignatureService::signRequest(const std::string& consumerKey, const std::string& consumerSecret,
                                                  const std::optional<std::string>& realm,
                                                  const std::string& signatureMethod,
                                                  const std::optional<std::string>& token,
                                                  const std::optional<std::string>& tokenSecret,
                                                  const SigningRequest& request, const SigningMoment& moment) {
    const auto url = parseSigningUrl(request.url);
    if (consumerKey.empty() || consumerSecret.empty() || !url) return {};
    std::vector<std::pair<std::string, std::string>> protocol{
        {"oauth_consumer_key", consumerKey},
        {"oauth_nonce", moment.nonce.value_or(auth_crypto::randomHex(16))},
        {"oauth_signature_method", signatureMethod},
        {"oauth_timestamp", std::to_string(signingSeconds(moment))},
        {"oauth_version", "1.0"}};
    if (token && !token->empty()) protocol.emplace_back("oauth_token", *token);
    const std::string key = percentEncode(consumerSecret) + "&" + percentEncode(tokenSecret.value_or(""));

    std::string signature;
    if (signatureMethod == "PLAINTEXT") {
        signature = key;
    } else {
        auto parameters = decodeQueryPairs(url->query);
        parameters.insert(parameters.end(), protocol.begin(), protocol.end());
        if (request.body && isFormBody(request)) {
            std::map<std::string, std::string> lastValue;
            std::vector<std::string> order;
            for (const auto& [name, value] : decodeQueryPairs(*request.body)) {
                if (!lastValue.contains(name)) order.push_back(name);
                lastValue[name] = value;
            }
            for (const auto& name : order) parameters.emplace_back(name, lastValue[name]);
        }
        std::string baseUri = url->scheme + "://" + url->host;
        if (nonStandardPort(*url)) baseUri += ":" + std::to_string(url->port);
        baseUri += url->path.empty() ? "/" : url->path;
        const std::string base =
            request.method + "&" + percentEncode(baseUri) + "&" + percentEncode(normalizedParameters(parameters));
        const auto kind =
            signatureMethod == "HMAC-SHA256" ? auth_crypto::DigestKind::sha256 : auth_crypto::DigestKind::sha1;
        signature = base64Encode(auth_crypto::hmac(kind, key, base));
    }
    protocol.emplace_back("oauth_signature", signature);
    std::sort(protocol.begin(), protocol.end());
    std::string header = "OAuth ";
    std::vector<std::string> items;
    if (realm && !realm->empty()) items.push_back("realm=\"" + percentEncode(*realm) + "\"");
    for (const auto& [name, value] : protocol) items.push_back(name + "=\"" + percentEncode(value) + "\"");
    for (std::size_t i = 0; i < items.size(); ++i) header += (i ? ", " : "") + items[i];
    return {{"Authorization", header}};
}

}  // namespace tolvo
