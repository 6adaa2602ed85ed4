#include "network/request_building.h"

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "common/text/percent.h"
#include "common/text/utf8.h"
#include "core/auth/url_encoding.h"
#include "core/uploadable_file.h"

#include <curl/curl.h>
#include <openssl/rand.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <nlohmann/json.hpp>

namespace tolvo {
namespace {

struct UrlHandle {
    CURLU* u = curl_url();
    ~UrlHandle() { curl_url_cleanup(u); }
    std::string get(CURLUPart part, unsigned flags = 0) const {
        char* text = nullptr;
        std::string out;
        if (curl_url_get(u, part, &text, flags) == CURLUE_OK && text) out = text;
        curl_free(text);
        return out;
    }
};

QueryPairs decodeQuery(const std::string& raw) {
    QueryPairs out;
    for (auto& [name, value] : decodeQueryPairs(raw)) setQueryValue(out, name, std::move(value));
    return out;
}

// Only a regular file is sent, and exactly the bytes its size announced (never the environment
// that /proc/self/environ would give while its size says 0).
Result<std::string> readWholeFile(const std::string& path) {
    auto bytes = readUploadableFile(path);
    if (!bytes) return fail("file_not_found", bytes.error());
    return std::move(*bytes);
}

std::string boundary() {
    unsigned char bytes[5];
    RAND_bytes(bytes, sizeof bytes);
    std::string digits;
    for (unsigned char b : bytes) digits += std::to_string(b % 100 / 10) + std::to_string(b % 10);
    return "--dio-boundary-" + digits;
}

std::string quotedFormName(const std::string& name) {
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

// The multipart body of `rows`. With `readFiles` false a file's bytes are left out and counted in
// `unreadBytes`, so that the length is known without reading.
struct Multipart {
    std::string data;
    std::string contentType;
    std::uintmax_t unreadBytes = 0;
};
Result<Multipart> multipart(const std::vector<BodyFormData>& rows, bool readFiles = true) {
    const std::string mark = boundary();
    Multipart out;
    std::string& data = out.data;
    for (const auto& row : rows) {
        // A text row is sent with an empty value too; a file row needs its file.
        const bool file = row.type == "File";
        if (!row.active || row.key.empty() || (file && row.value.empty())) continue;
        data += "--" + mark + "\r\n";
        if (file) {
            const auto slash = row.value.rfind('/');
            const std::string fileName = slash == std::string::npos ? row.value : row.value.substr(slash + 1);
            data += "content-disposition: form-data; name=\"" + quotedFormName(row.key) + "\"; filename=\"" +
                    quotedFormName(fileName) + "\"\r\ncontent-type: application/octet-stream\r\n\r\n";
            if (readFiles) {
                auto content = readWholeFile(row.value);
                if (!content) return std::unexpected(content.error());
                data += *content;
            } else {
                const auto file = inspectUploadableFile(row.value);
                if (!file) return fail("file_not_found", file.error());
                out.unreadBytes += file->size;
            }
            data += "\r\n";
        } else {
            data +=
                "content-disposition: form-data; name=\"" + quotedFormName(row.key) + "\"\r\n\r\n" + row.value + "\r\n";
        }
    }
    data += "--" + mark + "--\r\n";
    out.contentType = "multipart/form-data; boundary=" + mark;
    return out;
}

// Reads GraphQL variables without building them: whether the text is one JSON value, whether that
// value is an object with members, and the parser's complaint when it is not JSON.
class VariablesReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
        if (depth_++ == 0) rootIsObject_ = true;
        return true;
    }
    bool key(string_t&) override {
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
        problem_ = e.what();
        return false;
    }

    bool rootIsObject_ = false;
    bool hasMembers_ = false;
    std::string problem_;

private:
    bool value() { return true; }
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

// The request's JSON: the query, and the variables' text as written, when it has members.
Result<std::string> graphqlBody(const Body& body) {
    const auto variables = readGraphqlVariables(body.graphqlVariables);
    if (!variables) return std::unexpected(variables.error());
    std::string out = R"({"query":)" +
                      nlohmann::json(body.graphqlQuery).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!variables->empty()) out += R"(,"variables":)" + *variables;
    return out + "}";
}

}  // namespace

Result<std::string> readGraphqlVariables(const std::string& text) {
    std::string written = trimmedText(text);
    if (written.empty()) return std::string();
    VariablesReader reader;
    if (!nlohmann::json::sax_parse(written, &reader))
        return fail("invalid_argument", variablesParseProblem(reader.problem_));
    if (!reader.rootIsObject_) return fail("invalid_argument", "Variables must be a JSON object, such as {\"id\": 1}");
    if (!reader.hasMembers_) return std::string();
    return written;
}

void setQueryValue(QueryPairs& query, const std::string& name, std::string value) {
    for (auto& [k, v] : query)
        if (k == name) {
            v = std::move(value);
            return;
        }
    query.emplace_back(name, std::move(value));
}

Result<ParsedUrl> parseRequestUrl(const std::string& url) {
    UrlHandle h;
    if (curl_url_set(h.u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) != CURLUE_OK)
        return fail("invalid_url", "Invalid URL: " + url);
    ParsedUrl p;
    p.url = url;
    p.path = h.get(CURLUPART_PATH);
    p.rawQuery = h.get(CURLUPART_QUERY);
    p.query = decodeQuery(p.rawQuery);
    return p;
}

Result<ParsedUrl> withQuery(const ParsedUrl& url, const QueryPairs& query) {
    if (query.empty() && url.rawQuery.empty()) return url;
    UrlHandle h;
    if (curl_url_set(h.u, CURLUPART_URL, url.url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return fail("invalid_url", "Invalid URL: " + url.url);
    std::string raw;
    for (const auto& [k, v] : query)
        raw += (raw.empty() ? "" : "&") + common::percentEncode(k) + "=" + common::percentEncode(v);
    curl_url_set(h.u, CURLUPART_QUERY, raw.empty() ? nullptr : raw.c_str(), 0);
    ParsedUrl out = url;
    out.url = h.get(CURLUPART_URL);
    out.rawQuery = raw;
    out.query = query;
    return out;
}

std::optional<std::string> withPort(const std::string& url, int port) {
    UrlHandle h;
    if (curl_url_set(h.u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
    const std::string text = std::to_string(port);
    if (curl_url_set(h.u, CURLUPART_PORT, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    return h.get(CURLUPART_URL);
}

std::string hostHeaderFor(const std::string& url) {
    UrlHandle h;
    if (curl_url_set(h.u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    std::string host = h.get(CURLUPART_HOST);
    if (host.empty()) return {};
    const std::string port = h.get(CURLUPART_PORT);
    const std::string scheme = common::asciiLower(h.get(CURLUPART_SCHEME));
    const bool defaultPort = (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
    return port.empty() || defaultPort ? host : host + ":" + port;
}

std::string offeredContentEncodings() {
    // What the loaded libcurl can decode does not change while the program runs; every send asks.
    static const std::string offered = [] {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        std::string out;
        const auto offer = [&](const char* name) { out += (out.empty() ? "" : ", ") + std::string(name); };
        if (info->features & CURL_VERSION_LIBZ) {
            offer("deflate");
            offer("gzip");
        }
        if (info->features & CURL_VERSION_BROTLI) offer("br");
        if (info->features & CURL_VERSION_ZSTD) offer("zstd");
        return out;
    }();
    return offered;
}

std::string formEncode(const QueryPairs& rows) {
    std::string out;
    for (const auto& [k, v] : rows)
        out += (out.empty() ? "" : "&") + common::percentEncode(k, {.spaceAsPlus = true}) + "=" +
               common::percentEncode(v, {.spaceAsPlus = true});
    return out;
}

bool validateUrlEncodedData(const std::vector<URLEncoded>& rows) {
    for (const auto& row : rows)
        if (row.active && row.key.empty() && !row.value.empty()) return false;
    return true;
}

std::string rawContentType(const std::string& rawMode) {
    const std::string mode = common::asciiLower(rawMode);
    if (mode == "json") return "application/json";
    if (mode == "xml") return "application/xml";
    if (mode == "html") return "text/html";
    if (mode == "javascript") return "application/javascript";
    return "text/plain";
}

Result<BuiltBody> buildBody(const Body& body, const std::optional<std::string>& manual) {
    switch (body.type) {
        case BodyType::none:
            return BuiltBody{};
        case BodyType::formData: {
            auto built = multipart(body.formData);
            if (!built) return std::unexpected(built.error());
            return BuiltBody{std::move(built->data), std::move(built->contentType), std::nullopt};
        }
        case BodyType::urlEncoded: {
            if (!validateUrlEncodedData(body.urlEncoded))
                return fail("invalid_argument",
                            "Invalid URL encoded data: keys cannot be empty when values are provided");
            QueryPairs rows;
            // Every row that is on and has a key, in order: empty values and repeated keys are sent too.
            for (const auto& row : body.urlEncoded)
                if (row.active && !row.key.empty()) rows.emplace_back(row.key, row.value);
            std::string data = formEncode(rows);
            return BuiltBody{data, manual.value_or("application/x-www-form-urlencoded"), data};
        }
        case BodyType::raw:
            return BuiltBody{body.rawContent, manual.value_or(rawContentType(body.rawMode)), body.rawContent};
        case BodyType::binary: {
            auto bytes = readWholeFile(body.binaryFilePath);
            if (!bytes) return std::unexpected(bytes.error());
            return BuiltBody{std::move(*bytes), manual.value_or("application/octet-stream"), std::nullopt};
        }
        case BodyType::graphql: {
            auto data = graphqlBody(body);
            if (!data) return std::unexpected(data.error());
            return BuiltBody{*data, manual.value_or("application/json"), *data};
        }
    }
    return BuiltBody{};
}

std::optional<std::uintmax_t> sentBodyLength(const Body& body) {
    try {
        switch (body.type) {
            case BodyType::none:
                return std::nullopt;
            case BodyType::formData: {
                const auto built = multipart(body.formData, false);
                if (!built) return std::nullopt;
                return built->data.size() + built->unreadBytes;
            }
            case BodyType::binary: {
                const auto file = inspectUploadableFile(body.binaryFilePath);
                if (!file) return std::nullopt;
                return file->size;
            }
            case BodyType::urlEncoded:
            case BodyType::raw:
            case BodyType::graphql: {
                const auto built = buildBody(body, std::nullopt);
                if (!built || !built->data) return std::nullopt;
                return built->data->size();
            }
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace tolvo
