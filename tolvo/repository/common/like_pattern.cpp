/*
 * Turns free text into LIKE patterns that match it literally.
 */
#include "repository/common/like_pattern.h"

namespace tolvo {

std::string escapeLikePattern(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The escape character is escaped too: `5%_\` becomes `5\%\_\\`.
        if (c == '%' || c == '_' || c == kLikeEscape) out.push_back(kLikeEscape);
        out.push_back(c);
    }
    return out;
}

std::string likeContainsPattern(std::string_view text) {
    return "%" + escapeLikePattern(text) + "%";
}

}  // namespace tolvo
