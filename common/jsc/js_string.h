#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>
#include <string_view>

namespace tolvo::jsc {

// UTF-8 text (each invalid byte becomes U+FFFD) as an engine string, and back (each unpaired
// surrogate becomes U+FFFD).
JSStringRef makeJsString(std::string_view utf8);
std::string fromJsString(JSStringRef s);

// An engine string released when it goes out of scope.
class JsString {
public:
    explicit JsString(std::string_view utf8) : s_(makeJsString(utf8)) {}
    ~JsString() { JSStringRelease(s_); }
    JsString(const JsString&) = delete;
    JsString& operator=(const JsString&) = delete;

    JSStringRef get() const { return s_; }

private:
    JSStringRef s_;
};

}  // namespace tolvo::jsc
