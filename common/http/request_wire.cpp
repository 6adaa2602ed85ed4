#include "common/http/request_wire.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "common/text/percent.h"
#include "common/text/utf8.h"

namespace tolvo::http_wire {

namespace {

constexpr std::size_t npos = std::string::npos;

// The end of the {{...}} reference that starts at `at`, or npos when none starts there.
std::size_t referenceEnd(const std::string& text, std::size_t at) {
    if (text.compare(at, 2, "{{") != 0) return npos;
    const auto close = text.find("}}", at + 2);
    // "{{" typed and left open is text: a reference is the innermost "{{...}}".
    if (close == npos || text.find("{{", at + 2) < close) return npos;
    return close + 2;
}

// The first of `chars` at or after `from` that is not inside a reference. Only a "{{" opens one,
// so the text up to the next is searched at once: a URL is searched several times for each
// request a run sends, which looked at each byte for a reference took a run's sending a tenth of
// its time.
std::size_t findOutsideReferences(const std::string& text, std::string_view chars, std::size_t from = 0) {
    // One character is looked for with memchr; find_first_of looks each byte up in `chars`.
    const auto search = [&](std::size_t at) {
        return chars.size() == 1 ? text.find(chars.front(), at) : text.find_first_of(chars, at);
    };
    std::size_t hit = search(from);
    for (std::size_t i = from; i < text.size();) {
        if (hit == npos) return npos;
        if (hit < i) hit = search(i);
        const std::size_t open = text.find("{{", i);
        if (hit < open || open == npos) return hit;
        if (const auto end = referenceEnd(text, open); end != npos) {
            i = end;
            continue;
        }
        if (hit == open) return open;  // a "{" that opens no reference, and one of `chars`
        i = open + 1;
    }
    return npos;
}

std::vector<std::string> splitOutsideReferences(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = findOutsideReferences(text, std::string_view(&separator, 1), start);
        parts.push_back(text.substr(start, at == npos ? npos : at - start));
        if (at == npos) return parts;
        start = at + 1;
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte of the escape at `at` ("%" and two hex digits), if one is there.
std::optional<unsigned char> escapedByte(const std::string& text, std::size_t at) {
    if (at + 2 >= text.size() || text[at] != '%') return std::nullopt;
    const int high = hexValue(text[at + 1]);
    const int low = hexValue(text[at + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    return static_cast<unsigned char>(high * 16 + low);
}

// A space, or one character outside ASCII written as escapes of its UTF-8 bytes, at `at`: the
// character and how much of the text it took.
std::optional<std::pair<std::string, std::size_t>> readableEscape(const std::string& text, std::size_t at) {
    const auto first = escapedByte(text, at);
    if (!first) return std::nullopt;
    if (*first == ' ') return std::pair{std::string(" "), std::size_t{3}};
    if (*first < 0xC2) return std::nullopt;
    const std::size_t width = *first < 0xE0 ? 2 : *first < 0xF0 ? 3 : 4;
    std::string bytes(1, static_cast<char>(*first));
    for (std::size_t k = 1; k < width; ++k) {
        const auto next = escapedByte(text, at + 3 * k);
        if (!next) return std::nullopt;
        bytes += static_cast<char>(*next);
    }
    const auto rune = common::decodeUtf8(bytes, 0);
    if (!rune.valid || rune.width != width) return std::nullopt;
    return std::pair{bytes, 3 * width};
}

// `text` with its references as they are and the rest rewritten by `step`: it appends what
// stands for the text at `i` to `out` and returns where the next step starts.
template <class Step>
std::string rewriteOutsideReferences(const std::string& text, Step step) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const auto end = text[i] == '{' ? referenceEnd(text, i) : npos; end != npos) {
            out.append(text, i, end - i);
            i = end;
        } else {
            i = step(i, out);
        }
    }
    return out;
}

std::string readComponent(const std::string& text) {
    return rewriteOutsideReferences(text, [&text](std::size_t i, std::string& out) {
        if (const auto escape = readableEscape(text, i)) {
            out += escape->first;
            return i + escape->second;
        }
        out += text[i];
        return i + 1;
    });
}

QueryRow pairRow(std::string key, std::string value, bool isFlag) {
    return QueryRow{.key = std::move(key), .value = std::move(value), .active = true, .isFlag = isFlag};
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

bool shownInText(const QueryRow& p) {
    return p.active && !trimmed(p.key).empty();
}

// Base and fragment ("#..." or empty) of a URL text.
std::pair<std::string, std::string> withoutFragment(const std::string& url) {
    const auto hash = findOutsideReferences(url, "#");
    if (hash == npos) return {url, {}};
    return {url.substr(0, hash), url.substr(hash)};
}

bool allowedRawInUrl(unsigned char c) {
    if (c >= 0x80 || c <= 0x20 || c == 0x7F) return false;
    switch (c) {
        case '"':
        case '#':
        case '<':
        case '>':
        case '[':
        case ']':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return false;
        default:
            return true;
    }
}

constexpr char kHex[] = "0123456789ABCDEF";

void appendEscaped(std::string& out, unsigned char c) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

// Path or query text with the bytes a URL may not hold raw escaped; escapes stay as they are.
std::string wireText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%' ? escapedByte(text, i).has_value() : allowedRawInUrl(c))
            out += static_cast<char>(c);
        else
            appendEscaped(out, c);
    }
    return out;
}

// Where the path of a URL text starts: after "scheme://" and the authority (credentials, host,
// port), or after the authority alone for a text without a scheme.
std::size_t pathStart(const std::string& url) {
    const auto scheme = url.find("://");
    const std::size_t authority = scheme == npos ? 0 : scheme + 3;
    const auto slash = url.find('/', authority);
    return slash == npos ? url.size() : slash;
}

// The invisible characters that typed URL text loses, as UTF-8.
const std::vector<std::string>& invisibleInUrls() {
    static const std::vector<std::string> sequences{"\xC2\xA0", "\xE2\x80\x8B", "\xE2\x80\x8C", "\xE2\x80\x8D",
                                                    "\xEF\xBB\xBF"};
    return sequences;
}

bool isUrlBlank(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The length of the invisible character at `at`, or 0.
std::size_t invisibleAt(const std::string& text, std::size_t at) {
    // Each starts with a byte above ASCII.
    if (static_cast<unsigned char>(text[at]) < 0x80) return 0;
    for (const auto& sequence : invisibleInUrls())
        if (text.compare(at, sequence.size(), sequence) == 0) return sequence.size();
    return 0;
}

std::string joinQuery(const std::string& baseUrl, const std::string& query, bool bareMark) {
    const auto [base, fragment] = withoutFragment(baseUrl);
    const bool ownQuery = findOutsideReferences(base, "?") != npos;
    if (query.empty()) return bareMark && !ownQuery ? base + "?" + fragment : baseUrl;
    if (!ownQuery) return base + "?" + query + fragment;
    const bool joined = base.ends_with('?') || base.ends_with('&');
    return base + (joined ? "" : "&") + query + fragment;
}

}  // namespace

UrlRows splitUrl(const std::string& url) {
    const auto [beforeFragment, fragment] = withoutFragment(url);
    const auto mark = findOutsideReferences(beforeFragment, "?");
    if (mark == npos) return {url, {}};
    UrlRows parts{beforeFragment.substr(0, mark) + fragment, {}};
    const std::string query = beforeFragment.substr(mark + 1);
    if (query.empty()) {
        parts.rows.push_back(pairRow("", "", false));
        return parts;
    }
    const auto pieces = splitOutsideReferences(query, '&');
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        if (piece.empty()) {
            // The "&" just typed gives the row the next pair goes into.
            if (i + 1 == pieces.size()) parts.rows.push_back(pairRow("", "", false));
            continue;
        }
        const auto eq = findOutsideReferences(piece, "=");
        if (eq == npos) {
            parts.rows.push_back(pairRow(readComponent(piece), "", true));
        } else {
            parts.rows.push_back(
                pairRow(readComponent(piece.substr(0, eq)), readComponent(piece.substr(eq + 1)), false));
        }
    }
    return parts;
}

std::string encodeQueryComponent(const std::string& text, bool isKey) {
    return rewriteOutsideReferences(text, [&text, isKey](std::size_t i, std::string& out) {
        const char c = text[i];
        if (c == '&') {
            out += "%26";
        } else if (c == '#') {
            out += "%23";
        } else if (c == '=' && isKey) {
            out += "%3D";
        } else {
            out += c;
        }
        return i + 1;
    });
}

std::string queryText(const std::vector<QueryRow>& rows) {
    std::string query;
    for (const auto& p : rows) {
        if (!shownInText(p)) continue;
        if (!query.empty()) query += '&';
        query += encodeQueryComponent(p.key, true);
        if (!(p.isFlag && p.value.empty())) query += "=" + encodeQueryComponent(p.value);
    }
    return query;
}

std::string urlWithRows(const std::string& base, const std::vector<QueryRow>& rows) {
    const bool blankRow =
        std::ranges::any_of(rows, [](const QueryRow& p) { return p.active && trimmed(p.key).empty(); });
    return joinQuery(base, queryText(rows), blankRow);
}

std::string sendUrl(const std::string& base, const std::vector<QueryRow>& rows) {
    const std::string url = joinQuery(base, queryText(rows), false);
    const auto [beforeFragment, fragment] = withoutFragment(url);
    const auto mark = beforeFragment.find('?');
    const std::string head = beforeFragment.substr(0, mark);
    const std::size_t path = pathStart(head);
    std::string out = head.substr(0, path) + wireText(head.substr(path));
    if (mark != npos) out += "?" + wireText(beforeFragment.substr(mark + 1));
    return out + fragment;
}

UrlRows queryAheadOf(const std::string& url, const std::vector<QueryRow>& rows) {
    const auto [beforeFragment, fragment] = withoutFragment(url);
    if (findOutsideReferences(beforeFragment, "?") == npos) return {url, {}};
    auto parts = splitUrl(url);
    std::erase_if(parts.rows, [](const QueryRow& p) { return trimmed(p.key).empty() && p.value.empty(); });
    std::vector<const QueryRow*> shown;
    for (const auto& p : rows)
        if (shownInText(p)) shown.push_back(&p);
    const auto samePairs = [](const QueryRow& a, const QueryRow* b) {
        return trimmed(a.key) == trimmed(b->key) && a.value == b->value;
    };
    const bool alreadyRows =
        shown.size() >= parts.rows.size() && std::equal(parts.rows.begin(), parts.rows.end(), shown.begin(), samePairs);
    if (alreadyRows) parts.rows.clear();
    return parts;
}

UrlRows resolvedUrlRows(const std::string& url, std::vector<QueryRow> rows, const ResolveText& resolve) {
    UrlRows out = queryAheadOf(url, rows);
    out.rows.insert(out.rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    out.base = resolve(out.base, &urlTextOfValue);
    for (auto& row : out.rows) {
        row.key = resolve(row.key, &queryTextOfValue);
        row.value = resolve(row.value, &queryTextOfValue);
    }
    return out;
}

std::string withoutQueryValues(const std::string& url) {
    const auto [beforeFragment, fragment] = withoutFragment(url);
    const auto mark = findOutsideReferences(beforeFragment, "?");
    if (mark == npos) return url;
    std::string out = beforeFragment.substr(0, mark + 1);
    const auto pieces = splitOutsideReferences(beforeFragment.substr(mark + 1), '&');
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += '&';
        const auto eq = findOutsideReferences(pieces[i], "=");
        out += eq == npos ? pieces[i] : pieces[i].substr(0, eq + 1);
    }
    return out + fragment;
}

bool blankKey(const std::string& key) {
    return trimmed(key).empty();
}

std::vector<QueryRow> withQueryKey(std::vector<QueryRow> rows, const std::string& key, const std::string& value) {
    QueryRow row{.key = common::percentEncode(key), .value = common::percentEncode(value)};
    const auto named = [&](const QueryRow& p) { return p.active && p.key == key; };
    const auto first = std::ranges::find_if(rows, named);
    if (first == rows.end()) {
        rows.push_back(std::move(row));
        return rows;
    }
    const auto at = first - rows.begin();
    std::erase_if(rows, named);
    rows.insert(rows.begin() + at, std::move(row));
    return rows;
}

std::string cleanUrlText(const std::string& url) {
    // Where the path stands: after the authority when a scheme is written, else from the first "/";
    // it ends at the query or the fragment.
    const std::size_t scheme = url.find("://");
    const std::size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t pathEnd = url.find_first_of("?#", authority);
    std::size_t pathStart = url.find('/', authority);
    if (pathStart > pathEnd) pathStart = std::string::npos;
    // The last byte that stays, so that blanks at either end go whatever part they touch.
    std::size_t last = 0;
    for (std::size_t i = 0; i < url.size();) {
        const std::size_t invisible = invisibleAt(url, i);
        if (invisible == 0 && !isUrlBlank(static_cast<unsigned char>(url[i]))) last = i + 1;
        i += std::max<std::size_t>(invisible, 1);
    }
    std::string out;
    out.reserve(url.size());
    for (std::size_t i = 0; i < last;) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (c == ' ' && !out.empty() && pathStart != std::string::npos && i > pathStart && i < pathEnd) {
            // A blank typed inside the path names another resource when dropped: it goes as one.
            out += "%20";
            ++i;
        } else if (isUrlBlank(c)) {
            ++i;
        } else if (const std::size_t invisible = invisibleAt(url, i); invisible > 0) {
            i += invisible;
        } else {
            out += url[i++];
        }
    }
    return out;
}

std::string queryTextOfValue(const std::string& value) {
    if (value.find('+') == std::string::npos) return value;
    std::string out;
    out.reserve(value.size() + 8);
    for (const char c : value) {
        if (c == '+')
            out += "%2B";
        else
            out += c;
    }
    return out;
}

std::string urlTextOfValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        const std::size_t invisible = invisibleAt(value, i);
        const std::size_t width = std::max<std::size_t>(invisible, 1);
        if (invisible > 0 || isUrlBlank(static_cast<unsigned char>(value[i]))) {
            for (std::size_t k = 0; k < width; ++k) appendEscaped(out, static_cast<unsigned char>(value[i + k]));
        } else {
            out += value[i];
        }
        i += width;
    }
    return out;
}

}  // namespace tolvo::http_wire
