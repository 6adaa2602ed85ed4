#include "network/request_authentication.h"

#include "core/bytes.h"

namespace tolvo::request_auth {

std::vector<std::string> applyHeaders(const Auth& auth, HeaderMap& headers) {
    switch (auth.type) {
    case AuthType::basic: {
        const std::string pair = auth.username + ":" + auth.password;
        headers.set("Authorization", "Basic " + base64Encode(Bytes(pair.begin(), pair.end())));
        return {"Authorization"};
    }
    case AuthType::bearer:
        headers.set("Authorization", "Bearer " + auth.token);
        return {"Authorization"};
    case AuthType::apiKey:
        if (!auth.apiKey.empty() && !auth.apiValue.empty() && auth.apiIn == "header") {
            headers.set(auth.apiKey, auth.apiValue);
            return {auth.apiKey};
        }
        return {};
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
    return (auth.type == AuthType::digest && !auth.digestUsername.empty()) ||
           (auth.type == AuthType::ntlm && !auth.ntlmUsername.empty());
}

void applyQuery(const Auth& auth, QueryPairs& query) {
    if (auth.type == AuthType::apiKey && !auth.apiKey.empty() && !auth.apiValue.empty() && auth.apiIn == "query")
        setQueryValue(query, auth.apiKey, auth.apiValue);
}

Result<HeaderMap> signatureHeaders(const Auth&, const std::string&, const std::string&, const HeaderMap&,
                                   const std::optional<std::string>&) {
    return HeaderMap{};
}

HttpResult answerChallenge(HttpClient&, const Auth&, const HttpRequest&, HttpResponse first, const std::string&) {
    return first;
}

}  // namespace tolvo::request_auth
