#include "internal/convert/curl_file_parser.h"

#include "common/text/ascii_case.h"
#include "internal/convert/format_detector.h"
#include "internal/convert/text_util.h"

namespace tolvo::cli::convert {

namespace {

bool isCurlStart(std::string_view t) {
    return startsWith(t, "curl ") || t == "curl";
}

bool isComment(std::string_view t) {
    return startsWith(t, "#") || startsWith(t, "//") || startsWith(t, "!");
}

void addIfNotEmpty(std::vector<std::string>& commands, std::string_view text) {
    const std::string t = trim(text);
    if (!t.empty()) commands.push_back(t);
}

}  // namespace

std::vector<std::string> splitCurlCommands(std::string_view text) {
    std::vector<std::string> commands;
    std::string buffer;
    bool inCommand = false;
    QuoteScan quotes;
    const auto finish = [&] {
        addIfNotEmpty(commands, buffer);
        buffer.clear();
        inCommand = false;
    };
    // One more line of the command: a continuation line joins with a blank, a line that leaves a
    // quote open (a JSON body over several lines) keeps its line break.
    const auto append = [&](const std::string& line) {
        quotes.feed(line);
        if (quotes.open()) {
            buffer += line + "\n";
        } else if (endsWith(line, "\\")) {
            buffer += line.substr(0, line.size() - 1) + " ";
        } else {
            buffer += line;
            finish();
        }
    };
    for (const auto& raw : split(text, "\n")) {
        const std::string t = trim(raw);
        if (inCommand && quotes.open()) {
            // Inside the quoted text the line is kept as written, comments too.
            std::string line(raw);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            append(line);
            continue;
        }
        if (isComment(t)) continue;
        if (!inCommand && contains(t, "&&")) {
            for (const auto& part : split(t, "&&")) {
                const std::string p = trim(part);
                if (isCurlStart(p)) commands.push_back(p);
            }
        } else if (!inCommand && contains(t, "; curl ")) {
            for (const auto& part : split(t, ";")) {
                const std::string p = trim(part);
                if (startsWith(p, "curl ")) commands.push_back(p);
            }
        } else if (!inCommand && isCurlStart(t)) {
            buffer.clear();
            inCommand = true;
            quotes = QuoteScan();
            append(t);
        } else if (inCommand) {
            if (const auto at = t.find(" && "); at != std::string::npos && !endsWith(t, "\\")) {
                buffer += trim(t.substr(0, at));
                finish();
                const std::string second = trim(t.substr(at + 4));
                if (startsWith(second, "curl ")) commands.push_back(second);
                continue;
            }
            append(t);
        }
    }
    addIfNotEmpty(commands, buffer);
    return commands;
}

std::string deriveRequestName(const std::string& url, const std::string& method, std::size_t index) {
    std::string rest = url.substr(0, url.find('?'));
    if (const auto scheme = rest.find("://"); scheme != std::string::npos) rest = rest.substr(scheme + 3);
    const auto segments = split(rest, "/");
    for (std::size_t i = segments.size(); i-- > 1;) {
        std::string s = trim(segments[i]);
        if (s.empty()) continue;
        for (const char* ending : {".json", ".xml", ".html", ".yaml", ".yml"}) {
            if (endsWith(s, ending)) {
                s.resize(s.size() - std::string_view(ending).size());
                break;
            }
        }
        if (s.empty()) continue;
        s[0] = common::asciiUpper(s[0]);
        return method + " " + s;
    }
    return method + " Request " + std::to_string(index + 1);
}

namespace {

// The "-F" fields as parse-curl lists them: the JSON text of a field, or a bare text without "=".
IntermediateBody formBody(const std::vector<std::string>& fields) {
    IntermediateBody body;
    body.Mode = "formdata";
    for (const auto& field : fields) {
        IntermediateFormItem item;
        item.Enabled = true;
        item.Type = "text";
        const auto parsed = parseJson(field);
        if (!parsed || !parsed->is_object()) {
            item.Key = field;
            body.FormData.push_back(std::move(item));
            continue;
        }
        const auto text = [&](const char* key) {
            const auto it = parsed->find(key);
            return it != parsed->end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        item.Key = text("key");
        item.Value = text("value");
        item.ContentType = text("contentType");
        if (const auto file = parsed->find("isFile"); file != parsed->end() && file->is_boolean() && file->get<bool>())
            item.Type = "file", item.Src = item.Value;
        body.FormData.push_back(std::move(item));
    }
    return body;
}

}  // namespace

IntermediateItem curlToItem(const ParsedCurl& p, std::size_t index) {
    IntermediateItem item;
    item.Type = "request";
    item.Name = deriveRequestName(p.URL, p.Method, index);
    item.Method = p.Method;
    item.URL = IntermediateURL{};
    item.URL->Raw = p.URL;
    for (const auto& [k, v] : p.Headers) item.Headers.push_back({"", 0, k, v, true, ""});
    if (!p.FormData.empty()) {
        item.Body = formBody(p.FormData);
    } else if (!p.Body.empty()) {
        IntermediateBody body;
        body.Raw = p.Body;
        body.Mode = p.IsJSON             ? "json"
                    : p.IsFormURLEncoded ? "urlencoded"
                    : p.IsMultipart      ? "formdata"
                    : p.IsBinary         ? "binary"
                                         : "raw";
        item.Body = std::move(body);
    }
    if (p.AuthType == "basic" || p.AuthType == "apikey" || p.AuthType == "bearer" || p.AuthType == "digest" ||
        p.AuthType == "ntlm") {
        IntermediateAuth auth;
        auth.Type = p.AuthType;
        if (p.AuthType == "basic") auth.Basic = AuthBasic{p.Username, p.Password};
        if (p.AuthType == "digest") auth.Digest = AuthDigest{p.Username, p.Password, "", ""};
        if (p.AuthType == "ntlm") auth.NTLM = AuthNTLM{p.Username, p.Password, p.Domain};
        if (p.AuthType == "apikey") auth.APIKey = AuthAPIKey{p.APIKeyName, p.AuthToken, "header"};
        if (p.AuthType == "bearer") auth.Bearer = AuthBearer{p.AuthToken};
        item.Auth = std::move(auth);
    }
    return item;
}

bool CurlFileParser::CanParse(std::string_view data) const {
    return FormatDetector::isCurlFile(data);
}

Result<ParseResult> CurlFileParser::Parse(std::string_view data) const {
    if (data.size() > kMaxInputBytes)
        return fail("input exceeds maximum size of " + std::to_string(kMaxInputBytes) + " bytes");
    const auto commands = splitCurlCommands(withoutByteOrderMark(data));
    if (commands.empty()) return fail("no curl commands found in file");
    ParseResult result;
    IntermediateCollection c;
    c.Name = "Curl Import";
    for (std::size_t i = 0; i < commands.size(); ++i) {
        auto parsed = ParseCurl(commands[i]);
        if (!parsed) {
            result.Warnings.push_back(
                {"validation", "curl command #" + std::to_string(i + 1), "", parsed.error(), nullptr});
            continue;
        }
        c.Items.push_back(curlToItem(*parsed, i));
        if (!parsed->UnixSocket.empty()) {
            result.Warnings.push_back({"unsupported_feature", "curl command #" + std::to_string(i + 1), "",
                                       "curl command #" + std::to_string(i + 1) + " goes through the socket " +
                                           parsed->UnixSocket +
                                           ", which the application cannot use: it is sent to the host of its URL",
                                       nullptr});
        }
    }
    if (c.Items.empty()) return fail("no valid curl commands found in file");
    result.Metadata = {{"source_format", "curl"}, {"curl_count", c.Items.size()}};
    result.Collection = std::move(c);
    return result;
}

}  // namespace tolvo::cli::convert
