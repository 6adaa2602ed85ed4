#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "testing/loopback_server.h"

namespace tolvo::testkit {

// Challenge-response logins on loopback, checked with their own arithmetic:
//  "/digest"  Digest (MD5, qop auth) for user "Mufasa" / "Circle Of Life";
//  "/ntlm"    NTLM with NTLMv2 responses for user "User", domain "Domain", password "Password"
//             (it offers "Negotiate" and "NTLM" as two headers, as Windows servers do).
// Both answer 200 with "welcome" once the credentials check out, 401 otherwise.
class AuthChallengeServer : public LoopbackServer {
public:
    AuthChallengeServer();

    std::string digestAnswer() const;          // the last Authorization header on "/digest"
    std::vector<int> ntlmClientPorts() const;  // the client port of each "/ntlm" leg, in order

private:
    void handleDigest(const httplib::Request& req, httplib::Response& res);
    void handleNtlm(const httplib::Request& req, httplib::Response& res);

    mutable std::mutex mu_;
    std::string digestAnswer_;
    std::vector<int> ntlmPorts_;
};

}  // namespace tolvo::testkit
