/*
 * Runs plain HTTP exchanges over libcurl, either collecting the whole reply or handing the body on
 * as it arrives. Both ways set up an Exchange, whose static callbacks get the object back through
 * the user-data pointer and record headers, body and the reason for stopping. The collecting way
 * blocks in a single libcurl call and is bounded only by the request's time-out. The streaming way
 * drives a multi handle in a loop, so that a cancelled scope can interrupt it.
 */
#include "http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "common/text/ascii_case.h"

namespace tolvo::bridge {
namespace {

// The result is a view into the argument's bytes and must not outlive them.
std::string_view trimAscii(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// One libcurl easy handle with the options every bridge request shares.
class Exchange {
public:
    explicit Exchange(const HttpRequest& request) : request_(request), handle_(curl_easy_init()) {
        // An empty buffer later tells failure() that libcurl wrote no detail of its own.
        errorText_[0] = '\0';
        for (const auto& h : request.headers) headerList_ = curl_slist_append(headerList_, h.c_str());
        if (request.method == "POST") {
            // No "Expect: 100-continue" round trip for large bodies.
            headerList_ = curl_slist_append(headerList_, "Expect:");
            curl_easy_setopt(handle_, CURLOPT_POST, 1L);
            // libcurl keeps this pointer and does not copy the body, so the request must outlive
            // the transfer. The explicit size lets the body contain zero bytes.
            curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
        curl_easy_setopt(handle_, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(handle_, CURLOPT_PROXY, "");  // loopback traffic never goes through a proxy
        curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from using signals for its time-outs, which matters in a process with
        // several threads.
        curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headerList_);
        curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorText_);
        curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &Exchange::onHeaderLine);
        // The handle now holds pointers to this object and its error buffer, which is why an
        // Exchange can be neither copied nor assigned.
        curl_easy_setopt(handle_, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &Exchange::onBodyBytes);
        curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
        if (request.timeout.count() > 0)
            curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    }
    ~Exchange() {
        // The handle refers to the header list, so it goes first.
        curl_easy_cleanup(handle_);
        curl_slist_free_all(headerList_);
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    CURL* handle() { return handle_; }
    HttpResponse& response() { return response_; }
    void streamTo(const StreamCallbacks* callbacks) { stream_ = callbacks; }
    bool headersReceived() const { return headersReceived_; }
    bool stoppedByCaller() const { return stoppedByCaller_; }

    // The failure in the words of the request: `Post "http://...": Connection refused`.
    Error failure(CURLcode code) const {
        std::string verb = request_.method == "POST" ? "Post" : "Get";
        // Tested before the libcurl code, which would only report a failed write. The flags say
        // that the server was reached, that input has not ended and that the reply was too large.
        if (tooLarge_) {
            return Error{verb + " \"" + request_.url + "\": the reply is larger than " +
                             std::to_string(request_.maxBodyBytes) + " bytes and was not read",
                         true, false, true};
        }
        const std::string detail = errorText_[0] != '\0' ? errorText_ : curl_easy_strerror(code);
        return Error{verb + " \"" + request_.url + "\": " + detail, mayHaveReached(code)};
    }

private:
    // Only failures before a connection stood mean the request surely never arrived.
    bool mayHaveReached(CURLcode code) const {
        // A time-out counts as undelivered only if no connection was made: a connect time of 0
        // gives false, 300 microseconds gives true. Codes not listed give true, because a wrong
        // false could let a request be sent twice.
        switch (code) {
            case CURLE_COULDNT_CONNECT:
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
            case CURLE_URL_MALFORMAT:
            case CURLE_UNSUPPORTED_PROTOCOL:
                return false;
            default: {
                curl_off_t connectTime = 0;
                curl_easy_getinfo(handle_, CURLINFO_CONNECT_TIME_T, &connectTime);
                return code != CURLE_OPERATION_TIMEDOUT || connectTime > 0;
            }
        }
    }

    static size_t onHeaderLine(char* data, size_t size, size_t count, void* self) {
        auto* exchange = static_cast<Exchange*>(self);
        const std::string_view line(data, size * count);
        exchange->handleHeaderLine(line);
        return size * count;
    }

    void handleHeaderLine(std::string_view line) {
        if (line.starts_with("HTTP/")) {
            response_.headers.clear();  // a new response (after an interim 1xx)
            return;
        }
        if (trimAscii(line).empty()) {
            // A blank line ends a block of headers. After a 103 and then a 200, the first block is
            // passed over and onHeaders gets 200; the flag keeps it to one call per exchange.
            curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &response_.status);
            if (response_.status >= 200 && !headersReceived_) {
                headersReceived_ = true;
                if (stream_ != nullptr && stream_->onHeaders) stream_->onHeaders(response_.status);
            }
            return;
        }
        // Only the first colon separates, so "Host: a:80" gives "Host" and "a:80".
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return;
        response_.headers.emplace_back(std::string(trimAscii(line.substr(0, colon))),
                                       std::string(trimAscii(line.substr(colon + 1))));
    }

    static size_t onBodyBytes(char* data, size_t size, size_t count, void* self) {
        auto* exchange = static_cast<Exchange*>(self);
        const std::string_view bytes(data, size * count);
        if (exchange->stream_ == nullptr) {
            const auto limit = exchange->request_.maxBodyBytes;
            // Checked before appending, so the stored body never exceeds the limit: with a limit
            // of 16 and 10 bytes held, 6 more are taken and 7 are refused. Streamed bodies are not
            // subject to this limit.
            if (limit > 0 && exchange->response_.body.size() + bytes.size() > limit) {
                exchange->tooLarge_ = true;
                exchange->response_.body.clear();
                return 0;
            }
            exchange->response_.body.append(bytes);
            return bytes.size();
        }
        // Returning fewer bytes than were offered makes libcurl end the transfer with a write
        // error. The flag lets the caller of performStream tell this stop from a broken
        // connection.
        if (!exchange->stream_->onBody(bytes)) {
            exchange->stoppedByCaller_ = true;
            return 0;
        }
        return bytes.size();
    }

    const HttpRequest& request_;
    CURL* handle_;
    curl_slist* headerList_ = nullptr;
    char errorText_[CURL_ERROR_SIZE];
    HttpResponse response_;
    // Null means that the body is collected in response_; streamTo() must therefore be called
    // before the transfer starts.
    const StreamCallbacks* stream_ = nullptr;
    bool headersReceived_ = false;
    bool stoppedByCaller_ = false;
    bool tooLarge_ = false;
};

}  // namespace

std::string HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (common::equalsIgnoringAsciiCase(key, name)) return value;
    }
    // A missing header and one with an empty value look the same to the caller.
    return {};
}

std::string loopbackUrl(std::string_view port, std::string_view path) {
    return "http://127.0.0.1:" + std::string(port) + std::string(path);
}

// Only transport failures become an Error; a reply with status 404 or 500 is returned like any
// other.
std::expected<HttpResponse, Error> performRequest(const HttpRequest& request) {
    Exchange exchange(request);
    const CURLcode code = curl_easy_perform(exchange.handle());
    if (code != CURLE_OK) return std::unexpected(exchange.failure(code));
    curl_easy_getinfo(exchange.handle(), CURLINFO_RESPONSE_CODE, &exchange.response().status);
    return std::move(exchange.response());
}

StreamOutcome performStream(const HttpRequest& request, CancelScope& scope, const StreamCallbacks& callbacks) {
    Exchange exchange(request);
    exchange.streamTo(&callbacks);
    // Shared with the wake-up callback, which may still run on another thread after we are done.
    std::shared_ptr<CURLM> multi(curl_multi_init(), &curl_multi_cleanup);
    curl_multi_add_handle(multi.get(), exchange.handle());
    // If the scope is already cancelled, the wake-up runs here and the loop below ends on its
    // first check, before anything is sent.
    const int wake = scope.onCancel([multi] { curl_multi_wakeup(multi.get()); });

    StreamOutcome outcome;
    CURLcode result = CURLE_OK;
    bool finished = false;
    while (!finished) {
        if (scope.cancelled()) {
            outcome.cancelled = true;
            break;
        }
        int running = 0;
        // The header and body callbacks run inside this call, on the calling thread.
        curl_multi_perform(multi.get(), &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                finished = true;
            }
        }
        // Sleeps until there is traffic, a wake-up or one second has passed. A wake-up sent
        // between the check above and this call is not lost: it makes the poll return at once.
        if (!finished) curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
    scope.removeOnCancel(wake);
    // The easy handle must leave the multi handle before Exchange cleans it up.
    curl_multi_remove_handle(multi.get(), exchange.handle());

    outcome.headersReceived = exchange.headersReceived();
    outcome.stoppedByCaller = exchange.stoppedByCaller();
    // Cancellation wins over the libcurl result, which is still CURLE_OK when the loop is left
    // early.
    if (outcome.cancelled)
        outcome.error = Error{"context canceled", true};
    else if (result != CURLE_OK)
        outcome.error = exchange.failure(result);
    return outcome;
}

}  // namespace tolvo::bridge
