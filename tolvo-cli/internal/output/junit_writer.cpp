#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "common/text/utf8.h"
#include "internal/output/indexed_texts.h"
#include "internal/output/report_writers.h"

namespace tolvo::cli {
namespace {

std::string seconds3(double seconds) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", seconds);
    return buf;
}

std::string className(const std::string& id) {
    const auto slash = id.find('/');
    if (id.empty() || slash == std::string::npos || slash == 0) return "root";
    return id.substr(0, slash);
}

bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Character data and attribute values escaped the way JUnit readers expect:
// quotes, tabs and line breaks as numeric references.
std::string escaped(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto r = common::decodeUtf8(text, at);
        const std::size_t width = r.width > 0 ? r.width : 1;
        const char32_t c = r.valid ? r.rune : U'\uFFFD';
        switch (c) {
            case '"':
                out += "&#34;";
                break;
            case '\'':
                out += "&#39;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\t':
                out += "&#x9;";
                break;
            case '\n':
                out += "&#xA;";
                break;
            case '\r':
                out += "&#xD;";
                break;
            default:
                if (!r.valid || !isXmlChar(c))
                    common::appendUtf8(out, U'\uFFFD');
                else
                    out.append(text.substr(at, width));
        }
        at += width;
    }
    return out;
}

struct SuiteCounts {
    int tests = 0;
    int failures = 0;
    int errors = 0;
};

// The document is built from C strings, which end at a NUL: a NUL in a name
// or message is replaced like any other character XML cannot carry.
std::string withoutNul(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\0')
            common::appendUtf8(out, U'\uFFFD');
        else
            out += c;
    }
    return out;
}

pugi::xml_node addCase(pugi::xml_node suite, const std::string& name, const std::string& cls, double seconds,
                       SuiteCounts& counts) {
    pugi::xml_node c = suite.append_child("testcase");
    c.append_attribute("name") = withoutNul(name).c_str();
    c.append_attribute("classname") = withoutNul(cls).c_str();
    c.append_attribute("time") = seconds3(seconds).c_str();
    ++counts.tests;
    return c;
}

void addProblem(pugi::xml_node testcase, const char* element, const std::string& message, const char* type,
                SuiteCounts& counts) {
    pugi::xml_node p = testcase.append_child(element);
    p.append_attribute("message") = withoutNul(message).c_str();
    p.append_attribute("type") = type;
    (std::string(element) == "error" ? counts.errors : counts.failures)++;
}

// The report fails exactly when the run's exit code does: a request with tests is judged by
// them (a test that expects a 404 passes on a 404), one without by its HTTP status; a script
// error is a failing case of its own.
void addResult(pugi::xml_node suite, const runner::RequestResult& r, SuiteCounts& counts) {
    const std::string cls = className(r.ID);
    const double responseSeconds = static_cast<double>(r.ResponseTime) / 1000.0;
    if (r.Error) {
        addProblem(addCase(suite, r.Name, cls, responseSeconds, counts), "error", *r.Error, "NetworkError", counts);
    } else if (!r.Tests.empty()) {
        for (const auto& t : r.Tests) {
            pugi::xml_node c = addCase(suite, r.Name + ": " + t.Name, cls, t.Duration, counts);
            if (!t.Passed) addProblem(c, "failure", t.Error.value_or(t.Name), "AssertionError", counts);
        }
    } else {
        pugi::xml_node c = addCase(suite, r.Name, cls, responseSeconds, counts);
        if (!runner::IsSuccess(r))
            addProblem(c, "failure", "HTTP " + std::to_string(r.StatusCode.value_or(0)), "HTTPError", counts);
    }
    if (r.ScriptError) {
        addProblem(addCase(suite, r.Name + ": scripts", cls, 0, counts), "error", *r.ScriptError, "ScriptError",
                   counts);
    }
}

std::string startTag(pugi::xml_node node) {
    std::string out = std::string("<") + node.name();
    for (pugi::xml_attribute a : node.attributes())
        out += std::string(" ") + a.name() + "=\"" + escaped(a.value()) + "\"";
    return out + ">";
}

// Indented by two spaces per level; an element without children is written
// as a start tag directly followed by its end tag.
void writeElement(std::string& out, pugi::xml_node node, int depth) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    out += indent + startTag(node);
    if (node.first_child()) {
        for (pugi::xml_node child : node.children()) {
            out += "\n";
            writeElement(out, child, depth + 1);
        }
        out += "\n" + indent;
    }
    out += std::string("</") + node.name() + ">";
}

constexpr int kCaseDepth = 2;  // testsuites > testsuite > testcase

}  // namespace

JUnitWriter::JUnitWriter() : cases_(std::make_unique<IndexedTexts>()) {}
JUnitWriter::~JUnitWriter() = default;

std::string JUnitWriter::render(const runner::RequestResult& result) {
    pugi::xml_document doc;
    pugi::xml_node suite = doc.append_child("testsuite");
    SuiteCounts counts;
    addResult(suite, result, counts);
    tests_ += counts.tests;
    failures_ += counts.failures;
    errors_ += counts.errors;
    std::string xml;
    for (pugi::xml_node c : suite.children()) {
        xml += "\n";
        writeElement(xml, c, kCaseDepth);
    }
    return xml;
}

void JUnitWriter::Add(const runner::RequestResult& result) {
    cases_->add(result.Index, render(result));
}

WriteError JUnitWriter::Write(std::ostream& w, const runner::Summary& summary) {
    pugi::xml_document doc;
    pugi::xml_node suites = doc.append_child("testsuites");
    pugi::xml_node suite = suites.append_child("testsuite");
    suite.append_attribute("name") = "tolvo-cli";
    suite.append_attribute("tests") = tests_;
    suite.append_attribute("failures") = failures_;
    suite.append_attribute("errors") = errors_;
    suite.append_attribute("time") = seconds3(summary.Duration).c_str();

    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    w.write(declaration.data(), static_cast<std::streamsize>(declaration.size()));
    if (!w) return std::string("write failed");
    std::string head = startTag(suites) + "\n  " + startTag(suite);
    w.write(head.data(), static_cast<std::streamsize>(head.size()));
    if (auto failed = cases_->forEach([&](std::string_view xml) -> WriteError {
            w.write(xml.data(), static_cast<std::streamsize>(xml.size()));
            if (!w) return std::string("write failed");
            return std::nullopt;
        }))
        return failed;
    const std::string tail = std::string(cases_->empty() ? "" : "\n  ") + "</testsuite>\n</testsuites>";
    w.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    w.flush();
    if (!w) return std::string("write failed");
    return std::nullopt;
}

WriteError JUnitWriter::WriteResults(std::ostream& w, const std::vector<runner::RequestResult>& results,
                                     const runner::Summary& summary) const {
    JUnitWriter document;
    for (std::size_t i = 0; i < results.size(); ++i)
        document.cases_->add(static_cast<int>(i), document.render(results[i]));
    return document.Write(w, summary);
}

}  // namespace tolvo::cli
