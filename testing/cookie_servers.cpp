/*
 * Echoes each request as JSON while its query decides the status, cookies and redirect of the
 * answer. Tests build that query with url() and hexParam(), and the handler undoes the hex with
 * fromHex(). The constructor registers one shared handler for five methods and does not call
 * start() itself.
 */
#include "testing/cookie_servers.h"
#include "common/json/ordered_json.h"

#include <cstdio>

namespace tolvo::testkit {
namespace {

// Reads two digits at a time, so 7369 becomes "si"; a lone last digit is ignored, and a pair that
// does not begin with a hex digit makes std::stoi throw.
std::string fromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace

CookieServer::CookieServer() {
    const auto answer = [](const httplib::Request& req, httplib::Response& res) {
        tolvo::common::OrderedJson headers = tolvo::common::OrderedJson::object();
        for (const auto& [k, v] : req.headers) headers[k] = v;
        const tolvo::common::OrderedJson echo{{"method", req.method},
                                              {"path", req.path},
                                              {"cookie", req.get_header_value("Cookie")},
                                              {"headers", headers},
                                              {"body", req.body}};
        res.status = req.has_param("status") ? std::stoi(req.get_param_value("status")) : 200;
        const auto count = req.get_param_value_count("c");
        // The header container is a multimap, so two c items give two Set-Cookie headers.
        for (std::size_t i = 0; i < count; ++i) res.headers.emplace("Set-Cookie", fromHex(req.get_param_value("c", i)));
        if (req.has_param("location")) res.set_header("Location", fromHex(req.get_param_value("location")));
        res.set_content(echo.dump(), "application/json");
    };
    auto& s = http();
    s.Get(".*", answer);
    s.Post(".*", answer);
    s.Put(".*", answer);
    s.Patch(".*", answer);
    s.Delete(".*", answer);
}

std::string CookieServer::url(const std::string& path, std::initializer_list<std::string> query) const {
    std::string out = baseUrl() + path;
    char sep = '?';
    for (const auto& q : query) {
        out += sep + q;
        sep = '&';
    }
    return out;
}

std::string hexParam(const std::string& name, const std::string& text) {
    std::string out = name + "=";
    // The unsigned type matters: a negative char would be widened to eight digits and cut to "ff".
    // With it, "sid=1" becomes 7369643d31.
    for (unsigned char c : text) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

}  // namespace tolvo::testkit
