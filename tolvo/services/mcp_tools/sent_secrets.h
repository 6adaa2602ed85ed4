#pragma once

#include <string>
#include <vector>

#include "network/http_chain.h"

namespace tolvo::mcp {

// The values of a request as it went out that agents are only ever shown masked: those of the
// headers the redactor counts as secret (each cookie's value on its own, the credential after an
// auth scheme's word, the password of Basic credentials), of the secret query parameters, and of
// the secret members and fields of its body: JSON at any depth, a urlencoded form, a multipart
// form, and the password of the URL's user part with the "user:password" a Basic header makes of
// it. The audit log masks each of them wherever a server's answer repeats them.
std::vector<std::string> secretsOfSentRequest(const HttpRequest& sent);

// The password of a URL's user part ("https://ada:pw@host/"), as written and decoded, and
// "user:password" decoded, as the Basic credentials a send makes of it; none without one.
std::vector<std::string> urlCredentialsOf(const std::string& url);

// The values with the forms they take when an answer repeats them: escaped inside a JSON text,
// percent-encoded in a URL or a form.
std::vector<std::string> withEchoForms(const std::vector<std::string>& values);

}  // namespace tolvo::mcp
