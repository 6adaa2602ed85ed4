/*
 * Builds the JavaScript texts that put the lumo object into a script engine, and holds small
 * helpers for values that pass in and out around a script. lumoMakerText joins the sections inside
 * one function expression, and preludeText turns that into a call of begin for an engine that runs
 * a single script. Each text is built once, on first use, and shared from then on. The helpers
 * replace lone surrogates in JSON text, name body kinds and content types, and look for long digit
 * runs in a body.
 */
#include "common/lumo/prelude.h"

#include <initializer_list>
#include <string_view>

#include "common/lumo/prelude_sections.h"
#include "common/text/json_string.h"

namespace tolvo::common::lumo {
namespace {

using namespace lumo_prelude;

// The line break after each section keeps its last line apart from the first line of the next,
// even where a section does not end in one.
std::string join(std::initializer_list<std::string_view> sections) {
    std::string out;
    for (const auto s : sections) {
        out += s;
        out += '\n';
    }
    return out;
}

}  // namespace

// The texts are never destroyed: script workers may still be making an engine while the
// program ends.
const std::string& lumoMakerText() {
    // The sections share the scope of this one function, so their top-level names must not clash.
    // Function declarations are hoisted across sections, but var initialisers run in the order of
    // this list; the return stands last so that they have all run before begin can be called.
    static const auto* text = new std::string(
        "(function (__options) {\n" +
        join({kState, kConsole, kLumo, kVariables, kScopedVariables, kParentAuth, kCrypto, kPreRequest, kPostRequest,
              kRequestVariables, kResponse, kTests, kEnvironment, kUtilities, kAliases, kBase64Globals, kBegin}) +
        "return { begin: __begin, beginWithValues: __beginWithValues, taken: __taken };\n})");
    return *text;
}

const std::string& preludeText(ScriptKind kind, bool withResponse) {
    // The null passed as options leaves console entries recorded, since the text turns them off
    // only for an options object that says so. The quoted true and false become JavaScript
    // literals in the call.
    static const auto begun = [](const char* post, const char* withResponse) {
        return new std::string("(" + lumoMakerText() + ")(null).begin(" + post + ", __ctx, __ctx.variables, " +
                               withResponse + ");\n");
    };
    static const auto* pre = begun("false", "false");
    static const auto* post = begun("true", "true");
    static const auto* postWithoutResponse = begun("true", "false");
    if (kind == ScriptKind::preRequest) return *pre;
    return withResponse ? *post : *postWithoutResponse;
}

}  // namespace tolvo::common::lumo

namespace tolvo::common::lumo {

int escapedUnit(std::string_view s, std::size_t at) {
    return jsonEscapedUnit(s, at);
}

std::string withPairedSurrogates(std::string json) {
    if (json.find("\\u") == std::string::npos) return json;
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size();) {
        // A backslash that ends the text has nothing to escape and is copied like an ordinary
        // character.
        if (json[i] != '\\' || i + 1 >= json.size()) {
            out += json[i++];
            continue;
        }
        const int unit = escapedUnit(json, i);
        if (unit < 0xD800 || unit > 0xDFFF) {
            out.append(json, i, 2);  // another escape, the escaped backslash among them
            i += 2;
            continue;
        }
        const int next = unit <= 0xDBFF ? escapedUnit(json, i + 6) : -1;
        if (next >= 0xDC00 && next <= 0xDFFF) {
            out.append(json, i, 12);
            i += 12;
            continue;
        }
        out += "\\ufffd";
        i += 6;
    }
    return out;
}

}  // namespace tolvo::common::lumo

namespace tolvo::common::lumo {

std::string shownBodyType(const std::string& kind) {
    if (kind == "formData") return "form-data";
    if (kind == "urlEncoded") return "x-www-form-urlencoded";
    return kind;
}

std::string shownContentType(const std::string& kind, const std::string& contentType) {
    if (kind == "formData") return "multipart/form-data";
    if (kind == "urlEncoded") return "application/x-www-form-urlencoded";
    if (kind == "graphql" || contentType == "json") return "application/json";
    if (kind == "none") return "";
    if (contentType == "xml") return "application/xml";
    if (contentType == "html") return "text/html";
    if (contentType == "javascript") return "application/javascript";
    if (contentType == "css") return "text/css";
    if (contentType == "text" || contentType.empty()) return "text/plain";
    // A content type that is none of the short names above is returned as it stands, so a full
    // media type passes through.
    return contentType;
}

}  // namespace tolvo::common::lumo

namespace tolvo::common::lumo {

bool mayHoldLongIntegers(std::string_view body) {
    std::size_t run = 0;
    for (const char c : body) {
        // Any other character sets the run back to 0, so 12345678.12345678 has two runs of 8 and
        // gives false. Sixteen is the length of 9007199254740991, and a shorter integer is below
        // it. Digits inside strings count too, which at worst chooses the slower reading.
        run = c >= '0' && c <= '9' ? run + 1 : 0;
        if (run == 16) return true;
    }
    return false;
}

}  // namespace tolvo::common::lumo
