/*
 * Builds form, multipart and GraphQL bodies and the media types that go with them. A multipart
 * form needs the same boundary in its content type, its part heads and its closing line. GraphQL
 * variables are checked by an event-driven JSON reader that builds no document, and their own text
 * is then spliced into the body. Problems with them come back as messages in std::expected.
 */
#include "common/http/request_body.h"

#include <nlohmann/json.hpp>

#include "common/crypto/digest.h"
#include "common/text/ascii_case.h"
#include "common/text/percent.h"
#include "common/text/utf8.h"

namespace tolvo::http_wire {
namespace {

// Escapes just the characters that could end the quoted name or its header line; "%" itself stays,
// so a literal "%22" in a name goes out unchanged.
std::string quotedFormName(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

// Reads GraphQL variables without building them: whether the text is one JSON value, whether that
// value is an object with members, and the parser's complaint when it is not JSON.
class VariablesReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        // Only depth 0 is the root: in [{"a":1}] the object starts at depth 1, so the flag stays
        // false.
        if (depth_++ == 0) rootIsObject_ = true;
        return true;
    }
    bool key(string_t&) override {
        // Depth 1 inside an object means a key of the root; nested keys arrive at a greater depth.
        if (depth_ == 1) hasMembers_ = true;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        // The message is copied because the exception belongs to the parser; returning false ends
        // the parse.
        problem_ = e.what();
        return false;
    }

    bool rootIsObject_ = false;
    bool hasMembers_ = false;
    std::string problem_;

private:
    int depth_ = 0;
};

// "parse error at line 1, column 9: syntax error ..." of the parser, as a sentence of ours.
std::string variablesParseProblem(std::string what) {
    if (const auto tag = what.find("] "); what.starts_with("[json.exception") && tag != std::string::npos)
        what.erase(0, tag + 2);
    constexpr std::string_view kAt = "parse error at ";
    if (what.starts_with(kAt)) what = "at " + what.substr(kAt.size());
    return common::toValidUtf8("Variables are not valid JSON " + what);
}

std::string trimmedText(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::string formEncode(const FormPairs& rows) {
    std::string out;
    // A row writes at least "=", so an empty `out` reliably marks the first row. Rows ("a b",
    // "1&2") and ("c", "") give "a+b=1%262&c=".
    for (const auto& [k, v] : rows)
        out += (out.empty() ? "" : "&") + common::percentEncode(k, {.spaceAsPlus = true}) + "=" +
               common::percentEncode(v, {.spaceAsPlus = true});
    return out;
}

std::string multipartBoundary() {
    const std::string bytes = common::randomBytes(5);
    std::string digits;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Each byte gives its last two decimal digits, zero included: 237 yields "37" and 5 yields
        // "05". Five bytes therefore make ten digits.
        digits += std::to_string(b % 100 / 10) + std::to_string(b % 10);
    }
    return "--dio-boundary-" + digits;
}

std::string multipartContentType(std::string_view boundary) {
    return "multipart/form-data; boundary=" + std::string(boundary);
}

std::string partMediaType(std::string_view contentType) {
    std::string type;
    // Control characters are removed wherever they stand, before trimming, so a type made only of
    // them and blanks ends up empty.
    for (const char c : contentType)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) type += c;
    const auto first = type.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return type.substr(first, type.find_last_not_of(" \t") - first + 1);
}

std::string multipartPartHead(std::string_view boundary, const FormPart& part) {
    std::string head =
        "--" + std::string(boundary) + "\r\ncontent-disposition: form-data; name=\"" + quotedFormName(part.name) + "\"";
    if (part.fileName) head += "; filename=\"" + quotedFormName(*part.fileName) + "\"";
    std::string type = partMediaType(part.contentType);
    // Tested after cleaning, so a file whose type was only blanks still gets the default.
    if (type.empty() && part.fileName) type = "application/octet-stream";
    if (!type.empty()) head += "\r\ncontent-type: " + type;
    return head + "\r\n\r\n";
}

std::string multipartClose(std::string_view boundary) {
    return "--" + std::string(boundary) + "--\r\n";
}

std::string multipartBody(const std::vector<FormPart>& parts, std::string_view boundary) {
    std::string data;
    // The "\r\n" after the value puts the next boundary on a line of its own; with no parts, the
    // closing line is the whole body.
    for (const auto& part : parts) data += multipartPartHead(boundary, part) + part.value + "\r\n";
    return data + multipartClose(boundary);
}

std::expected<std::string, std::string> readGraphqlVariables(const std::string& text) {
    std::string written = trimmedText(text);
    if (written.empty()) return std::string();
    VariablesReader reader;
    // sax_parse is strict by default, so text after the first value, as in {"id":1} x, fails too.
    if (!nlohmann::json::sax_parse(written, &reader)) return std::unexpected(variablesParseProblem(reader.problem_));
    if (!reader.rootIsObject_)
        return std::unexpected(std::string("Variables must be a JSON object, such as {\"id\": 1}"));
    if (!reader.hasMembers_) return std::string();
    return written;
}

std::expected<std::string, std::string> graphqlBody(const std::string& query, const std::string& variables) {
    const auto written = readGraphqlVariables(variables);
    if (!written) return std::unexpected(written.error());
    // Invalid UTF-8 in the query becomes the replacement character; the default handler would
    // throw.
    std::string out =
        R"({"query":)" + nlohmann::json(query).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Splicing the checked text keeps member order and number spelling as typed: {me} with {"id":
    // 1.0} gives {"query":"{me}","variables":{"id": 1.0}}.
    if (!written->empty()) out += R"(,"variables":)" + *written;
    return out + "}";
}

std::string rawContentType(std::string_view rawMode) {
    const std::string mode = common::asciiLower(rawMode);
    if (mode == "json") return "application/json";
    if (mode == "xml") return "application/xml";
    if (mode == "html") return "text/html";
    if (mode == "javascript") return "application/javascript";
    // An empty or unknown mode also ends here.
    return "text/plain";
}

}  // namespace tolvo::http_wire
