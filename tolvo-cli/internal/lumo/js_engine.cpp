/*
 * Runs scripts in JavaScriptCore under a time limit and carries functions and text between C++ and
 * the engine. A native function is a heap-held std::function stored as the private data of a
 * script object: callNative finds it there and finalizeNative frees it when the object is
 * collected. evaluate sets the group's limit, onTimeLimit records in timedOut_ that it fired, and
 * evaluate reads that flag to tell a timeout from an ordinary exception. Text crosses through
 * makeJsString and fromJsString, which put U+FFFD in place of what cannot be converted.
 */
#include "internal/lumo/js_engine.h"

#include <cstdlib>
#include <mutex>

#include "internal/output/utf8_text.h"

// Exported by JavaScriptCore but left out of its public headers.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
// These declarations have to match the library by hand: C linkage carries no parameter types, so a
// wrong signature would still link and then fail at run time.
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback, void* context);
JS_EXPORT void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);
}

namespace tolvo::cli::lumo {
namespace {

// Owns the one reference that makeJsString returns. Copying is deleted because two holders would
// release the same string twice.
struct JsStringHolder {
    JSStringRef s;
    explicit JsStringHolder(std::string_view utf8) : s(makeJsString(utf8)) {}
    ~JsStringHolder() { JSStringRelease(s); }
    JsStringHolder(const JsStringHolder&) = delete;
    JsStringHolder& operator=(const JsStringHolder&) = delete;
};

JSValueRef callNative(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t argc, const JSValueRef argv[],
                      JSValueRef* exception) {
    auto* fn = static_cast<JsEngine::NativeFunction*>(JSObjectGetPrivate(function));
    if (!fn) return JSValueMakeUndefined(ctx);
    return (*fn)(JsEngine::Args(argv, argv + argc), exception);
}

// Runs during garbage collection or when the context goes away. The destructors of whatever the
// function captured run here too, so they must not call into the engine.
void finalizeNative(JSObjectRef object) {
    delete static_cast<JsEngine::NativeFunction*>(JSObjectGetPrivate(object));
}

JSClassRef nativeFunctionClass() {
    // Made once, on first use, and shared by every JsEngine; it is never released, so it outlives
    // the objects made from it.
    static JSClassRef cls = [] {
        JSClassDefinition def = kJSClassDefinitionEmpty;
        def.className = "Function";
        def.callAsFunction = callNative;
        def.finalize = finalizeNative;
        return JSClassCreate(&def);
    }();
    return cls;
}

}  // namespace

// The caller owns the returned string and has to release it. The length is passed along, so a zero
// character inside the text does not end it.
JSStringRef makeJsString(std::string_view utf8) {
    std::u16string units;
    units.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const auto r = decodeUtf8(utf8, at);
        char32_t cp = r.valid ? r.rune : U'\uFFFD';
        // Moves on by at least one byte, so the loop ends even if the decoder reports a width of
        // zero.
        at += r.width > 0 ? r.width : 1;
        // Code points above U+FFFF need two UTF-16 units. For U+1F600 the remainder is 0xF600: its
        // upper bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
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

// The engine's own UTF-8 conversion stops at an unpaired surrogate, which
// cut test names and messages short; such a surrogate becomes U+FFFD here.
std::string fromJsString(JSStringRef s) {
    const JSChar* units = JSStringGetCharactersPtr(s);
    const std::size_t length = JSStringGetLength(s);
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t c = units[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        if (high && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Joins the pair and steps past its second unit: 0xD83D, 0xDE00 becomes 0x10000 +
            // 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = U'\uFFFD';
        }
        appendUtf8(out, c);
    }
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

// Object.defineProperty and Function.prototype are fetched before any script runs, so a script
// that replaces the globals cannot change what this class uses. Both need protecting because the
// garbage collector does not see references held in C++ members.
JsEngine::JsEngine() {
    usePollingTraps();
    group_ = JSContextGroupCreate();
    context_ = JSGlobalContextCreateInGroup(group_, nullptr);
    JSValueRef exc = nullptr;
    JsStringHolder src("Object.defineProperty");
    defineProperty_ = JSValueToObject(context_, JSEvaluateScript(context_, src.s, nullptr, nullptr, 0, &exc), &exc);
    JSValueProtect(context_, defineProperty_);
    JsStringHolder proto("Function.prototype");
    functionPrototype_ =
        JSValueToObject(context_, JSEvaluateScript(context_, proto.s, nullptr, nullptr, 0, &exc), &exc);
    JSValueProtect(context_, functionPrototype_);
}

// Unprotecting needs a live context, so it comes before the releases.
JsEngine::~JsEngine() {
    JSValueUnprotect(context_, defineProperty_);
    JSValueUnprotect(context_, functionPrototype_);
    JSGlobalContextRelease(context_);
    JSContextGroupRelease(group_);
}

JSObjectRef JsEngine::global() const {
    return JSContextGetGlobalObject(context_);
}

JSObjectRef JsEngine::newObject() const {
    return JSObjectMake(context_, nullptr, nullptr);
}

JSObjectRef JsEngine::newFunction(NativeFunction fn) const {
    // The new object takes ownership of the heap copy; finalizeNative deletes it.
    JSObjectRef f = JSObjectMake(context_, nativeFunctionClass(), new NativeFunction(std::move(fn)));
    // An object of a custom class does not inherit from Function.prototype by itself; without
    // this, scripts would find no call, apply or bind on it.
    JSObjectSetPrototype(context_, f, functionPrototype_);
    return f;
}

// An exception, such as one from a setter on the object, is dropped because no place for it is
// passed.
void JsEngine::set(JSObjectRef object, std::string_view name, JSValueRef value) const {
    JsStringHolder n(name);
    JSObjectSetProperty(context_, object, n.s, value, kJSPropertyAttributeNone, nullptr);
}

JSValueRef JsEngine::get(JSObjectRef object, std::string_view name) const {
    JsStringHolder n(name);
    return JSObjectGetProperty(context_, object, n.s, nullptr);
}

void JsEngine::defineAccessor(JSObjectRef object, std::string_view name, NativeFunction getter, NativeFunction setter,
                              bool configurable) const {
    JSObjectRef descriptor = newObject();
    set(descriptor, "get", newFunction(std::move(getter)));
    // Without a setter the descriptor has no "set" key, so an assignment throws in strict code and
    // is ignored elsewhere.
    if (setter) set(descriptor, "set", newFunction(std::move(setter)));
    set(descriptor, "enumerable", boolean(true));
    set(descriptor, "configurable", boolean(configurable));
    const JSValueRef args[] = {object, text(name), descriptor};
    JSObjectCallAsFunction(context_, defineProperty_, nullptr, 3, args, nullptr);
}

JSValueRef JsEngine::text(std::string_view utf8) const {
    JsStringHolder s(utf8);
    return JSValueMakeString(context_, s.s);
}

JSValueRef JsEngine::number(double value) const {
    return JSValueMakeNumber(context_, value);
}
JSValueRef JsEngine::boolean(bool value) const {
    return JSValueMakeBoolean(context_, value);
}
JSValueRef JsEngine::undefined() const {
    return JSValueMakeUndefined(context_);
}
JSValueRef JsEngine::null() const {
    return JSValueMakeNull(context_);
}

JSValueRef JsEngine::arg(const Args& args, std::size_t index) const {
    return index < args.size() ? args[index] : undefined();
}

std::string JsEngine::toText(JSValueRef value) const {
    JSValueRef exc = nullptr;
    // The copy is owned here and released below. For an object the conversion may run its own
    // toString; if that throws, the copy is null.
    JSStringRef s = JSValueToStringCopy(context_, value, &exc);
    if (!s) return "";
    std::string out = fromJsString(s);
    JSStringRelease(s);
    return out;
}

bool JsEngine::isFunction(JSValueRef value) const {
    // Primitives are turned away first, because converting one to an object would box it, or throw
    // for null and undefined.
    if (!JSValueIsObject(context_, value)) return false;
    return JSObjectIsFunction(context_, JSValueToObject(context_, value, nullptr));
}

std::expected<JSValueRef, JSValueRef> JsEngine::callWithoutArguments(JSValueRef function) const {
    JSValueRef exc = nullptr;
    JSObjectRef f = JSValueToObject(context_, function, &exc);
    JSValueRef result = f ? JSObjectCallAsFunction(context_, f, nullptr, 0, nullptr, &exc) : nullptr;
    // The engine returns null without an exception when the object is not callable; the caller
    // then gets undefined as the error.
    if (exc || !result) return std::unexpected(exc ? exc : undefined());
    return result;
}

// A termination that a native function passed on can stay requested after the
// evaluation ended; a no-op evaluation takes it, so the next script runs.
void JsEngine::clearPendingInterruption() {
    JsStringHolder noop("undefined");
    JSEvaluateScript(context_, noop.s, nullptr, nullptr, 0, nullptr);
}

// Returning true ends the script; false would let it go on. The flag is set here because the
// failed evaluation alone does not tell that the limit was the cause.
bool JsEngine::onTimeLimit(JSContextRef, void* self) {
    static_cast<JsEngine*>(self)->timedOut_ = true;
    return true;
}

std::expected<JSValueRef, std::string> JsEngine::evaluate(std::string_view script, std::chrono::duration<double> limit,
                                                          const std::string& timeoutText) {
    timedOut_ = false;
    JSContextGroupSetExecutionTimeLimit(group_, limit.count(), &JsEngine::onTimeLimit, this);
    JsStringHolder src(script);
    JSValueRef exc = nullptr;
    // The 1 is the number of the script's first line, which error positions count from.
    JSValueRef result = JSEvaluateScript(context_, src.s, nullptr, nullptr, 1, &exc);
    // Lifted at once, so that later calls into this group are not cut short by this script's
    // limit.
    JSContextGroupClearExecutionTimeLimit(group_);
    // Copied and reset before returning, so timedOut() is true only while a script is being ended.
    const bool timedOut = timedOut_;
    timedOut_ = false;
    // Tested before the exception, so a script stopped by the limit reports timeoutText whatever
    // the engine left in exc or result.
    if (timedOut) {
        clearPendingInterruption();
        return std::unexpected(timeoutText);
    }
    // An uncaught new Error("x") gives "Error: x"; the fixed text serves only when there is
    // neither a result nor an exception.
    if (exc || !result) return std::unexpected(exc ? toText(exc) : std::string("script evaluation failed"));
    return result;
}

}  // namespace tolvo::cli::lumo
