#include "common/jsc/engine.h"

#include <algorithm>

#include "common/jsc/js_string.h"
#include "common/jsc/process_options.h"

// Exported by JavaScriptCore but left out of its public headers.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback, void* context);
JS_EXPORT void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);
JS_EXPORT void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);
}

// Also exported by JavaScriptCore without a public declaration: its VM's promise-job drain and
// the engine lock. A context group is that VM. The lock holder keeps one reference to the VM.
void jscRunPromiseJobs(JSContextGroupRef vm) __asm__("_ZN3JSC2VM15drainMicrotasksEv");
void jscLock(void* holder, JSContextGroupRef vm) __asm__("_ZN3JSC12JSLockHolderC1EPNS_2VME");
void jscUnlock(void* holder) __asm__("_ZN3JSC12JSLockHolderD1Ev");
// Drops the VM's compiled code once no script runs; the effort given (0) waits for a collection
// under way rather than skipping.
void jscDeleteAllCode(JSContextGroupRef vm, int effort) __asm__("_ZN3JSC2VM13deleteAllCodeENS_19DeleteAllCodeEffortE");

namespace tolvo::jsc {
namespace {

JSValueRef callNative(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t argc, const JSValueRef argv[],
                      JSValueRef* exception) {
    auto* fn = static_cast<Engine::NativeFunction*>(JSObjectGetPrivate(function));
    if (!fn) return JSValueMakeUndefined(ctx);
    return (*fn)(Engine::Args(argv, argv + argc), exception);
}

void finalizeNative(JSObjectRef object) {
    delete static_cast<Engine::NativeFunction*>(JSObjectGetPrivate(object));
}

JSClassRef nativeFunctionClass() {
    static JSClassRef cls = [] {
        JSClassDefinition def = kJSClassDefinitionEmpty;
        def.className = "Function";
        def.callAsFunction = callNative;
        def.finalize = finalizeNative;
        return JSClassCreate(&def);
    }();
    return cls;
}

// Runs the evaluation the engine has under way from inside a native call (see Engine::evaluate).
JSValueRef runEvaluation(JSContextRef, JSObjectRef function, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
    static_cast<Engine*>(JSObjectGetPrivate(function))->runInOneEntry();
    return nullptr;
}

JSClassRef evaluationClass() {
    static JSClassRef cls = [] {
        JSClassDefinition def = kJSClassDefinitionEmpty;
        def.className = "Evaluation";
        def.callAsFunction = runEvaluation;
        return JSClassCreate(&def);
    }();
    return cls;
}

struct alignas(void*) EngineLock {
    unsigned char storage[2 * sizeof(void*)];
};

// A property of a global constructor of a fresh context ("Object", "defineProperty"), read
// without evaluating a script.
JSObjectRef builtin(JSGlobalContextRef context, const char* owner, const char* name) {
    const JsString ownerName(owner);
    const JsString memberName(name);
    const JSValueRef ownerValue =
        JSObjectGetProperty(context, JSContextGetGlobalObject(context), ownerName.get(), nullptr);
    const JSObjectRef ownerObject = JSValueToObject(context, ownerValue, nullptr);
    return JSValueToObject(context, JSObjectGetProperty(context, ownerObject, memberName.get(), nullptr), nullptr);
}

// The shortest budget an evaluation is given: one near zero makes the watchdog fire before the
// script has run at all and then again at once, the pattern that aborts (see Engine::run).
constexpr double kMinimumLimit = 0.001;

// FNV-1a over the text's UTF-16 units.
std::uint64_t textHash(JSStringRef script) {
    const JSChar* units = JSStringGetCharactersPtr(script);
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0, n = JSStringGetLength(script); i < n; ++i) {
        h ^= units[i];
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

ContextGroup::ContextGroup(std::size_t releaseAfter) : texts_(releaseAfter) {
    setProcessOptions();
    group_ = JSContextGroupCreate();
}

ContextGroup::~ContextGroup() {
    JSContextGroupRelease(group_);
}

Engine::Engine() : Engine(nullptr) {}

Engine::Engine(const ContextGroup* group) {
    setProcessOptions();
    group_ = group ? JSContextGroupRetain(group->get()) : JSContextGroupCreate();
    texts_ = group ? &group->compiledTexts() : &ownTexts_;
    context_ = JSGlobalContextCreateInGroup(group_, nullptr);
    defineProperty_ = builtin(context_, "Object", "defineProperty");
    JSValueProtect(context_, defineProperty_);
    functionPrototype_ = builtin(context_, "Function", "prototype");
    JSValueProtect(context_, functionPrototype_);
    evaluation_ = JSObjectMake(context_, evaluationClass(), this);
    JSValueProtect(context_, evaluation_);
}

Engine::~Engine() {
    if (lastScript_.string) JSStringRelease(lastScript_.string);
    JSValueUnprotect(context_, defineProperty_);
    JSValueUnprotect(context_, functionPrototype_);
    JSValueUnprotect(context_, evaluation_);
    JSGlobalContextRelease(context_);
    JSContextGroupRelease(group_);
}

JSObjectRef Engine::global() const {
    return JSContextGetGlobalObject(context_);
}

JSObjectRef Engine::newObject() const {
    return JSObjectMake(context_, nullptr, nullptr);
}

JSObjectRef Engine::newFunction(NativeFunction fn) const {
    JSObjectRef f = JSObjectMake(context_, nativeFunctionClass(), new NativeFunction(std::move(fn)));
    JSObjectSetPrototype(context_, f, functionPrototype_);
    return f;
}

void Engine::set(JSObjectRef object, std::string_view name, JSValueRef value) const {
    JsString n(name);
    JSObjectSetProperty(context_, object, n.get(), value, kJSPropertyAttributeNone, nullptr);
}

JSValueRef Engine::get(JSObjectRef object, std::string_view name) const {
    JsString n(name);
    return JSObjectGetProperty(context_, object, n.get(), nullptr);
}

void Engine::set(JSObjectRef object, const JsString& name, JSValueRef value) const {
    JSObjectSetProperty(context_, object, name.get(), value, kJSPropertyAttributeNone, nullptr);
}

JSValueRef Engine::get(JSObjectRef object, const JsString& name) const {
    return JSObjectGetProperty(context_, object, name.get(), nullptr);
}

void Engine::defineAccessor(JSObjectRef object, std::string_view name, NativeFunction getter, NativeFunction setter,
                            bool configurable) const {
    // The descriptor's keys, made engine strings once: accessors are defined for every request.
    // Never released: a worker may still define accessors while the program exits.
    static const JsString &getKey = *new JsString("get"), &setKey = *new JsString("set"),
                          &enumerableKey = *new JsString("enumerable"),
                          &configurableKey = *new JsString("configurable");
    // Without a prototype, a property a script set on Object.prototype ("set", "value") is not
    // read as part of the descriptor.
    JSObjectRef descriptor = newObject();
    JSObjectSetPrototype(context_, descriptor, JSValueMakeNull(context_));
    const auto put = [&](const JsString& key, JSValueRef value) {
        JSObjectSetProperty(context_, descriptor, key.get(), value, kJSPropertyAttributeNone, nullptr);
    };
    put(getKey, newFunction(std::move(getter)));
    if (setter) put(setKey, newFunction(std::move(setter)));
    put(enumerableKey, boolean(true));
    put(configurableKey, boolean(configurable));
    const JSValueRef args[] = {object, text(name), descriptor};
    JSObjectCallAsFunction(context_, defineProperty_, nullptr, 3, args, nullptr);
}

JSValueRef Engine::text(std::string_view utf8) const {
    JsString s(utf8);
    return JSValueMakeString(context_, s.get());
}

JSValueRef Engine::number(double value) const {
    return JSValueMakeNumber(context_, value);
}
JSValueRef Engine::boolean(bool value) const {
    return JSValueMakeBoolean(context_, value);
}
JSValueRef Engine::undefined() const {
    return JSValueMakeUndefined(context_);
}
JSValueRef Engine::null() const {
    return JSValueMakeNull(context_);
}

JSValueRef Engine::arg(const Args& args, std::size_t index) const {
    return index < args.size() ? args[index] : undefined();
}

JSValueRef Engine::fromJson(std::string_view json) const {
    JsString s(json);
    return JSValueMakeFromJSONString(context_, s.get());
}

std::string Engine::toText(JSValueRef value) const {
    JSValueRef exc = nullptr;
    JSStringRef s = JSValueToStringCopy(context_, value, &exc);
    if (!s) return "";
    std::string out = fromJsString(s);
    JSStringRelease(s);
    return out;
}

bool Engine::isFunction(JSValueRef value) const {
    if (!JSValueIsObject(context_, value)) return false;
    return JSObjectIsFunction(context_, JSValueToObject(context_, value, nullptr));
}

std::expected<JSValueRef, JSValueRef> Engine::callWithoutArguments(JSValueRef function) const {
    JSValueRef exc = nullptr;
    JSObjectRef f = JSValueToObject(context_, function, &exc);
    JSValueRef result = f ? JSObjectCallAsFunction(context_, f, nullptr, 0, nullptr, &exc) : nullptr;
    if (exc || !result) return std::unexpected(exc ? exc : undefined());
    return result;
}

// A termination that a native function passed on can stay requested after the
// evaluation ended; a no-op evaluation takes it, so the next script runs.
void Engine::clearPendingInterruption() {
    JsString noop("undefined");
    JSEvaluateScript(context_, noop.get(), nullptr, nullptr, 0, nullptr);
}

// Called by the watchdog only once the evaluation has spent its whole budget: it ends there.
bool Engine::onTimeLimit(JSContextRef, void* self) {
    static_cast<Engine*>(self)->timedOut_ = true;
    return true;
}

// The engine runs promise jobs when its lock is released, each job then being an entry of its
// own with a fresh watchdog budget: an endless chain of tiny jobs (an `await` loop) would never
// be stopped. Run from a native call instead, the script and all its jobs are one entry, so the
// deadline covers them together; a time-out empties the job queue.
void Engine::runInOneEntry() {
    Pending& run = *pending_;
    if (run.around && run.around->before) {
        const auto args = run.around->beforeArgs;
        JSObjectCallAsFunction(context_, run.around->before, nullptr, args.size(), args.data(), &run.beforeException);
        if (run.beforeException) return;
        run.ranBefore = true;
    }
    if (run.function)
        run.result = JSObjectCallAsFunction(context_, run.function, run.self, run.args->size(), run.args->data(),
                                            &run.exception);
    else
        run.result = JSEvaluateScript(context_, run.source, nullptr, nullptr, 1, &run.exception);
    EngineLock lock;
    jscLock(&lock, group_);
    jscRunPromiseJobs(group_);
    jscUnlock(&lock);
    if (run.around && run.around->after && !timedOut_) {
        const auto args = run.around->afterArgs;
        JSValueRef failed = nullptr;
        const JSValueRef value =
            JSObjectCallAsFunction(context_, run.around->after, nullptr, args.size(), args.data(), &failed);
        if (!failed) run.afterResult = value;
    }
}

std::expected<JSValueRef, ScriptFailure> Engine::evaluate(std::string_view script, Clock::time_point deadline) {
    const JSStringRef src = retainedScript(script);
    Pending run{.source = src};
    auto result = this->run(run, deadline);
    JSStringRelease(src);
    return result;
}

JSStringRef Engine::retainedScript(std::string_view script) {
    LastScript& last = lastScript_;
    if (!last.string || script != last.text) {
        const JSStringRef made = makeJsString(script);
        if (last.string) JSStringRelease(last.string);
        last.string = made;
        last.text.assign(script);
        last.hash = std::hash<std::string_view>{}(script);
    }
    noteText(last.hash);
    return JSStringRetain(last.string);
}

void Engine::noteText(std::uint64_t hash) {
    CompiledTexts& texts = *texts_;
    if (texts.seen.contains(hash)) return;
    // Not from inside a script: code on the stack may not go.
    if (texts.evaluating == 0 && texts.seen.size() >= texts.releaseAfter) {
        EngineLock lock;
        jscLock(&lock, group_);
        jscDeleteAllCode(group_, 0);
        jscUnlock(&lock);
        JSSynchronousGarbageCollectForDebugging(context_);
        texts.seen.clear();
    }
    texts.seen.insert(hash);
}

std::expected<JSValueRef, ScriptFailure> Engine::evaluate(const JsString& src, Clock::time_point deadline) {
    noteText(textHash(src.get()));
    Pending run{.source = src.get()};
    return this->run(run, deadline);
}

std::expected<JSValueRef, ScriptFailure> Engine::call(JSObjectRef function, JSObjectRef self, const Args& args,
                                                      Clock::time_point deadline) {
    Pending run{.function = function, .self = self, .args = &args};
    return this->run(run, deadline);
}

Engine::AroundRun Engine::evaluateAround(const Around& around, std::string_view script, Clock::time_point deadline) {
    const JSStringRef src = retainedScript(script);
    Pending pending{.source = src, .around = &around};
    AroundRun out;
    out.script = run(pending, deadline);
    JSStringRelease(src);
    out.ranBefore = pending.ranBefore;
    if (!out.script && out.script.error().timedOut) return out;
    if (pending.beforeException) {
        out.beforeFailed = toText(pending.beforeException);
        return out;
    }
    out.after = pending.afterResult;
    return out;
}

// The watchdog is armed once per outermost evaluation, with all the time left to the deadline,
// and is never armed again while the script runs. Each arming starts a timer on the engine's one
// timer thread that fires whether or not the script still runs; when it fires into a script whose
// thread is still handling the previous firing, the engine's trap bookkeeping (its request of a
// thread stop and the cancelling of that request) can be raced into an assertion that aborts the
// whole process. Budgets of a few milliseconds armed again and again from the watchdog's own
// callback made such close firings routine on a loaded machine; one budget per evaluation fires
// once at most, when the script has used it up.
//
// The watchdog counts the processor time of the script's thread from its entry into the engine,
// so a script that runs into its deadline ends once it has had that much processor time: at the
// deadline on an idle machine, later on a loaded one. A nested evaluation (one started by a native
// function of a running script) runs under the budget of the outer one.
std::expected<JSValueRef, ScriptFailure> Engine::run(Pending& run, Clock::time_point deadline) {
    const bool outermost = texts_->evaluating == 0;
    ++texts_->evaluating;
    struct Leave {
        CompiledTexts& texts;
        ~Leave() { --texts.evaluating; }
    } leave{*texts_};
    const bool limited = outermost && deadline != Clock::time_point::max();
    if (outermost) timedOut_ = false;
    if (limited) {
        const double remaining = std::chrono::duration<double>(deadline - Clock::now()).count();
        if (remaining <= 0) return std::unexpected(ScriptFailure{true, {}});
        JSContextGroupSetExecutionTimeLimit(group_, std::max(remaining, kMinimumLimit), &Engine::onTimeLimit, this);
    }
    Pending* const outer = pending_;
    pending_ = &run;
    JSObjectCallAsFunction(context_, evaluation_, nullptr, 0, nullptr, nullptr);
    pending_ = outer;
    if (limited) JSContextGroupClearExecutionTimeLimit(group_);
    if (timedOut_) {
        if (!outermost) return std::unexpected(ScriptFailure{true, {}});
        timedOut_ = false;
        clearPendingInterruption();
        return std::unexpected(ScriptFailure{true, {}});
    }
    if (run.exception || !run.result)
        return std::unexpected(ScriptFailure{false, run.exception ? toText(run.exception) : std::string()});
    return run.result;
}

}  // namespace tolvo::jsc
