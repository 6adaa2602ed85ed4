#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/http/headers.h"

namespace tolvo::cli::http {

class CookieJar;

// A transfer handle that keeps its connections open from one transfer to the next, so the
// requests one thread sends reuse them. Owned and used by one thread.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void* handle() const { return handle_; }

private:
    void* handle_ = nullptr;  // CURL*
};

inline constexpr std::size_t kDefaultMaxBodyBytes = 100u * 1024u * 1024u;

// One HTTP exchange as libcurl performs it.
struct DigestCredentials {
    std::string username;
    std::string password;
    bool operator==(const DigestCredentials&) const = default;
};

struct TransferSpec {
    std::string method;  // upper-case
    std::string url;
    HeaderMap headers;
    std::optional<std::string> body;
    std::chrono::nanoseconds timeout{0};  // 0: none
    // How long the response may keep still once the request has been sent: no byte of it for this
    // long ends the exchange (the request tab's "Request Timeout"). 0: no such limit.
    std::chrono::nanoseconds receiveTimeout{0};
    bool followRedirects = false;  // at most maxRedirects redirects when set
    // Hops followed at most; the answer of the last one is the exchange's answer, as on Send.
    int maxRedirects = 9;
    bool verifyPeer = true;                       // false: the server's certificate and name are not checked
    std::chrono::milliseconds connectTimeout{0};  // 0: libcurl's own
    // CURLOPT_SSLVERSION's lowest and highest versions; 0: libcurl's own range.
    long tlsRange = 0;
    struct ClientCertificate {
        std::string certificatePath, keyPath, passphrase, type;  // type: PEM, DER or P12
    };
    std::optional<ClientCertificate> clientCertificate;
    // The request's own proxy, over the environment's; its bypass list as the request settings have it.
    struct Proxy {
        std::string address;  // "http://host:port", "socks5h://host:port", ...
        std::optional<std::pair<std::string, std::string>> credentials;
        std::vector<std::string> bypassList;
    };
    std::optional<Proxy> proxy;
    bool compression = true;             // false: no encoding is asked for, and none is decoded
    std::int64_t maxResponseSizeMB = 0;  // a response announcing or bringing more is refused; 0: none
    CookieJar* jar = nullptr;            // cookies, DNS answers and TLS sessions of the run
    Connection* connection = nullptr;    // nullptr: a handle of its own, closed after the transfer
    std::size_t maxBodyBytes = kDefaultMaxBodyBytes;
    // Headers the auth scheme filled with credentials (an API key's own name), which stay behind,
    // as Authorization, Cookie and the like do, when a redirect leaves the origin.
    std::vector<std::string> credentialHeaders;
    // Digest credentials answered to the server's challenge; dropped, as credential headers are,
    // when a redirect leaves the origin.
    std::optional<DigestCredentials> digest;
    // Set while the exchange goes on: the exchange ends at once, as cancelled (a run that was
    // stopped). nullptr: it runs to its end.
    const std::atomic<bool>* cancelled = nullptr;
};

struct TransferResponse {
    int statusCode = 0;
    std::string statusText;  // the final status line's text after the code; empty when it has none
    // The final response's headers in arrival order, names in canonical form.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::nanoseconds headTime{0};  // until the final response head arrived
    bool truncated = false;                // the body was cut at maxBodyBytes
};

// What stopped an exchange that brought no usable response.
enum class FailureKind {
    refused,                    // the client refused the request before any connection: it never left
    connection,                 // no connection: refused, unreachable, a name not resolved, reset
    connectTimeout,             // the time-out ran out before the connection stood
    responseTimeout,            // the time-out ran out once the connection stood
    receiveTimeout,             // the response kept still longer than the receive time-out allows
    certificate,                // the server's certificate was not trusted
    clientCertificate,          // the request's own certificate cannot be shown: it never left
    clientCertificateRequired,  // the server asked for a client certificate the request has none of
    tls,                        // another failure of the TLS handshake
    malformedResponse,          // the response head was cut off or had no end, or the answer is no HTTP
    incompleteBody,             // the body ended before the length its head announced
    accessToken,                // an OAuth 2.0 token the run cannot get or renew: it never left
    cancelled,                  // the run was stopped while the exchange went on
    other,
};

struct TransferError {
    enum class Stage { Create, Send, ReadBody };
    Stage stage;
    std::string text;
    FailureKind kind = FailureKind::other;
};

// Sends the request. Proxies come from HTTP_PROXY / HTTPS_PROXY / NO_PROXY in
// either letter case; loopback hosts never use a proxy. Every encoding it can
// decode is asked for (unless the request names its own Accept-Encoding) and an
// answer in one of them is decoded either way. A header name or value
// holding a line break or NUL is refused before anything is sent. Redirects are
// followed one hop at a time; a hop to another host or port, or from https to
// http, carries no credentials. A response whose head is cut off is an error.
std::expected<TransferResponse, TransferError> perform(const TransferSpec& spec);

// The proxy for a URL by the environment; the empty text for none.
std::string proxyFor(const std::string& url);

// Whether a request settings' bypass list sends `url` past its proxy: an entry is a host, which
// also covers its sub-domains, or "*." and a domain, which covers the domain and its sub-domains.
bool proxyBypassed(const std::string& url, const std::vector<std::string>& bypassList);

}  // namespace tolvo::cli::http
