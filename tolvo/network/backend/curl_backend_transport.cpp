/*
 * Runs one blocking HTTP exchange per call on a fresh libcurl handle and turns the outcome into a
 * response or a BackendError. libcurl calls onHeader, onBody and onProgress with an Exchange on
 * perform's stack, which gathers the answer and records why onProgress ended a transfer. After
 * curl_easy_perform returns, perform reads that record to tell a quit from a stalled upload or a
 * stalled answer. An HTTP status such as 500 is still a response here, not an error.
 */
#include "network/backend/curl_backend_transport.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "common/json/bounded_json.h"
#include "core/reserved_host.h"
#include "core/stopped_transfers.h"

namespace tolvo {

namespace {

using SteadyClock = std::chrono::steady_clock;

// call_once makes threads that race for the first request wait until libcurl's global set-up has
// finished.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Exchange {
    const BackendRequest* request = nullptr;
    std::string body;
    HttpHeaders headers;
    // Send and receive progress, to tell a stalled upload from a stalled answer.
    curl_off_t lastUp = -1, lastDown = -1;
    // The counters start at -1, which no real count equals, so the first progress call restarts
    // this clock.
    SteadyClock::time_point lastActivity = SteadyClock::now();
    std::optional<BackendErrorKind> stalled;
    bool stopped = false;  // ended by the application's quit
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    static_cast<Exchange*>(user)->body.append(data, size * count);
    // Returning any other number than was handed in makes libcurl fail the transfer.
    return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    // libcurl does not end the header text with a NUL, so the length has to be given.
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.starts_with("HTTP/")) {
        ex->headers = {};  // a new answer (after 100 Continue or a redirect)
    } else if (const auto colon = line.find(':'); colon != std::string::npos) {
        auto value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        ex->headers.add(line.substr(0, colon), value);
    }
    return size * count;
}

// libcurl calls this repeatedly, also while nothing moves, which is what lets a stall be noticed.
// A return value other than 0 ends the transfer with CURLE_ABORTED_BY_CALLBACK.
int onProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
    (void)dlTotal;
    auto* ex = static_cast<Exchange*>(user);
    if (StoppedTransfers::now()) {
        ex->stopped = true;
        return 1;
    }
    const auto now = SteadyClock::now();
    // Any byte moved in either direction restarts the clock, so a slow but steady transfer is not
    // cut off however long it takes in all.
    if (ulNow != ex->lastUp || dlNow != ex->lastDown) {
        ex->lastUp = ulNow;
        ex->lastDown = dlNow;
        ex->lastActivity = now;
        return 0;
    }
    // With 400 of 1000 bytes sent the send limit applies; at 1000 of 1000, or with no body, the
    // wait is for the answer and the receive limit applies.
    const bool sending = ulTotal > 0 && ulNow < ulTotal;
    const auto limit = sending ? ex->request->timeouts.send : ex->request->timeouts.receive;
    // A limit of 0 turns the stall check off.
    if (limit.count() > 0 && now - ex->lastActivity >= limit) {
        ex->stalled = sending ? BackendErrorKind::sendTimeout : BackendErrorKind::receiveTimeout;
        return 1;
    }
    return 0;
}

// Text that is no JSON comes back as a JSON string, so an HTML error page still reaches the caller
// through data.
nlohmann::json decodeBody(const std::string& body) {
    if (body.empty()) return nullptr;
    auto parsed = common::parseJson<nlohmann::json>(body, false);
    if (parsed.is_discarded()) return body;
    return parsed;
}

BackendError transportError(const BackendRequest& request, BackendErrorKind kind, std::string message,
                            std::string cause = {}) {
    BackendError e;
    e.kind = kind;
    e.message = std::move(message);
    e.request = request;
    e.cause = std::move(cause);
    return e;
}

BackendError stoppedError(const BackendRequest& request) {
    return transportError(request, BackendErrorKind::cancel, "The request was cancelled: Tolvo is quitting");
}

BackendErrorKind kindOfCurlFailure(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            // The connect limit is the one time-out given to libcurl, so this code stands for a
            // slow connection; stalls come through onProgress instead.
            return BackendErrorKind::connectionTimeout;
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return BackendErrorKind::connectionError;
        default:
            return BackendErrorKind::unknown;
    }
}

}  // namespace

BackendResult CurlBackendTransport::perform(const BackendRequest& request) {
    // A reserved ".invalid" name is the build's way of naming no backend: it is not looked up.
    if (!namesUsableHost(request.url()))
        return std::unexpected(
            transportError(request, BackendErrorKind::connectionError, "No backend is set up for this copy of Tolvo"));
    // Keeps a request that begins during the quit from opening a connection; onProgress stops the
    // ones already running.
    if (StoppedTransfers::now()) return std::unexpected(stoppedError(request));
    initCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return std::unexpected(transportError(request, BackendErrorKind::unknown, "Cannot start a transfer"));
    CURL* h = curl.get();

    Exchange ex;
    ex.request = &request;
    const std::string url = request.url();
    // CURLOPT_POSTFIELDS keeps the pointer and copies nothing, so this string has to live until
    // curl_easy_perform returns.
    const std::string payload = request.data ? request.data->dump() : std::string();
    char errorText[CURL_ERROR_SIZE] = {0};

    curl_slist* headerList = nullptr;
    for (const auto& [name, value] : request.headers.entries())
        headerList = curl_slist_append(headerList, (name + ": " + value).c_str());
    // A name without a value removes the header libcurl would add by itself. With "Expect:
    // 100-continue" a larger body would first wait for an interim answer.
    headerList = curl_slist_append(headerList, "Expect:");
    // libcurl uses the list without copying it, so it must not be freed before the transfer ends.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerGuard(headerList, &curl_slist_free_all);

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    // Keeps libcurl from using signals for its time-outs, which do not work well with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // For libcurl 0 means its built-in connect limit, not an unlimited wait.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeouts.connect.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
    // Progress calls are off by default; without this line neither a stall nor the quit would end
    // a running transfer.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
    if (request.method == "HEAD") {
        // Setting just the method word to HEAD would leave libcurl waiting for a body that does
        // not come.
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.data) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    } else if (request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
        // A body-less write still says "Content-Length: 0", or servers wait for a body.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    }

    const CURLcode code = curl_easy_perform(h);
    // The two aborts by callback are handled before the general failure branch, which would report
    // them as unknown.
    if (code == CURLE_ABORTED_BY_CALLBACK && ex.stopped) return std::unexpected(stoppedError(request));
    if (code == CURLE_ABORTED_BY_CALLBACK && ex.stalled) {
        const bool sending = *ex.stalled == BackendErrorKind::sendTimeout;
        const auto limit = sending ? request.timeouts.send : request.timeouts.receive;
        return std::unexpected(transportError(
            request, *ex.stalled,
            std::string(sending ? "The request took longer than " : "The connection received nothing for ") +
                std::to_string(limit.count()) + " ms"));
    }
    if (code != CURLE_OK) {
        // libcurl does not fill the buffer for each failure, so its general text for the code
        // stands in.
        const std::string cause = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
        const auto kind = kindOfCurlFailure(code);
        const std::string message =
            kind == BackendErrorKind::connectionTimeout
                ? "The connection took longer than " + std::to_string(request.timeouts.connect.count()) + " ms"
                : cause;
        return std::unexpected(transportError(request, kind, message, cause));
    }

    // libcurl writes the status through a pointer to long, so an int would not do here.
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    BackendResponse response;
    response.statusCode = static_cast<int>(status);
    response.headers = std::move(ex.headers);
    // Has to come before the next line, which moves the body text away.
    response.data = decodeBody(ex.body);
    response.body = std::move(ex.body);
    response.request = request;
    return response;
}

}  // namespace tolvo
