#include <cctype>
#include <cstdio>
#include <ostream>

#include "common/text/ascii_case.h"
#include "internal/output/report_writers.h"

namespace tolvo::cli {
namespace {

// The escape sequences of the terminal form, or none at all when colours are off.
struct Palette {
    bool on = true;
    const char* operator()(const char* sequence) const { return on ? sequence : ""; }
    std::string passMark() const { return std::string((*this)(kGreen)) + "\u2713" + (*this)(kReset); }
    std::string failMark() const { return std::string((*this)(kRed)) + "\u2717" + (*this)(kReset); }

    static constexpr const char* kRed = "\033[31m";
    static constexpr const char* kGreen = "\033[32m";
    static constexpr const char* kYellow = "\33[33m";
    static constexpr const char* kBlue = "\033[34m";
    static constexpr const char* kCyan = "\033[36m";
    static constexpr const char* kGrey = "\033[90m";
    static constexpr const char* kBold = "\033[1m";
    static constexpr const char* kReset = "\033[0m";
};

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

std::string colorizeMethod(std::string method, bool colour) {
    const Palette c{colour};
    method = common::asciiUpper(method);
    const std::string upper = method;
    if (method.size() < 6) method.append(6 - method.size(), ' ');
    const char* color = upper == "GET"      ? Palette::kGreen
                        : upper == "PUT"    ? Palette::kBlue
                        : upper == "POST"   ? Palette::kYellow
                        : upper == "PATCH"  ? Palette::kCyan
                        : upper == "DELETE" ? Palette::kRed
                                            : nullptr;
    return color ? c(color) + method + c(Palette::kReset) : method;
}

std::string colorizeStatus(int code, bool colour) {
    const Palette c{colour};
    const std::string text = std::to_string(code);
    if (code >= 200 && code < 300) return c(Palette::kGreen) + text + c(Palette::kReset);
    if (code >= 300 && code < 500) return c(Palette::kYellow) + text + c(Palette::kReset);
    if (code >= 500) return c(Palette::kRed) + text + c(Palette::kReset);
    return text;
}

// " ✓ GET    name 200 40ms": the status and the time are separate words, also without colours.
void TerminalWriter::WriteResult(const runner::RequestResult& r) {
    const Palette c{colour_};
    const bool failed = runner::FailsRun(r);
    std::string status;
    if (r.StatusCode)
        status = colorizeStatus(*r.StatusCode, colour_) + " ";
    else if (r.Error)
        status = std::string(c("\33[31m")) + "ERR" + c("\33[0m") + " ";
    const std::string& name = r.Name.empty() ? r.URL : r.Name;
    std::string out = " " + (failed ? c.failMark() : c.passMark()) + " " + colorizeMethod(r.Method, colour_) + " " +
                      name + " " + status + c(Palette::kGrey) + std::to_string(r.ResponseTime) + "ms" +
                      c(Palette::kReset) + "\n";
    if (r.Error) out += std::string("   ") + c(Palette::kRed) + *r.Error + c(Palette::kReset) + "\n";
    for (const auto& t : r.Tests) {
        out += "   " + (t.Passed ? c.passMark() : c.failMark()) + " " + t.Name + "\n";
        if (t.Error) out += std::string("     ") + c(Palette::kRed) + *t.Error + c(Palette::kReset) + "\n";
    }
    if (r.ScriptError)
        out += "   " + c.failMark() + " " + c(Palette::kRed) + "Script error: " + *r.ScriptError + c(Palette::kReset) +
               "\n";
    writeText(w_, out);
}

void TerminalWriter::WriteSummary(const runner::Summary& s) {
    const Palette c{colour_};
    std::string out = "\n";
    out += std::string(c(Palette::kBold)) + c(Palette::kCyan) + "Run Summary" + c(Palette::kReset) + "\n";
    out += c(Palette::kGrey) + repeated("\u2500", 40) + c(Palette::kReset) + "\n";
    out += std::string(" Requests:  ") + c(Palette::kGreen) + std::to_string(s.Success) + " passed" +
           c(Palette::kReset) + ", " + c(Palette::kRed) + std::to_string(s.Failure) + " failed" + c(Palette::kReset) +
           (s.NotSent > 0 ? " (" + std::to_string(s.NotSent) + " not sent)" : std::string()) + ", " +
           std::to_string(s.Total) + " total\n";
    if (s.Tests.Total > 0)
        out += std::string(" Tests:     ") + c(Palette::kGreen) + std::to_string(s.Tests.Passed) + " passed" +
               c(Palette::kReset) + ", " + c(Palette::kRed) + std::to_string(s.Tests.Failed) + " failed" +
               c(Palette::kReset) + ", " + std::to_string(s.Tests.Total) + " total\n";
    if (s.ScriptErrors > 0)
        out += std::string(" Scripts:   ") + c(Palette::kRed) + std::to_string(s.ScriptErrors) + " failed" +
               c(Palette::kReset) + "\n";
    char duration[64];
    std::snprintf(duration, sizeof duration, " Duration:  %.2fs\n", s.Duration);
    out += duration;
    writeText(w_, out);
}

}  // namespace tolvo::cli
