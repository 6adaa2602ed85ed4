#pragma once

#include "testing/loopback_server.h"

#include <string>

namespace tolvo::testkit {

// A loopback server for cookie jar tests. Every path and method answers with a JSON echo
// {"method","path","cookie","headers","body"}; the query steers the answer:
//   status=N         the status (200 unless given)
//   c=<hex>          one Set-Cookie header per occurrence
//   location=<hex>   a Location header
// Texts travel hex-encoded (see hexParam), which survives any decoding on the way, also when
// a Location itself carries such a query. So
// `url("/login", {"status=302", hexParam("c", "sid=1"), hexParam("location", other)})`
// sets a cookie and redirects.
class CookieServer : public LoopbackServer {
public:
    CookieServer();

    // baseUrl() + path, with "?" and the query items joined by "&".
    std::string url(const std::string& path, std::initializer_list<std::string> query = {}) const;
};

// "name=" followed by the bytes of `text` in hexadecimal.
std::string hexParam(const std::string& name, const std::string& text);

}  // namespace tolvo::testkit
