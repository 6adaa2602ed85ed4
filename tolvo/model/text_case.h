#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvo {

// The longest name the application keeps (of a collection, folder, request or runner preset, and
// the key of a variable), in UTF-16 units, as the agent tools refuse longer ones; an environment's
// name is kept to 100 by its table. Longer ones that come in (an import) are cut.
inline constexpr std::size_t kMaxNameLength = 500;
inline constexpr std::size_t kMaxEnvironmentNameLength = 100;

// `text` itself when it is at most `limit` UTF-16 units long; otherwise its beginning, cut at a
// character's boundary, and "…", `limit` units in all.
std::string cutToLength(std::string_view text, std::size_t limit);

// Empty or only white space.
bool isBlank(std::string_view text);
// Without the ASCII white space at either end.
std::string trimAsciiWhitespace(std::string_view text);

}  // namespace tolvo
