/*
 * Turns the error line of tolvo-cli into a sentence about a named request by taking indexed
 * prefixes off its front: first the request's, then that of a parameter or header row. The
 * positions read there are looked up in the RunRequestRows passed in, so these must list requests
 * and rows in the payload's own order. Text that does not fit the pattern gives no value.
 */
#include "services/runner/runner_failure_text.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <tuple>

namespace tolvo {
namespace {

// The number between "<word>[" and "]" at the start of `text`, and what follows the "]".
std::optional<std::size_t> indexAfter(std::string_view& text, std::string_view word) {
    if (!text.starts_with(word) || text.size() <= word.size() || text[word.size()] != '[') return std::nullopt;
    const char* first = text.data() + word.size() + 1;
    const char* last = text.data() + text.size();
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(first, last, index);
    // An empty pair of brackets, a minus sign, a number too large for size_t and a missing bracket
    // are all refused here.
    if (error != std::errc() || end == first || end == last || *end != ']') return std::nullopt;
    // The view is shortened only on success, so a failed try leaves the caller's text whole. From
    // "request[2]: x" the index is 2 and ": x" remains.
    text.remove_prefix(static_cast<std::size_t>(end + 1 - text.data()));
    return index;
}

}  // namespace

std::optional<std::string> payloadRefusalText(const std::string& errorOutput,
                                              const std::vector<RunRequestRows>& requests) {
    // The line that says why; warnings may come before it.
    std::string_view text;
    for (std::size_t start = 0; start < errorOutput.size();) {
        const std::size_t end = std::min(errorOutput.find('\n', start), errorOutput.size());
        std::string_view line(errorOutput.data() + start, end - start);
        if (line.starts_with("Error: ")) {
            text = line.substr(7);
            break;
        }
        start = end + 1;
    }
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    const auto at = indexAfter(text, "request");
    if (!at || *at >= requests.size() || !text.starts_with(": ")) return std::nullopt;
    text.remove_prefix(2);
    const RunRequestRows& request = requests[*at];
    const std::string named = "Request \"" + request.name + "\"";
    for (const auto& [word, table, rows] : {std::tuple{std::string_view("parameter"), "Params", &request.parameters},
                                            std::tuple{std::string_view("header"), "Headers", &request.headers}}) {
        std::string_view rest = text;
        const auto row = indexAfter(rest, word);
        if (!row) continue;
        if (*row >= rows->size() || rest != " has empty key") return std::nullopt;
        // Rows are stored from 0 and shown from 1: a stored row 2 reads as "row 3".
        return named + ": row " + std::to_string((*rows)[*row] + 1) + " of " + table + " has no name";
    }
    if (text == "'url' is required") return named + " has no URL";
    return named + ": " + std::string(text);
}

}  // namespace tolvo
