#pragma once

#include <functional>
#include <string>
#include <vector>

// What a request's URL goes out as, for every program that sends one: the desktop application's
// Send (through its params table), the runs of tolvo-cli and the cURL export. The URL text and its
// query rows are one value seen two ways; these functions split the one into the other, join them
// again and make the text a server receives. Text between "{{" and "}}" is a variable reference
// and is never split, decoded or escaped.
namespace tolvo::http_wire {

// One pair of a query. Its key and value hold the pair as the query text shows it, with "%20"
// and the escapes of characters outside ASCII read as the characters (the UTF-8 of "Zo%C3%AB" is
// "Zoë"); every other escape stays as typed, so that what goes on the wire is what the user
// wrote. A pair written without "=" is a flag and goes out bare while its value is empty.
struct QueryRow {
    std::string key{};
    std::string value{};
    bool active = true;
    bool isFlag = false;
    bool operator==(const QueryRow&) const = default;
};

// A URL text as its base (scheme, credentials, host, port, path and "#" fragment, exactly as
// typed) and one row per query pair.
struct UrlRows {
    std::string base;
    std::vector<QueryRow> rows;
};

UrlRows splitUrl(const std::string& url);

// "&" as "%26" and "#" as "%23" (and "=" as "%3D" in a key): the characters that would end the
// pair; {{...}} references are copied unchanged.
std::string encodeQueryComponent(const std::string& text, bool isKey = false);
// "key=value" of the rows that are on and have a key, in row order, duplicates included, joined
// by "&"; a flag with an empty value as its key alone.
std::string queryText(const std::vector<QueryRow>& rows);
// The base with the query of `rows`; a base that still holds a query of its own keeps it ahead
// of them. With no such row but one that is on with a blank key, the text ends in "?".
std::string urlWithRows(const std::string& base, const std::vector<QueryRow>& rows);

// The URL a request goes to: urlWithRows without the bare "?", and every byte of the path and the
// query that a URL may not hold raw (spaces, characters outside ASCII, a "%" that starts no
// escape) percent-encoded. Scheme, credentials, host and port stay as they are. `base` is the
// resolved and cleaned text (cleanUrlText).
std::string sendUrl(const std::string& base, const std::vector<QueryRow>& rows);

// A URL that still holds a query (a pasted command, an imported or stored request) beside rows
// of its own: its base, and the query's pairs that go ahead of `rows`. None go ahead when the
// query is the first of the rows already (a request keeps its query in both), so that it is
// never sent twice.
UrlRows queryAheadOf(const std::string& url, const std::vector<QueryRow>& rows);

// A text with its references resolved, each value put in by `form` (urlTextOfValue,
// queryTextOfValue).
using ValueForm = std::string (*)(const std::string&);
using ResolveText = std::function<std::string(const std::string& text, ValueForm form)>;

// The URL and its query rows as every program resolves them to send: the query written in the
// URL becomes rows first, compared with `rows` as written (queryAheadOf: a value's escaping would
// make two of one pair), then the base's references are put in as URL text and each row's as
// query text, so that a value's "+", "&" and blanks go alike wherever its pair was written.
UrlRows resolvedUrlRows(const std::string& url, std::vector<QueryRow> rows, const ResolveText& resolve);

// The URL text with the value of every query pair taken out, names, flags and the rest as
// written ("/items?key=abc&flag&page=2#top" gives "/items?key=&flag&page=#top").
std::string withoutQueryValues(const std::string& url);
// A key of blanks only, which no query text shows.
bool blankKey(const std::string& key);

// An API key that authentication puts in the query: its key and value percent-encoded (they are
// secrets, not query text), in place of the first active row of that key, the others of that key
// left out; after the rows when none has it.
std::vector<QueryRow> withQueryKey(std::vector<QueryRow> rows, const std::string& key, const std::string& value);

// The URL text as the user typed it, with every white space character and the invisible
// characters U+00A0, U+200B, U+200C, U+200D and U+FEFF taken out (text pasted from a page or a
// chat often carries them), except a space inside the path, which goes as "%20": dropped, it
// would name another resource.
std::string cleanUrlText(const std::string& url);

// A variable's value as it is put into a query parameter: "+" as "%2B", which a form reader
// would otherwise take for a blank. Everything else as it is (the query is escaped later).
std::string queryTextOfValue(const std::string& value);

// A variable's value as it is put into URL text: the characters that cleanUrlText takes out are
// percent-encoded instead (a space as "%20"), so that cleaning the resolved text takes out only
// what was typed and leaves every value whole. Nothing else changes: a value may hold a whole
// address, a path with its "/", a query, or a reference that a later step resolves.
std::string urlTextOfValue(const std::string& value);

}  // namespace tolvo::http_wire
