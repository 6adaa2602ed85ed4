#include "services/import/curl_request_translator.h"

#include <QString>
#include <QUrl>

#include "common/json/bounded_json.h"
#include "core/cookies/cookie_parser_service.h"
#include "core/cookies/i_cookie_repository.h"
#include "core/logging/app_logger.h"

#include "common/text/base64.h"

namespace tolvo {
namespace {

const Json* member(const Json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string text(const Json& o, const char* key) {
    const Json* v = member(o, key);
    if (!v) return {};
    if (!v->is_string()) throw RecordReadError(std::string("\"") + key + "\" must be text");
    return v->get<std::string>();
}

bool flagOn(const Json& o, const char* key) {
    const Json* v = member(o, key);
    return v && v->is_boolean() && v->get<bool>();
}

std::string asText(const Json* v) {
    if (!v) return {};
    return v->is_string() ? v->get<std::string>() : v->dump();
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Where the JSON value that starts at `at` of valid JSON text ends.
std::size_t valueEnd(const std::string& text, std::size_t at) {
    const char first = text[at];
    if (first != '{' && first != '[' && first != '"') {
        const auto end = text.find_first_of(",}] \t\r\n", at);
        return end == std::string::npos ? text.size() : end;
    }
    int depth = 0;
    bool inString = false;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
                if (depth == 0) return i + 1;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return i + 1;
        }
    }
    return text.size();
}

// The text of the member `name` of the JSON object that valid JSON text `text` is, as written.
std::optional<std::string> memberText(const std::string& text, const std::string& name) {
    const auto skipBlanks = [&](std::size_t i) { return text.find_first_not_of(" \t\r\n", i); };
    std::size_t i = skipBlanks(0);
    if (i == std::string::npos || text[i] != '{') return std::nullopt;
    const std::string quoted = Json(name).dump();
    for (i = skipBlanks(i + 1); i != std::string::npos && text[i] == '"'; i = skipBlanks(i + 1)) {
        const std::size_t keyEnd = valueEnd(text, i);
        const bool wanted = text.compare(i, keyEnd - i, quoted) == 0;
        i = skipBlanks(keyEnd);  // the ':'
        if (i == std::string::npos) return std::nullopt;
        const std::size_t start = skipBlanks(i + 1);
        if (start == std::string::npos) return std::nullopt;
        const std::size_t end = valueEnd(text, start);
        if (wanted) return text.substr(start, end - start);
        i = skipBlanks(end);  // the ',' or the closing '}'
        if (i == std::string::npos || text[i] != ',') return std::nullopt;
    }
    return std::nullopt;
}

std::pair<std::string, std::string> decodedCredentials(const std::string& token, bool* ok) {
    *ok = false;
    const auto plain = common::base64Decode(token);
    if (!plain) return {};
    auto colon = plain->find(':');
    if (colon == std::string::npos) return {};
    *ok = true;
    return {plain->substr(0, colon), plain->substr(colon + 1)};
}

Body bodyOf(const Json& p, const std::vector<Header>& headers, const std::string& method) {
    Body body;
    const std::string data = text(p, "body");
    const std::string upload = text(p, "uploadFile");
    const bool hasBody = !data.empty() || flagOn(p, "isMultipart") || flagOn(p, "isBinary") || !upload.empty();
    std::string contentType;
    bool hasContentType = false;
    for (const auto& h : headers)
        if (lower(h.key) == "content-type") {
            contentType = lower(h.value);
            hasContentType = true;
            break;
        }
    if (!hasBody && !((method == "POST" || method == "PUT" || method == "PATCH") && hasContentType)) return body;
    if (flagOn(p, "isJson")) {
        try {
            const Json env = common::parseJson<Json>(data);
            const Json* q = env.is_object() ? member(env, "query") : nullptr;
            if (q && q->is_string() && q->get<std::string>().find_first_not_of(" \t\r\n") != std::string::npos) {
                body.type = BodyType::graphql;
                body.graphqlQuery = q->get<std::string>();
                // The variables as the command wrote them: a number keeps every digit.
                const Json* vars = member(env, "variables");
                body.graphqlVariables = vars ? memberText(data, "variables").value_or(vars->dump(2)) : "{}";
                return body;
            }
        } catch (const std::exception&) {
        }
        body.type = BodyType::raw;
        body.rawMode = "JSON";
        body.rawContent = data;  // as pasted, byte for byte
        return body;
    }
    if (flagOn(p, "isFormUrlEncoded")) {
        body.type = BodyType::urlEncoded;
        std::string::size_type start = 0;
        while (start <= data.size()) {
            auto amp = data.find('&', start);
            const std::string piece = data.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
            start = amp == std::string::npos ? data.size() + 1 : amp + 1;
            auto eq = piece.find('=');
            if (piece.empty() || eq == std::string::npos) continue;
            URLEncoded row;
            row.key = piece.substr(0, eq);
            row.value = piece.substr(eq + 1);
            body.urlEncoded.push_back(std::move(row));
        }
        return body;
    }
    if (flagOn(p, "isMultipart")) {
        body.type = BodyType::formData;
        if (const Json* fields = member(p, "formData"); fields && fields->is_array()) {
            for (const Json& f : *fields) {
                const std::string t = f.is_null() ? "" : asText(&f);
                if (t.empty()) continue;
                BodyFormData row;
                try {
                    const Json o = common::parseJson<Json>(t);
                    if (o.is_object() && !asText(member(o, "key")).empty()) {
                        row.key = asText(member(o, "key"));
                        row.value = asText(member(o, "value"));
                        row.type = flagOn(o, "isFile") ? "File" : "Text";
                        body.formData.push_back(std::move(row));
                        continue;
                    }
                } catch (const std::exception&) {
                }
                auto eq = t.find('=');
                if (eq == std::string::npos) continue;
                row.key = t.substr(0, eq);
                row.value = t.substr(eq + 1);
                row.type = "Text";
                if (!row.value.empty() && row.value[0] == '@') {
                    row.value.erase(0, 1);
                    row.type = "File";
                }
                body.formData.push_back(std::move(row));
            }
        }
        return body;
    }
    if (!upload.empty()) {
        body.type = BodyType::binary;
        body.binaryFilePath = upload;
        return body;
    }
    body.type = BodyType::raw;
    body.rawContent = data;
    if (contentType.find("application/xml") != std::string::npos || contentType.find("text/xml") != std::string::npos)
        body.rawMode = "XML";
    else if (contentType.find("text/html") != std::string::npos)
        body.rawMode = "HTML";
    else
        body.rawMode = "Text";
    return body;
}

Auth authOf(const Json& p) {
    const std::string type = text(p, "authType");
    const std::string token = text(p, "authToken");
    const std::string user = text(p, "username");
    const std::string password = text(p, "password");
    Auth auth;
    if (type == "basic") {
        if (!user.empty() || !password.empty()) {
            auth.type = AuthType::basic;
            auth.username = user;
            auth.password = password;
        } else if (!token.empty()) {
            bool ok = false;
            auto [u, pw] = decodedCredentials(token, &ok);
            if (ok) {
                auth.type = AuthType::basic;
                auth.username = u;
                auth.password = pw;
            }
        }
    } else if (type == "bearer") {
        auth.type = AuthType::bearer;
        auth.token = token;
    } else if (type == "apikey") {
        const std::string name = text(p, "apiKeyName");
        if (!name.empty()) {
            auth.type = AuthType::apiKey;
            auth.apiKey = name;
            auth.apiValue = token;
            auth.apiIn = "header";
        }
    } else if (type == "ntlm") {
        auth.type = AuthType::ntlm;
        auth.ntlmUsername = user;
        auth.ntlmPassword = password;
        auth.ntlmDomain = text(p, "domain");
    } else if (type == "digest") {
        auth.type = AuthType::digest;
        auth.digestAlgorithm = "MD5";
        if (!user.empty() || !password.empty()) {
            auth.digestUsername = user;
            auth.digestPassword = password;
        } else if (!token.empty()) {
            bool ok = false;
            auto [u, pw] = decodedCredentials(token, &ok);
            if (ok) {
                auth.digestUsername = u;
                auth.digestPassword = pw;
            }
        }
    }
    return auth;
}

}  // namespace

RequestData CurlRequestTranslator::translate(const Json& p) {
    RequestData r;
    r.url = text(p, "url");
    std::string method = text(p, "method");
    if (method.empty()) method = "GET";
    for (char& c : method)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    r.method = method;
    if (const Json* h = member(p, "headers")) {
        double order = 0;
        if (h->is_object()) {
            for (auto it = h->begin(); it != h->end(); ++it) {
                Header header;
                header.key = it.key();
                header.value = asText(&it.value());
                header.order = order++;
                r.headers.push_back(std::move(header));
            }
        } else if (h->is_array()) {
            for (const Json& e : *h) {
                if (!e.is_object()) continue;
                Header header;
                header.key = asText(member(e, "key"));
                header.value = asText(member(e, "value"));
                header.order = order++;
                r.headers.push_back(std::move(header));
            }
        }
    }
    if (const std::string cookies = text(p, "cookies"); !cookies.empty()) {
        Header cookie;
        cookie.key = "Cookie";
        cookie.value = cookies;
        cookie.order = static_cast<double>(r.headers.size());
        r.headers.push_back(std::move(cookie));
    }
    r.body = bodyOf(p, r.headers, r.method);
    r.auth = authOf(p);
    return r;
}

bool CurlPasteDetector::looksLikeCurl(const std::string& raw) {
    auto b = raw.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos) return false;
    const std::string t = raw.substr(b);
    if (t.size() <= 4 || lower(t.substr(0, 4)) != "curl") return false;
    const char fifth = t[4];
    return fifth == ' ' || fifth == '\t' || fifth == '\n' || fifth == '\r' || fifth == '\\';
}

bool CurlPasteDetector::isPasteLike(std::u16string_view newText, std::u16string_view oldText) {
    if (newText.size() < oldText.size() + 20) return false;
    return oldText.size() <= 3 || !newText.starts_with(oldText);
}

int CurlCookiePersister::persist(const std::string& cookies, ICookieRepository& repository, const std::string& url,
                                 std::int64_t workspaceId) {
    if (cookies.empty()) return 0;
    const std::string host = QUrl(QString::fromStdString(url)).host().toStdString();
    if (host.empty()) return 0;
    int saved = 0;
    for (const auto& cookie : CookieParserService::parseCookieHeader(cookies, host, workspaceId)) {
        try {
            repository.saveCookie(cookie);
            ++saved;
        } catch (const std::exception& e) {
            AppLogger::shared()
                .scoped("cookies", "CurlCookiePersister")
                .warning("Failed to save a cookie of a pasted cURL command", {.error = LogError(e)});
        }
    }
    return saved;
}

}  // namespace tolvo
