#include "internal/http/transfer.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "common/http/client_certificate.h"
#include "common/http/content_coding.h"
#include "common/http/failure_names.h"
#include "common/http/redirect_policy.h"
#include "common/http/response_head.h"
#include "common/http/transport_rules.h"
#include "common/text/ascii_case.h"
#include "internal/http/cookie_jar.h"
#include "internal/http/url_parts.h"

namespace tolvo::cli::http {
namespace {

using Clock = std::chrono::steady_clock;

std::string envAny(const char* upper, const char* lower) {
    for (const char* name : {upper, lower}) {
        const char* v = std::getenv(name);
        if (v && *v) return v;
    }
    return "";
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host.ends_with(".localhost")) return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

bool isMethodToken(const std::string& method) {
    static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
    return !method.empty() && std::all_of(method.begin(), method.end(), [](unsigned char c) {
        return std::isalnum(c) || kExtra.find(static_cast<char>(c)) != std::string_view::npos;
    });
}

// State the libcurl callbacks write into.
struct Exchange {
    Clock::time_point start;
    std::size_t maxBody = 0;
    TransferResponse response;
    bool statusLineSeen = false;
    bool headComplete = false;
    // The receive time-out: when the response last moved (from the moment the request was all sent).
    CURL* handle = nullptr;
    std::chrono::nanoseconds receiveTimeout{0};
    std::optional<Clock::time_point> deadline;  // of the whole exchange: its time-out names it then
    std::optional<Clock::time_point> lastActivity;
    curl_off_t lastDownloaded = -1;
    bool receiveTimedOut = false;
    const std::atomic<bool>* cancelled = nullptr;
    bool wasCancelled = false;
    std::int64_t limitBytes = 0;  // the request settings' limit; 0: none
    std::int64_t tooLarge = -1;   // the size that broke the limit
    // The body's Content-Encoding undone as it arrives, made at its first bytes when the request
    // asks for compression.
    bool decodes = false;
    bool decoderChosen = false;
    std::optional<http_wire::ContentDecoder> decoder;
    bool badEncoding = false;
};

// Ends the exchange when the response has kept still for the receive time-out once the request
// went out whole; the connect and the send are bounded by the whole exchange's time-out.
int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t uploadTotal, curl_off_t uploaded) {
    auto& ex = *static_cast<Exchange*>(user);
    if (ex.cancelled && ex.cancelled->load()) {
        ex.wasCancelled = true;
        return 1;
    }
    if (ex.receiveTimeout <= std::chrono::nanoseconds::zero()) return 0;
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(ex.handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (pretransfer <= 0 || (uploadTotal > 0 && uploaded < uploadTotal)) return 0;
    const auto now = Clock::now();
    if (ex.deadline && now >= *ex.deadline) return 0;
    if (!ex.lastActivity || downloaded != ex.lastDownloaded) {
        ex.lastActivity = now;
        ex.lastDownloaded = downloaded;
        return 0;
    }
    if (now - *ex.lastActivity <= ex.receiveTimeout) return 0;
    ex.receiveTimedOut = true;
    return 1;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
        ex->response.headers.clear();
        ex->statusLineSeen = true;
        ex->headComplete = false;
        // "HTTP/1.1 200 OK": the text after the code, which HTTP/2 does not send.
        std::string_view rest = line;
        while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
        const auto first = rest.find(' ');
        const auto second = first == std::string_view::npos ? first : rest.find(' ', first + 1);
        ex->response.statusText =
            second == std::string_view::npos ? std::string() : std::string(rest.substr(second + 1));
        return size * n;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) {
        ex->headComplete = true;
        ex->response.headTime = Clock::now() - ex->start;
        return size * n;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return size * n;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (ex->limitBytes > 0 && common::equalsIgnoringAsciiCase(line.substr(0, colon), "Content-Length")) {
        std::int64_t length = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
        if (ec == std::errc() && length > ex->limitBytes) {
            ex->tooLarge = length;
            return 0;
        }
    }
    ex->response.headers.emplace_back(canonicalHeaderName(line.substr(0, colon)), std::string(value));
    return size * n;
}

std::optional<std::string_view> headerValue(const TransferResponse& response, std::string_view name);

// Takes one piece of the decoded body; false when the transfer is to stop.
bool takeBody(Exchange* ex, const char* data, std::size_t len) {
    auto& body = ex->response.body;
    if (ex->limitBytes > 0 && static_cast<std::int64_t>(body.size() + len) > ex->limitBytes) {
        ex->tooLarge = static_cast<std::int64_t>(body.size() + len);
        return false;
    }
    if (body.size() + len > ex->maxBody) {
        body.append(data, ex->maxBody - body.size());
        ex->response.truncated = true;
        return false;  // stop reading: the rest is not kept
    }
    body.append(data, len);
    return true;
}

std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const std::size_t len = size * n;
    if (!ex->decoderChosen) {
        ex->decoderChosen = true;
        if (const auto coding = headerValue(ex->response, "Content-Encoding"); coding && ex->decodes) {
            const std::size_t bound = ex->limitBytes > 0 ? static_cast<std::size_t>(ex->limitBytes) : ex->maxBody;
            ex->decoder.emplace(*coding, bound);
            if (!ex->decoder->decodes()) ex->decoder.reset();
        }
    }
    if (!ex->decoder) return takeBody(ex, data, len) ? len : 0;
    std::string decoded;
    if (!ex->decoder->feed(std::string_view(data, len), decoded)) {
        ex->badEncoding = true;
        return 0;
    }
    return takeBody(ex, decoded.data(), decoded.size()) ? len : 0;
}

curl_slist* headerList(const TransferSpec& spec) {
    curl_slist* list = nullptr;
    for (const auto& [name, value] : spec.headers.entries()) {
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curl_slist_append(list, line.c_str());
    }
    list = curl_slist_append(list, "Expect:");
    // libcurl would otherwise label a body as a URL-encoded form.
    if (!spec.headers.has("Content-Type")) list = curl_slist_append(list, "Content-Type:");
    return list;
}

void setMethodAndBody(CURL* h, const TransferSpec& spec) {
    if (spec.body) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body->size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, spec.body->data());
        if (spec.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, spec.method.c_str());
        return;
    }
    if (spec.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (spec.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (spec.method == "POST" || spec.method == "PUT" || spec.method == "PATCH") {
        // A method that carries a body says it has none: servers answer such a request without
        // a length with 400 or 411.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
        if (spec.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, spec.method.c_str());
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, spec.method.c_str());
    }
}

bool hasControlOrSpace(const std::string& url) {
    return std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
}

// A text shown in an error with its line breaks and NULs spelled out.
std::string escapedText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\0')
            out += "\\x00";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out;
}

bool isTlsFailure(CURLcode code) {
    return code == CURLE_SSL_CONNECT_ERROR || code == CURLE_SSL_CERTPROBLEM || code == CURLE_SSL_CIPHER ||
           code == CURLE_SSL_ENGINE_NOTFOUND || code == CURLE_SSL_ENGINE_SETFAILED ||
           code == CURLE_SSL_SHUTDOWN_FAILED || code == CURLE_SSL_CRL_BADFILE || code == CURLE_SSL_ISSUER_ERROR ||
           code == CURLE_SSL_CLIENTCERT;
}

// What a failed transfer ran into, from libcurl's code and what had arrived of the response.
// A time-out before the connection stood is the connect time-out's unless the whole exchange's
// time had run out by then.
FailureKind failureKind(CURLcode rc, CURL* h, const Exchange& ex, std::chrono::nanoseconds timeout) {
    if (rc == CURLE_ABORTED_BY_CALLBACK && ex.wasCancelled) return FailureKind::cancelled;
    if (rc == CURLE_ABORTED_BY_CALLBACK && ex.receiveTimedOut) return FailureKind::receiveTimeout;
    if (rc == CURLE_OPERATION_TIMEDOUT) {
        curl_off_t connectedAfter = 0;
        curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectedAfter);
        const bool wholeTimeOver = timeout > std::chrono::nanoseconds::zero() && Clock::now() - ex.start >= timeout;
        return connectedAfter > 0 || wholeTimeOver ? FailureKind::responseTimeout : FailureKind::connectTimeout;
    }
    if (rc == CURLE_PEER_FAILED_VERIFICATION) return FailureKind::certificate;
    if (isTlsFailure(rc)) return FailureKind::tls;
    if (ex.headComplete && rc == CURLE_PARTIAL_FILE) return FailureKind::incompleteBody;
    // A status line without the blank line that ends its head: the head was cut off, or too large
    // (libcurl refuses a header line over 100 KB, and headers over 300 KB in all).
    if (ex.statusLineSeen && !ex.headComplete) return FailureKind::malformedResponse;
    if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY ||
        rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR || rc == CURLE_GOT_NOTHING)
        return FailureKind::connection;
    return FailureKind::other;
}

bool breaksHeaderLine(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A CR, LF or NUL in a header (also one a variable, token or key brought in) would end the line
// early and let the rest pass as a header of its own, or cut the value.
std::optional<std::string> badHeaderText(const HeaderMap& headers) {
    for (const auto& [name, value] : headers.entries()) {
        if (breaksHeaderLine(name) || name.find(':') != std::string::npos)
            return "invalid header field name \"" + escapedText(name) + "\"";
        if (breaksHeaderLine(value))
            return "invalid header field value for \"" + escapedText(name) +
                   "\": it contains a line break or NUL character";
    }
    return std::nullopt;
}

// The time left of the whole exchange; nullopt when it has none.
std::optional<long> remainingMillis(std::chrono::nanoseconds timeout, Clock::time_point start) {
    if (timeout <= std::chrono::nanoseconds::zero()) return std::nullopt;
    const auto left = timeout - (Clock::now() - start);
    return std::max<long>(1, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
}

std::optional<std::string_view> headerValue(const TransferResponse& response, std::string_view name) {
    for (const auto& [k, v] : response.headers)
        if (k == name && !v.empty()) return v;
    return std::nullopt;
}

CURLcode watchTls(CURL*, void* sslContext, void*) {
    tolvo::http_failure::watchCertificateRequests(sslContext);
    return CURLE_OK;
}

std::expected<TransferResponse, TransferError> performHop(CURL* h, const TransferSpec& spec, Clock::time_point start) {
    using Stage = TransferError::Stage;
    curl_easy_reset(h);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(headerList(spec), &curl_slist_free_all);
    char errbuf[CURL_ERROR_SIZE] = {0};
    Exchange ex;
    ex.maxBody = spec.maxBodyBytes;
    ex.limitBytes = spec.maxResponseSizeMB > 0 ? spec.maxResponseSizeMB * 1048576 : 0;
    ex.start = start;

    curl_easy_setopt(h, CURLOPT_URL, spec.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
    if (const auto left = remainingMillis(spec.timeout, start)) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, *left);
    ex.cancelled = spec.cancelled;
    if (spec.receiveTimeout > std::chrono::nanoseconds::zero()) {
        ex.handle = h;
        ex.receiveTimeout = spec.receiveTimeout;
        if (spec.timeout > std::chrono::nanoseconds::zero())
            ex.deadline = start + std::chrono::duration_cast<Clock::duration>(spec.timeout);
    }
    // libcurl calls the progress function about once a second while nothing moves, and at once
    // on every move: a stopped run ends its exchange within that.
    if (spec.receiveTimeout > std::chrono::nanoseconds::zero() || spec.cancelled) {
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    if (!spec.verifyPeer) {
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    if (spec.connectTimeout.count() > 0)
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(spec.connectTimeout.count()));
    if (spec.tlsRange) curl_easy_setopt(h, CURLOPT_SSLVERSION, spec.tlsRange);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &watchTls);
    if (const auto& cert = spec.clientCertificate) {
        curl_easy_setopt(h, CURLOPT_SSLCERT, cert->certificatePath.c_str());
        curl_easy_setopt(h, CURLOPT_SSLCERTTYPE, cert->type.c_str());
        if (!cert->passphrase.empty() && cert->type != "DER")
            curl_easy_setopt(h, CURLOPT_KEYPASSWD, cert->passphrase.c_str());
        if (cert->type == "PEM" && !cert->keyPath.empty()) curl_easy_setopt(h, CURLOPT_SSLKEY, cert->keyPath.c_str());
    }
    std::string proxy;
    if (spec.proxy) {
        // The request's own proxy takes loopback hosts too; only its bypass list goes around it.
        if (!proxyBypassed(spec.url, spec.proxy->bypassList)) proxy = spec.proxy->address;
        curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
        if (!proxy.empty()) {
            curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
            if (const auto& c = spec.proxy->credentials) {
                curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
                curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, c->first.c_str());
                curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, c->second.c_str());
            }
        }
    } else {
        proxy = proxyFor(spec.url);
        curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
        const std::string noProxy = envAny("NO_PROXY", "no_proxy");
        if (!noProxy.empty()) curl_easy_setopt(h, CURLOPT_NOPROXY, noProxy.c_str());
    }
    // Every encoding the transfer can decode is asked for, as Send asks, and an answer in one of
    // them is decoded also when the request names its own Accept-Encoding (which then goes out
    // instead), so that scripts and tests read the body and not its compressed bytes.
    if (const std::string offered = http_wire::offeredContentEncodings(); spec.compression && !offered.empty())
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, offered.c_str());
    // The body is decoded here as it arrives (onBody), which tells a compressed stream cut short.
    curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    ex.decodes = spec.compression;
    if (spec.jar) {
        curl_easy_setopt(h, CURLOPT_SHARE, spec.jar->share());
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    }
    if (spec.digest) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_DIGEST));
        curl_easy_setopt(h, CURLOPT_USERNAME, spec.digest->username.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, spec.digest->password.c_str());
    }
    setMethodAndBody(h, spec);

    const tolvo::http_failure::CertificateRequestWatch certificateRequest;
    const CURLcode rc = curl_easy_perform(h);
    // The transfer keeps the list of cookie files it was given past its end, and a reset does not
    // free it: cleared here, a kept handle leaks nothing however many requests it sends. The jar's
    // cookies stay in the share.
    if (spec.jar) curl_easy_setopt(h, CURLOPT_COOKIEFILE, static_cast<const char*>(nullptr));
    // A response over the request settings' limit is refused, as Send refuses it.
    if (ex.tooLarge >= 0)
        return std::unexpected(TransferError{
            Stage::Send,
            tolvo::http_failure::responseTooLarge(static_cast<double>(ex.tooLarge) / 1048576.0, spec.maxResponseSizeMB),
            FailureKind::other});
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    ex.response.statusCode = static_cast<int>(status);
    const bool finished = rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && ex.response.truncated);
    // A head that ends before its blank line is no response, whatever status line it began with.
    if (finished && !ex.headComplete)
        return std::unexpected(
            TransferError{Stage::Send, std::string(tolvo::http_head::kIncomplete), FailureKind::malformedResponse});
    if (ex.badEncoding)
        return std::unexpected(
            TransferError{Stage::ReadBody, std::string(tolvo::http_head::kMalformed) + ": " + ex.decoder->failureText(),
                          FailureKind::malformedResponse});
    // A compressed body whose stream ends before its own end came whole by its length only.
    if (finished && ex.decoder && !ex.response.truncated && !ex.decoder->finish())
        return std::unexpected(TransferError{Stage::ReadBody, ex.decoder->failureText(), FailureKind::incompleteBody});
    if (finished) return std::move(ex.response);
    if (ex.wasCancelled)
        return std::unexpected(TransferError{Stage::Send, "the run was cancelled while the request was under way",
                                             FailureKind::cancelled});
    if (ex.receiveTimedOut)
        return std::unexpected(TransferError{
            ex.headComplete && status > 0 ? Stage::ReadBody : Stage::Send,
            tolvo::http_failure::receiveTimedOutClause(std::chrono::duration<double>(spec.receiveTimeout).count()),
            FailureKind::receiveTimeout});
    const std::string why = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    // A server that asked for a certificate this request has none of ends the handshake or the
    // connection as any failure of the network would: what it asked for is the failure.
    if (certificateRequest.asked() && !spec.clientCertificate && rc != CURLE_OPERATION_TIMEDOUT &&
        rc != CURLE_PEER_FAILED_VERIFICATION)
        return std::unexpected(TransferError{Stage::Send, tolvo::http_failure::certificateRequestedClause(spec.url),
                                             FailureKind::clientCertificateRequired});
    // A failure after the head arrived happened while reading the body.
    const bool bodyStarted = ex.headComplete && status > 0;
    const Stage stage = bodyStarted ? Stage::ReadBody : Stage::Send;
    // An answer that is no valid HTTP is told as the app's Send tells it.
    if (auto malformed = tolvo::http_head::malformedAnswer(rc, why))
        return std::unexpected(TransferError{stage, std::string(tolvo::http_head::kMalformed) + ": " + *malformed,
                                             FailureKind::malformedResponse});
    // A port where nothing listens and a name that does not resolve are told as what they are.
    long osErrno = 0;
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
    const FailureKind kind = failureKind(rc, h, ex, spec.timeout);
    if (kind == FailureKind::connectTimeout) {
        // libcurl's own connect time-out is five minutes.
        const double limit =
            spec.connectTimeout.count() > 0 ? static_cast<double>(spec.connectTimeout.count()) / 1000.0 : 300.0;
        return std::unexpected(
            TransferError{stage, tolvo::http_failure::connectTimedOutClause(spec.url, limit, !proxy.empty()), kind});
    }
    const auto connectFailure = tolvo::http_failure::connectFailureClause(rc, osErrno, spec.url, !proxy.empty());
    return std::unexpected(TransferError{stage, connectFailure.value_or(why), kind});
}

}  // namespace

bool proxyBypassed(const std::string& url, const std::vector<std::string>& bypassList) {
    if (bypassList.empty()) return false;
    const auto parts = parseUrl(url);
    return parts && http_rules::bypassesProxy(common::asciiLower(parts->hostName()), bypassList);
}

std::string proxyFor(const std::string& url) {
    const auto parts = parseUrl(url);
    if (!parts || isLoopbackHost(parts->hostName())) return "";
    if (parts->scheme == "https") return envAny("HTTPS_PROXY", "https_proxy");
    if (parts->scheme == "http") return envAny("HTTP_PROXY", "http_proxy");
    return "";
}

Connection::Connection() : handle_(curl_easy_init()) {}

Connection::~Connection() {
    if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

std::expected<TransferResponse, TransferError> perform(const TransferSpec& spec) {
    using Stage = TransferError::Stage;
    if (!isMethodToken(spec.method))
        return std::unexpected(
            TransferError{Stage::Create, "net/http: invalid method \"" + spec.method + "\"", FailureKind::refused});
    if (hasControlOrSpace(spec.url))
        return std::unexpected(
            TransferError{Stage::Create, "invalid control character or space in URL", FailureKind::refused});
    if (auto bad = badHeaderText(spec.headers))
        return std::unexpected(TransferError{Stage::Create, std::move(*bad), FailureKind::refused});
    const auto parts = parseUrl(spec.url);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https"))
        return std::unexpected(TransferError{
            Stage::Send, "unsupported protocol scheme \"" + (parts ? parts->scheme : std::string()) + "\"",
            FailureKind::refused});
    // A certificate that cannot be shown fails the request before it leaves, rather than sending
    // it without the certificate or failing a handshake with a server that asked for none.
    if (const auto& cert = spec.clientCertificate)
        if (auto problem = tolvo::http_failure::clientCertificateProblem(
                {cert->certificatePath, cert->keyPath, cert->passphrase, cert->type}))
            return std::unexpected(TransferError{Stage::Create, std::move(*problem), FailureKind::clientCertificate});

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> own(nullptr, &curl_easy_cleanup);
    // A kept handle is reset by each hop: options only, its open connections and caches stay.
    CURL* handle = spec.connection ? static_cast<CURL*>(spec.connection->handle()) : nullptr;
    if (!handle) {
        own.reset(curl_easy_init());
        handle = own.get();
    }
    if (!handle)
        return std::unexpected(TransferError{Stage::Create, "cannot create a transfer handle", FailureKind::refused});
    const auto start = Clock::now();
    // Redirects are followed here, hop by hop, so that credentials never reach another origin.
    // The first hop sends the spec as given; a copy (its body too) is made only for a redirect.
    std::optional<TransferSpec> redirected;
    for (int redirects = 0;; ++redirects) {
        const TransferSpec& hop = redirected ? *redirected : spec;
        auto answer = performHop(handle, hop, start);
        if (!answer || !spec.followRedirects || !http_redirect::isFollowedStatus(answer->statusCode)) return answer;
        const auto location = headerValue(*answer, "Location");
        // Past the request's limit the redirect's own answer is the answer, as Send gives it.
        if (!location || redirects >= spec.maxRedirects) return answer;
        const auto plan = http_redirect::planRedirect(hop.url, hop.method, answer->statusCode, std::string(*location));
        if (!plan)
            return std::unexpected(
                TransferError{Stage::Send, "cannot follow the redirect to \"" + escapedText(*location) + "\""});
        TransferSpec next = hop;
        next.url = plan->url;
        next.method = plan->method;
        if (!plan->keepsBody) next.body.reset();
        for (const auto& [name, value] : hop.headers.entries())
            if (http_redirect::dropsHeader(name, *plan, hop.credentialHeaders)) next.headers.remove(name);
        if (plan->leavesOrigin) {
            next.credentialHeaders.clear();
            next.digest.reset();
        }
        redirected = std::move(next);
    }
}

}  // namespace tolvo::cli::http
