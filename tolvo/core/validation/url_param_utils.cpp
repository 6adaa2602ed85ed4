/*
 * Translates between the Param rows of the model and the QueryRow values of http_wire, which does
 * the actual splitting, joining and escaping of URL text. The translation carries only key, value,
 * active and isFlag. Functions that must preserve a row's id and order therefore put them back or
 * keep the original Param. withQueryAsParams builds on withQueryAsRows, and withQueryValuesOf on
 * split and constructUrlWithParams.
 */
#include "core/validation/url_param_utils.h"

#include <iterator>

#include "common/http/request_wire.h"

namespace tolvo {

namespace {

http_wire::QueryRow wireRow(const Param& p) {
    return {.key = p.key, .value = p.value, .active = p.active, .isFlag = p.isFlag};
}

std::vector<http_wire::QueryRow> wireRows(const std::vector<Param>& params) {
    std::vector<http_wire::QueryRow> rows;
    rows.reserve(params.size());
    for (const auto& p : params) rows.push_back(wireRow(p));
    return rows;
}

// The rows are taken by value so their strings can be moved. Each Param starts from its defaults,
// so id and order do not come from the wire row.
std::vector<Param> paramsOf(std::vector<http_wire::QueryRow> rows) {
    std::vector<Param> params;
    params.reserve(rows.size());
    for (auto& r : rows) {
        Param p;
        p.key = std::move(r.key);
        p.value = std::move(r.value);
        p.active = r.active;
        p.isFlag = r.isFlag;
        params.push_back(std::move(p));
    }
    return params;
}

}  // namespace

UrlParts UrlParamUtils::split(const std::string& url) {
    auto parts = http_wire::splitUrl(url);
    return {std::move(parts.base), paramsOf(std::move(parts.rows))};
}

std::vector<Param> UrlParamUtils::extractParamsFromUrlIncludingPartial(const std::string& url) {
    return split(url).params;
}

std::string UrlParamUtils::extractBaseUrl(const std::string& url) {
    return http_wire::splitUrl(url).base;
}

std::string UrlParamUtils::encodeQueryComponent(const std::string& text, bool isKey) {
    return http_wire::encodeQueryComponent(text, isKey);
}

std::string UrlParamUtils::queryText(const std::vector<Param>& params) {
    return http_wire::queryText(wireRows(params));
}

std::string UrlParamUtils::constructUrlWithParams(const std::string& baseUrl, const std::vector<Param>& params) {
    return http_wire::urlWithRows(baseUrl, wireRows(params));
}

std::string UrlParamUtils::sendUrl(const std::string& baseUrl, const std::vector<Param>& params) {
    return http_wire::sendUrl(baseUrl, wireRows(params));
}

std::string cleanUrlText(const std::string& url) {
    return http_wire::cleanUrlText(url);
}

std::string queryTextOfValue(const std::string& value) {
    return http_wire::queryTextOfValue(value);
}

std::string urlTextOfValue(const std::string& value) {
    return http_wire::urlTextOfValue(value);
}

// Current rows A (on), B (off), C (on) with parsed x, y, z become x with A's id, B, y with C's id,
// then z. With x alone parsed, the result is x with A's id and B: C is dropped, since its pair is
// gone from the text.
std::vector<Param> UrlParamUtils::rowsAfterTextEdit(const std::vector<Param>& current, std::vector<Param> parsed) {
    std::vector<Param> rows;
    rows.reserve(current.size() + parsed.size());
    std::size_t next = 0;
    for (const auto& row : current) {
        // A row that is off uses up no parsed pair; otherwise the pairs behind it would shift onto
        // the wrong ids.
        if (!row.active) {
            rows.push_back(row);
        } else if (next < parsed.size()) {
            Param taken = std::move(parsed[next++]);
            taken.id = row.id;
            taken.order = row.order;
            rows.push_back(std::move(taken));
        }
    }
    for (; next < parsed.size(); ++next) rows.push_back(std::move(parsed[next]));
    return rows;
}

UrlParts UrlParamUtils::withQueryAsRows(const std::string& url, std::vector<Param> params) {
    // wireRows copies the strings, so params is still whole when its rows are moved to the end
    // below, with ids and order intact.
    auto ahead = http_wire::queryAheadOf(url, wireRows(params));
    UrlParts parts{std::move(ahead.base), paramsOf(std::move(ahead.rows))};
    parts.params.insert(parts.params.end(), std::make_move_iterator(params.begin()),
                        std::make_move_iterator(params.end()));
    return parts;
}

UrlParts UrlParamUtils::resolvedQuery(const std::string& url, const std::vector<Param>& params,
                                      const http_wire::ResolveText& resolve) {
    auto resolved = http_wire::resolvedUrlRows(url, wireRows(params), resolve);
    // The resolved rows hold the URL's own pairs first, then one row per param in the same order.
    // Two pairs in the URL and three params make five rows, ahead is 2, and param i is found at 2
    // + i.
    const std::size_t ahead = resolved.rows.size() - params.size();
    UrlParts parts{std::move(resolved.base), {}};
    parts.params.reserve(resolved.rows.size());
    std::vector<http_wire::QueryRow> fromUrl(std::make_move_iterator(resolved.rows.begin()),
                                             std::make_move_iterator(resolved.rows.begin() + ahead));
    parts.params = paramsOf(std::move(fromUrl));
    for (std::size_t i = 0; i < params.size(); ++i) {
        // Starts from the original row so that everything except key and value survives.
        Param p = params[i];
        p.key = std::move(resolved.rows[ahead + i].key);
        p.value = std::move(resolved.rows[ahead + i].value);
        parts.params.push_back(std::move(p));
    }
    return parts;
}

RequestData UrlParamUtils::withQueryAsParams(RequestData request) {
    auto parts = withQueryAsRows(request.url, std::move(request.params));
    request.url = std::move(parts.base);
    request.params = std::move(parts.params);
    return request;
}

std::string UrlParamUtils::withoutQueryValues(const std::string& url) {
    return http_wire::withoutQueryValues(url);
}

// "/items?key=&flag" with rows key=abc and an empty flag becomes "/items?key=abc&flag". Any
// mismatch in number, order or name returns the address untouched.
std::string UrlParamUtils::withQueryValuesOf(const std::string& url, const std::vector<Param>& params) {
    const auto parts = split(url);
    std::vector<const Param*> pairs;
    for (const auto& p : parts.params) {
        if (!http_wire::blankKey(p.key)) pairs.push_back(&p);
    }
    std::vector<Param> rows = params;
    // Points into rows, which must not grow after this: the isFlag change below is made through
    // these pointers and has to reach the rows used for the final URL.
    std::vector<Param*> shown;
    for (auto& p : rows) {
        if (p.active && !http_wire::blankKey(p.key)) shown.push_back(&p);
    }
    if (pairs.empty() || pairs.size() != shown.size()) return url;
    bool anyValue = false;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // A pair that already has a value shows that the address was not emptied, so it is left as
        // it is.
        if (pairs[i]->key != shown[i]->key || !pairs[i]->value.empty()) return url;
        anyValue = anyValue || !shown[i]->value.empty();
        // A flag of the address stays one (rows from the backend do not say so).
        if (shown[i]->value.empty()) shown[i]->isFlag = pairs[i]->isFlag;
    }
    // When no row has a value there is nothing to fill in, and the text is returned as typed, not
    // rebuilt.
    return anyValue ? constructUrlWithParams(parts.base, rows) : url;
}

}  // namespace tolvo
