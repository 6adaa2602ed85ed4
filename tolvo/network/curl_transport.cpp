#include "network/curl_transport.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/http/client_certificate.h"
#include "common/http/content_coding.h"
#include "common/http/failure_names.h"
#include "common/http/redirect_policy.h"
#include "common/http/response_head.h"
#include "common/http/transport_rules.h"
#include "common/text/ascii_case.h"
#include "common/text/utf8.h"
#include "core/stopped_transfers.h"
#include "network/request_building.h"
#include "network/trusted_roots.h"

namespace tolvo {
namespace {

thread_local HttpTransferScope* currentScope = nullptr;

using SteadyClock = std::chrono::steady_clock;

void initCurlOnce() {
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

// Why a callback stopped the transfer.
enum class AbortReason {
    none,
    cancelled,
    sendTimeout,
    receiveTimeout,
    totalTimeout,
    tooLarge,
    headTooLarge,
    capped,
    badEncoding,  // the body is not in its Content-Encoding
};

struct Exchange {
    const TransferOptions* options = nullptr;
    std::int64_t limitBytes = 0;  // the settings' limit: a larger response is refused
    std::int64_t capBytes = 0;    // without one: a larger body is cut here
    HttpResponse response;
    http_head::ResponseHeadWatch head;
    std::int64_t bodyBytes = 0;
    AbortReason abort = AbortReason::none;
    std::int64_t abortSize = 0;
    SteadyClock::time_point started = SteadyClock::now();
    std::optional<SteadyClock::time_point> deadline;  // the end of the attempt's total time
    std::optional<SteadyClock::time_point> sendStarted;
    std::optional<SteadyClock::time_point> lastActivity;  // set once the request is out
    curl_off_t lastDownloaded = 0;
    CURL* easy = nullptr;
    // The body's Content-Encoding undone as it arrives, made at its first bytes.
    std::optional<http_wire::ContentDecoder> decoder;
    bool decoderChosen = false;
};

// Header bytes outside UTF-8 (servers still send Latin-1 file names and cookies) read as Latin-1,
// so that every later use of the response (storing, showing, JSON) takes text.
std::string headerText(std::string_view bytes) {
    return common::toValidUtf8(bytes, common::Utf8Repair::latin1);
}

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool overLimit(const Exchange& ex, std::int64_t bytes) {
    return ex.limitBytes > 0 && bytes > ex.limitBytes;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    const size_t total = size * count;
    std::string line = headerText(std::string_view(data, total));
    if (ex.lastActivity) ex.lastActivity = SteadyClock::now();
    if (!ex.head.line(line)) {
        ex.abort = AbortReason::headTooLarge;
        return 0;
    }
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response starts (after an interim 1xx answer): only the last one counts.
        ex.response.headers = HttpHeaders{};
        const auto firstSpace = line.find(' ');
        const auto secondSpace = firstSpace == std::string::npos ? std::string::npos : line.find(' ', firstSpace + 1);
        ex.response.statusMessage = secondSpace == std::string::npos ? "" : trimmed(line.substr(secondSpace + 1));
        return total;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos) return total;
    std::string name = trimmed(line.substr(0, colon));
    std::string value = trimmed(line.substr(colon + 1));
    if (headerNameEquals(name, "content-length")) {
        std::int64_t length = 0;
        const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
        if (ec == std::errc() && overLimit(ex, length)) {
            ex.abort = AbortReason::tooLarge;
            ex.abortSize = length;
            return 0;
        }
    }
    ex.response.headers.add(std::move(name), std::move(value));
    return total;
}

// Takes one piece of the decoded body; false when the transfer is to stop.
bool takeBody(Exchange& ex, std::string_view piece) {
    const size_t total = piece.size();
    const char* data = piece.data();
    ex.bodyBytes += static_cast<std::int64_t>(total);
    if (overLimit(ex, ex.bodyBytes)) {
        ex.abort = AbortReason::tooLarge;
        ex.abortSize = ex.bodyBytes;
        return false;
    }
    if (ex.capBytes > 0 && ex.bodyBytes > ex.capBytes) {
        ex.response.body.append(data, total - static_cast<size_t>(ex.bodyBytes - ex.capBytes));
        ex.response.bodyTruncated = true;
        ex.abort = AbortReason::capped;
        return false;
    }
    ex.response.body.append(data, total);
    return true;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    const size_t total = size * count;
    if (!ex.decoderChosen) {
        ex.decoderChosen = true;
        const auto coding = ex.response.headers.get("content-encoding");
        if (ex.options->compression && coding) {
            const std::int64_t bound = ex.limitBytes > 0 ? ex.limitBytes : ex.capBytes;
            ex.decoder.emplace(*coding,
                               bound > 0 ? static_cast<std::size_t>(bound) : std::numeric_limits<std::size_t>::max());
            if (!ex.decoder->decodes()) ex.decoder.reset();
        }
    }
    if (!ex.decoder) return takeBody(ex, std::string_view(data, total)) ? total : 0;
    std::string decoded;
    if (!ex.decoder->feed(std::string_view(data, total), decoded)) {
        ex.abort = AbortReason::badEncoding;
        return 0;
    }
    return takeBody(ex, decoded) ? total : 0;
}

// What arrived on the wire, before decoding: a compressed body that decodes to little is bounded too.
bool receivedTooMuch(Exchange& ex, curl_off_t received) {
    if (overLimit(ex, received)) {
        ex.abort = AbortReason::tooLarge;
        ex.abortSize = received;
        return true;
    }
    if (ex.capBytes > 0 && received > ex.capBytes) {
        ex.response.bodyTruncated = true;
        ex.abort = AbortReason::capped;
        return true;
    }
    return false;
}

bool exceeded(SteadyClock::time_point since, std::chrono::milliseconds limit, SteadyClock::time_point now) {
    return limit.count() > 0 && now - since > limit;
}

int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t uploadTotal, curl_off_t uploaded) {
    auto& ex = *static_cast<Exchange*>(user);
    const auto now = SteadyClock::now();
    if ((ex.options->cancel && ex.options->cancel->isCancelled()) || StoppedTransfers::now()) {
        ex.abort = AbortReason::cancelled;
        return 1;
    }
    if (ex.deadline && now >= *ex.deadline) {
        ex.abort = AbortReason::totalTimeout;
        return 1;
    }
    if (receivedTooMuch(ex, downloaded)) return 1;
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(ex.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (pretransfer <= 0) return 0;  // still connecting: the connect time-out applies
    if (!ex.sendStarted) ex.sendStarted = now;
    const bool sent = uploadTotal <= 0 || uploaded >= uploadTotal;
    if (!sent) {
        if (exceeded(*ex.sendStarted, ex.options->sendTimeout, now)) {
            ex.abort = AbortReason::sendTimeout;
            return 1;
        }
        return 0;
    }
    if (!ex.lastActivity || downloaded != ex.lastDownloaded) {
        ex.lastActivity = now;
        ex.lastDownloaded = downloaded;
        return 0;
    }
    if (exceeded(*ex.lastActivity, ex.options->receiveTimeout, now)) {
        ex.abort = AbortReason::receiveTimeout;
        return 1;
    }
    return 0;
}

X509* bundledRoot() {
    static X509* root = [] {
        BIO* bio = BIO_new_mem_buf(bundledRootCertificatePem(), -1);
        X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        return cert;
    }();
    return root;
}

// Every handshake is watched for a server that asks for a client certificate; the bundled root is
// trusted where the server's certificate is checked and the request shows no certificate of its own.
CURLcode prepareTls(CURL*, void* sslContext, void* addRoot) {
    if (X509* root = addRoot ? bundledRoot() : nullptr)
        X509_STORE_add_cert(SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext)), root);
    http_failure::watchCertificateRequests(sslContext);
    return CURLE_OK;
}

std::string proxyUrl(const ProxyRoute& proxy) {
    const char* scheme = proxy.type == ProxyType::https    ? "https://"
                         : proxy.type == ProxyType::socks5 ? "socks5h://"
                                                           : "http://";
    return scheme + proxy.host + ":" + std::to_string(proxy.port);
}

std::string urlPart(const std::string& url, CURLUPart which) {
    CURLU* u = curl_url();
    std::string text;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(u, which, &part, 0) == CURLUE_OK) text = part;
        curl_free(part);
    }
    curl_url_cleanup(u);
    return text;
}

std::string hostOf(const std::string& url) {
    std::string host = urlPart(url, CURLUPART_HOST);
    if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    return common::asciiLower(host);
}

std::string environmentValue(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
    return {};
}

}  // namespace

std::optional<SystemProxy> systemProxyFor(const std::string& url) {
    const bool https = common::asciiLower(urlPart(url, CURLUPART_SCHEME)) == "https";
    SystemProxy proxy;
    proxy.address =
        https ? environmentValue({"https_proxy", "HTTPS_PROXY"}) : environmentValue({"http_proxy", "HTTP_PROXY"});
    if (proxy.address.empty()) return std::nullopt;
    proxy.noProxy = environmentValue({"no_proxy", "NO_PROXY"});
    return proxy;
}

bool proxyBypassed(const std::string& url, const std::vector<std::string>& bypassList) {
    return !bypassList.empty() && http_rules::bypassesProxy(hostOf(url), bypassList);
}

std::string responseTooLargeMessage(double sizeMb, std::int64_t limitMb) {
    return http_failure::responseTooLarge(sizeMb, limitMb);
}

bool hasLineBreakOrNul(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// A connection pool that transfers with the plain defaults share, and the easy handles of ended
// transfers that used it: a handle made costs more than the request it carries to a nearby
// server. A kept handle has its options reset; what libcurl keeps on it (the pool it is attached
// to, the DNS and TLS session caches) is what any transfer of the pool may share.
class CurlHandleShelf {
public:
    CurlHandleShelf() {
        share_ = curl_share_init();
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlHandleShelf::lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlHandleShelf::unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    ~CurlHandleShelf() {
        // Handles let go of the pool before it goes.
        for (CURL* easy : idle_) curl_easy_cleanup(easy);
        curl_share_cleanup(share_);
    }
    CurlHandleShelf(const CurlHandleShelf&) = delete;
    CurlHandleShelf& operator=(const CurlHandleShelf&) = delete;

    CURLSH* share() const { return share_; }

    // A kept handle, or none.
    CURL* take() {
        std::lock_guard guard(idleLock_);
        if (idle_.empty()) return nullptr;
        CURL* easy = idle_.back();
        idle_.pop_back();
        return easy;
    }
    void giveBack(CURL* easy) {
        curl_easy_reset(easy);  // nothing of the ended transfer's options stays
        {
            std::lock_guard guard(idleLock_);
            if (idle_.size() < kKept) {
                idle_.push_back(easy);
                return;
            }
        }
        curl_easy_cleanup(easy);
    }

private:
    static constexpr std::size_t kKept = 4;  // enough for the sends that run at once

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<CurlHandleShelf*>(user)->locks_[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<CurlHandleShelf*>(user)->locks_[data].unlock();
    }

    CURLSH* share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
    std::mutex idleLock_;
    std::vector<CURL*> idle_;
};

HttpTransferScope::HttpTransferScope(TransferOptions options) : options_(std::move(options)), previous_(currentScope) {
    currentScope = this;
}

HttpTransferScope::~HttpTransferScope() {
    currentScope = previous_;
    if (!handle_) return;
    if (shelf_)
        shelf_->giveBack(static_cast<CURL*>(handle_));
    else
        curl_easy_cleanup(static_cast<CURL*>(handle_));
}

HttpTransferScope* HttpTransferScope::current() {
    return currentScope;
}

void* HttpTransferScope::handle(const std::shared_ptr<CurlHandleShelf>& shelf) {
    // A handle that served a transfer of another pool, or one of its own, goes with the scope.
    if (handle_ && shelf_ != shelf) shelf_.reset();
    if (!handle_ && shelf) {
        if (CURL* kept = shelf->take()) {
            handle_ = kept;
            shelf_ = shelf;
            return handle_;
        }
    }
    if (!handle_) {
        initCurlOnce();
        handle_ = curl_easy_init();
        shelf_ = shelf;
    }
    return handle_;
}

CurlTransport::CurlTransport() {
    initCurlOnce();
    pool_ = std::make_shared<CurlHandleShelf>();
}

CurlTransport::~CurlTransport() = default;

namespace {

// Only transfers with nothing of their own on the connection share it with others: an unchecked
// certificate, a client certificate, proxy credentials or a connection-bound login stay private.
bool mayShareConnections(const TransferOptions& o) {
    return o.verifyPeer && !o.clientCertificate && !o.proxy && !o.http11Only && o.keepAlive;
}

HttpError transferError(HttpError::Kind kind, std::string message, std::string underlying, const HttpRequest& request) {
    HttpError e{kind, std::move(message), request, std::nullopt};
    e.underlying = std::move(underlying);
    return e;
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

void applyClientCertificate(CURL* easy, const TransferOptions& o) {
    const auto& cert = *o.clientCertificate;
    const std::string type = http_failure::clientCertificateType(cert.format).value_or(common::asciiUpper(cert.format));
    curl_easy_setopt(easy, CURLOPT_SSLCERT, cert.certificatePath.c_str());
    curl_easy_setopt(easy, CURLOPT_SSLCERTTYPE, type.c_str());
    if (!cert.passphrase.empty() && type != "DER") curl_easy_setopt(easy, CURLOPT_KEYPASSWD, cert.passphrase.c_str());
    if (type == "PEM" && !cert.keyPath.empty()) curl_easy_setopt(easy, CURLOPT_SSLKEY, cert.keyPath.c_str());
}

// CURLOPT_SSLVERSION's words for a version as the lowest and as the highest one allowed.
std::pair<long, long> tlsBounds(TLSVersion version) {
    switch (version) {
        case TLSVersion::tls10:
            return {CURL_SSLVERSION_TLSv1_0, CURL_SSLVERSION_MAX_TLSv1_0};
        case TLSVersion::tls11:
            return {CURL_SSLVERSION_TLSv1_1, CURL_SSLVERSION_MAX_TLSv1_1};
        case TLSVersion::tls12:
            return {CURL_SSLVERSION_TLSv1_2, CURL_SSLVERSION_MAX_TLSv1_2};
        case TLSVersion::tls13:
            break;
    }
    return {CURL_SSLVERSION_TLSv1_3, CURL_SSLVERSION_MAX_TLSv1_3};
}

void applyTlsRange(CURL* easy, const TransferOptions& o) {
    if (!o.tlsRange) return;
    curl_easy_setopt(easy, CURLOPT_SSLVERSION,
                     tlsBounds(o.tlsRange->minimum).first | tlsBounds(o.tlsRange->maximum).second);
}

// libcurl copies the texts it is given, so they need not outlive the call.
void applyProxy(CURL* easy, const TransferOptions& o, const std::string& url) {
    const auto direct = [easy] { curl_easy_setopt(easy, CURLOPT_PROXY, ""); };  // never libcurl's own pick
    if (!o.proxy || proxyBypassed(url, o.proxy->bypassList)) return direct();
    std::string address;
    if (o.proxy->type == ProxyType::system) {
        const auto system = systemProxyFor(url);
        if (!system) return direct();
        address = system->address;
        curl_easy_setopt(easy, CURLOPT_NOPROXY, system->noProxy.c_str());
    } else {
        address = proxyUrl(*o.proxy);
    }
    curl_easy_setopt(easy, CURLOPT_PROXY, address.c_str());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (o.proxy->authenticate) {
        curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, o.proxy->username.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, o.proxy->password.c_str());
    }
}

bool isTlsFailure(CURLcode code) {
    return code == CURLE_SSL_CONNECT_ERROR || code == CURLE_SSL_CERTPROBLEM || code == CURLE_SSL_CIPHER ||
           code == CURLE_SSL_ENGINE_NOTFOUND || code == CURLE_SSL_ENGINE_SETFAILED ||
           code == CURLE_SSL_SHUTDOWN_FAILED || code == CURLE_SSL_CRL_BADFILE || code == CURLE_SSL_ISSUER_ERROR ||
           code == CURLE_SSL_CLIENTCERT;
}

// Which of libcurl's own timers ended the transfer: the connect time-out runs only until the
// connection stands, the total one (what was left of it, rounded up) until the attempt's deadline.
bool totalTimerEnded(const Exchange& ex) {
    if (!ex.deadline) return false;
    curl_off_t connectedAfter = 0;
    curl_easy_getinfo(ex.easy, CURLINFO_CONNECT_TIME_T, &connectedAfter);
    return connectedAfter > 0 || SteadyClock::now() >= *ex.deadline;
}

// What arrived of a body the connection ended in: counted as on the wire, as the head announced it.
std::string incompleteBodyMessage(const Exchange& ex) {
    long status = 0;
    curl_easy_getinfo(ex.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t received = 0;
    curl_off_t announced = -1;
    curl_easy_getinfo(ex.easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curl_easy_getinfo(ex.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    std::string answer = std::to_string(status);
    if (!ex.response.statusMessage.empty()) answer += " " + ex.response.statusMessage;
    const std::string got = std::to_string(received) + (received == 1 ? " byte" : " bytes");
    std::string what = announced >= 0 ? "after " + std::to_string(received) + " of the " + std::to_string(announced) +
                                            " body bytes its Content-Length announced"
                                      : "before the end of the body (" + got + " received)";
    return "The server answered \"" + answer + "\" but closed the connection " + what + ": the response is incomplete.";
}

// What the server did to a connection that ended without an answer, as far as libcurl's text of
// it tells (`kConnectionFailed` when it does not): libcurl reads while it sends, so a reset during
// an upload may come back as a failure to receive; the bytes sent tell the two apart.
constexpr const char* kConnectionFailed = "Connection failed";

std::string connectionFailure(CURLcode code, const Exchange& ex, const std::string& text, const HttpRequest& request) {
    const std::string lower = common::asciiLower(text);
    if (code == CURLE_GOT_NOTHING) return "the server closed the connection without sending a response";
    long osErrno = 0;
    if (ex.easy) curl_easy_getinfo(ex.easy, CURLINFO_OS_ERRNO, &osErrno);
    if (auto why = http_failure::connectFailureClause(code, osErrno, request.url, ex.options && ex.options->proxy))
        return *why;
    const bool reset = lower.find("connection reset") != std::string::npos;
    const bool closed = lower.find("broken pipe") != std::string::npos;
    if (!reset && !closed) return kConnectionFailed;
    curl_off_t uploaded = 0;
    if (ex.easy) curl_easy_getinfo(ex.easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    const bool sending =
        code == CURLE_SEND_ERROR || (request.body && uploaded < static_cast<curl_off_t>(request.body->size()));
    return std::string("the server ") + (reset ? "reset" : "closed") + " the connection " +
           (sending ? "while the request was being sent" : "before its response was complete");
}

HttpError classify(CURLcode code, const Exchange& ex, const char* detail, const HttpRequest& request) {
    std::string text = *detail ? std::string(detail) : std::string(curl_easy_strerror(code));
    AbortReason reason = ex.abort;
    // libcurl's timer may end the attempt at its deadline before the progress callback sees it.
    if (reason == AbortReason::none && code == CURLE_OPERATION_TIMEDOUT && totalTimerEnded(ex))
        reason = AbortReason::totalTimeout;
    switch (reason) {
        case AbortReason::cancelled:
            return transferError(HttpError::Kind::cancelled, "The request was cancelled", "", request);
        case AbortReason::sendTimeout:
            return transferError(HttpError::Kind::sendTimeout, "Sending the request timed out", "", request);
        case AbortReason::receiveTimeout:
            return transferError(
                HttpError::Kind::receiveTimeout,
                http_failure::receiveTimedOutClause(std::chrono::duration<double>(ex.options->receiveTimeout).count()),
                "", request);
        case AbortReason::totalTimeout:
            return transferError(
                HttpError::Kind::totalTimeout,
                "The request did not complete within its total timeout of " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(ex.options->totalTimeout).count()) +
                    "\u00a0s",
                "", request);
        case AbortReason::tooLarge:
            return transferError(
                HttpError::Kind::unknown,
                responseTooLargeMessage(static_cast<double>(ex.abortSize) / 1048576.0, ex.options->maxResponseSizeMB),
                "", request);
        case AbortReason::badEncoding:
            return transferError(HttpError::Kind::malformedResponse,
                                 std::string(http_head::kMalformed) + ": " + ex.decoder->failureText(), "", request);
        case AbortReason::none:
        case AbortReason::headTooLarge:  // told by the head's own fault
        case AbortReason::capped:
            break;
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
        // The limit the transfer was given (keep-alive off connects within five seconds), else libcurl's own.
        double limit = 300;
        if (ex.options && !ex.options->keepAlive)
            limit = 5;
        else if (ex.options && ex.options->connectTimeout.count() > 0)
            limit = static_cast<double>(ex.options->connectTimeout.count()) / 1000.0;
        return transferError(HttpError::Kind::connectionTimeout,
                             http_failure::connectTimedOutClause(request.url, limit, ex.options && ex.options->proxy),
                             text, request);
    }
    if (code == CURLE_PEER_FAILED_VERIFICATION)
        return transferError(HttpError::Kind::badCertificate, "The server's certificate was refused", text, request);
    if (isTlsFailure(code)) return transferError(HttpError::Kind::unknown, "TLS handshake failed", text, request);
    if (code == CURLE_PARTIAL_FILE)
        return transferError(HttpError::Kind::incompleteBody, incompleteBodyMessage(ex), text, request);
    if (auto malformed = http_head::malformedAnswer(code, text))
        return transferError(HttpError::Kind::malformedResponse, std::string(http_head::kMalformed) + ": " + *malformed,
                             text, request);
    if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY ||
        code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING)
        return transferError(HttpError::Kind::connectionError, connectionFailure(code, ex, text, request), text,
                             request);
    return transferError(HttpError::Kind::unknown, text, "", request);
}

std::optional<HttpError> checkRequestText(const HttpRequest& request) {
    auto bad = [&](const std::string& what) {
        return transferError(HttpError::Kind::unknown, what + " contains a line break or NUL character", "", request);
    };
    if (hasLineBreakOrNul(request.method) || request.method.find(' ') != std::string::npos) return bad("The method");
    if (hasLineBreakOrNul(request.url)) return bad("The URL");
    for (const auto& [name, value] : request.headers.entries()) {
        if (hasLineBreakOrNul(name) || name.find(':') != std::string::npos) return bad("Header name \"" + name + "\"");
        if (hasLineBreakOrNul(value)) return bad("The value of header \"" + name + "\"");
    }
    return std::nullopt;
}

}  // namespace

HttpResult CurlTransport::perform(const HttpRequest& request) {
    std::optional<HttpTransferScope> ownScope;
    HttpTransferScope* scope = HttpTransferScope::current();
    if (!scope) scope = &ownScope.emplace(TransferOptions{});

    // Redirects are followed here, hop by hop, so that one rule decides what each hop carries
    // whichever interceptors are in the chain.
    HttpRequest hop = request;
    int hopsLeft = http_redirect::redirectsFollowed(request.followRedirects, request.maxRedirects);
    // One attempt, with all of its redirect hops, stays within the total time-out; a retry is an
    // attempt of its own.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (scope->options().totalTimeout.count() > 0) deadline = SteadyClock::now() + scope->options().totalTimeout;
    while (true) {
        HttpResult outcome = performHop(*scope, hop, deadline);
        if (!outcome || !hop.followRedirects || !http_redirect::isFollowedStatus(outcome->statusCode)) return outcome;
        const auto location = outcome->headers.get("location");
        if (!location || location->empty() || hopsLeft <= 0) return outcome;
        const auto plan = http_redirect::planRedirect(hop.url, hop.method, outcome->statusCode, *location);
        if (!plan)
            return std::unexpected(transferError(HttpError::Kind::unknown,
                                                 "Redirect failed: cannot follow the location \"" + *location + "\"",
                                                 "", hop));
        --hopsLeft;
        HttpRequest next = hop;
        next.url = plan->url;
        next.method = plan->method;
        if (!plan->keepsBody) next.body.reset();
        next.headers.removeIf(
            [&](const std::string& name) { return http_redirect::dropsHeader(name, *plan, hop.credentialHeaders); });
        if (plan->leavesOrigin) next.credentialHeaders.clear();
        if (next.beforeRedirectHop) next.beforeRedirectHop(*outcome, next);
        hop = std::move(next);
    }
}

HttpResult CurlTransport::performHop(HttpTransferScope& transfer, const HttpRequest& request,
                                     std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (auto bad = checkRequestText(request)) return std::unexpected(std::move(*bad));
    HttpTransferScope* scope = &transfer;
    const TransferOptions& o = scope->options();
    if ((o.cancel && o.cancel->isCancelled()) || StoppedTransfers::now())
        return std::unexpected(transferError(HttpError::Kind::cancelled, "The request was cancelled", "", request));

    // Only a transfer that shares the pool takes a kept handle, and gives its own back.
    const bool shared = mayShareConnections(o);
    CURL* easy = static_cast<CURL*>(scope->handle(shared ? pool_ : nullptr));
    curl_easy_reset(easy);
    Exchange ex;
    ex.options = &o;
    ex.easy = easy;
    ex.deadline = deadline;
    ex.limitBytes = o.maxResponseSizeMB > 0 ? o.maxResponseSizeMB * 1048576 : 0;
    ex.capBytes = ex.limitBytes > 0 ? 0 : o.bodyCapBytes;
    std::array<char, CURL_ERROR_SIZE> errorText{};

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText.data());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // A reset leaves a handle attached to its pool: a private transfer lets go of it explicitly.
    curl_easy_setopt(easy, CURLOPT_SHARE, shared ? pool_->share() : nullptr);
    if (o.http11Only) curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    if (!o.keepAlive) {
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    } else if (o.connectTimeout.count() > 0) {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connectTimeout.count()));
    }
    if (deadline) {
        // What is left of the attempt, also for a hop that starts after it ended; the progress
        // callback tells this end apart from the connect time-out.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - SteadyClock::now());
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, left.count())));
    }
    // The list the headers preview shows, set rather than left to libcurl's own choice.
    // The body is decoded here as it arrives (onBody), which tells a compressed stream cut short.
    if (const std::string offered = offeredContentEncodings(); o.compression && !offered.empty())
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, offered.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);

    if (!o.verifyPeer) {
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    static int addRoot = 1;
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &prepareTls);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, o.verifyPeer && !o.clientCertificate ? &addRoot : nullptr);
    if (o.clientCertificate) applyClientCertificate(easy, o);
    applyTlsRange(easy, o);
    applyProxy(easy, o, request.url);

    const std::string method = common::asciiUpper(request.method);
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "POST" || method == "PUT" || method == "PATCH") {
        // A method that carries a body says it has none: servers answer such a request without
        // a length with 400 or 411.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    HeaderList headers;
    for (const auto& [name, value] : request.headers.entries())
        headers.add(value.empty() ? name + ";" : name + ": " + value);
    // libcurl's own defaults are not part of what the user sends.
    for (const char* name : {"Accept", "Expect", "Content-Type"})
        if (!request.headers.has(name)) headers.add(std::string(name) + ":");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &ex);

    const http_failure::CertificateRequestWatch certificateRequest;
    const CURLcode code = curl_easy_perform(easy);
    const bool finished = code == CURLE_OK || ex.abort == AbortReason::capped;
    // A head cut off before its blank line is no response, whatever status line it began with.
    if (auto fault = ex.head.fault(code, finished))
        return std::unexpected(transferError(HttpError::Kind::malformedResponse, std::move(*fault), "", request));
    // A server that asked for a certificate this request has none of ends the handshake or the
    // connection as any failure of the network would: what it asked for is the failure.
    if (!finished && ex.abort == AbortReason::none && certificateRequest.asked() && !o.clientCertificate &&
        code != CURLE_OPERATION_TIMEDOUT && code != CURLE_PEER_FAILED_VERIFICATION)
        return std::unexpected(transferError(HttpError::Kind::clientCertificateRequired,
                                             http_failure::certificateRequestedClause(request.url), errorText.data(),
                                             request));
    if (!finished) return std::unexpected(classify(code, ex, errorText.data(), request));
    // A compressed body whose stream ends before its own end came whole by its length only.
    if (ex.decoder && ex.abort != AbortReason::capped && !ex.decoder->finish())
        return std::unexpected(transferError(HttpError::Kind::incompleteBody,
                                             "T" + ex.decoder->failureText().substr(1) + ".", "", request));
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    ex.response.statusCode = static_cast<int>(status);
    ex.response.request = request;
    return std::move(ex.response);
}

}  // namespace tolvo
