/*
 * Pulls the values to be masked out of a request in four passes: URL user part, headers, query,
 * body. Each pass feeds one Collected, which drops empty values, bare placeholders and repeats, so
 * a pass can add the same secret in several spellings without checking. The redactor decides by
 * name which headers, parameters, fields and JSON keys count; cookie values and the URL password
 * are taken whatever their name. The headers must be read before the body, because the
 * Content-Type found there picks the body's parser.
 */
#include "services/mcp_tools/sent_secrets.h"

#include <algorithm>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "common/text/ascii_case.h"
#include "common/text/base64.h"
#include "common/text/percent.h"
#include "core/mcp/mcp_protocol.h"
#include "core/mcp/security/sensitive_data_redactor.h"
#include "core/validation/secret_forms.h"

namespace tolvo::mcp {
namespace {

using R = McpSensitiveDataRedactor;

std::string trimmed(std::string_view text) {
    // Blank text has to leave early: substr with npos as its start would throw.
    const auto b = text.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    return std::string(text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1));
}

// The pieces are views into `text`, which must outlive them. Empty pieces are kept: "a&&b" gives
// "a", "", "b", and empty text gives one empty piece. The <= in the loop is what yields the last
// empty piece of "a&".
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(separator, start), text.size());
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

struct Collected {
    std::vector<std::string> values;
    // Keeps first-seen order. An empty value must stay out because an empty string is found at
    // every position of a text.
    void add(std::string value) {
        if (value.empty() || R::isOnlyPlaceholders(value)) return;
        if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(std::move(value));
    }
};

void addHeader(Collected& out, const std::string& name, const std::string& value) {
    const auto lower = common::asciiLower(name);
    // Cookies are split before the sensitivity check, so "a=1; b=2" gives "1" and "2" either way.
    // Only the first '=' separates, so a value such as "ab==" stays whole.
    if (lower == "cookie") {
        for (const auto pair : split(value, ';')) {
            const auto eq = pair.find('=');
            if (eq != std::string_view::npos) out.add(trimmed(pair.substr(eq + 1)));
        }
    }
    if (!R::isHeaderSensitive(name)) return;
    out.add(trimmed(value));
    // "Bearer abc", "Basic dXNlcjpwYXNz": the credential alone, and a Basic password decoded.
    const auto text = trimmed(value);
    const auto space = text.find(' ');
    if (space == std::string::npos) return;
    const auto credential = trimmed(std::string_view(text).substr(space + 1));
    out.add(credential);
    if (common::asciiLower(text.substr(0, space)) != "basic") return;
    if (const auto decoded = common::base64Decode(credential)) {
        out.add(*decoded);
        // The first colon ends the user name, so "ada:p:w" gives the password "p:w".
        if (const auto colon = decoded->find(':'); colon != std::string::npos) out.add(decoded->substr(colon + 1));
    }
}

// Every text and number below `value`, as an answer would show it.
void addAllScalars(Collected& out, const common::OrderedJson& value) {
    if (value.is_string()) {
        out.add(value.get<std::string>());
    } else if (value.is_number()) {
        // A number is kept as its JSON text, 1234 as "1234". Booleans and null match no branch and
        // are left out.
        out.add(value.dump());
    } else if (value.is_structured()) {
        for (const auto& child : value) addAllScalars(out, child);
    }
}

// A sensitive key hands its whole subtree to addAllScalars, whatever the keys below it are called;
// other keys are only searched further. If "token" is sensitive, {"token":{"a":"x","n":5},"b":"y"}
// gives "x" and "5" but not "y".
void addJsonSecrets(Collected& out, const common::OrderedJson& value) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (R::isBodyKeySensitive(it.key())) {
                addAllScalars(out, it.value());
            } else {
                addJsonSecrets(out, it.value());
            }
        }
    } else if (value.is_array()) {
        for (const auto& child : value) addJsonSecrets(out, child);
    }
}

void addFormSecrets(Collected& out, std::string_view form) {
    for (const auto pair : split(form, '&')) {
        const auto eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        // The name is decoded first, so a percent-encoded spelling of a sensitive name is still
        // recognised.
        if (!R::isFormFieldSensitive(common::percentDecodeLenient(pair.substr(0, eq), true))) continue;
        // Both spellings are collected, since an answer may repeat either: "p%40w" adds "p@w" and
        // "p%40w". A value without escapes is stored once.
        out.add(common::percentDecodeLenient(pair.substr(eq + 1), true));
        out.add(std::string(pair.substr(eq + 1)));
    }
}

// The boundary a multipart Content-Type names.
std::string boundaryOf(const std::string& contentType) {
    // The lowered copy only serves to find the parameter. The boundary is cut from the original
    // text at the same offset, because boundaries are case-sensitive.
    const auto lower = common::asciiLower(contentType);
    const auto at = lower.find("boundary=");
    if (at == std::string::npos) return {};
    auto boundary = contentType.substr(at + 9);
    boundary = boundary.substr(0, boundary.find(';'));
    boundary = trimmed(boundary);
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    return boundary;
}

// The field name a part's Content-Disposition gives, or none for a file part.
std::optional<std::string> fieldNameOf(std::string_view head) {
    const auto lower = common::asciiLower(head);
    // This test comes first because `filename="` itself contains `name="`, so a file name could
    // otherwise be read as the field name.
    if (lower.find("filename=") != std::string::npos) return std::nullopt;
    const auto at = lower.find("name=\"");
    if (at == std::string::npos) return std::nullopt;
    const auto end = head.find('"', at + 6);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(head.substr(at + 6, end - at - 6));
}

// Each part runs from one delimiter to the next, or to the end of the body. The closing
// "--boundary--" leaves a piece without a blank line, which is skipped. `boundary` must not be
// empty, or every "--" in the body would split it.
void addMultipartSecrets(Collected& out, std::string_view body, const std::string& boundary) {
    const std::string delimiter = "--" + boundary;
    for (auto at = body.find(delimiter); at != std::string_view::npos;) {
        const auto start = at + delimiter.size();
        const auto next = body.find(delimiter, start);
        const auto part = body.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
        // Advance before the checks below: their `continue` would otherwise repeat the same part
        // forever.
        at = next;
        const auto split = part.find("\r\n\r\n");
        if (split == std::string_view::npos) continue;
        const auto name = fieldNameOf(part.substr(0, split));
        if (!name || !R::isFormFieldSensitive(*name)) continue;
        auto value = part.substr(split + 4);
        // The last line break belongs to the delimiter that follows. Just one is removed, so a
        // value that itself ends in a line break keeps it.
        if (value.ends_with("\r\n")) value.remove_suffix(2);
        out.add(std::string(value));
    }
}

}  // namespace

std::vector<std::string> secretsOfSentRequest(const HttpRequest& sent) {
    Collected out;
    for (auto& credential : urlCredentialsOf(sent.url)) out.add(std::move(credential));
    std::string contentType;
    for (const auto& [name, value] : sent.headers.entries()) {
        addHeader(out, name, value);
        // With several Content-Type headers, the last one decides how the body is read.
        if (common::asciiLower(name) == "content-type") contentType = value;
    }
    if (const auto query = sent.url.find('?'); query != std::string::npos) {
        auto text = std::string_view(sent.url).substr(query + 1);
        // The fragment is cut off so that it does not become part of the last parameter's value.
        text = text.substr(0, text.find('#'));
        for (const auto pair : split(text, '&')) {
            const auto eq = pair.find('=');
            if (eq == std::string_view::npos) continue;
            if (!R::isParamSensitive(common::percentDecodeLenient(pair.substr(0, eq), true))) continue;
            out.add(common::percentDecodeLenient(pair.substr(eq + 1), true));
            out.add(std::string(pair.substr(eq + 1)));
        }
    }
    if (sent.body && !sent.body->empty()) {
        const auto& body = *sent.body;
        const auto lowerType = common::asciiLower(contentType);
        if (lowerType.find("multipart/") != std::string::npos) {
            if (const auto boundary = boundaryOf(contentType); !boundary.empty())
                addMultipartSecrets(out, body, boundary);
        } else if (lowerType.find("x-www-form-urlencoded") != std::string::npos) {
            addFormSecrets(out, body);
        } else {
            // Any other type, or none, is tried as JSON. A body that does not parse comes back
            // discarded and adds nothing.
            const auto json = common::parseJson<common::OrderedJson>(body, false);
            if (!json.is_discarded()) addJsonSecrets(out, json);
        }
    }
    return out.values;
}

std::vector<std::string> urlCredentialsOf(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    const auto start = scheme + 3;
    // A missing separator gives npos, the largest value, so min passes over it. Ending here keeps
    // an '@' in the path or query from being taken for the user part's.
    const auto end = std::min({url.find('/', start), url.find('?', start), url.find('#', start), url.size()});
    const auto authority = std::string_view(url).substr(start, end - start);
    // The last '@' is used, so an unescaped one inside the password stays part of it.
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos) return {};
    const auto userInfo = authority.substr(0, at);
    const auto colon = userInfo.find(':');
    if (colon == std::string_view::npos || colon + 1 == userInfo.size()) return {};
    const auto user = common::percentDecodeLenient(userInfo.substr(0, colon), false);
    const auto password = common::percentDecodeLenient(userInfo.substr(colon + 1), false);
    return {std::string(userInfo.substr(colon + 1)), password, user + ":" + password};
}

std::vector<std::string> withEchoForms(const std::vector<std::string>& values) {
    return secretFormsOf(values);
}

}  // namespace tolvo::mcp
