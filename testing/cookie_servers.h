#pragma once

#include "testing/loopback_server.h"

#include <string>

namespace tolvo::testkit {

// A loopback server for cookie jar tests. Every path and method answers with a JSON echo
// {"method","path","cookie","headers","body"}; the query steers the answer:
//   status=N         the status (200 unless given)
//   c=<Set-Cookie>   one Set-Cookie header per occurrence (URL-encoded value)
//   location=<url>   a Location header (URL-encoded)
// so `url("/login", {"status=302", "c=sid%3D1", "location=..."})` sets a cookie and redirects.
class CookieServer : public LoopbackServer {
public:
    CookieServer();

    // baseUrl() + path, with "?" and the query items joined by "&".
    std::string url(const std::string& path, std::initializer_list<std::string> query = {}) const;
};

// Percent-encodes every byte outside the unreserved set.
std::string urlEncode(const std::string& text);

}  // namespace tolvo::testkit
