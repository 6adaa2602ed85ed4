#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/bytes.h"

namespace tolvo {

struct NTLMChallenge {
    Bytes serverChallenge;  // 8 bytes
    Bytes targetInfo;       // the AV pairs as received; may be empty
};

// NTLM over HTTP with NTLMv2 responses: the negotiate (type 1) and authenticate (type 3)
// messages and the reading of the server's challenge (type 2). Messages are Base64 texts
// without the "NTLM " prefix.
class NTLMAuthService {
public:
    static std::string buildNegotiateMessage(const std::optional<std::string>& domain);
    static std::optional<NTLMChallenge> parseChallenge(const std::string& base64);
    static std::string buildAuthenticateMessage(const NTLMChallenge& challenge, const std::string& domain,
                                                const std::string& password, const std::string& username);
    // With the client challenge and time stamp (100 ns units since 1601) given.
    static Bytes authenticateMessageBytes(const NTLMChallenge& challenge, const std::string& domain,
                                          const std::string& password, const std::string& username,
                                          const Bytes& clientChallenge, std::uint64_t timestamp);
    static Bytes utf16LE(const std::string& text);
    // HMAC-MD5 of the NT hash over UTF-16LE(upper-cased user name followed by the domain).
    static Bytes responseKey(const std::string& domain, const std::string& password, const std::string& username);
};

}  // namespace tolvo
