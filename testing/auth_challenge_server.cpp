/*
 * Plays the server side of Digest and NTLM logins and recomputes the expected answers with
 * OpenSSL. Nonce and server challenge are constants, so no handshake state is kept between
 * requests: each one is judged by its Authorization header alone. The handlers record what clients
 * sent under a mutex, and the accessors hand out copies of it. The helpers above the class parse
 * and build the messages.
 */
#include "testing/auth_challenge_server.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <map>

namespace tolvo::testkit {
namespace {

const std::string kRealm = "testrealm@host.com";
const std::string kNonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
const std::string kServerChallenge("\x01\x23\x45\x67\x89\xab\xcd\xef", 8);
// MD4 of the UTF-16LE password "Password" (the NT hash).
const unsigned char kNtHash[16] = {0xa4, 0xf4, 0x9c, 0x40, 0x65, 0x10, 0xbd, 0xca,
                                   0xb6, 0x82, 0x4e, 0xe7, 0xc3, 0x0f, 0xd8, 0x52};

std::string hex(const unsigned char* data, unsigned int size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string md5Hex(const std::string& text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), out, &size, EVP_md5(), nullptr);
    return hex(out, size);
}

// Returns the 16 raw bytes, not hex, because validType3 uses one result as the key of the next.
std::string hmacMd5(const std::string& key, const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), out, &size);
    return std::string(reinterpret_cast<char*>(out), size);
}

// Starts after the scheme word and splits name=value pairs. Quoted values are read up to their
// closing quote, so a comma inside one does not split it.
std::map<std::string, std::string> digestParams(const std::string& header) {
    std::map<std::string, std::string> out;
    std::size_t i = header.find(' ');
    while (i != std::string::npos && i < header.size()) {
        while (i < header.size() && (header[i] == ' ' || header[i] == ',')) ++i;
        const auto eq = header.find('=', i);
        if (eq == std::string::npos) break;
        const std::string name = header.substr(i, eq - i);
        std::string value;
        if (eq + 1 < header.size() && header[eq + 1] == '"') {
            const auto close = header.find('"', eq + 2);
            value = header.substr(eq + 2, close - eq - 2);
            i = close + 1;
        } else {
            const auto end = header.find(',', eq + 1);
            value = header.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
            // For the last value this is npos, which ends the loop.
            i = end;
        }
        out[name] = value;
    }
    return out;
}

std::string base64(const std::string& bytes) {
    // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte, which the resize to `n`
    // drops again. Five bytes need 4 * 2 + 1 = 9.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n);
    return out;
}

std::string unbase64(const std::string& text) {
    std::string out(text.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return {};
    std::size_t size = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts padding as decoded zero bytes. "TQ==" gives 3, and the two "=" bring
    // that down to the one real byte.
    if (!text.empty() && text.back() == '=') --size;
    if (text.size() > 1 && text[text.size() - 2] == '=') --size;
    out.resize(size);
    return out;
}

// Reads a little-endian number of `width` bytes; at() throws std::out_of_range past the end of the
// message.
std::uint32_t le(const std::string& m, std::size_t at, int width) {
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= std::uint32_t(static_cast<unsigned char>(m.at(at + i))) << (8 * i);
    return v;
}

// Follows an NTLM buffer descriptor: a two-byte length at `bufferAt` and, four bytes on, the
// offset of the data from the start of the message. substr shortens a length that runs past the
// end and throws for an offset beyond it.
std::string field(const std::string& m, std::size_t bufferAt) {
    return m.substr(le(m, bufferAt + 4, 4), le(m, bufferAt, 2));
}

// UTF-16LE for ASCII input only: each character gets a zero high byte.
std::string utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string type2Message() {
    // Each entry is a two-byte id, a two-byte length and the text; both names have 6 letters, so
    // 12 bytes (0x0c). Four zero bytes end the list. The explicit lengths keep the literals from
    // being cut at their first NUL.
    const std::string targetInfo = std::string("\x02\x00\x0c\x00", 4) + utf16("Domain") +
                                   std::string("\x01\x00\x0c\x00", 4) + utf16("Server") + std::string(4, '\0');
    std::string m = std::string("NTLMSSP\0", 8) + std::string("\x02\0\0\0", 4);
    m += std::string(8, '\0');                     // target name
    m += std::string("\x05\x82\x08\x00", 4);       // flags
    m += kServerChallenge + std::string(8, '\0');  // challenge, reserved
    // The header size, where targetInfo starts: 8 signature, 4 type, 8 target name, 4 flags, 16
    // challenge and reserved, 8 for this descriptor. It must change along with any field before
    // it.
    const std::size_t offset = 48;
    // Length and allocated length, low byte first. targetInfo has 36 bytes, so one byte holds it
    // and the high byte is zero.
    m += static_cast<char>(targetInfo.size());
    m += '\0';
    m += static_cast<char>(targetInfo.size());
    m += '\0';
    m += static_cast<char>(offset);
    m += std::string(3, '\0');
    return m + targetInfo;
}

bool validType3(const std::string& m) {
    // The size test comes first, so that the type and the descriptors read below, the last ending
    // at byte 44, lie inside the message.
    if (m.size() < 64 || m.compare(0, 8, std::string("NTLMSSP\0", 8)) != 0 || le(m, 8, 4) != 3) return false;
    const std::string nt = field(m, 20);
    // The response is a 16-byte proof followed by the client's own data. A 24-byte NTLMv1 response
    // is too short and is refused here.
    if (nt.size() < 16 + 28) return false;
    const std::string user = field(m, 36), domain = field(m, 28);
    if (user != utf16("User") || domain != utf16("Domain")) return false;
    // The NTLMv2 key takes the user name in upper case but the domain as it was sent.
    const std::string key = hmacMd5(std::string(reinterpret_cast<const char*>(kNtHash), 16), utf16("USERDomain"));
    // The proof covers the server challenge and the client's data, so an answer to another
    // challenge does not match.
    return hmacMd5(key, kServerChallenge + nt.substr(16)) == nt.substr(0, 16);
}

}  // namespace

// The routes are set before start(), and the members they use are already constructed when this
// body runs.
AuthChallengeServer::AuthChallengeServer() {
    http().Get("/digest", [this](const httplib::Request& req, httplib::Response& res) { handleDigest(req, res); });
    http().Get("/ntlm", [this](const httplib::Request& req, httplib::Response& res) { handleNtlm(req, res); });
    http().Post("/ntlm", [this](const httplib::Request& req, httplib::Response& res) { handleNtlm(req, res); });
    start();
}

std::string AuthChallengeServer::digestAnswer() const {
    std::lock_guard lock(mu_);
    return digestAnswer_;
}

std::vector<int> AuthChallengeServer::ntlmClientPorts() const {
    std::lock_guard lock(mu_);
    return ntlmPorts_;
}

void AuthChallengeServer::handleDigest(const httplib::Request& req, httplib::Response& res) {
    const std::string auth = req.get_header_value("Authorization");
    {
        std::lock_guard lock(mu_);
        // Stored before any check, so refused answers are seen too; a request without the header
        // leaves it empty.
        digestAnswer_ = auth;
    }
    if (auth.rfind("Digest ", 0) == 0) {
        auto p = digestParams(auth);
        const std::string ha1 = md5Hex("Mufasa:" + kRealm + ":Circle Of Life");
        const std::string ha2 = md5Hex("GET:" + p["uri"]);
        // Uses the server's own nonce, not the one the client names, so an answer computed for
        // another nonce fails. A parameter the client left out reads as empty through operator[].
        const std::string expected =
            md5Hex(ha1 + ":" + kNonce + ":" + p["nc"] + ":" + p["cnonce"] + ":" + p["qop"] + ":" + ha2);
        if (p["username"] == "Mufasa" && p["response"] == expected &&
            p["opaque"] == "5ccc069c403ebaf9f0171e9517f40e41") {
            res.set_content("welcome", "text/plain");
            return;
        }
    }
    res.status = 401;
    res.set_header("WWW-Authenticate", "Digest realm=\"" + kRealm + "\", qop=\"auth,auth-int\", nonce=\"" + kNonce +
                                           "\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
    res.set_content("who are you", "text/plain");
}

void AuthChallengeServer::handleNtlm(const httplib::Request& req, httplib::Response& res) {
    {
        std::lock_guard lock(mu_);
        // Recorded for every leg, whatever its outcome. Legs sent over one connection show the
        // same port, which tells whether the handshake stayed on it.
        ntlmPorts_.push_back(req.remote_port);
    }
    const std::string auth = req.get_header_value("Authorization");
    // The answer for every path except a valid type 3 message, which overwrites it at the end.
    res.status = 401;
    if (auth.rfind("NTLM ", 0) != 0) {
        res.set_header("WWW-Authenticate", "Negotiate");
        res.set_header("WWW-Authenticate", "NTLM");
        return;
    }
    const std::string message = unbase64(auth.substr(5));
    // Twelve bytes are needed to read the type at 8..11. Text that is not base64 decodes to an
    // empty message, fails here and in validType3, and stays at 401.
    if (message.size() >= 12 && le(message, 8, 4) == 1) {
        res.set_header("WWW-Authenticate", "NTLM " + base64(type2Message()));
        return;
    }
    if (validType3(message)) {
        res.status = 200;
        res.set_content("welcome", "text/plain");
    }
}

}  // namespace tolvo::testkit
