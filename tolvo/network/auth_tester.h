#pragma once

#include <chrono>
#include <memory>

#include "network/http_chain.h"
#include "network/transfer_options.h"

namespace tolvo {

// The HTTP client of the authentication tester that collection and folder tabs own. It is a
// client of its own, apart from the shared request client: every exchange waits at most
// 10 seconds to connect, to send the request and for the next bytes of the answer, and its one
// interceptor passes every error on as it came.
class AuthTester {
public:
    static constexpr std::chrono::seconds kTimeout{10};

    // `transport` is libcurl when empty.
    explicit AuthTester(std::shared_ptr<HttpTransport> transport = nullptr);

    HttpClient& client() { return client_; }
    const TransferOptions& transferOptions() const { return options_; }

    // Sends through the tester's client under its time-outs. Blocks: call it off the UI thread.
    HttpResult send(HttpRequest request);

private:
    void configureDio();

    HttpClient client_;
    TransferOptions options_;
};

}  // namespace tolvo
