#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The names and texts of the failures of an exchange, one table for every program that sends:
// the request tab titles its failure with the name, a run's row shows it, and an agent reads the
// failure back from the name stored in the history.
namespace tolvo::http_failure {

enum class Failure {
    unresolvedVariable,  // a reference without a value: the request is not sent
    invalidRequest,      // refused before any connection: it never left
    connectTimeout,
    sendTimeout,
    receiveTimeout,
    totalTimeout,
    certificate,
    tls,
    clientCertificate,          // the request's own certificate cannot be shown: it is not sent
    clientCertificateRequired,  // the server asked for a client certificate the request has none of
    connection,                 // refused, unreachable, a name not resolved, reset
    malformedResponse,
    incompleteBody,
    cancelled,
    accessToken,  // an OAuth 2.0 access token that cannot be had or renewed: the request is not sent
    other,
};

// The name shown for the failure ("Request Timeout", "Unresolved Variable", ...).
std::string_view name(Failure failure);

// The failure a shown or stored name stands for; none for a name of no failure (a status text).
std::optional<Failure> named(std::string_view name);

// The kind an agent is told of ("connectionTimeout", "connectionError", ...).
std::string_view agentKind(Failure failure);

// What a connection that could not be made ran into, as a clause ("the connection to
// 127.0.0.1:9 was refused: ..."), when the transfer's code and the system's error number tell:
// a port where nothing listens, a host name that does not resolve. None otherwise, and none for
// a transfer through a proxy (whose own failure the code may be).
std::optional<std::string> connectFailureClause(CURLcode code, long osErrno, std::string_view url, bool viaProxy);

// What a connection that was not made within the connect time-out ran into, as a clause
// ("the connection to 127.0.0.1:8080 was not made within 2 s, the request's connect time-out: ..."):
// to the URL's host, or to the proxy the transfer goes through.
std::string connectTimedOutClause(std::string_view url, double seconds, bool viaProxy);

// What a TLS handshake with the server of `url` ran into when the server asked for a client
// certificate and the request has none, as a clause that says where to set one.
std::string certificateRequestedClause(std::string_view url);

// What a response that kept still past the receive time-out ran into, as a clause ("the server
// sent nothing for 5 s after the request was sent (the Request Timeout in Request Settings, ...)").
std::string receiveTimedOutClause(double seconds);

// Why a response larger than the request settings' limit was refused: "Response size (1.5 MB)
// exceeds maximum allowed size (1 MB)", the size as the shortest real that reads back exactly.
std::string responseTooLarge(double sizeMb, std::int64_t limitMb);

}  // namespace tolvo::http_failure
