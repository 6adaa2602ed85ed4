#pragma once

#include <string>
#include <string_view>

namespace tolvo::common {

// `text` as a JSON reader takes it: bytes that are not UTF-8 become U+FFFD and an escaped half of
// a surrogate pair without its other half ("\ud800") becomes "\uFFFD"; every other byte and
// escape stays as written. What a peer reads of a message it cannot parse (its "id"), so that
// its error answers that message.
std::string repairedJsonText(std::string_view text);

}  // namespace tolvo::common
