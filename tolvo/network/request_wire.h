#pragma once

#include <string>

#include "core/validation/url_param_utils.h"
#include "model/auth.h"
#include "model/request_data.h"

namespace tolvo {

// What a request goes out as, shared by the send and by the curl command the application writes
// for it, so that both name the same URL.

// The URL a request whose variables are resolved is sent to, sending with `auth`: the URL text
// and the params as one query, in the order the URL field shows them (a query still in the URL
// text first), the API key of an auth that puts it in the query, and every byte of the query that
// a URL may not hold raw percent-encoded. White space typed into the URL is dropped. A "#"
// fragment stays at the end; the transport does not send it.
std::string requestWireUrl(const RequestData& resolved, const Auth& auth);
// A send's two URLs: the one its response is told it went to (the URL and params as the tab
// shows them, without the credential of a query auth scheme) and requestWireUrl.
struct SendUrls {
    std::string sent;
    std::string wire;
};
SendUrls sendUrlsOf(const RequestData& resolved, const Auth& auth);

// The same without the fragment: the URL as a server receives it.
std::string requestWireUrlWithoutFragment(const RequestData& resolved, const Auth& auth);

}  // namespace tolvo
