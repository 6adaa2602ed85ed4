#include "internal/config/request_text.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

#include "common/text/ascii_case.h"
#include "common/text/json_string.h"
#include "common/text/utf8.h"

namespace tolvo::cli::config {
namespace {

constexpr int kUnknown = -1;    // a key of no field: passed over, as the decoder ignores it
constexpr int kOtherCase = -2;  // a field's key in other letters: the decoder's rules choose among such keys

// The place of `key` among a record's keys.
template <std::size_t N>
int placeOf(std::string_view key, const std::string_view (&keys)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (key == keys[i]) return static_cast<int>(i);
    for (std::size_t i = 0; i < N; ++i)
        if (common::equalsIgnoringAsciiCase(key, keys[i])) return kOtherCase;
    return kUnknown;
}

// Marks the field at `place` as read; false when it was read already.
bool firstTime(std::uint32_t& seen, int place) {
    const std::uint32_t bit = std::uint32_t{1} << place;
    if (seen & bit) return false;
    seen |= bit;
    return true;
}

constexpr std::string_view kRequestKeys[] = {
    "id", "name", "folderId", "folderPath", "variables", "method", "url", "headers", "parameters", "body", "auth",
    "prescript", "postscript", "timeout", "receiveTimeout", "followRedirects", "verifySsl", "skipParentScripts",
    // The transport settings (convert::kTransportKeys): a request with any is read by the decoder
    // (see requestMember).
    "connectTimeout", "maxRedirects", "tlsVersion", "retry", "proxy", "clientCertificate", "customHeaders",
    "overrideDefaultHeaders", "cachePolicy", "compression", "maxResponseSizeMB"};
enum RequestKey {
    kId,
    kName,
    kFolderId,
    kFolderPath,
    kVariables,
    kMethod,
    kUrl,
    kHeaders,
    kParameters,
    kBody,
    kAuth,
    kPrescript,
    kPostscript,
    kTimeout,
    kReceiveTimeout,
    kFollowRedirects,
    kVerifySsl,
    kSkipParentScripts,
    kFirstTransportKey
};

constexpr std::string_view kRowKeys[] = {"key", "value", "enabled", "flag"};
constexpr std::string_view kBodyKeys[] = {"type", "content", "contentType", "filePath"};

// In the order of AuthConfig's fields.
constexpr std::string_view kAuthKeys[] = {"type",         "token",
                                          "username",     "password",
                                          "key",          "value",
                                          "in",           "secret",
                                          "algorithm",    "payload",
                                          "headers",      "clientId",
                                          "clientSecret", "tokenUrl",
                                          "scope",        "grantType",
                                          "accessKey",    "secretKey",
                                          "sessionToken", "region",
                                          "service",      "clientAuthentication",
                                          "refreshToken", "tokenExpiresAt"};

std::string AuthConfig::*authField(int place) {
    static constexpr std::string AuthConfig::*fields[] = {&AuthConfig::type,         &AuthConfig::token,
                                                          &AuthConfig::username,     &AuthConfig::password,
                                                          &AuthConfig::key,          &AuthConfig::value,
                                                          &AuthConfig::in,           &AuthConfig::secret,
                                                          &AuthConfig::algorithm,    &AuthConfig::payload,
                                                          &AuthConfig::headers,      &AuthConfig::clientId,
                                                          &AuthConfig::clientSecret, &AuthConfig::tokenUrl,
                                                          &AuthConfig::scope,        &AuthConfig::grantType,
                                                          &AuthConfig::accessKey,    &AuthConfig::secretKey,
                                                          &AuthConfig::sessionToken, &AuthConfig::region,
                                                          &AuthConfig::service,      &AuthConfig::clientAuthentication,
                                                          &AuthConfig::refreshToken, &AuthConfig::tokenExpiresAt};
    static_assert(std::size(fields) == std::size(kAuthKeys));
    return fields[place];
}

// How deep a value passed over may nest; deeper goes to the JSON library, which has the limit
// and its message.
constexpr int kMaxSkippedDepth = 32;

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    bool request(Request& r) {
        space();
        if (!isAt('{')) return false;
        std::uint32_t seen = 0;
        if (!members([&](std::string_view key) { return requestMember(key, r, seen); })) return false;
        space();
        return at_ == s_.size();
    }

private:
    bool requestMember(std::string_view key, Request& r, std::uint32_t& seen) {
        const int place = placeOf(key, kRequestKeys);
        if (place == kOtherCase) return false;
        if (place == kUnknown) return skip(0);
        if (!firstTime(seen, place)) return false;
        if (isAt('n')) return word("null");  // null counts as absent
        switch (place) {
            case kId:
                return string(r.id);
            case kName:
                return string(r.name);
            case kFolderId:
                return string(r.folderId);
            case kFolderPath:
                return isAt('[') && elements([&] { return string(r.folderPath.emplace_back()); });
            case kVariables:
                return isAt('{') && members([&](std::string_view name) {
                           const auto [it, added] = r.variables.try_emplace(std::string(name));
                           return added && string(it->second);
                       });
            case kMethod:
                return string(r.method);
            case kUrl:
                return string(r.url);
            case kHeaders:
                return isAt('[') && elements([&] { return row(r.headers.emplace_back()); });
            case kParameters:
                return isAt('[') && elements([&] { return row(r.parameters.emplace_back()); });
            case kBody:
                return isAt('{') && body(r.body.emplace());
            case kAuth: {
                if (!isAt('{')) return false;
                AuthConfig a;
                if (!auth(a)) return false;
                r.auth = std::move(a);
                return true;
            }
            case kPrescript:
                return string(r.prescript);
            case kPostscript:
                return string(r.postscript);
            case kTimeout:
                return number(r.timeout);
            case kReceiveTimeout:
                return number(r.receiveTimeout);
            case kFollowRedirects:
                return flag(r.followRedirects);
            case kVerifySsl:
                return flag(r.verifySsl);
            case kSkipParentScripts:
                return flag(r.skipParentScripts);
            default:  // kFirstTransportKey and after: few requests have such settings
                return false;
        }
    }

    // A header or a parameter; a header has no "flag" and passes one over.
    template <class Row>
    bool row(Row& out) {
        if (!isAt('{')) return false;
        std::uint32_t seen = 0;
        return members([&](std::string_view key) {
            int place = placeOf(key, kRowKeys);
            if constexpr (!requires { out.flag; }) {
                if (place == 3) place = kUnknown;
            }
            if (place == kOtherCase) return false;
            if (place == kUnknown) return skip(0);
            if (!firstTime(seen, place)) return false;
            if (isAt('n')) return word("null");
            switch (place) {
                case 0:
                    return string(out.key);
                case 1:
                    return string(out.value);
                case 2:
                    return flag(out.enabled);
                default:
                    if constexpr (requires { out.flag; }) return flag(out.flag);
                    return false;
            }
        });
    }

    // Only the body's own fields: the decoder refuses any other, so that is its to tell.
    bool body(RequestBody& out) {
        std::uint32_t seen = 0;
        return members([&](std::string_view key) {
            const int place = placeOf(key, kBodyKeys);
            if (place < 0 || !firstTime(seen, place)) return false;
            if (isAt('n')) return word("null");
            return string(place == 0   ? out.type
                          : place == 1 ? out.content
                          : place == 2 ? out.contentType
                                       : out.filePath);
        });
    }

    bool auth(AuthConfig& out) {
        std::uint32_t seen = 0;
        return members([&](std::string_view key) {
            const int place = placeOf(key, kAuthKeys);
            if (place == kOtherCase) return false;
            if (place == kUnknown) return skip(0);
            if (!firstTime(seen, place)) return false;
            if (isAt('n')) return word("null");
            return string(out.*authField(place));
        });
    }

    bool flag(bool& out) {
        if (isAt('t')) return (out = true, word("true"));
        if (isAt('f')) return (out = false, word("false"));
        return false;
    }

    // A number read as the JSON library reads it and then turns it into a double: an integer
    // within 64 bits as that integer, anything else as the nearest double.
    bool number(double& out) {
        const std::size_t start = at_;
        bool whole = false;
        if (!numberToken(whole)) return false;
        const char* first = s_.data() + start;
        const char* last = s_.data() + at_;
        if (whole) {
            std::int64_t i = 0;
            if (auto [end, e] = std::from_chars(first, last, i); e == std::errc() && end == last) {
                out = static_cast<double>(i);
                return true;
            }
            std::uint64_t u = 0;
            if (auto [end, e] = std::from_chars(first, last, u); e == std::errc() && end == last) {
                out = static_cast<double>(u);
                return true;
            }
        }
        const auto [end, e] = std::from_chars(first, last, out);
        return e == std::errc() && end == last;
    }

    bool numberToken(bool& whole) { return common::scanJsonNumber(s_, at_, whole); }

    // One value of any kind, checked and passed over.
    bool skip(int depth) {
        if (at_ >= s_.size() || depth > kMaxSkippedDepth) return false;
        switch (s_[at_]) {
            case '{':
                return members([&](std::string_view) { return skip(depth + 1); });
            case '[':
                return elements([&] { return skip(depth + 1); });
            case '"': {
                std::string_view passed;
                return name(passed);
            }
            case 't':
                return word("true");
            case 'f':
                return word("false");
            case 'n':
                return word("null");
            default: {
                double ignored = 0;
                return number(ignored);
            }
        }
    }

    // The members of an object from its opening brace, each value read by `member` given its key.
    template <class Member>
    bool members(Member member) {
        ++at_;
        space();
        if (take('}')) return true;
        for (;;) {
            std::string_view key;
            if (!name(key) || !colon() || !member(key)) return false;
            space();
            if (!take(',')) return take('}');
            space();
        }
    }
    template <class Element>
    bool elements(Element element) {
        ++at_;
        space();
        if (take(']')) return true;
        for (;;) {
            if (!element()) return false;
            space();
            if (!take(',')) return take(']');
            space();
        }
    }

    bool isAt(char c) const { return at_ < s_.size() && s_[at_] == c; }
    bool take(char c) {
        if (!isAt(c)) return false;
        ++at_;
        return true;
    }
    bool word(std::string_view w) {
        if (s_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }
    bool colon() {
        space();
        if (!take(':')) return false;
        space();
        return true;
    }
    void space() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
    }

    // A text only looked at: in place when it has no escape, else in a scratch text that the next
    // such text replaces.
    bool name(std::string_view& out) { return common::readJsonName(s_, at_, scratch_, out); }

    bool string(std::string& out) { return common::readJsonString(s_, at_, out); }

    std::string_view s_;
    std::size_t at_ = 0;
    std::string scratch_;
};

}  // namespace

std::optional<Request> readRequestText(std::string_view text) {
    if (!common::isValidUtf8(text)) return std::nullopt;
    Request r;
    if (!Reader(text).request(r)) return std::nullopt;
    return r;
}

}  // namespace tolvo::cli::config
