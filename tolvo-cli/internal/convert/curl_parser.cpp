#include "internal/convert/curl_parser.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "common/text/ascii_case.h"
#include "common/text/base64.h"
#include "common/text/utf8.h"
#include "internal/convert/text_util.h"

namespace tolvo::cli::convert {

namespace {

const std::set<std::string> kValueOptions = {"-X",
                                             "--request",
                                             "-H",
                                             "--header",
                                             "-d",
                                             "--data",
                                             "--data-raw",
                                             "--data-ascii",
                                             "--data-urlencode",
                                             "--data-binary",
                                             "--json",
                                             "-F",
                                             "--form",
                                             "--form-string",
                                             "-T",
                                             "--upload-file",
                                             "-u",
                                             "--user",
                                             "-b",
                                             "--cookie",
                                             "-A",
                                             "--user-agent",
                                             "-e",
                                             "--referer",
                                             "-m",
                                             "--max-time",
                                             "--connect-timeout",
                                             "--proxy",
                                             "--proxy-user",
                                             "-o",
                                             "--output",
                                             "-w",
                                             "--write-out",
                                             "-c",
                                             "--cookie-jar",
                                             "--unix-socket",
                                             "--abstract-unix-socket"};
const std::set<std::string> kFlagOptions = {"-G",         "--get", "-I",           "--head", "--compressed", "-L",
                                            "--location", "-k",    "--insecure",   "-v",     "--verbose",    "-s",
                                            "--silent",   "-S",    "--show-error", "-f",     "--fail"};

void flagsFromContentType(ParsedCurl& p, const std::string& value) {
    const std::string lower = common::asciiLower(value);
    if (contains(lower, "application/json")) {
        p.IsJSON = true;
    } else if (contains(lower, "application/x-www-form-urlencoded")) {
        p.IsFormURLEncoded = true;
    } else if (contains(lower, "multipart/form-data")) {
        p.IsMultipart = true;
    }
}

// Takes a Bearer or Basic credential (scheme names compared without case) as
// the request's auth; false for any other value, which stays a header.
bool authFromHeader(const std::string& value, ParsedCurl& p) {
    const std::string lower = common::asciiLower(value);
    if (lower.starts_with("bearer ") && !trim(value.substr(7)).empty()) {
        p.AuthType = "bearer";
        p.AuthToken = trim(value.substr(7));
        return true;
    }
    const std::string credentials = lower.starts_with("basic ") ? trim(value.substr(6)) : std::string();
    const std::string decoded = credentials.empty() ? std::string() : common::base64Decode(credentials).value_or("");
    if (!contains(decoded, ":")) return false;
    const auto colon = decoded.find(':');
    p.AuthType = "basic";
    p.AuthToken = credentials;
    p.Username = decoded.substr(0, colon);
    p.Password = decoded.substr(colon + 1);
    return true;
}

void parseHeader(const std::string& line, ParsedCurl& p) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) return;
    const std::string name = trim(line.substr(0, colon));
    const std::string value = trim(line.substr(colon + 1));
    // A header that could not go on the wire as written (a break in it, or
    // a name that is not a token) is dropped instead of being carried over.
    if (!isValidHeaderName(name) || !isValidHeaderValue(value)) return;
    const std::string lower = common::asciiLower(name);
    if (lower == "apikey" || lower == "api-key" || lower == "apitoken" || lower == "x-apikey" || lower == "x-api-key" ||
        lower == "x-auth-token") {
        p.AuthType = "apikey";
        p.AuthToken = value;
        p.APIKeyName = name;
    } else if (lower == "content-type") {
        p.Headers["Content-Type"] = value;
        flagsFromContentType(p, value);
    } else if (lower == "authorization" && authFromHeader(value, p)) {
        return;
    } else {
        p.Headers[name] = value;
    }
}

void parseAuth(const std::string& value, ParsedCurl& p) {
    p.AuthType = "basic";
    const auto colon = value.find(':');
    if (colon == std::string::npos) {
        p.Username = value;
        return;
    }
    p.Username = value.substr(0, colon);
    p.Password = value.substr(colon + 1);
    p.AuthToken = common::base64Encode(value);
}

void handleData(const std::string& value, ParsedCurl& p) {
    if (!p.Body.empty()) {
        if (p.IsJSON || isJSONLike(value)) {
            p.Body = value;
        } else {
            p.Body += (p.IsFormURLEncoded || isFormLike(value) ? "&" : "\n") + value;
        }
        return;
    }
    p.Body = value;
    if (const auto ct = p.Headers.find("Content-Type"); ct != p.Headers.end()) {
        flagsFromContentType(p, ct->second);
    } else if (isJSONLike(value)) {
        p.IsJSON = true;
        p.Headers["Content-Type"] = "application/json";
    } else if (isHTMLLike(value)) {
        p.Headers["Content-Type"] = "text/html";
    } else if (isXMLLike(value)) {
        p.Headers["Content-Type"] = "application/xml";
    } else if (isFormLike(value)) {
        p.IsFormURLEncoded = true;
        p.Headers["Content-Type"] = "application/x-www-form-urlencoded";
    }
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// One word of a form part as curl reads it: a double-quoted word (with \" and \\ escapes) up to
// its closing quote, else the text up to ";" or `endChar`. `at` ends on the separator.
std::string formWord(std::string_view text, std::size_t& at, char endChar) {
    if (at < text.size() && text[at] == '"') {
        std::string word;
        for (std::size_t i = at + 1; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
                word += text[++i];
            } else if (text[i] == '"') {
                // Anything between the closing quote and the next separator is dropped, as curl does.
                at = i + 1;
                while (at < text.size() && text[at] != ';' && text[at] != endChar) ++at;
                return word;
            } else {
                word += text[i];
            }
        }
        // No closing quote: the word is read as if it were not quoted.
    }
    const auto begin = at;
    while (at < text.size() && text[at] != ';' && text[at] != endChar) ++at;
    auto end = at;
    while (end > begin && isBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

struct FormPart {
    std::string data;  // the text, or the path of a file
    std::string type;
    std::string fileName;
};

// The content of one part and its ";type=" and ";filename=" options; other options
// (";headers=", ";encoder=") are read past.
FormPart formPart(std::string_view text, std::size_t& at, char endChar) {
    FormPart part;
    while (at < text.size() && isBlank(text[at])) ++at;
    part.data = formWord(text, at, endChar);
    while (at < text.size() && text[at] == ';') {
        ++at;
        while (at < text.size() && isBlank(text[at])) ++at;
        const auto option = text.substr(at);
        if (option.starts_with("type=")) {
            at += 5;
            while (at < text.size() && isBlank(text[at])) ++at;
            const auto begin = at;
            while (at < text.size() &&
                   std::string_view("()<>@,;:\\\"[]?=\r\n ").find(text[at]) == std::string_view::npos)
                ++at;
            part.type = std::string(text.substr(begin, at - begin));
            while (at < text.size() && text[at] != ';' && text[at] != endChar) ++at;
        } else if (option.starts_with("filename=")) {
            at += 9;
            while (at < text.size() && isBlank(text[at])) ++at;
            part.fileName = formWord(text, at, endChar);
        } else {
            formWord(text, at, endChar);
        }
    }
    return part;
}

// The text of a regular file of at most 1 MiB that is valid UTF-8, as "-F name=<file" sends it.
std::optional<std::string> formFileText(const std::string& path) {
    constexpr std::uintmax_t kMaxText = 1 << 20;
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxText) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size())) || !common::isValidUtf8(text))
        return std::nullopt;
    return text;
}

void addFormEntry(ParsedCurl& p, const std::string& key, const FormPart& part, bool isFile) {
    Json entry = Json::object();
    if (!part.type.empty()) entry["contentType"] = part.type;
    if (!part.fileName.empty()) entry["fileName"] = part.fileName;
    entry["isFile"] = isFile;
    entry["key"] = key;
    entry["value"] = part.data;
    p.FormData.push_back(compactJson(entry));
}

// "-F name=content" as curl reads it: "@path" sends a file (several paths may be joined by ","),
// "<path" sends a file's content as the field, anything else is text; each may be quoted and
// followed by ";type=" and ";filename=". "--form-string" takes the content as it stands.
void parseFormData(const std::string& value, bool literal, ParsedCurl& p) {
    p.IsMultipart = true;
    const auto eq = value.find('=');
    if (eq == std::string::npos) {
        p.FormData.push_back(value);
        return;
    }
    const std::string key = trim(value.substr(0, eq));
    const std::string_view content = std::string_view(value).substr(eq + 1);
    if (literal) {
        addFormEntry(p, key, FormPart{std::string(content), {}, {}}, false);
        return;
    }
    std::size_t at = 1;
    if (content.starts_with('@')) {
        while (true) {
            const FormPart part = formPart(content, at, ',');
            if (!part.data.empty()) addFormEntry(p, key, part, true);
            if (at >= content.size() || content[at] != ',') break;
            ++at;
        }
    } else if (content.starts_with('<')) {
        // curl sends the file's text as a plain part, without a file name: the request keeps that
        // text. A file that cannot be read as text here stays the field's file.
        FormPart part = formPart(content, at, '\0');
        part.fileName.clear();
        if (auto text = formFileText(part.data)) {
            part.data = std::move(*text);
            addFormEntry(p, key, part, false);
        } else {
            addFormEntry(p, key, part, true);
        }
    } else {
        at = 0;
        addFormEntry(p, key, formPart(content, at, '\0'), false);
    }
}

void getToPost(ParsedCurl& p) {
    if (p.Method == "GET") p.Method = "POST";
}

void applyOption(const std::string& option, const std::string& value, ParsedCurl& p) {
    if (option == "-X" || option == "--request") {
        p.Method = common::asciiUpper(value);
    } else if (option == "-H" || option == "--header") {
        parseHeader(value, p);
    } else if (option == "-d" || option == "--data" || option == "--data-raw" || option == "--data-ascii") {
        handleData(value, p);
        getToPost(p);
    } else if (option == "--data-urlencode") {
        handleData(value, p);
        p.IsFormURLEncoded = true;
        getToPost(p);
    } else if (option == "--data-binary") {
        p.Body = value;
        p.IsBinary = true;
        getToPost(p);
    } else if (option == "--json") {
        p.Body = value;
        p.IsJSON = true;
        p.Headers["Content-Type"] = "application/json";
        getToPost(p);
    } else if (option == "-F" || option == "--form" || option == "--form-string") {
        // cURL sends a form as a POST unless told otherwise.
        parseFormData(value, option == "--form-string", p);
        getToPost(p);
    } else if (option == "--unix-socket" || option == "--abstract-unix-socket") {
        p.UnixSocket = value;
    } else if (option == "-T" || option == "--upload-file") {
        p.UploadFile = value;
        if (p.Method == "GET") p.Method = "PUT";
    } else if (option == "-u" || option == "--user") {
        parseAuth(value, p);
    } else if (option == "-b" || option == "--cookie") {
        if (contains(value, "=")) p.Cookies = value;
    } else if (option == "-A" || option == "--user-agent") {
        if (isValidHeaderValue(value)) p.Headers["User-Agent"] = value;
    } else if (option == "-e" || option == "--referer") {
        if (isValidHeaderValue(value)) p.Headers["Referer"] = value;
    } else if (option == "-m" || option == "--max-time") {
        p.MaxTime = parseFloat(value);
    } else if (option == "--connect-timeout") {
        p.ConnectTimeout = parseFloat(value);
    } else if (option == "--proxy") {
        p.Proxy = value;
    } else if (option == "--proxy-user") {
        p.ProxyAuth = value;
    }
}

// The scheme curl answers the server's challenge with for the user of "-u": "--digest" and
// "--ntlm" have schemes of their own ("--basic" is the default). "--anyauth" lets curl pick
// whatever the server asks for, which no one scheme of a request stands for: its user stays
// Basic.
const std::set<std::string> kUserSchemeFlags = {"--basic", "--digest", "--ntlm", "--anyauth"};

// The user of "-u" under the scheme its flag chose, whatever their order on the line.
void applyUserScheme(const std::string& scheme, ParsedCurl& p) {
    if (p.AuthType != "basic" || scheme.empty() || scheme == "--basic" || scheme == "--anyauth") return;
    p.AuthToken.clear();
    if (scheme == "--digest") {
        p.AuthType = "digest";
        return;
    }
    p.AuthType = "ntlm";
    if (const auto slash = p.Username.find('\\'); slash != std::string::npos) {
        p.Domain = p.Username.substr(0, slash);
        p.Username = p.Username.substr(slash + 1);
    }
}

void applyFlag(const std::string& flag, ParsedCurl& p) {
    if (flag == "-G" || flag == "--get") p.Method = "GET";
    if (flag == "-I" || flag == "--head") p.Method = "HEAD";
    if (flag == "--compressed") p.Headers["Accept-Encoding"] = "gzip, deflate, br";
    if (flag == "-L" || flag == "--location") p.FollowRedirects = true;
    if (flag == "-k" || flag == "--insecure") p.Insecure = true;
}

// cURL reads "http:/host/path" (one slash, as commands for a local socket are often written) as
// "http://host/path"; so does the import.
std::string withBothSchemeSlashes(const std::string& url) {
    for (std::string_view scheme : {"http:/", "https:/"}) {
        if (url.size() > scheme.size() && common::equalsIgnoringAsciiCase(url.substr(0, scheme.size()), scheme) &&
            url[scheme.size()] != '/')
            return url.substr(0, scheme.size()) + "/" + url.substr(scheme.size());
    }
    return url;
}

Result<ParsedCurl> parseTokens(const std::vector<std::string>& tokens) {
    ParsedCurl p;
    std::string userScheme;  // the last of kUserSchemeFlags, as curl takes it
    bool userGiven = false;  // "-u" set the auth: an Authorization header does not take a scheme
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        if (kValueOptions.contains(t)) {
            if (i + 1 >= tokens.size()) break;
            if (t == "-u" || t == "--user") userGiven = true;
            applyOption(t, tokens[++i], p);
        } else if (kUserSchemeFlags.contains(t)) {
            userScheme = t;
        } else if (kFlagOptions.contains(t)) {
            applyFlag(t, p);
        } else if (!startsWith(t, "-") && p.URL.empty()) {
            p.URL = withBothSchemeSlashes(t);
        }
    }
    if (p.URL.empty()) return fail("no URL found in curl command");
    if (userGiven) applyUserScheme(userScheme, p);
    return p;
}

}  // namespace

bool isValidHeaderName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool token = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
        if (!token) return false;
    }
    return true;
}

bool isValidHeaderValue(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void QuoteScan::feed(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (escaped_) {
            escaped_ = false;
        } else if (c == '\\' && (quote_ != '\'' || ansiC_)) {
            // As the tokenizer reads it: a backslash escapes the next character, except between
            // plain single quotes, where it is a character like any other.
            escaped_ = true;
        } else if (quote_ != 0) {
            if (c == quote_) quote_ = 0, ansiC_ = false;
        } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '\'') {
            quote_ = '\'';
            ansiC_ = true;
            ++i;
        } else if (c == '"' || c == '\'') {
            quote_ = c;
        }
    }
    // A line break ends an escape outside quotes (a continuation line); inside quotes the break
    // is the escaped character.
    if (quote_ == 0) escaped_ = false;
}

std::string normalizeMultiline(std::string_view text) {
    std::string out;
    QuoteScan scan;
    // Without trailing blanks and a continuation backslash; leading blanks are kept.
    const auto rightTrimmed = [](std::string_view line) {
        const auto endOfText = [](std::string_view t) { return t.substr(0, t.find_last_not_of(" \t\r") + 1); };
        line = endOfText(line);
        if (endsWith(line, "\\")) line = endOfText(line.substr(0, line.size() - 1));
        return std::string(line);
    };
    for (const auto& raw : split(text, "\n")) {
        if (scan.open()) {
            std::string_view line = raw;
            if (endsWith(line, "\r")) line.remove_suffix(1);
            scan.feed(line);
            out += '\n';
            // The rest of the line after a closing quote is read like any other line.
            out += scan.open() ? std::string(line) : rightTrimmed(line);
            continue;
        }
        const std::string line = trim(rightTrimmed(raw));
        if (line.empty()) continue;
        if (!out.empty()) out += ' ';
        out += line;
        scan.feed(line);
    }
    return out;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendCodePoint(std::string& out, std::uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Up to `maxDigits` digits of `base` from text[at]; advances `at` past them.
std::optional<std::uint32_t> digitsAt(std::string_view text, std::size_t& at, int base, int maxDigits) {
    std::uint32_t value = 0;
    int count = 0;
    while (count < maxDigits && at < text.size()) {
        const int d = base == 8 ? (text[at] >= '0' && text[at] <= '7' ? text[at] - '0' : -1) : hexValue(text[at]);
        if (d < 0) break;
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
        ++at, ++count;
    }
    if (count == 0) return std::nullopt;
    return value;
}

// The body of an ANSI-C quoted word ($'...', as browsers write "Copy as cURL"),
// from just after the opening quote; `at` ends after the closing quote. Its
// escapes are the shell's: \n \t \r \e \a \b \f \v, \\ \' \" \?, octal
// \nnn, \xHH, \uHHHH, \UHHHHHHHH and \cX. Nothing when the quote is not closed.
std::optional<std::string> ansiCQuoted(std::string_view text, std::size_t& at) {
    std::string out;
    while (at < text.size()) {
        const char c = text[at++];
        if (c == '\'') return out;
        if (c != '\\' || at >= text.size()) {
            out += c;
            continue;
        }
        const char e = text[at++];
        switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'v':
                out += '\v';
                break;
            case 'e':
            case 'E':
                out += '\x1B';
                break;
            case '\\':
            case '\'':
            case '"':
            case '?':
                out += e;
                break;
            case 'x':
            case 'u':
            case 'U': {
                const auto value = digitsAt(text, at, 16, e == 'x' ? 2 : e == 'u' ? 4 : 8);
                if (!value) {
                    out += '\\', out += e;
                } else if (e == 'x') {
                    out += static_cast<char>(*value);
                } else {
                    appendCodePoint(out, *value);
                }
                break;
            }
            case 'c':
                if (at < text.size()) out += static_cast<char>(text[at++] & 0x1F);
                break;
            default:
                if (e >= '0' && e <= '7') {
                    --at;
                    out += static_cast<char>(*digitsAt(text, at, 8, 3) & 0xFF);
                } else {
                    out += '\\', out += e;  // an unknown escape stays as written, as in the shell
                }
        }
    }
    return std::nullopt;
}

}  // namespace

Result<std::vector<std::string>> tokenize(std::string_view text) {
    // The words as a POSIX shell reads them: a word ends at a blank outside quotes, and quoted
    // parts join the text around them ('a'\''b' is one word, a'b'c too). Between single quotes
    // every character is itself, a backslash included; between double quotes a backslash escapes
    // only $, `, ", \ and a line break; outside quotes it escapes any character. That is how the
    // app's own export quotes its words, so a command it wrote comes back as it went out.
    std::vector<std::string> tokens;
    std::string current;
    bool word = false;  // a word has begun (an empty quote begins one)
    bool escaped = false, inQuote = false;
    char quote = 0;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at++];
        if (!escaped && !inQuote && c == '$' && at < text.size() && text[at] == '\'') {
            ++at;
            auto quoted = ansiCQuoted(text, at);
            if (!quoted) return fail("unclosed $' quote in curl command");
            current += *quoted;
            word = true;
            continue;
        }
        if (escaped) {
            current += c;
            escaped = false;
        } else if (inQuote && quote == '\'') {
            if (c == quote)
                inQuote = false;
            else
                current += c;
        } else if (c == '\\') {
            const bool escapes =
                !inQuote || (at < text.size() && std::string_view("$`\"\\\n").find(text[at]) != std::string_view::npos);
            if (escapes)
                escaped = true;
            else
                current += c;
            word = true;
        } else if (inQuote) {
            if (c == quote)
                inQuote = false;
            else
                current += c;
        } else if (c == ' ' || c == '\t') {
            if (word) tokens.push_back(std::move(current));
            current.clear();
            word = false;
        } else if (c == '"' || c == '\'') {
            inQuote = true;
            quote = c;
            word = true;
        } else {
            current += c;
            word = true;
        }
    }
    if (inQuote) return fail(std::string("unclosed ") + quote + " quote in curl command");
    if (word) tokens.push_back(std::move(current));
    return tokens;
}

bool isJSONLike(std::string_view text) {
    const auto t = trimView(text);
    return (startsWith(t, "{") && endsWith(t, "}")) || (startsWith(t, "[") && endsWith(t, "]"));
}

bool isHTMLLike(std::string_view text) {
    const std::string l = common::asciiLower(text);
    return contains(l, "<!doctype html") || contains(l, "<html") || contains(l, "<body") || contains(l, "<head");
}

bool isXMLLike(std::string_view text) {
    const auto t = trimView(text);
    const std::string l = common::asciiLower(t);
    if (startsWith(t, "<?xml")) return true;
    if (startsWith(t, "<!DOCTYPE") && !contains(l, "html")) return true;
    if (startsWith(t, "<") && endsWith(t, ">") && contains(t, "</") && !contains(l, "<html") && !contains(l, "<body") &&
        !contains(l, "<head"))
        return true;
    return startsWith(t, "<") && contains(t, "/>");
}

bool isFormLike(std::string_view text) {
    const auto t = trimView(text);
    if (!contains(t, "=") || t.find_first_of("{}<>") != std::string_view::npos) return false;
    const auto parts = split(t, "&");
    int good = 0;
    for (const auto& part : parts) {
        const auto p = trimView(part);
        if (!p.empty() && contains(p, "=")) ++good;
    }
    return static_cast<double>(good) / static_cast<double>(parts.size()) >= 0.8;
}

double parseFloat(std::string_view text) {
    std::size_t n = 0;
    if (n < text.size() && (text[n] == '+' || text[n] == '-')) ++n;
    const std::size_t digitsStart = n;
    while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n]))) ++n;
    if (n < text.size() && text[n] == '.') {
        ++n;
        while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n]))) ++n;
    }
    if (n == digitsStart || (n == digitsStart + 1 && text[digitsStart] == '.')) return 0;
    if (n < text.size() && (text[n] == 'e' || text[n] == 'E')) {
        std::size_t e = n + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        const std::size_t expDigits = e;
        while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) ++e;
        if (e > expDigits) n = e;
    }
    std::string number(text.substr(text[0] == '+' ? 1 : 0, n - (text[0] == '+' ? 1 : 0)));
    double value = 0;
    std::from_chars(number.data(), number.data() + number.size(), value);
    return value;
}

namespace {

// The command's own leading word, as a paste brings it: "curl" in any case, then white space or
// nothing. Without it the text is read whole, so a command pasted without its word still parses.
std::optional<std::string_view> afterCurlWord(std::string_view text) {
    if (text.size() < 4 || !common::equalsIgnoringAsciiCase(text.substr(0, 4), "curl")) return std::nullopt;
    if (text.size() == 4) return text.substr(4);
    if (const char c = text[4]; c == ' ' || c == '\t' || c == '\r' || c == '\n') return text.substr(5);
    return std::nullopt;
}

}  // namespace

Result<ParsedCurl> ParseCurl(std::string_view text) {
    const std::string normalized = trim(normalizeMultiline(withoutByteOrderMark(text)));
    const std::string_view rest = afterCurlWord(normalized).value_or(normalized);
    if (trim(rest).empty()) return fail("empty curl command");
    auto tokens = tokenize(rest);
    if (!tokens) return std::unexpected(tokens.error());
    return parseTokens(*tokens);
}

Json ParsedCurl::toJson() const {
    Json o = {{"url", URL}, {"method", Method}};
    Json headers = Json::object();
    for (const auto& [k, v] : Headers) headers[k] = v;
    o["headers"] = std::move(headers);
    putText(o, "body", Body);
    putText(o, "cookies", Cookies);
    putText(o, "authType", AuthType);
    putText(o, "authToken", AuthToken);
    putText(o, "username", Username);
    putText(o, "password", Password);
    putText(o, "domain", Domain);
    putText(o, "apiKeyName", APIKeyName);
    putFlag(o, "isJson", IsJSON);
    putFlag(o, "isFormUrlEncoded", IsFormURLEncoded);
    putFlag(o, "isMultipart", IsMultipart);
    putFlag(o, "isBinary", IsBinary);
    putFlag(o, "followRedirects", FollowRedirects);
    putFlag(o, "insecure", Insecure);
    if (ConnectTimeout != 0) o["connectTimeout"] = ConnectTimeout;
    if (MaxTime != 0) o["maxTime"] = MaxTime;
    putText(o, "proxy", Proxy);
    putText(o, "proxyAuth", ProxyAuth);
    if (!FormData.empty()) o["formData"] = FormData;
    putText(o, "uploadFile", UploadFile);
    putText(o, "unixSocket", UnixSocket);
    return o;
}

}  // namespace tolvo::cli::convert
