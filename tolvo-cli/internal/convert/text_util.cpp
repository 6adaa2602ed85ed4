#include "internal/convert/text_util.h"

#include <algorithm>
#include <cctype>

#include "common/text/percent.h"

namespace tolvo::cli::convert {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string_view trimView(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string trim(std::string_view text) {
    return std::string(trimView(text));
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix);
}
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.ends_with(suffix);
}
bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

std::string_view withoutByteOrderMark(std::string_view text) {
    return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

std::vector<QueryPair> queryPairsOfRawUrl(std::string_view rawUrl) {
    std::vector<QueryPair> pairs;
    rawUrl = rawUrl.substr(0, rawUrl.find('#'));
    const auto q = rawUrl.find('?');
    if (q == std::string_view::npos) return pairs;
    for (const auto& piece : split(rawUrl.substr(q + 1), "&")) {
        const auto eq = piece.find('=');
        std::string key = piece.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : piece.substr(eq + 1);
        if (key.empty()) continue;
        pairs.push_back({std::move(key), std::move(value), eq == std::string::npos});
    }
    return pairs;
}

std::string baseOfRawUrl(std::string_view rawUrl) {
    const auto hash = rawUrl.find('#');
    const auto fragment = hash == std::string_view::npos ? std::string_view() : rawUrl.substr(hash);
    const auto beforeFragment = rawUrl.substr(0, hash);
    return std::string(beforeFragment.substr(0, beforeFragment.find('?'))) + std::string(fragment);
}

}  // namespace tolvo::cli::convert
