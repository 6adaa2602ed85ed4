#include "common/jsc/js_string.h"

#include "common/text/utf8.h"

namespace tolvo::jsc {

JSStringRef makeJsString(std::string_view utf8) {
    const std::u16string units = common::toUtf16(utf8);
    return JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(units.data()), units.size());
}

// The engine's own UTF-8 conversion stops at an unpaired surrogate, which cut test names and
// messages short; such a surrogate becomes U+FFFD here.
std::string fromJsString(JSStringRef s) {
    const auto* units = reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(s));
    return common::fromUtf16(std::u16string_view(units, JSStringGetLength(s)));
}

}  // namespace tolvo::jsc
