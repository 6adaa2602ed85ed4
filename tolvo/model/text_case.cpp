#include "model/text_case.h"

#include "common/text/utf8.h"

namespace tolvo {

std::string cutToLength(std::string_view text, std::size_t limit) {
    // Quick for the short texts nearly every name is: a UTF-8 text is never shorter in bytes.
    if (text.size() <= limit || common::utf16Length(text) <= limit) return std::string(text);
    if (limit == 0) return {};
    const std::size_t keep = limit - 1;  // the ellipsis is one unit
    std::size_t at = 0, units = 0;
    while (at < text.size()) {
        const auto rune = common::decodeUtf8(text, at);
        const std::size_t width = rune.rune > 0xFFFF ? 2 : 1;
        if (units + width > keep) break;
        units += width;
        at += rune.width;
    }
    return std::string(text.substr(0, at)) + "\xE2\x80\xA6";
}

bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

std::string trimAsciiWhitespace(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r\n\f\v");
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace tolvo
