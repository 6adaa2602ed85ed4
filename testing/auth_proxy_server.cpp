/*
 * Relays requests in absolute form for clients that present the one accepted credential. One
 * handler serves both GET and POST: it checks the credential, splits the target into origin and
 * path, sends the request on through a fresh client and copies the answer back. Only an answered
 * relay raises relayed_, so a malformed target or an unreachable upstream shows in neither
 * counter.
 */
#include "testing/auth_proxy_server.h"

namespace tolvo::testkit {

AuthProxyServer::AuthProxyServer() {
    const auto relay = [this](const httplib::Request& req, httplib::Response& res) {
        // "cHJveHl1c2VyOnByb3h5cGFzcw==" is Base64 of "proxyuser:proxypass".
        if (req.get_header_value("Proxy-Authorization") != "Basic cHJveHl1c2VyOnByb3h5cGFzcw==") {
            ++refused_;
            res.status = 407;
            res.set_header("Proxy-Authenticate", "Basic realm=\"proxy\"");
            return;
        }
        const std::string target = req.target;
        const auto schemeEnd = target.find("://");
        if (schemeEnd == std::string::npos) {
            res.status = 400;
            return;
        }
        // With scheme http the search starts at 7, past the two slashes, and host:80 then puts the
        // path at 14.
        const auto pathStart = target.find('/', schemeEnd + 3);
        httplib::Client upstream(target.substr(0, pathStart));
        httplib::Headers headers;
        for (const auto& [k, v] : req.headers)
            if (k != "Proxy-Authorization" && k != "Proxy-Connection" && k != "Host") headers.emplace(k, v);
        httplib::Request forward;
        forward.method = req.method;
        forward.path = pathStart == std::string::npos ? "/" : target.substr(pathStart);
        forward.headers = headers;
        forward.body = req.body;
        auto answer = upstream.send(forward);
        if (!answer) {
            res.status = 502;
            return;
        }
        ++relayed_;
        res.status = answer->status;
        // The client has already reassembled and decoded the body, so the upstream's framing and
        // encoding headers would contradict it.
        for (const auto& [k, v] : answer->headers)
            if (k != "Content-Length" && k != "Content-Encoding" && k != "Transfer-Encoding" && k != "Connection" &&
                k != "Keep-Alive")
                res.set_header(k, v);
        res.set_content(answer->body, answer->get_header_value("Content-Type").c_str());
    };
    http().Get(".*", relay);
    http().Post(".*", relay);
    start();
}

}  // namespace tolvo::testkit
