/*
 * Puts stored secrets back where an agent's text still shows the mask, so that saving the text
 * does not overwrite them. Both restore functions work on the raw text: they locate values as
 * half-open spans in the written and the stored text, pair them up, and copy the written text
 * through with the masked spans exchanged. JSON is paired by path and then by name, URLs by
 * parameter name and position. Nothing is parsed into a tree, so spacing, order and placeholders
 * of the written text survive. The replaced spans must come in ascending order, since each copy
 * starts where the last one ended.
 */
#include "core/mcp/security/masked_values.h"

#include <map>
#include <optional>

#include "common/text/ascii_case.h"
#include "common/text/percent.h"
#include "core/mcp/security/json_text_scan.h"
#include "core/mcp/security/sensitive_data_redactor.h"

namespace tolvo::mcp {
namespace {

using namespace json_text;
using R = McpSensitiveDataRedactor;

// A member whose name is secret, found while stepping through JSON text.
struct SecretMember {
    std::string path;
    std::string name;
    // Half-open span of the raw value in the scanned text; for a string it includes both quotes.
    std::size_t valueStart = 0;
    std::size_t valueEnd = 0;
};

// Every secret-named member of the text, with the path to it, outermost first. The value of such
// a member is not entered: whatever it holds is the secret.
std::vector<SecretMember> secretMembers(std::string_view text) {
    struct Frame {
        bool object = false;
        std::string key;
        std::size_t index = 0;
    };
    // One frame for each bracket still open: for an object the key read last, for an array the
    // number of commas passed, which is the index of the current element.
    std::vector<Frame> frames;
    // The innermost frame is left out because its key is the name being added. For
    // {"a":{"b":[{"token":1}]}} the outer frames give "a", then "a.b", then "a.b[0]", and the
    // result is "a.b[0].token".
    const auto pathTo = [&](const std::string& name) {
        std::string path;
        for (std::size_t f = 0; f + 1 < frames.size(); ++f) {
            path += frames[f].object ? (path.empty() ? "" : ".") + frames[f].key
                                     : "[" + std::to_string(frames[f].index) + "]";
        }
        return path.empty() ? name : path + "." + name;
    };
    std::vector<SecretMember> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // A placeholder has to be stepped over whole, before the bracket test: its two braces
        // would otherwise open two object frames and falsify the paths after it.
        if (text.substr(i).starts_with("{{")) {
            i = endOfJsonValue(text, i);
        } else if (c == '{' || c == '[') {
            frames.push_back({.object = c == '{', .key = {}, .index = 0});
            ++i;
        } else if (c == '}' || c == ']') {
            if (!frames.empty()) frames.pop_back();
            ++i;
        } else if (c == ',') {
            if (!frames.empty() && !frames.back().object) ++frames.back().index;
            ++i;
        } else if (c == '"') {
            const auto end = endOfJsonString(text, i);
            const auto colon = skipJsonSpace(text, end);
            // A string is a key only directly inside an object and with a colon after it;
            // otherwise it is a value and is skipped. The length test keeps the subtraction of the
            // two quotes from wrapping below zero.
            const bool isKey =
                !frames.empty() && frames.back().object && colon < text.size() && text[colon] == ':' && end - i >= 2;
            if (!isKey) {
                i = end;
                continue;
            }
            const std::string name(text.substr(i + 1, end - i - 2));
            // Set even when the name is not secret, because members nested in its value need it
            // for their path.
            frames.back().key = name;
            if (!R::isBodyKeySensitive(name)) {
                i = colon + 1;
                continue;
            }
            const auto path = pathTo(name);
            const auto start = skipJsonSpace(text, colon + 1);
            const auto valueEnd = endOfJsonValue(text, start);
            out.push_back({.path = path, .name = name, .valueStart = start, .valueEnd = valueEnd});
            i = std::max(valueEnd, start + 1);
        } else {
            ++i;
        }
    }
    return out;
}

bool isMaskedJsonValue(std::string_view value) {
    // The quotes belong to the comparison, since the span of a JSON string includes them.
    return value == "\"[REDACTED]\"";
}

struct QueryPair {
    std::string name;
    std::size_t valueStart = 0;
    std::size_t valueEnd = 0;
};

// The query of a URL as pairs, with where each value stands in the text.
std::vector<QueryPair> queryPairs(std::string_view url) {
    std::vector<QueryPair> out;
    // The fragment is cut off first: a '?' or '&' after '#' belongs to no query.
    const auto fragment = url.find('#');
    const auto query = url.substr(0, fragment).find('?');
    if (query == std::string_view::npos) return out;
    std::size_t at = query + 1;
    const std::size_t end = fragment == std::string_view::npos ? url.size() : fragment;
    while (at <= end) {
        const auto stop = std::min(url.find('&', at), end);
        const auto pair = url.substr(at, stop - at);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos) {
            // For "?a=1&b=2" the first pair starts at 1 and has its '=' at 1 within the pair, so
            // the value spans [3, 4); the second spans [7, 8). Only the name is decoded; the value
            // is left as a span of the raw text.
            out.push_back({.name = common::percentDecodeLenient(pair.substr(0, eq), true),
                           .valueStart = at + eq + 1,
                           .valueEnd = stop});
        }
        at = stop + 1;
    }
    return out;
}

// Where the password before the host stands: [start, end) of "user:PASSWORD@host".
std::optional<std::pair<std::size_t, std::size_t>> passwordSpan(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    const auto start = scheme + 3;
    const auto authorityEnd = std::min({url.find('/', start), url.find('?', start), url.find('#', start), url.size()});
    const auto at = url.substr(start, authorityEnd - start).rfind('@');
    if (at == std::string_view::npos) return std::nullopt;
    const auto colon = url.substr(start, at).find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return std::make_pair(start + colon + 1, start + at);
}

}  // namespace

// The origin a URL goes to: its scheme, host and port, in lower case, the default port written
// out; the text before the path of one without a scheme ("{{baseUrl}}").
std::string urlOrigin(std::string_view url) {
    const auto scheme = url.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    const auto end = std::min({url.find('/', start), url.find('?', start), url.find('#', start), url.size()});
    auto authority = url.substr(start, end - start);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    const std::string name = common::asciiLower(scheme == std::string_view::npos ? "" : url.substr(0, scheme));
    std::string host = common::asciiLower(authority);
    const bool bracketed = host.starts_with('[');
    const auto colon = host.rfind(':');
    // An IPv6 host in brackets has colons of its own; only one after the closing bracket starts a
    // port. "[::1]" has none, "[::1]:8080" has.
    const bool hasPort = colon != std::string::npos && (!bracketed || colon > host.find(']'));
    if (!hasPort && name == "https") host += ":443";
    if (!hasPort && name == "http") host += ":80";
    return name.empty() ? host : name + "://" + host;
}

bool isMask(std::string_view value) {
    return value == R::kRedacted;
}

MaskedRestore restoreMaskedJsonText(std::string_view written, std::string_view stored) {
    MaskedRestore out;
    const auto storedMembers = secretMembers(stored);
    std::map<std::string, std::string> byPath;
    std::map<std::string, std::vector<std::string>> byName;
    for (const auto& m : storedMembers) {
        auto value = std::string(stored.substr(m.valueStart, m.valueEnd - m.valueStart));
        // For a path that occurs twice emplace keeps the first value, while the list by name gets
        // both.
        byPath.emplace(m.path, value);
        byName[m.name].push_back(std::move(value));
    }
    std::size_t copied = 0;
    for (const auto& m : secretMembers(written)) {
        // A secret member with any other value was changed on purpose and stays as written.
        if (!isMaskedJsonValue(written.substr(m.valueStart, m.valueEnd - m.valueStart))) continue;
        std::optional<std::string> value;
        // The path decides first. The name alone helps when the member was moved, and only if a
        // single stored member bears it; with two, the right one could not be told, and the path
        // is reported as unmatched.
        if (const auto it = byPath.find(m.path); it != byPath.end()) {
            value = it->second;
        } else if (const auto named = byName.find(m.name); named != byName.end() && named->second.size() == 1) {
            value = named->second.front();
        }
        if (!value || isMaskedJsonValue(*value)) {
            out.unmatched.push_back(m.path);
            continue;
        }
        out.text.append(written.substr(copied, m.valueStart - copied));
        // The raw stored span goes in, quotes included, so a stored number or object comes back as
        // such and not as a string.
        out.text += *value;
        copied = m.valueEnd;
        out.kept.push_back(m.path);
    }
    out.text.append(written.substr(copied));
    return out;
}

MaskedRestore restoreMaskedUrl(std::string_view written, std::string_view stored) {
    MaskedRestore out;
    struct Replacement {
        std::size_t start = 0;
        std::size_t end = 0;
        std::string value;
    };
    std::vector<Replacement> replacements;
    // The password is handled before the query because the copy loop at the end needs the spans in
    // the order of the text, and in a URL that begins with its scheme the password stands first.
    if (const auto span = passwordSpan(written);
        span && isMask(written.substr(span->first, span->second - span->first))) {
        const auto was = passwordSpan(stored);
        if (was && !isMask(stored.substr(was->first, was->second - was->first))) {
            replacements.push_back(
                {span->first, span->second, std::string(stored.substr(was->first, was->second - was->first))});
            out.kept.push_back("password");
        } else {
            out.unmatched.push_back("password");
        }
    }
    const auto storedPairs = queryPairs(stored);
    std::map<std::string, std::size_t> seen;  // how many of a name were written so far
    for (const auto& pair : queryPairs(written)) {
        // Counts each written pair of the name, masked or not. In "k=new&k=[REDACTED]" the second
        // pair has index 1 and so takes the second stored "k", not the first.
        const auto index = seen[pair.name]++;
        if (!isMask(written.substr(pair.valueStart, pair.valueEnd - pair.valueStart))) continue;
        std::size_t found = 0;
        std::optional<std::string> value;
        for (const auto& s : storedPairs) {
            if (s.name != pair.name) continue;
            if (found++ == index) value = std::string(stored.substr(s.valueStart, s.valueEnd - s.valueStart));
        }
        if (!value || isMask(*value)) {
            out.unmatched.push_back(pair.name);
            continue;
        }
        replacements.push_back({pair.valueStart, pair.valueEnd, *value});
        out.kept.push_back(pair.name);
    }
    // The origins matter only if something would be put back. When they differ, the written text
    // is returned with its masks, and both origins are set for the caller to report.
    if (!replacements.empty() && urlOrigin(written) != urlOrigin(stored)) {
        out.writtenOrigin = urlOrigin(written);
        out.storedOrigin = urlOrigin(stored);
        out.kept.clear();
        out.text = std::string(written);
        return out;
    }
    std::size_t copied = 0;
    for (const auto& r : replacements) {
        out.text.append(written.substr(copied, r.start - copied));
        out.text += r.value;
        copied = r.end;
    }
    out.text.append(written.substr(copied));
    return out;
}

}  // namespace tolvo::mcp
