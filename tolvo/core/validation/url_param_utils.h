#pragma once

#include <string>
#include <vector>

#include "common/http/request_wire.h"
#include "model/request_data.h"
#include "model/request_rows.h"

namespace tolvo {

// The URL text of a request and its params table are one value seen two ways. A text splits into
// its base (scheme, credentials, host, port, path and "#" fragment, exactly as typed) and one row
// per query pair; the rows and the base make the text again. Text between "{{" and "}}" is a
// variable reference and is never split, decoded or escaped.
//
// A row holds its pair as the query text shows it, with "%20" and the escapes of characters
// outside ASCII read as the characters (the UTF-8 of "Zo%C3%AB" is "Zoë"); every other escape
// stays as typed, so that what goes on the wire is what the user wrote. A pair without "=" is a
// flag and stays one.
struct UrlParts {
    std::string base;
    std::vector<Param> params;
};

struct UrlParamUtils {
    static UrlParts split(const std::string& url);
    static std::vector<Param> extractParamsFromUrlIncludingPartial(const std::string& url);
    static std::string extractBaseUrl(const std::string& url);
    // The base with the query of the rows that are on and have a key, in row order, duplicates
    // included; a base that still holds a query of its own keeps it ahead of them. With no such
    // row but one that is on with a blank key, the text ends in "?".
    static std::string constructUrlWithParams(const std::string& baseUrl, const std::vector<Param>& params);
    // "key=value" of those rows joined by "&".
    static std::string queryText(const std::vector<Param>& params);
    // "&" as "%26" and "#" as "%23" (and "=" as "%3D" in a key): the characters that would end
    // the pair; {{...}} references are copied unchanged.
    static std::string encodeQueryComponent(const std::string& text, bool isKey = false);

    // The rows after the URL text was edited into one that splits into `parsed`: the rows that
    // are on take the parsed pairs in order (keeping their ids), rows that are off (which the text
    // never shows) stay where they stood, and parsed pairs beyond them come last with fresh ids.
    static std::vector<Param> rowsAfterTextEdit(const std::vector<Param>& current, std::vector<Param> parsed);
    // A request whose URL still holds a query (a pasted command, an imported or older request):
    // the query becomes its first param rows, unless its rows already are that query.
    static RequestData withQueryAsParams(RequestData request);
    // The same for a URL and its rows: the base, and the query's pairs ahead of `params`.
    static UrlParts withQueryAsRows(const std::string& url, std::vector<Param> params);
    // The URL and its rows as a send resolves them (http_wire::resolvedUrlRows): the query still
    // in the URL made rows first, compared with `params` as written, then the base's references
    // put in as URL text and each row's as query text. `params` keep their ids and order.
    static UrlParts resolvedQuery(const std::string& url, const std::vector<Param>& params,
                                  const http_wire::ResolveText& resolve);

    // The URL a request goes to: constructUrlWithParams without the bare "?", and every byte of
    // the path and the query that a URL may not hold raw (spaces, characters outside ASCII, a
    // "%" that starts no escape) percent-encoded. Scheme, credentials, host and port stay as they
    // are. `baseUrl` is the resolved and cleaned text (cleanUrlText).
    static std::string sendUrl(const std::string& baseUrl, const std::vector<Param>& params);

    // The URL text with the value of every query pair taken out, names, flags and the rest as
    // written ("/items?key=abc&flag&page=2#top" gives "/items?key=&flag&page=#top"): the address
    // a synced request shows in the clear while the values travel encrypted in its rows.
    static std::string withoutQueryValues(const std::string& url);
    // The reverse, for an address that came so: its query made again from `params` when its pairs
    // are those rows' keys, in order, without values; otherwise the text as it came.
    static std::string withQueryValuesOf(const std::string& url, const std::vector<Param>& params);
};

// The URL text as the user typed it, with every white space character and the invisible
// characters U+00A0, U+200B, U+200C, U+200D and U+FEFF taken out (text pasted from a page or a
// chat often carries them), except a space inside the path, which goes as "%20".
std::string cleanUrlText(const std::string& url);
// A variable's value as it is put into a query parameter: "+" as "%2B".
std::string queryTextOfValue(const std::string& value);

// A variable's value as it is put into URL text: the characters that cleanUrlText takes out are
// percent-encoded instead (a space as "%20"), so that cleaning the resolved text takes out only
// what was typed and leaves every value whole. Nothing else changes: a value may hold a whole
// address, a path with its "/", a query, or a reference that a later step resolves.
std::string urlTextOfValue(const std::string& value);

}  // namespace tolvo
