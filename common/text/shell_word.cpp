/*
 * Quotes a word for a POSIX shell only when some character in it needs that.
 */
#include "common/text/shell_word.h"

#include <algorithm>

namespace tolvo::common {

namespace {

bool isLiteral(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_./-=+,@%:~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string shellWord(std::string_view text) {
    // Empty text must become '' since a bare empty word would vanish from the command line.
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return isLiteral(c); }))
        return std::string(text);
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace tolvo::common
