/*
 * Turns the Auth settings of a request into what the server gets to see, at the separate points of
 * a send where that is possible. Plain credentials become headers or a query param before the
 * request goes out, signing schemes compute headers over the method, URL, headers and body, and
 * challenge schemes react to a 401 by sending the request again. Signing works on the values it is
 * handed, so these must be final by then. No state is kept between calls: settings that do not fit
 * a step, or lack its key field, make that step add nothing.
 */
#include "network/request_authentication.h"

#include <algorithm>

#include "common/text/ascii_case.h"
#include "common/text/percent.h"
#include "core/auth/digest_auth_service.h"
#include "core/auth/jwt_generator.h"
#include "core/auth/ntlm_auth_service.h"
#include "core/auth/request_signers.h"
#include "core/bytes.h"

namespace tolvo::request_auth {
namespace {

// Optional settings are plain strings in Auth, empty when not filled in, while the signers take
// them as optionals.
std::optional<std::string> absentWhenEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional(text);
}

// A server may offer several schemes, one WWW-Authenticate header each: take the one that fits.
std::optional<std::string> challengeFor(const HttpResponse& response, bool (*fits)(const std::string& lowered)) {
    // The test sees a lower-cased copy, but the value is returned as received: nonces and base64
    // data are case-sensitive.
    for (const auto& value : response.headers.values("www-authenticate"))
        if (fits(common::asciiLower(value))) return value;
    return std::nullopt;
}

bool isDigest(const std::string& v) {
    // Matched at the start only, so a Basic challenge whose realm contains "digest " does not fit.
    return v.rfind("digest ", 0) == 0;
}
bool mentionsNtlm(const std::string& v) {
    // Searched anywhere, since a first 401 may offer a bare "NTLM", or name it in a list such as
    // "Negotiate, NTLM".
    return v.find("ntlm") != std::string::npos;
}
bool isNtlmChallenge(const std::string& v) {
    // The blank matters: a bare "NTLM" is only an offer, while "NTLM " followed by data is the
    // server's reply to the negotiate message.
    return v.rfind("ntlm ", 0) == 0;
}

// The same request once more, with other credentials, outside the cookie jar, every status accepted.
HttpResult resend(HttpClient& client, const HttpRequest& original, const std::string& authorization) {
    HttpRequest again = original;
    again.extra.clear();
    again.headers.set("Authorization", authorization);
    // A second 401 is a regular step of the NTLM exchange, so it has to come back as a response
    // whose challenge can be read.
    again.validateStatus = [](std::optional<int>) { return true; };
    return client.send(std::move(again));
}

std::optional<std::string> jwtHeaderValue(const Auth& auth) {
    const auto result =
        JwtGenerator().generateToken(auth.jwtAlgorithm, auth.jwtSecretBase64, auth.jwtPayload, auth.jwtSecret);
    // A token that cannot be made is not reported as an error: applyHeaders then sets no header
    // and returns no names.
    if (!result.success || !result.token) return std::nullopt;
    return (auth.jwtPrefix.empty() ? std::string("Bearer") : auth.jwtPrefix) + " " + *result.token;
}

}  // namespace

std::vector<std::string> applyHeaders(const Auth& auth, HeaderMap& headers) {
    switch (auth.type) {
        case AuthType::basic: {
            // User "a" with password "b" gives "a:b" and so "Basic YTpi". Neither part is tested
            // for being empty.
            const std::string pair = auth.username + ":" + auth.password;
            headers.set("Authorization", "Basic " + base64Encode(Bytes(pair.begin(), pair.end())));
            return {"Authorization"};
        }
        case AuthType::bearer:
            headers.set("Authorization", "Bearer " + auth.token);
            return {"Authorization"};
        case AuthType::apiKey:
            // The counterpart of the test in withQueryAuth: `apiIn` sends the key to the header or
            // to the query, not to both.
            if (!auth.apiKey.empty() && !auth.apiValue.empty() && auth.apiIn == "header") {
                headers.set(auth.apiKey, auth.apiValue);
                return {auth.apiKey};
            }
            return {};
        case AuthType::jwt: {
            if (auth.jwtSecret.empty()) return {};
            const auto value = jwtHeaderValue(auth);
            if (!value) return {};
            const std::string name = auth.jwtHeaderName.empty() ? "Authorization" : auth.jwtHeaderName;
            headers.set(name, *value);
            return {name};
        }
        case AuthType::oauth2:
            if (!auth.oauth2AccessToken.empty()) {
                headers.set("Authorization", "Bearer " + auth.oauth2AccessToken);
                return {"Authorization"};
            }
            return {};
        default:
            return {};
    }
}

bool needsHandshake(const Auth& auth) {
    // These conditions are repeated in answerChallenge and must change together with it; otherwise
    // a 401 is let through that nobody answers, or one is expected there that never arrives as a
    // response.
    return (auth.type == AuthType::digest && !auth.digestUsername.empty()) ||
           (auth.type == AuthType::ntlm && !auth.ntlmUsername.empty());
}

std::vector<Param> withQueryAuth(const Auth& auth, std::vector<Param> params) {
    if (auth.type != AuthType::apiKey || auth.apiKey.empty() || auth.apiValue.empty() || auth.apiIn != "query")
        return params;
    // Its value is a secret, not query text: every byte but the unreserved ones is escaped.
    Param key;
    key.key = common::percentEncode(auth.apiKey);
    key.value = common::percentEncode(auth.apiValue);
    // The key is the authentication's: it takes the place of the first row of its name, and the
    // others of that name go.
    const auto named = [&](const Param& p) { return p.active && p.key == auth.apiKey; };
    // Rows that are switched off do not count as a match and stay where they are. With key "k",
    // the active rows a, k, b, k become a, b after the erase and a, k, b after the insert, the k
    // now holding the credential.
    const auto first = std::ranges::find_if(params, named);
    if (first == params.end()) {
        params.push_back(std::move(key));
        return params;
    }
    // Kept as an index because the erase invalidates `first`. It still points at the right place
    // afterwards, as no row before the first match is removed.
    const auto at = first - params.begin();
    std::erase_if(params, named);
    params.insert(params.begin() + at, std::move(key));
    return params;
}

Result<HeaderMap> signatureHeaders(const Auth& auth, const std::string& method, const std::string& url,
                                   const HeaderMap& headers, const std::optional<std::string>& bodyBytes) {
    try {
        const SigningRequest request{method, url, headers.entries(), bodyBytes};
        SignedHeaders signedHeaders;
        // Each scheme needs its identifying field. Without it no branch is taken, and the result
        // is an empty map rather than a failure.
        if (auth.type == AuthType::awsSigV4 && !auth.awsSigV4AccessKey.empty())
            signedHeaders = AWSSignatureService::signRequest(auth.awsSigV4AccessKey, auth.awsSigV4SecretKey,
                                                             auth.awsSigV4Region, auth.awsSigV4Service,
                                                             absentWhenEmpty(auth.awsSigV4SessionToken), request);
        else if (auth.type == AuthType::oauth1 && !auth.oauth1ConsumerKey.empty())
            signedHeaders = OAuth1SignatureService::signRequest(
                auth.oauth1ConsumerKey, auth.oauth1ConsumerSecret, absentWhenEmpty(auth.oauth1Realm),
                auth.oauth1SignatureMethod, absentWhenEmpty(auth.oauth1Token), absentWhenEmpty(auth.oauth1TokenSecret),
                request);
        else if (auth.type == AuthType::hawk && !auth.hawkId.empty())
            signedHeaders = HawkAuthService::signRequest(auth.hawkAlgorithm, absentWhenEmpty(auth.hawkExt), auth.hawkId,
                                                         auth.hawkKey, request);
        HeaderMap out;
        for (const auto& [name, value] : signedHeaders) out.set(name, value);
        return out;
    } catch (const std::exception& e) {
        // Exceptions from the signers end here, so callers have only the Result to check.
        return fail("signer", std::string("Signing the request failed: ") + e.what());
    }
}

HttpResult answerChallenge(HttpClient& client, const Auth& auth, const HttpRequest& original, HttpResponse first,
                           const std::string& requestUri) {
    // Holds the answer that will be returned; a completed retry replaces it.
    HttpResponse current = std::move(first);
    if (current.statusCode == 401 && auth.type == AuthType::digest && !auth.digestUsername.empty()) {
        const auto value = challengeFor(current, &isDigest);
        const auto challenge = value ? DigestAuthService::parseChallenge(*value) : std::nullopt;
        // Without a usable challenge the first 401 is the result. With one there is a single
        // retry, and a 401 to that is returned too.
        if (challenge) {
            const auto data =
                DigestAuthService::computeResponse(*challenge, original.method, auth.digestPassword, requestUri,
                                                   auth.digestUsername, original.body.value_or(""));
            auto answered = resend(client, original, DigestAuthService::toHeaderValue(data));
            if (!answered) return answered;
            current = std::move(*answered);
        }
    }
    if (current.statusCode == 401 && auth.type == AuthType::ntlm && !auth.ntlmUsername.empty() &&
        challengeFor(current, &mentionsNtlm)) {
        // The first of two sends: it announces the client, and the answer carries the challenge
        // that the authenticate message is computed from.
        auto negotiated = resend(client, original,
                                 "NTLM " + NTLMAuthService::buildNegotiateMessage(absentWhenEmpty(auth.ntlmDomain)));
        if (!negotiated) return negotiated;
        const auto value = challengeFor(*negotiated, &isNtlmChallenge);
        // Skips the five characters of "NTLM ", which isNtlmChallenge has just matched in whatever
        // case. If no challenge can be read, `current` is still the first 401 and the negotiate
        // answer is dropped.
        const auto challenge = value ? NTLMAuthService::parseChallenge(value->substr(5)) : std::nullopt;
        if (challenge) {
            auto authenticated =
                resend(client, original,
                       "NTLM " + NTLMAuthService::buildAuthenticateMessage(*challenge, auth.ntlmDomain,
                                                                           auth.ntlmPassword, auth.ntlmUsername));
            if (!authenticated) return authenticated;
            current = std::move(*authenticated);
        }
    }
    return current;
}

}  // namespace tolvo::request_auth
