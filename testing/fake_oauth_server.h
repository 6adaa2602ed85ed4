#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "testing/loopback_server.h"

namespace tolvo::testkit {

// An OAuth 2 token endpoint on loopback ("/token") for the client-credentials
// grant. It answers with the configured status and JSON body; "/moved"
// redirects (307) to "/token" so that tests can check a client does not carry
// its secret along a redirect.
class FakeOAuthServer : public LoopbackServer {
public:
    FakeOAuthServer();

    std::string tokenUrl() const { return baseUrl() + "/token"; }
    std::string movedUrl() const { return baseUrl() + "/moved"; }

    void answer(int status, nlohmann::json body);
    int tokenRequests() const { return tokenRequests_.load(); }
    // The form body and content type of the last token request, recorded before the answer goes out.
    std::pair<std::string, std::string> lastForm() const;
    // The "Authorization" header of the last token request ("" when it had none).
    std::string lastAuthorization() const;
    // From now on the client must authenticate as a server that takes only HTTP Basic wants:
    // the exact "Authorization" value given, and no "client_secret" in the form. Anything else
    // is answered 401 with "invalid_client".
    void acceptOnlyBasic(std::string authorization);

private:
    mutable std::mutex mu_;
    int status_ = 200;
    nlohmann::json body_;
    std::string lastBody_;
    std::string lastContentType_;
    std::string lastAuthorization_;
    std::string requiredBasic_;
    std::atomic<int> tokenRequests_{0};
};

}  // namespace tolvo::testkit
