#include "features/scripts/domain/services/script_engine/js_context.h"

#include <cstdlib>
#include <mutex>

#include "features/scripts/domain/services/utf8_text.h"

// Exported by JavaScriptCore but left out of its public headers.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback, void* context);
JS_EXPORT void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);
}

namespace tolvo {
namespace {

struct JsString {
    JSStringRef s;
    explicit JsString(std::string_view utf8) : s(makeJsString(utf8)) {}
    ~JsString() { JSStringRelease(s); }
    JsString(const JsString&) = delete;
    JsString& operator=(const JsString&) = delete;
};

}  // namespace

JSStringRef makeJsString(std::string_view utf8) {
    std::u16string units;
    units.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        auto [cp, width] = decodeUtf8Char(utf8, at);
        if (width == 0) {
            cp = U'\uFFFD';
            width = 1;
        }
        at += width;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (cp >> 10));
            units += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            units += static_cast<char16_t>(cp);
        }
    }
    return JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(units.data()), units.size());
}

std::string jsStringToUtf8(JSStringRef s) {
    const std::size_t max = JSStringGetMaximumUTF8CStringSize(s);
    std::string out(max, '\0');
    const std::size_t written = JSStringGetUTF8CString(s, out.data(), max);
    out.resize(written > 0 ? written - 1 : 0);
    return out;
}

// The engine stops scripts at their time limit through its VM traps. Its default signal-based
// traps race with a thread that is leaving the engine just as the watchdog fires and abort the
// whole process; polling traps (checks at loop back-edges and calls) stop scripts the same way
// without that race. Options are read once, when the first context group is made; a value the
// user set in the environment is kept.
static void usePollingTraps() {
    static std::once_flag once;
    std::call_once(once, [] { setenv("JSC_usePollingTraps", "true", 0); });
}

JsContext::JsContext() {
    usePollingTraps();
    group_ = JSContextGroupCreate();
    context_ = JSGlobalContextCreateInGroup(group_, nullptr);
    installSendMessage();
}

JsContext::~JsContext() {
    JSGlobalContextRelease(context_);
    JSContextGroupRelease(group_);
}

void JsContext::installSendMessage() {
    static JSClassRef cls = [] {
        JSClassDefinition def = kJSClassDefinitionEmpty;
        def.className = "HostBridge";
        def.callAsFunction = &JsContext::sendMessage;
        return JSClassCreate(&def);
    }();
    JSObjectRef fn = JSObjectMake(context_, cls, this);
    JsString name("sendMessage");
    JSObjectSetProperty(context_, JSContextGetGlobalObject(context_), name.s, fn, kJSPropertyAttributeNone, nullptr);
}

JSValueRef JsContext::sendMessage(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t argc,
                                  const JSValueRef argv[], JSValueRef* exception) {
    auto* self = static_cast<JsContext*>(JSObjectGetPrivate(function));
    const std::string channel = argc > 0 ? self->textOf(argv[0]) : std::string();
    const auto it = self->hostFunctions_.find(channel);
    if (it == self->hostFunctions_.end()) {
        JsString message("No host function for channel " + channel);
        JSValueRef text = JSValueMakeString(ctx, message.s);
        *exception = JSObjectMakeError(ctx, 1, &text, nullptr);
        return JSValueMakeUndefined(ctx);
    }
    Json arguments = Json::array();
    if (argc > 1) {
        arguments = Json::parse(self->textOf(argv[1]), nullptr, false);
        if (!arguments.is_array()) arguments = Json::array();
    }
    JsString reply(it->second(arguments));
    return JSValueMakeString(ctx, reply.s);
}

void JsContext::registerHostFunction(std::string channel, HostFunction function) {
    hostFunctions_[std::move(channel)] = std::move(function);
}

std::string JsContext::textOf(JSValueRef value) const {
    JSValueRef exc = nullptr;
    JSStringRef s = JSValueToStringCopy(context_, value, &exc);
    if (!s) return "";
    std::string out = jsStringToUtf8(s);
    JSStringRelease(s);
    return out;
}

bool JsContext::onTimeLimit(JSContextRef, void* self) {
    auto* context = static_cast<JsContext*>(self);
    if (Clock::now() < context->deadline_) return false;
    context->timedOut_ = true;
    return true;
}

JsContext::Outcome JsContext::evaluate(std::string_view script) {
    if (timedOut_) return {true, "JavaScript execution terminated."};
    const auto remaining = std::chrono::duration<double>(deadline_ - Clock::now()).count();
    if (deadline_ != Clock::time_point::max()) {
        if (remaining <= 0) {
            timedOut_ = true;
            return {true, "JavaScript execution terminated."};
        }
        JSContextGroupSetExecutionTimeLimit(group_, remaining, &JsContext::onTimeLimit, this);
    }
    JsString source(script);
    JSValueRef exc = nullptr;
    JSValueRef result = JSEvaluateScript(context_, source.s, nullptr, nullptr, 1, &exc);
    Outcome out;
    if (exc || !result) {
        out.threw = true;
        out.text = exc ? textOf(exc) : std::string("JavaScript execution terminated.");
    } else {
        out.text = textOf(result);
    }
    if (deadline_ != Clock::time_point::max()) JSContextGroupClearExecutionTimeLimit(group_);
    if (timedOut_) out.threw = true;
    return out;
}

bool JsContext::setGlobalJson(std::string_view name, std::string_view jsonText) {
    JsString text(jsonText);
    JSValueRef value = JSValueMakeFromJSONString(context_, text.s);
    if (!value) return false;
    JsString key(name);
    JSObjectSetProperty(context_, JSContextGetGlobalObject(context_), key.s, value, kJSPropertyAttributeNone, nullptr);
    return true;
}

}  // namespace tolvo
