#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "model/auth.h"
#include "network/header_map.h"
#include "network/http_chain.h"
#include "network/request_building.h"

namespace tolvo {

// The authentication steps of sending one request.
namespace request_auth {

// The header of the simple schemes (Basic, Bearer, API key, JWT, OAuth 2 access token).
// Returns the names of the headers it filled with credentials.
std::vector<std::string> applyHeaders(const Auth& auth, HeaderMap& headers);
// Digest and NTLM with a user name answer the server's 401 challenge, so that answer must
// come back as a response.
bool needsHandshake(const Auth& auth);
// The params with the API key that goes in the query, when the authentication puts one there.
std::vector<Param> withQueryAuth(const Auth& auth, std::vector<Param> params);
// The headers of the signing schemes (AWS Signature V4, OAuth 1, Hawk); empty for others.
Result<HeaderMap> signatureHeaders(const Auth& auth, const std::string& method, const std::string& url,
                                   const HeaderMap& headers, const std::optional<std::string>& bodyBytes);
// After the first answer: the Digest retry and the NTLM handshake, sent through `client` as copies
// of `original` (the request as built, before interceptors). Returns the first response unchanged
// when no handshake applies.
HttpResult answerChallenge(HttpClient& client, const Auth& auth, const HttpRequest& original, HttpResponse first,
                           const std::string& requestUri);

}  // namespace request_auth
}  // namespace tolvo
