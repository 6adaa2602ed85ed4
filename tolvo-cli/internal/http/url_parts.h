#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvo::cli::http {

// A URL split into its parts as written (nothing decoded).
struct UrlParts {
    std::string scheme;                   // without "://"
    std::string authority;                // userinfo@host:port
    std::string path;                     // from the first "/" after the authority, as written
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    // host and port, without user information
    std::string hostPort() const;
    // host alone, without port or IPv6 brackets
    std::string hostName() const;
    std::string text() const;
};

// nullopt when the text has no "scheme://" or holds control characters or spaces.
std::optional<UrlParts> parseUrl(std::string_view url);

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The pairs of a query text split at "&", decoded as a form; pairs that fail
// to decode are dropped.
QueryPairs parseQuery(std::string_view query);
// Keys in ascending byte order, values of one key in the order given.
std::string encodeQuerySorted(const QueryPairs& pairs);
// Form-encoded pairs in the order given.
std::string encodeQuery(const QueryPairs& pairs);

// The query for a URL's log line: the query text replaced by "<redacted>".
std::string redactURL(std::string_view url);

}  // namespace tolvo::cli::http
