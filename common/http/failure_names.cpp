/*
 * Maps each failure to its shown name and its agent kind through one table, and builds the clauses
 * that explain connection, certificate, time-out and size failures. Lookups scan the table from
 * the top in both directions, so the order of its rows decides which name is shown and which
 * failure a shared name reads back as. The clauses that name a server cut its host and port out of
 * the URL text.
 */
#include "common/http/failure_names.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <system_error>

#include "common/text/ascii_case.h"

namespace tolvo::http_failure {
namespace {

// The views point at string literals, so what name() and agentKind() return stays valid for the
// whole run.
struct Entry {
    Failure failure;
    std::string_view name;
    std::string_view agentKind;
};

// The first entry of a name is the failure read back from it.
constexpr Entry kTable[] = {
    {Failure::unresolvedVariable, "Unresolved Variable", "unknown"},
    {Failure::invalidRequest, "Invalid Request", "unknown"},
    // Each time-out is named by the label of the request settings' field that set it; a send's
    // time-out is the total one's.
    {Failure::connectTimeout, "Connection Timeout", "connectionTimeout"},
    {Failure::receiveTimeout, "Request Timeout", "receiveTimeout"},
    {Failure::totalTimeout, "Total Timeout", "totalTimeout"},
    {Failure::sendTimeout, "Total Timeout", "sendTimeout"},
    {Failure::certificate, "SSL Certificate Error", "badCertificate"},
    {Failure::tls, "SSL/TLS Error", "unknown"},
    {Failure::clientCertificate, "Client Certificate Error", "unknown"},
    {Failure::clientCertificateRequired, "Client Certificate Required", "unknown"},
    {Failure::connection, "Connection Error", "connectionError"},
    {Failure::malformedResponse, "Malformed Response", "malformedResponse"},
    {Failure::incompleteBody, "Incomplete Response", "incompleteBody"},
    {Failure::cancelled, "Cancelled", "cancel"},
    {Failure::accessToken, "Access Token Unavailable", "unknown"},
    {Failure::other, "Request Error", "unknown"},
    // What the history stored before the receive time-out took its field's label.
    {Failure::receiveTimeout, "Receive Timeout", "receiveTimeout"},
};

// The first row of a failure wins: receiveTimeout has two, and is shown as "Request Timeout", not
// "Receive Timeout".
const Entry& entryOf(Failure failure) {
    for (const auto& e : kTable)
        if (e.failure == failure) return e;
    // A value without a row is treated as `other`. The table must keep a row for `other`, or this
    // call would never end.
    return entryOf(Failure::other);
}

// The host and port a URL names ("example.com:443"), its port from the scheme when it names none.
std::string hostPortOf(std::string_view url) {
    // A URL without a scheme is taken as http, and so gets port 80.
    std::string_view scheme = "http";
    if (const auto at = url.find("://"); at != std::string_view::npos) {
        scheme = url.substr(0, at);
        url.remove_prefix(at + 3);
    }
    url = url.substr(0, url.find_first_of("/?#"));
    // User information must go before the search for a port, or the colon in "user:word@host"
    // would pass for one.
    if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
    const auto colon = url.rfind(':');
    // A ']' after the last colon means the colon belongs to an IPv6 address: "[::1]" has no port,
    // "[::1]:8080" has one.
    const bool hasPort = colon != std::string_view::npos && url.find(']', colon) == std::string_view::npos;
    if (hasPort) return std::string(url);
    return std::string(url) + (common::asciiLower(std::string(scheme)) == "https" ? ":443" : ":80");
}

// Cutting at the last colon is enough, since hostPortOf always puts a port there: "[::1]:80" gives
// "[::1]".
std::string hostOf(std::string_view url) {
    const std::string hostPort = hostPortOf(url);
    return hostPort.substr(0, hostPort.rfind(':'));
}

}  // namespace

std::string_view name(Failure failure) {
    return entryOf(failure).name;
}

// The match is exact, letter case included. "Total Timeout" stands in two rows and reads back as
// totalTimeout, the upper one, so a stored sendTimeout does not come back as itself.
std::optional<Failure> named(std::string_view name) {
    for (const auto& e : kTable)
        if (e.name == name) return e.failure;
    return std::nullopt;
}

// Several failures share the kind "unknown", so a kind cannot be turned back into a failure.
std::string_view agentKind(Failure failure) {
    return entryOf(failure).agentKind;
}

std::optional<std::string> connectFailureClause(CURLcode code, long osErrno, std::string_view url, bool viaProxy) {
    if (viaProxy) return std::nullopt;
    if (code == CURLE_COULDNT_RESOLVE_HOST)
        return "the host name \"" + hostOf(url) + "\" could not be resolved (check the host in the URL)";
    // The curl code alone covers any failed connection; only the system's error number shows that
    // it was refused. Other numbers get no clause.
    if (code == CURLE_COULDNT_CONNECT && osErrno == ECONNREFUSED)
        return "the connection to " + hostPortOf(url) +
               " was refused: no server accepts connections there (check the host and port, and that the server "
               "is running)";
    return std::nullopt;
}

std::string connectTimedOutClause(std::string_view url, double seconds, bool viaProxy) {
    std::array<char, 32> buffer{};
    // Writes the shortest text that reads back as the same number, so 2.0 becomes "2" and 0.5
    // stays "0.5". No terminating zero is written, which is why the string is built from `end`; on
    // an error it is left empty.
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds);
    const std::string limit(buffer.data(), ec == std::errc() ? end : buffer.data());
    const std::string to = viaProxy ? std::string("the proxy") : hostPortOf(url);
    return "the connection to " + to + " was not made within " + limit +
           " s, the request's connect time-out: " + (viaProxy ? "the proxy" : "the host") +
           " did not answer (check the host and port, and the Connection Timeout in Request Settings)";
}

std::string certificateRequestedClause(std::string_view url) {
    return "the server " + hostPortOf(url) +
           " asked for a client certificate, and the request has none: set one under Client Certificate in "
           "Request Settings, Security tab";
}

std::string receiveTimedOutClause(double seconds) {
    std::array<char, 32> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds);
    const std::string limit(buffer.data(), ec == std::errc() ? end : buffer.data());
    return "the server sent nothing for " + limit +
           " s after the request was sent (the Request Timeout in Request Settings, Timeouts tab)";
}

std::string responseTooLarge(double sizeMb, std::int64_t limitMb) {
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), sizeMb);
    std::string size(buffer.data(), ec == std::errc() ? end : buffer.data());
    // A whole number gets a decimal part: 2.0 is written as "2" and shown as "2.0". Text with an
    // exponent ("1e+05"), "inf" and "nan" contain one of these characters and stay as they are.
    if (size.find_first_of(".en") == std::string::npos) size += ".0";
    return "Response size (" + size + " MB) exceeds maximum allowed size (" + std::to_string(limitMb) + " MB)";
}

}  // namespace tolvo::http_failure
