#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "network/http_chain.h"
#include "network/transfer_options.h"

namespace tolvo {

class CurlHandleShelf;

// One execution's transfer: its options and the one libcurl handle that every
// exchange of the execution (redirect hops, retries, handshake legs) reuses.
// While a scope lives, sends made on the same thread go through it; scopes nest.
class HttpTransferScope {
public:
    explicit HttpTransferScope(TransferOptions options);
    ~HttpTransferScope();
    HttpTransferScope(const HttpTransferScope&) = delete;
    HttpTransferScope& operator=(const HttpTransferScope&) = delete;

    static HttpTransferScope* current();

    const TransferOptions& options() const { return options_; }
    TransferOptions& options() { return options_; }
    // The CURL easy handle, made on first use, or taken from `shelf` (which then gets it back
    // when the scope ends).
    void* handle(const std::shared_ptr<CurlHandleShelf>& shelf = nullptr);

private:
    TransferOptions options_;
    void* handle_ = nullptr;
    std::shared_ptr<CurlHandleShelf> shelf_;
    HttpTransferScope* previous_ = nullptr;
};

// Sends one exchange with libcurl: when the request asks for it, it follows redirects one hop
// at a time (see HttpRequest::followRedirects), and keeps a connection pool that only transfers
// with the plain defaults share.
class CurlTransport : public HttpTransport {
public:
    CurlTransport();
    ~CurlTransport() override;

    HttpResult perform(const HttpRequest& request) override;

private:
    HttpResult performHop(HttpTransferScope& scope, const HttpRequest& request,
                          std::optional<std::chrono::steady_clock::time_point> deadline);

    // The shared connection pool, with the easy handles of ended transfers that used it.
    std::shared_ptr<CurlHandleShelf> pool_;
};

// The proxy of the system for `url`, as this platform keeps it: http_proxy or https_proxy by the
// URL's scheme (or their upper-case forms), with the hosts of no_proxy that go direct.
struct SystemProxy {
    std::string address;
    std::string noProxy;
};
std::optional<SystemProxy> systemProxyFor(const std::string& url);
// True when the host of `url` is covered by an entry of the bypass list ("*.example.com", "example.com").
bool proxyBypassed(const std::string& url, const std::vector<std::string>& bypassList);
// The response size limit's message.
std::string responseTooLargeMessage(double sizeMb, std::int64_t limitMb);
// A header name or value that would let text escape into another header line or the request line.
bool hasLineBreakOrNul(const std::string& text);

}  // namespace tolvo
