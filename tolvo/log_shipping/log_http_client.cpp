#include "log_shipping/log_http_client.h"

#include <curl/curl.h>

#include <QThreadPool>

#include "core/event_loop.h"

namespace tolvo {

namespace {

size_t collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

HttpFailure::Kind kindOf(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SSL_CONNECT_ERROR:
            return HttpFailure::Kind::socket;
        default:
            return HttpFailure::Kind::protocol;
    }
}

HttpPostOutcome perform(const std::string& url, const LogHttpHeaders& headers, const std::string& body,
                        long timeoutMs) {
    CURL* curl = curl_easy_init();
    if (!curl) return HttpFailure{HttpFailure::Kind::other, "cannot create an HTTP handle"};
    curl_slist* list = nullptr;
    for (const auto& [k, v] : headers) list = curl_slist_append(list, (k + ": " + v).c_str());
    std::string response;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    const CURLcode code = curl_easy_perform(curl);
    HttpPostOutcome outcome;
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        outcome = HttpReply{static_cast<int>(status), std::move(response)};
    } else {
        outcome = HttpFailure{kindOf(code), curl_easy_strerror(code)};
    }
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return outcome;
}

QThreadPool& pushPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;  // lives for the process: workers may outlast their callers
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

}  // namespace

CurlLogHttpClient::CurlLogHttpClient(long hardTimeoutMs) : hardTimeoutMs_(hardTimeoutMs) {
    static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)initialised;
}

Future<HttpPostOutcome> CurlLogHttpClient::post(const std::string& url, const LogHttpHeaders& headers,
                                                const std::string& body) {
    if (closed_->load()) {
        return makeReadyFuture(HttpPostOutcome(HttpFailure{HttpFailure::Kind::protocol, "Client is already closed"}));
    }
    Promise<HttpPostOutcome> promise;
    startOnPool(pushPool(), [promise, url, headers, body, timeout = hardTimeoutMs_] {
        promise.resolve(perform(url, headers, body, timeout));
    });
    return promise.future();
}

}  // namespace tolvo
