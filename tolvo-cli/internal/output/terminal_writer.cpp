#include <cctype>
#include <cstdio>
#include <ostream>

#include "common/text/ascii_case.h"
#include "internal/output/report_writers.h"

namespace tolvo::cli {
namespace {

constexpr const char* kRed = "\033[31m";
constexpr const char* kGreen = "\033[32m";
constexpr const char* kYellow = "\33[33m";
constexpr const char* kBlue = "\033[34m";
constexpr const char* kCyan = "\033[36m";
constexpr const char* kGrey = "\033[90m";
constexpr const char* kBold = "\033[1m";
constexpr const char* kReset = "\033[0m";
constexpr const char* kPassMark = "\033[32m\u2713\033[0m";
constexpr const char* kFailMark = "\033[31m\u2717\033[0m";

std::string repeated(const char* piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

void writeText(std::ostream& w, const std::string& text) {
    w.write(text.data(), static_cast<std::streamsize>(text.size()));
    w.flush();
}

}  // namespace

std::string colorizeMethod(std::string method) {
    method = common::asciiUpper(method);
    const std::string upper = method;
    if (method.size() < 6) method.append(6 - method.size(), ' ');
    const char* color = upper == "GET"      ? kGreen
                        : upper == "PUT"    ? kBlue
                        : upper == "POST"   ? kYellow
                        : upper == "PATCH"  ? kCyan
                        : upper == "DELETE" ? kRed
                                            : nullptr;
    return color ? color + method + kReset : method;
}

std::string colorizeStatus(int code) {
    const std::string text = std::to_string(code);
    if (code >= 200 && code < 300) return kGreen + text + kReset;
    if (code >= 300 && code < 500) return kYellow + text + kReset;
    if (code >= 500) return kRed + text + kReset;
    return text;
}

void TerminalWriter::WriteResult(const runner::RequestResult& r) {
    const bool failed = runner::FailsRun(r);
    std::string status;
    if (r.StatusCode)
        status = colorizeStatus(*r.StatusCode);
    else if (r.Error)
        status = "\33[31mERR\33[0m";
    const std::string& name = r.Name.empty() ? r.URL : r.Name;
    std::string out = std::string(" ") + (failed ? kFailMark : kPassMark) + " " + colorizeMethod(r.Method) + " " +
                      name + " " + status + kGrey + std::to_string(r.ResponseTime) + "ms" + kReset + "\n";
    if (r.Error) out += std::string("   ") + kRed + *r.Error + kReset + "\n";
    for (const auto& t : r.Tests) {
        out += std::string("   ") + (t.Passed ? kPassMark : kFailMark) + " " + t.Name + "\n";
        if (t.Error) out += std::string("     ") + kRed + *t.Error + kReset + "\n";
    }
    if (r.ScriptError)
        out += std::string("   ") + kFailMark + " " + kRed + "Script error: " + *r.ScriptError + kReset + "\n";
    writeText(w_, out);
}

void TerminalWriter::WriteSummary(const runner::Summary& s) {
    std::string out = "\n";
    out += std::string(kBold) + kCyan + "Run Summary" + kReset + "\n";
    out += kGrey + repeated("\u2500", 40) + kReset + "\n";
    out += std::string(" Requests:  ") + kGreen + std::to_string(s.Success) + " passed" + kReset + ", " + kRed +
           std::to_string(s.Failure) + " failed" + kReset +
           (s.NotSent > 0 ? " (" + std::to_string(s.NotSent) + " not sent)" : std::string()) + ", " +
           std::to_string(s.Total) + " total\n";
    if (s.Tests.Total > 0)
        out += std::string(" Tests:     ") + kGreen + std::to_string(s.Tests.Passed) + " passed" + kReset + ", " +
               kRed + std::to_string(s.Tests.Failed) + " failed" + kReset + ", " + std::to_string(s.Tests.Total) +
               " total\n";
    if (s.ScriptErrors > 0)
        out += std::string(" Scripts:   ") + kRed + std::to_string(s.ScriptErrors) + " failed" + kReset + "\n";
    char duration[64];
    std::snprintf(duration, sizeof duration, " Duration:  %.2fs\n", s.Duration);
    out += duration;
    writeText(w_, out);
}

}  // namespace tolvo::cli
