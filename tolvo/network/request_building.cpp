/*
 * Builds the parts of a request that need encoding, its URL and its body. The URL functions load
 * the text into a libcurl URL handle, change or read one part and take the result out again, while
 * queries travel as decoded pairs that are encoded only when written back. A body becomes its
 * bytes, a content type and, for text kinds, the bytes to sign. The length calculation follows the
 * same paths as the building, so a change to what is sent must keep the two in agreement. Failures
 * are returned as a Result or an empty optional.
 */
#include "network/request_building.h"

#include "common/http/content_coding.h"
#include "common/http/request_body.h"
#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "common/text/percent.h"
#include "common/text/utf8.h"
#include "core/auth/url_encoding.h"
#include "core/uploadable_file.h"

#include <curl/curl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <nlohmann/json.hpp>

namespace tolvo {
namespace {

// Owns one libcurl URL handle for the length of a function. Keep it a local that is not copied, as
// the destructor frees the handle.
struct UrlHandle {
    CURLU* u = curl_url();
    ~UrlHandle() { curl_url_cleanup(u); }
    std::string get(CURLUPart part, unsigned flags = 0) const {
        char* text = nullptr;
        std::string out;
        // A part the URL does not have is an error code to libcurl and an empty string here, so an
        // absent query and an empty one look alike. The text is allocated by libcurl and has to go
        // back through curl_free.
        if (curl_url_get(u, part, &text, flags) == CURLUE_OK && text) out = text;
        curl_free(text);
        return out;
    }
};

QueryPairs decodeQuery(const std::string& raw) {
    QueryPairs out;
    // A repeated name keeps its first position and takes its last value: "a=1&b=2&a=3" gives a=3,
    // b=2.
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

// The multipart body of `rows`. With `readFiles` false a file's bytes are left out and counted in
// `unreadBytes`, so that the length is known without reading.
struct Multipart {
    std::string data;
    std::string contentType;
    std::uintmax_t unreadBytes = 0;
};
Result<Multipart> multipart(const std::vector<BodyFormData>& rows, bool readFiles = true) {
    // One boundary serves the whole body: the part heads, the closing line and the content type
    // must all carry the same one.
    const std::string mark = http_wire::multipartBoundary();
    Multipart out;
    std::string& data = out.data;
    for (const auto& row : rows) {
        // A text row is sent with an empty value too; a file row needs its file.
        const bool file = row.type == "File";
        if (!row.active || row.key.empty() || (file && row.value.empty())) continue;
        http_wire::FormPart part{.name = row.key, .contentType = row.contentType};
        if (file) {
            // Only the last path segment is sent as the file name: "/data/in/pic.png" goes out as
            // "pic.png".
            const auto slash = row.value.rfind('/');
            part.fileName = slash == std::string::npos ? row.value : row.value.substr(slash + 1);
        }
        data += http_wire::multipartPartHead(mark, part);
        if (!file) {
            data += row.value;
        } else if (readFiles) {
            auto content = readWholeFile(row.value);
            // One file that cannot be read fails the whole body; no partial form is returned.
            if (!content) return std::unexpected(content.error());
            data += *content;
        } else {
            const auto inspected = inspectUploadableFile(row.value);
            if (!inspected) return fail("file_not_found", inspected.error());
            // All the text around the file is still appended, so data.size() plus this sum is the
            // full length. Boundaries differ between calls, hence they must keep the same length
            // for the sum to match a real build.
            out.unreadBytes += inspected->size;
        }
        data += "\r\n";
    }
    data += http_wire::multipartClose(mark);
    out.contentType = http_wire::multipartContentType(mark);
    return out;
}

// The request's JSON: the query, and the variables' text as written, when it has members.
Result<std::string> graphqlBody(const Body& body) {
    auto built = http_wire::graphqlBody(body.graphqlQuery, body.graphqlVariables);
    if (!built) return fail("invalid_argument", built.error());
    return std::move(*built);
}

}  // namespace

Result<std::string> readGraphqlVariables(const std::string& text) {
    auto written = http_wire::readGraphqlVariables(text);
    if (!written) return fail("invalid_argument", written.error());
    return std::move(*written);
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
    // The flags accept schemes libcurl cannot transfer and blanks in the text, so that such a URL
    // can still be taken apart.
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
    // Returns early so that a URL without a query is not rewritten by libcurl. An empty `query`
    // over an existing one goes on, to remove it.
    if (query.empty() && url.rawQuery.empty()) return url;
    UrlHandle h;
    if (curl_url_set(h.u, CURLUPART_URL, url.url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return fail("invalid_url", "Invalid URL: " + url.url);
    std::string raw;
    // The pairs ("a b", "1") and ("c", "") give "a%20b=1&c=": the equals sign is written for an
    // empty value too.
    for (const auto& [k, v] : query)
        raw += (raw.empty() ? "" : "&") + common::percentEncode(k) + "=" + common::percentEncode(v);
    // No encoding flag, as the text is already escaped and a second pass would turn "%20" into
    // "%2520". A null pointer removes the query altogether.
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
    // libcurl also refuses a port out of range, so -1 or 70000 gives nothing, just like a URL that
    // does not parse.
    if (curl_url_set(h.u, CURLUPART_PORT, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    return h.get(CURLUPART_URL);
}

std::string hostHeaderFor(const std::string& url) {
    UrlHandle h;
    // Without the flag used above, a scheme that libcurl does not support gives an empty result
    // here.
    if (curl_url_set(h.u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    std::string host = h.get(CURLUPART_HOST);
    if (host.empty()) return {};
    const std::string port = h.get(CURLUPART_PORT);
    const std::string scheme = common::asciiLower(h.get(CURLUPART_SCHEME));
    const bool defaultPort = (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
    return port.empty() || defaultPort ? host : host + ":" + port;
}

std::string offeredContentEncodings() {
    return http_wire::offeredContentEncodings();
}

std::string formEncode(const QueryPairs& rows) {
    return http_wire::formEncode(rows);
}

bool validateUrlEncodedData(const std::vector<URLEncoded>& rows) {
    for (const auto& row : rows)
        if (row.active && row.key.empty() && !row.value.empty()) return false;
    return true;
}

std::string rawContentType(const std::string& rawMode) {
    return http_wire::rawContentType(rawMode);
}

// `manual` takes precedence over the default content type of each kind except form data, and
// signed bytes are set only where the body is text held in memory.
Result<BuiltBody> buildBody(const Body& body, const std::optional<std::string>& manual) {
    switch (body.type) {
        case BodyType::none:
            return BuiltBody{};
        case BodyType::formData: {
            auto built = multipart(body.formData);
            if (!built) return std::unexpected(built.error());
            // The manual content type is not used here: the header has to name the boundary that
            // is written in the body, or the server cannot split the parts.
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
            // The text is needed twice, as the data and as the bytes to sign, so it is copied
            // rather than moved.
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
    // An exception while measuring counts as an unknown length and does not reach the caller.
    try {
        switch (body.type) {
            case BodyType::none:
                return std::nullopt;
            case BodyType::formData: {
                const auto built = multipart(body.formData, false);
                if (!built) return std::nullopt;
                // With 300 bytes of heads and text rows and one file of 1000 bytes this gives
                // 1300.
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
                // These kinds read no file, so they are simply built and measured. The manual
                // content type can be left out because it does not change the bytes.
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
