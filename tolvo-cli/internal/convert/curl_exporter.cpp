#include "internal/convert/curl_exporter.h"

#include <algorithm>
#include <set>

#include "common/text/ascii_case.h"
#include "common/text/percent.h"
#include "internal/convert/json_input.h"

namespace tolvo::cli::convert {

namespace {

const std::set<std::string> kPrettyValueOptions = {"-H",
                                                   "-X",
                                                   "-d",
                                                   "-F",
                                                   "-b",
                                                   "-u",
                                                   "-w",
                                                   "-o",
                                                   "-e",
                                                   "-m",
                                                   "-A",
                                                   "--data-raw",
                                                   "--data-binary",
                                                   "--data-urlencode",
                                                   "--json",
                                                   "--max-time",
                                                   "--connect-timeout",
                                                   "--proxy",
                                                   "--proxy-user"};

constexpr const char* kTimingTemplate =
    "\n---\nTime: %{time_total}s\nStatus: %{http_code}\nSize: %{size_download} bytes\n";

void userWords(std::vector<std::string>& words, const CurlExportAuth& a) {
    words.push_back("-u");
    words.push_back(shellQuote(a.Password.empty() ? a.Username : a.Username + ":" + a.Password));
}

void buildAuthParts(std::vector<std::string>& words, const CurlExportAuth& a) {
    const std::string t = common::asciiLower(a.Type);  // the app writes "apiKey"
    if (t.empty() || t == "none" || t == "inherit") return;
    if (t == "basic" && !a.Username.empty()) return userWords(words, a);
    if (t == "apikey") {
        if (a.APIKeyIn == "query") return;  // it goes into the URL (withQueryApiKey)
        words.push_back("-H");
        words.push_back(
            shellQuote((a.APIKeyName.empty() ? std::string("X-API-Key") : a.APIKeyName) + ": " + a.APIKeyValue));
        return;
    }
    if (t == "bearer" && !a.Token.empty()) {
        words.push_back("-H");
        words.push_back(shellQuote("Authorization: Bearer " + a.Token));
        return;
    }
    if (t == "digest" && !a.Username.empty()) {
        words.push_back("--digest");
        return userWords(words, a);
    }
    if (!a.Header.empty()) {
        words.push_back("-H");
        words.push_back(shellQuote("Authorization: " + a.Header));
    }
}

void buildBodyParts(std::vector<std::string>& words, const CurlExportRequest& r) {
    if (r.BodyType == "formData" && !r.FormData.empty()) {
        for (const auto& f : r.FormData) {
            if (!f.Enabled && !f.Type.empty()) continue;
            // curl reads a -F value that starts with "@" or "<" as a file to send: a text field
            // holding such a value is a --form-string, sent as written.
            const bool file = f.Type == "file";
            const bool literal = !file && (f.Value.starts_with('@') || f.Value.starts_with('<'));
            words.push_back(literal ? "--form-string" : "-F");
            words.push_back(shellQuote(f.Key + (file ? "=@" : "=") + f.Value));
        }
        return;
    }
    if (r.Body.empty()) return;
    // curl reads "-d @name" as the contents of the file name: a text body that starts with "@"
    // is --data-raw, sent as written.
    words.push_back(r.BodyType == "binary" ? "--data-binary" : r.Body.starts_with('@') ? "--data-raw" : "-d");
    words.push_back(shellQuote(r.Body));
}

// The URL with an API key that is sent in the query, as Send adds it: name and value escaped,
// in place of the first pair of that name (the others of that name go), else at the end.
std::string withQueryApiKey(const std::string& url, const std::optional<CurlExportAuth>& auth) {
    if (!auth || common::asciiLower(auth->Type) != "apikey" || auth->APIKeyIn != "query" || auth->APIKeyName.empty() ||
        auth->APIKeyValue.empty())
        return url;
    const auto hash = url.find('#');
    const std::string fragment = hash == std::string::npos ? std::string() : url.substr(hash);
    std::string head = url.substr(0, hash);
    const auto question = head.find('?');
    const std::string query = question == std::string::npos ? std::string() : head.substr(question + 1);
    head = head.substr(0, question);
    const std::string pair = common::percentEncode(auth->APIKeyName) + "=" + common::percentEncode(auth->APIKeyValue);
    std::vector<std::string> pieces;
    bool placed = false;
    for (std::size_t start = 0; start <= query.size() && question != std::string::npos;) {
        auto amp = query.find('&', start);
        if (amp == std::string::npos) amp = query.size();
        std::string piece = query.substr(start, amp - start);
        start = amp + 1;
        const std::string key = piece.substr(0, piece.find('='));
        const bool named = key == auth->APIKeyName || common::percentDecode(key, true) == auth->APIKeyName;
        if (!named) {
            if (!piece.empty()) pieces.push_back(std::move(piece));
        } else if (!placed) {
            pieces.push_back(pair);
            placed = true;
        }
    }
    if (!placed) pieces.push_back(pair);
    std::string out = head + "?";
    for (std::size_t i = 0; i < pieces.size(); ++i) out += (i ? "&" : "") + pieces[i];
    return out + fragment;
}

bool hasBody(const CurlExportRequest& r) {
    return r.BodyType == "formData" ? !r.FormData.empty() : !r.Body.empty();
}

}  // namespace

bool needsQuoting(std::string_view text) {
    return text.find_first_of(" \t\n\r\"'\\(){}[]&|;<>$!`#*?:") != std::string_view::npos;
}

std::string shellQuote(std::string_view text) {
    if (!needsQuoting(text)) return std::string(text);
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string formatPretty(const std::vector<std::string>& words) {
    std::string joined;
    if (words.size() < 3) {
        for (std::size_t i = 0; i < words.size(); ++i) joined += (i ? " " : "") + words[i];
        return joined;
    }
    std::vector<std::string> lines = {words[0]};
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string line = "  " + words[i];
        if (kPrettyValueOptions.contains(words[i]) && i + 1 < words.size()) line += " " + words[++i];
        lines.push_back(std::move(line));
    }
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? " \\\n" : "") + lines[i];
    return joined;
}

Result<CurlExportRequest> ParseCurlExportRequest(std::string_view data) {
    CurlExportRequest r;
    try {
        const Json doc = parseJsonOrThrow(data);
        if (!doc.is_null()) requireObject(doc, "request");
        r.Method = textOf(doc, "method");
        r.URL = textOf(doc, "url");
        if (const Json* headers = objectOf(doc, "headers")) {
            for (auto it = headers->begin(); it != headers->end(); ++it) {
                r.Headers[it.key()] = it->is_null() ? std::string() : requireText(*it, "header \"" + it.key() + "\"");
            }
        }
        r.Body = textOf(doc, "body");
        r.Cookies = textOf(doc, "cookies");
        r.BodyType = textOf(doc, "bodyType");
        r.BodyContentType = textOf(doc, "bodyContentType");
        if (const Json* a = objectOf(doc, "auth")) {
            r.Auth = CurlExportAuth{textOf(*a, "type"),        textOf(*a, "token"),   textOf(*a, "username"),
                                    textOf(*a, "password"),    textOf(*a, "header"),  textOf(*a, "apiKeyName"),
                                    textOf(*a, "apiKeyValue"), textOf(*a, "apiKeyIn")};
        }
        if (const Json* items = listOf(doc, "formData")) {
            for (const auto& f : *items) {
                requireObject(f, "form item");
                r.FormData.push_back({textOf(f, "key"), textOf(f, "value"), textOf(f, "type"), boolOf(f, "enabled")});
            }
        }
        r.Insecure = boolOf(doc, "insecure");
    } catch (const DecodeError& e) {
        return fail(std::string("invalid request: ") + e.what());
    }
    if (r.URL.empty()) return fail("URL is required");
    if (r.Method.empty()) r.Method = "GET";
    return r;
}

CurlExportResult ExportCurl(const CurlExportRequest& r, const CurlExportFlags* flags) {
    const CurlExportFlags f = flags ? *flags : CurlExportFlags{};
    std::vector<std::string> words = {"curl"};
    // With a body curl sends a POST unless told otherwise: a GET with a body names its method.
    if (!r.Method.empty() && (r.Method != "GET" || hasBody(r))) {
        words.push_back("-X");
        words.push_back(shellQuote(r.Method));  // quoted too: a method is outside input like any other text
    }
    for (const auto& [name, value] : r.Headers) {
        words.push_back("-H");
        words.push_back(shellQuote(name + ": " + value));
    }
    if (r.Auth) buildAuthParts(words, *r.Auth);
    buildBodyParts(words, r);
    // A run sends "Content-Length: 0" for a POST, PUT or PATCH without a body (servers answer such a
    // request without a length with 411); curl would send no length at all.
    const std::string method = common::asciiUpper(r.Method);
    const bool lengthGiven = std::ranges::any_of(
        r.Headers, [](const auto& header) { return common::equalsIgnoringAsciiCase(header.first, "Content-Length"); });
    if (!hasBody(r) && !lengthGiven && (method == "POST" || method == "PUT" || method == "PATCH")) {
        words.push_back("-H");
        words.push_back(shellQuote("Content-Length: 0"));
    }
    if (!r.Cookies.empty()) {
        words.push_back("-b");
        words.push_back(shellQuote(r.Cookies));
    }
    if (r.Insecure) words.push_back("-k");
    if (f.Verbose) words.push_back("-v");
    if (f.Timing) {
        words.push_back("-w");
        words.push_back(shellQuote(kTimingTemplate));
    }
    // A URL that begins with "-" would be read as an option: end the options first.
    const std::string url = withQueryApiKey(r.URL, r.Auth);
    if (url.starts_with("-")) words.push_back("--");
    words.push_back(shellQuote(url));
    if (f.Pretty) return {formatPretty(words)};
    std::string line;
    for (std::size_t i = 0; i < words.size(); ++i) line += (i ? " " : "") + words[i];
    return {line};
}

}  // namespace tolvo::cli::convert
