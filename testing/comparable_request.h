#pragma once

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "common/text/ascii_case.h"
#include "testing/loopback_server.h"

namespace tolvo::testkit {

// What a server received, in a form two senders of one request can be compared in: header
// names in lower case and sorted (repeats kept, each with its value), a form's boundary left out
// and its parts listed by name.
struct ComparableRequest {
    std::string method;
    std::string target;
    std::vector<std::string> headers;
    std::string body;
    std::vector<std::string> parts;

    bool operator==(const ComparableRequest&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const ComparableRequest& r) {
        out << r.method << " " << r.target << "\n";
        for (const auto& h : r.headers) out << "  " << h << "\n";
        for (const auto& p : r.parts) out << "  part " << p << "\n";
        return out << "  body [" << r.body << "]";
    }
};

// Who sent the request: the application, the curl program or tolvo-cli, whose own User-Agent
// ("curl/...", "Tolvo-CLI/...") and Accept ("*/*") the application never sends.
enum class Sender { app, curl, tolvoCli };

inline ComparableRequest comparable(const RecordedRequest& r, Sender sender) {
    ComparableRequest out{r.method, r.target, {}, r.body, {}};
    const char* agent = sender == Sender::curl ? "curl/" : "Tolvo-CLI/";
    for (const auto& [name, value] : r.headers) {
        const auto lower = common::asciiLower(name);
        if (sender != Sender::app &&
            ((lower == "user-agent" && value.starts_with(agent)) || (lower == "accept" && value == "*/*")))
            continue;
        // What the server's library notes of the connection.
        if (lower == "remote_addr" || lower == "remote_port" || lower == "local_addr" || lower == "local_port")
            continue;
        // The length of a form depends on its boundary.
        if (!r.parts.empty() && lower == "content-length") continue;
        out.headers.push_back(lower + ": " +
                              (value.starts_with("multipart/form-data; boundary=") ? "multipart/form-data" : value));
    }
    std::sort(out.headers.begin(), out.headers.end());
    for (const auto& [name, part] : r.parts)
        out.parts.push_back(name + " file=[" + part.filename + "] type=[" + part.content_type + "] [" + part.content +
                            "]");
    return out;
}

// `fromCurl`: the request came from the curl program.
inline ComparableRequest comparable(const RecordedRequest& r, bool fromCurl) {
    return comparable(r, fromCurl ? Sender::curl : Sender::app);
}

}  // namespace tolvo::testkit
