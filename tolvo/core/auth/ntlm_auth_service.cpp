#include "core/auth/ntlm_auth_service.h"

#include <QString>

#include <chrono>

#include "core/auth/auth_crypto.h"
#include "core/auth/md4.h"

namespace tolvo {
namespace {

constexpr std::uint32_t kNegotiateFlags = 0x00088207;
constexpr std::uint32_t kAuthenticateFlags = 0x00088205;

void putLE(Bytes& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t readLE(const Bytes& in, std::size_t offset, int width) {
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= std::uint32_t(in.at(offset + i)) << (8 * i);
    return v;
}

Bytes signature() {
    return Bytes{'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
}

void securityBuffer(Bytes& out, std::size_t length, std::size_t offset) {
    putLE(out, length, 2);
    putLE(out, length, 2);
    putLE(out, offset, 4);
}

Bytes concat(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

std::string view(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

std::uint64_t ntTimestampNow() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return (static_cast<std::uint64_t>(seconds) + 11644473600ull) * 10000000ull;
}

bool endsWithFourZeros(const Bytes& b) {
    return b.size() >= 4 && b[b.size() - 1] == 0 && b[b.size() - 2] == 0 && b[b.size() - 3] == 0 &&
           b[b.size() - 4] == 0;
}

}  // namespace

Bytes NTLMAuthService::utf16LE(const std::string& text) {
    const QString s = QString::fromStdString(text);
    Bytes out;
    out.reserve(static_cast<std::size_t>(s.size()) * 2);
    for (QChar c : s) putLE(out, c.unicode(), 2);
    return out;
}

std::string NTLMAuthService::buildNegotiateMessage(const std::optional<std::string>& domain) {
    Bytes domainBytes;
    if (domain && !domain->empty()) {
        const std::string upper = QString::fromStdString(*domain).toUpper().toStdString();
        domainBytes.assign(upper.begin(), upper.end());
    }
    Bytes m = signature();
    putLE(m, 1, 4);
    putLE(m, kNegotiateFlags, 4);
    securityBuffer(m, domainBytes.size(), domainBytes.empty() ? 0 : 32);
    securityBuffer(m, 0, 0);
    m.insert(m.end(), domainBytes.begin(), domainBytes.end());
    return base64Encode(m);
}

std::optional<NTLMChallenge> NTLMAuthService::parseChallenge(const std::string& text) {
    try {
        const auto decoded = base64Decode(text);
        if (!decoded) return std::nullopt;
        const Bytes& m = *decoded;
        if (m.size() < 32 || view(Bytes(m.begin(), m.begin() + 7)) != "NTLMSSP" || readLE(m, 8, 4) != 2)
            return std::nullopt;
        NTLMChallenge c;
        c.serverChallenge.assign(m.begin() + 24, m.begin() + 32);
        if (m.size() >= 48) {
            const std::size_t length = readLE(m, 40, 2);
            const std::size_t offset = readLE(m, 44, 4);
            if (offset + length <= m.size()) c.targetInfo.assign(m.begin() + offset, m.begin() + offset + length);
        }
        return c;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Bytes NTLMAuthService::responseKey(const std::string& domain, const std::string& password,
                                   const std::string& username) {
    const Bytes ntHash = md4(utf16LE(password));
    const std::string user = QString::fromStdString(username).toUpper().toStdString();
    return auth_crypto::hmac(auth_crypto::DigestKind::md5, ntHash, view(utf16LE(user + domain)));
}

Bytes NTLMAuthService::authenticateMessageBytes(const NTLMChallenge& challenge, const std::string& domain,
                                                const std::string& password, const std::string& username,
                                                const Bytes& clientChallenge, std::uint64_t timestamp) {
    const Bytes key = responseKey(domain, password, username);
    Bytes blob{0x01, 0x01, 0, 0, 0, 0, 0, 0};
    putLE(blob, timestamp, 8);
    blob.insert(blob.end(), clientChallenge.begin(), clientChallenge.end());
    putLE(blob, 0, 4);
    blob.insert(blob.end(), challenge.targetInfo.begin(), challenge.targetInfo.end());
    if (!endsWithFourZeros(challenge.targetInfo)) putLE(blob, 0, 4);
    const Bytes ntProof =
        auth_crypto::hmac(auth_crypto::DigestKind::md5, key, view(concat(challenge.serverChallenge, blob)));
    const Bytes ntResponse = concat(ntProof, blob);
    const Bytes lmResponse = concat(
        auth_crypto::hmac(auth_crypto::DigestKind::md5, key, view(concat(challenge.serverChallenge, clientChallenge))),
        clientChallenge);
    const Bytes domainBytes = utf16LE(domain);
    const Bytes userBytes = utf16LE(username);

    Bytes m = signature();
    putLE(m, 3, 4);
    std::size_t offset = 64;
    securityBuffer(m, lmResponse.size(), offset);
    offset += lmResponse.size();
    securityBuffer(m, ntResponse.size(), offset);
    offset += ntResponse.size();
    securityBuffer(m, domainBytes.size(), offset);
    offset += domainBytes.size();
    securityBuffer(m, userBytes.size(), offset);
    offset += userBytes.size();
    securityBuffer(m, 0, offset);  // workstation
    securityBuffer(m, 0, 0);       // session key
    putLE(m, kAuthenticateFlags, 4);
    for (const Bytes* part : {&lmResponse, &ntResponse, &domainBytes, &userBytes})
        m.insert(m.end(), part->begin(), part->end());
    return m;
}

std::string NTLMAuthService::buildAuthenticateMessage(const NTLMChallenge& challenge, const std::string& domain,
                                                      const std::string& password, const std::string& username) {
    return base64Encode(
        authenticateMessageBytes(challenge, domain, password, username, auth_crypto::randomBytes(8), ntTimestampNow()));
}

}  // namespace tolvo
