/*
 * Pins the texts that describe a failed exchange: the name of each failure, the kind an agent
 * sees, and the clause that explains a connection that was not made. Names are checked in both
 * directions, through name() and back through named(), so a change on one side alone fails here.
 * The clauses are compared word for word, so rewording one means changing its row too.
 */
#include "common/http/failure_names.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tolvo::http_failure {
namespace {

TEST(FailureNames, EachNameReadsBackAsItsFailureAndAnAgentKnowsItsKind) {
    // sendTimeout has no row because it shares "Total Timeout" with totalTimeout: named() gives
    // totalTimeout for that text, so the round trip below could not return it.
    const struct {
        Failure failure;
        const char* name;
        // Three failures share "unknown", so a kind, unlike a name, cannot be turned back into its
        // failure.
        const char* agentKind;
    } cases[] = {
        {Failure::unresolvedVariable, "Unresolved Variable", "unknown"},
        {Failure::connectTimeout, "Connection Timeout", "connectionTimeout"},
        {Failure::receiveTimeout, "Request Timeout", "receiveTimeout"},
        {Failure::totalTimeout, "Total Timeout", "totalTimeout"},
        {Failure::clientCertificateRequired, "Client Certificate Required", "unknown"},
        {Failure::certificate, "SSL Certificate Error", "badCertificate"},
        {Failure::clientCertificate, "Client Certificate Error", "unknown"},
        {Failure::connection, "Connection Error", "connectionError"},
        {Failure::malformedResponse, "Malformed Response", "malformedResponse"},
        {Failure::incompleteBody, "Incomplete Response", "incompleteBody"},
        {Failure::cancelled, "Cancelled", "cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(name(c.failure), c.name);
        EXPECT_EQ(named(c.name), c.failure);
        EXPECT_EQ(agentKind(c.failure), c.agentKind);
    }
    // A server's own status text is no failure of the exchange.
    EXPECT_EQ(named("Not Found"), std::nullopt);
    // A name has to match in full: receiveTimeout reads "Request Timeout", so a text close to the
    // enumerator's own name finds nothing.
    EXPECT_EQ(named("receive timeout"), std::nullopt);
    // A send's time-out is bounded by the total one, and named by its field too.
    EXPECT_EQ(name(Failure::sendTimeout), "Total Timeout");
}

TEST(FailureNames, AConnectionThatCouldNotBeMadeSaysWhatItRanInto) {
    const struct {
        const char* name;
        CURLcode code;
        // A long, the type in which libcurl reports CURLINFO_OS_ERRNO.
        long osErrno;
        // The clause takes only host and port from this: user and password are left out, a missing
        // port becomes the scheme's (443 or 80), and an IPv6 address keeps its brackets.
        const char* url;
        bool viaProxy;
        // Empty where no clause is given. CURLE_COULDNT_CONNECT alone is not enough: the same code
        // yields a clause with ECONNREFUSED on a direct connection, but none with ENETUNREACH or
        // through a proxy.
        std::optional<std::string> clause;
    } cases[] = {
        {"a port where nothing listens", CURLE_COULDNT_CONNECT, ECONNREFUSED, "http://127.0.0.1:9/a?b=1", false,
         "the connection to 127.0.0.1:9 was refused: no server accepts connections there (check the host and port, "
         "and that the server is running)"},
        {"the scheme's port", CURLE_COULDNT_CONNECT, ECONNREFUSED, "https://user:pw@api.test/x", false,
         "the connection to api.test:443 was refused: no server accepts connections there (check the host and port, "
         "and that the server is running)"},
        {"an IPv6 address", CURLE_COULDNT_CONNECT, ECONNREFUSED, "http://[::1]/x", false,
         "the connection to [::1]:80 was refused: no server accepts connections there (check the host and port, and "
         "that the server is running)"},
        {"a name that does not resolve", CURLE_COULDNT_RESOLVE_HOST, 0, "http://nowhere.invalid:8080/", false,
         "the host name \"nowhere.invalid\" could not be resolved (check the host in the URL)"},
        // Nothing said that is not known: another cause, or a proxy between.
        {"a network out of reach", CURLE_COULDNT_CONNECT, ENETUNREACH, "http://api.test/", false, std::nullopt},
        {"a proxy that refused", CURLE_COULDNT_CONNECT, ECONNREFUSED, "http://api.test/", true, std::nullopt},
        {"a reset", CURLE_RECV_ERROR, ECONNRESET, "http://api.test/", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(connectFailureClause(c.code, c.osErrno, c.url, c.viaProxy), c.clause);
    }
    // A connection that was not made in time names where it went and the limit, as written.
    EXPECT_EQ(connectTimedOutClause("https://api.test/x", 1.5, false),
              "the connection to api.test:443 was not made within 1.5 s, the request's connect time-out: the host "
              "did not answer (check the host and port, and the Connection Timeout in Request Settings)");
    // Through a proxy the clause names the proxy and not api.test:8080, since the proxy is the
    // side that did not answer.
    EXPECT_EQ(connectTimedOutClause("http://api.test:8080/", 30, true),
              "the connection to the proxy was not made within 30 s, the request's connect time-out: the proxy did "
              "not answer (check the host and port, and the Connection Timeout in Request Settings)");
}

}  // namespace
}  // namespace tolvo::http_failure
