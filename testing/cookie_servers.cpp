#include "testing/cookie_servers.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>

namespace tolvo::testkit {

CookieServer::CookieServer() {
    const auto answer = [](const httplib::Request& req, httplib::Response& res) {
        nlohmann::ordered_json headers = nlohmann::ordered_json::object();
        for (const auto& [k, v] : req.headers) headers[k] = v;
        const nlohmann::ordered_json echo{{"method", req.method},
                                          {"path", req.path},
                                          {"cookie", req.get_header_value("Cookie")},
                                          {"headers", headers},
                                          {"body", req.body}};
        res.status = req.has_param("status") ? std::stoi(req.get_param_value("status")) : 200;
        const auto count = req.get_param_value_count("c");
        for (std::size_t i = 0; i < count; ++i) res.headers.emplace("Set-Cookie", req.get_param_value("c", i));
        if (req.has_param("location")) res.set_header("Location", req.get_param_value("location"));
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

std::string urlEncode(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

}  // namespace tolvo::testkit
