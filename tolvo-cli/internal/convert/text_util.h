#pragma once

#include <string>
#include <string_view>
#include <vector>

// Small text helpers shared by the importers and writers.
namespace tolvo::cli::convert {

std::string_view trimView(std::string_view text);
std::string trim(std::string_view text);
bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view part);
std::vector<std::string> split(std::string_view text, std::string_view separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
// The text without a leading UTF-8 byte-order mark.
std::string_view withoutByteOrderMark(std::string_view text);
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

// The query pairs of the text between the first "?" of a URL and its "#"
// fragment, split at "&" and at the first "=" of each piece, decoded where
// possible; pieces with an empty name are skipped.
// One pair of a URL's query as it was written: escapes are not decoded ("%2F" is not "/" to
// every server, nor "+" a space), and `flag` marks a key that stood without "=".
struct QueryPair {
    std::string key;
    std::string value;
    bool flag = false;
};
std::vector<QueryPair> queryPairsOfRawUrl(std::string_view rawUrl);
// A raw URL without its query: what stands before the "?" and the "#" fragment that followed
// the query ("{{base}}/q?a=1#top" gives "{{base}}/q#top").
std::string baseOfRawUrl(std::string_view rawUrl);

}  // namespace tolvo::cli::convert
