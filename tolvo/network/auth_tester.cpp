#include "network/auth_tester.h"

#include "network/curl_transport.h"

namespace tolvo {

namespace {

// The tester's one interceptor: requests, answers and errors go through unchanged.
class PassErrorsOnInterceptor : public HttpInterceptor {
public:
    HttpResult onError(HttpError error) override { return std::unexpected(std::move(error)); }
};

}  // namespace

AuthTester::AuthTester(std::shared_ptr<HttpTransport> transport)
    : client_(transport ? std::move(transport) : std::make_shared<CurlTransport>()) {
    configureDio();
}

void AuthTester::configureDio() {
    options_.connectTimeout = kTimeout;
    options_.receiveTimeout = kTimeout;
    options_.sendTimeout = kTimeout;
    client_.addInterceptor(std::make_shared<PassErrorsOnInterceptor>());
}

HttpResult AuthTester::send(HttpRequest request) {
    HttpTransferScope scope(options_);
    return client_.send(std::move(request));
}

}  // namespace tolvo
