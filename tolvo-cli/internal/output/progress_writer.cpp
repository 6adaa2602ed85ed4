#include <cctype>
#include <cstdio>
#include <map>
#include <ostream>

#include "common/text/ascii_case.h"
#include "internal/output/report_writers.h"

namespace tolvo::cli {
namespace {

constexpr std::size_t kNameWidth = 25;

std::string rule() {
    std::string out;
    for (int i = 0; i < 46; ++i) out += "\u2500";
    return out;
}

void writeText(std::ostream& w, const std::string& text) {
    w.write(text.data(), static_cast<std::streamsize>(text.size()));
    w.flush();
}

}  // namespace

std::string statusReason(int code) {
    static const std::map<int, const char*> kReasons = {{100, "Continue"},
                                                        {101, "Switching Protocols"},
                                                        {102, "Processing"},
                                                        {103, "Early Hints"},
                                                        {200, "OK"},
                                                        {201, "Created"},
                                                        {202, "Accepted"},
                                                        {203, "Non-Authoritative Information"},
                                                        {204, "No Content"},
                                                        {205, "Reset Content"},
                                                        {206, "Partial Content"},
                                                        {207, "Multi-Status"},
                                                        {208, "Already Reported"},
                                                        {226, "IM Used"},
                                                        {300, "Multiple Choices"},
                                                        {301, "Moved Permanently"},
                                                        {302, "Found"},
                                                        {303, "See Other"},
                                                        {304, "Not Modified"},
                                                        {305, "Use Proxy"},
                                                        {307, "Temporary Redirect"},
                                                        {308, "Permanent Redirect"},
                                                        {400, "Bad Request"},
                                                        {401, "Unauthorized"},
                                                        {402, "Payment Required"},
                                                        {403, "Forbidden"},
                                                        {404, "Not Found"},
                                                        {405, "Method Not Allowed"},
                                                        {406, "Not Acceptable"},
                                                        {407, "Proxy Authentication Required"},
                                                        {408, "Request Timeout"},
                                                        {409, "Conflict"},
                                                        {410, "Gone"},
                                                        {411, "Length Required"},
                                                        {412, "Precondition Failed"},
                                                        {413, "Request Entity Too Large"},
                                                        {414, "Request URI Too Long"},
                                                        {415, "Unsupported Media Type"},
                                                        {416, "Requested Range Not Satisfiable"},
                                                        {417, "Expectation Failed"},
                                                        {418, "I'm a teapot"},
                                                        {421, "Misdirected Request"},
                                                        {422, "Unprocessable Entity"},
                                                        {423, "Locked"},
                                                        {424, "Failed Dependency"},
                                                        {425, "Too Early"},
                                                        {426, "Upgrade Required"},
                                                        {428, "Precondition Required"},
                                                        {429, "Too Many Requests"},
                                                        {431, "Request Header Fields Too Large"},
                                                        {451, "Unavailable For Legal Reasons"},
                                                        {500, "Internal Server Error"},
                                                        {501, "Not Implemented"},
                                                        {502, "Bad Gateway"},
                                                        {503, "Service Unavailable"},
                                                        {504, "Gateway Timeout"},
                                                        {505, "HTTP Version Not Supported"},
                                                        {506, "Variant Also Negotiates"},
                                                        {507, "Insufficient Storage"},
                                                        {508, "Loop Detected"},
                                                        {510, "Not Extended"},
                                                        {511, "Network Authentication Required"}};
    const auto it = kReasons.find(code);
    return it == kReasons.end() ? "Unknown" : it->second;
}

void ProgressWriter::WriteRequestProgress(int position, int total, const runner::RequestResult& r) {
    std::string method = common::asciiUpper(r.Method);
    if (method.size() < 6) method.append(6 - method.size(), ' ');
    std::string status;
    if (r.StatusCode) {
        status = std::to_string(*r.StatusCode) + " " + statusReason(*r.StatusCode);
    } else if (r.Error) {
        status = "ERR";
    }
    const bool failed = runner::FailsRun(r);
    std::string name = r.Name.empty() ? r.URL : r.Name;
    if (name.size() > kNameWidth) name = name.substr(0, 22) + "...";
    const std::string dots(30 - name.size(), '.');
    const std::string line = "[tolvo]   [" + std::to_string(position) + "/" + std::to_string(total) + "] " + method +
                             " " + name + " " + dots + " " + status + " (" + std::to_string(r.ResponseTime) + "ms)" +
                             (failed ? " \u2717" : "") + "\n";
    writeText(w_, line + (r.ScriptError ? "[tolvo]     script error: " + *r.ScriptError + "\n" : std::string()));
}

void ProgressWriter::WriteSummary(const runner::Summary& s) {
    char buf[128];
    std::string out = "[tolvo] " + rule() + "\n";
    if (s.NotSent > 0)
        std::snprintf(buf, sizeof buf, "[tolvo] Summary: %d passed, %d failed (%d not sent) (%.2fs)\n", s.Success,
                      s.Failure, s.NotSent, s.Duration);
    else
        std::snprintf(buf, sizeof buf, "[tolvo] Summary: %d passed, %d failed (%.2fs)\n", s.Success, s.Failure,
                      s.Duration);
    out += buf;
    if (s.Tests.Total > 0) {
        std::snprintf(buf, sizeof buf, "[tolvo]   Tests: %d passed, %d failed\n", s.Tests.Passed, s.Tests.Failed);
        out += buf;
    }
    if (s.ScriptErrors > 0) {
        std::snprintf(buf, sizeof buf, "[tolvo]   Scripts: %d failed\n", s.ScriptErrors);
        out += buf;
    }
    out += "[tolvo] " + rule() + "\n";
    writeText(w_, out);
}

}  // namespace tolvo::cli
