#pragma once

#include <string>
#include <string_view>

namespace tolvo {

// The escape character of every LIKE pattern built here; statements write "ESCAPE '\'".
inline constexpr char kLikeEscape = '\\';

// `text` with '%', '_' and the escape character escaped, so LIKE matches it literally.
std::string escapeLikePattern(std::string_view text);

// "%<escaped text>%": a pattern that matches any value containing `text`. Bind it as a parameter.
std::string likeContainsPattern(std::string_view text);

}  // namespace tolvo
