#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::cli::lumo {

// One JavaScriptCore context in a context group of its own, with the few
// operations the script sandbox needs. Used by one thread at a time.
class JsEngine {
public:
    using Args = std::vector<JSValueRef>;
    // A native function; it may set *exception to throw into the script.
    using NativeFunction = std::function<JSValueRef(const Args& args, JSValueRef* exception)>;

    JsEngine();
    ~JsEngine();
    JsEngine(const JsEngine&) = delete;
    JsEngine& operator=(const JsEngine&) = delete;

    JSGlobalContextRef context() const { return context_; }
    JSObjectRef global() const;

    JSObjectRef newObject() const;
    JSObjectRef newFunction(NativeFunction fn) const;
    void set(JSObjectRef object, std::string_view name, JSValueRef value) const;
    JSValueRef get(JSObjectRef object, std::string_view name) const;
    // Object.defineProperty with a getter and, when given, a setter.
    void defineAccessor(JSObjectRef object, std::string_view name, NativeFunction getter, NativeFunction setter,
                        bool configurable) const;

    JSValueRef text(std::string_view utf8) const;
    JSValueRef number(double value) const;
    JSValueRef boolean(bool value) const;
    JSValueRef undefined() const;
    JSValueRef null() const;
    JSValueRef arg(const Args& args, std::size_t index) const;  // undefined when missing

    // The value's String() form; the empty text when that conversion throws.
    std::string toText(JSValueRef value) const;
    bool isFunction(JSValueRef value) const;
    // Calls `function` with `this` undefined and no arguments.
    std::expected<JSValueRef, JSValueRef> callWithoutArguments(JSValueRef function) const;

    // Evaluates a script in the global scope, interrupted when it runs longer
    // than `limit`. The error is the exception's text, or `timeoutText` after
    // an interruption. The engine stays usable either way.
    std::expected<JSValueRef, std::string> evaluate(std::string_view script, std::chrono::duration<double> limit,
                                                    const std::string& timeoutText);
    // True while an evaluation is being ended by its time limit.
    bool timedOut() const { return timedOut_; }

private:
    static bool onTimeLimit(JSContextRef, void* self);
    void clearPendingInterruption();

    JSContextGroupRef group_ = nullptr;
    JSGlobalContextRef context_ = nullptr;
    JSObjectRef defineProperty_ = nullptr;
    JSObjectRef functionPrototype_ = nullptr;
    bool timedOut_ = false;
};

// UTF-8 text (invalid bytes become U+FFFD) as an engine string.
JSStringRef makeJsString(std::string_view utf8);
std::string fromJsString(JSStringRef s);

}  // namespace tolvo::cli::lumo
