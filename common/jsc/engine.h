#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/jsc/js_string.h"

namespace tolvo::jsc {

using Clock = std::chrono::steady_clock;

// Why an evaluation did not give a value.
struct ScriptFailure {
    bool timedOut = false;
    std::string message;  // the exception's text; empty after a time-out
};

// The script texts a VM compiled since it last let go of its compiled code. The VM keeps the
// code of each text it compiled (some ten kilobytes for a short test script) in a cache of two
// thousand texts and holds its garbage in a heap grown to match, so a run whose every request
// has a script of its own grew by some five megabytes per thousand requests; same texts again
// cost nothing. After `releaseAfter` new texts the VM drops all its compiled code (what runs
// again is compiled again when called) and collects at once.
//
// Each release costs the scripts after it what they call compiled again: the lumo prelude and
// the functions it defines, ten to twenty million instructions, as much as compiling a hundred
// short scripts of their own. A VM of one engine (a sequential run: one VM in the process) lets
// its code go after three hundred texts: at a thousand it held some six megabytes more at its peak
// in a run of 2,000 requests, for some 5% fewer instructions. The VMs of a thread's engines (a
// parallel run has one per worker, all at once) let it go after a hundred, about one megabyte each.
struct CompiledTexts {
    static constexpr std::size_t kOwnTextsBeforeRelease = 300;
    static constexpr std::size_t kSharedTextsBeforeRelease = 100;
    explicit CompiledTexts(std::size_t release) : releaseAfter(release) {}
    std::size_t releaseAfter;
    std::unordered_set<std::uint64_t> seen;  // hashes of the texts
    int evaluating = 0;                      // evaluations under way on the VM (one may start another)
};

// One engine VM that a thread reuses for the engines it makes one after another, which saves
// most of an engine's start-up cost; each engine still gets a global object of its own, so no
// script sees another's globals or prototypes. Used by one thread at a time.
class ContextGroup {
public:
    // `releaseAfter`: the new texts after which the VM lets its compiled code go (CompiledTexts).
    explicit ContextGroup(std::size_t releaseAfter = CompiledTexts::kSharedTextsBeforeRelease);
    ~ContextGroup();
    ContextGroup(const ContextGroup&) = delete;
    ContextGroup& operator=(const ContextGroup&) = delete;

    JSContextGroupRef get() const { return group_; }
    CompiledTexts& compiledTexts() const { return texts_; }

private:
    JSContextGroupRef group_ = nullptr;
    mutable CompiledTexts texts_;
};

// One JavaScriptCore global context, in a context group of its own or in the given one, with
// the operations both programs' script sandboxes build on. Used by one thread at a time.
class Engine {
public:
    using Args = std::vector<JSValueRef>;
    // A native function; it may set *exception to throw into the script.
    using NativeFunction = std::function<JSValueRef(const Args& args, JSValueRef* exception)>;

    Engine();
    explicit Engine(const ContextGroup* group);  // nullptr: a group of its own
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    JSGlobalContextRef context() const { return context_; }
    JSObjectRef global() const;

    JSObjectRef newObject() const;
    JSObjectRef newFunction(NativeFunction fn) const;
    void set(JSObjectRef object, std::string_view name, JSValueRef value) const;
    JSValueRef get(JSObjectRef object, std::string_view name) const;
    // The same with a name made an engine string once, for names used again and again.
    void set(JSObjectRef object, const JsString& name, JSValueRef value) const;
    JSValueRef get(JSObjectRef object, const JsString& name) const;
    // Object.defineProperty with a getter and, when given, a setter.
    void defineAccessor(JSObjectRef object, std::string_view name, NativeFunction getter, NativeFunction setter,
                        bool configurable) const;

    JSValueRef text(std::string_view utf8) const;
    JSValueRef number(double value) const;
    JSValueRef boolean(bool value) const;
    JSValueRef undefined() const;
    JSValueRef null() const;
    JSValueRef arg(const Args& args, std::size_t index) const;  // undefined when missing
    // The value of a JSON text, parsed by the engine; null when the text is not JSON.
    JSValueRef fromJson(std::string_view json) const;

    // The value's String() form; the empty text when that conversion throws.
    std::string toText(JSValueRef value) const;
    bool isFunction(JSValueRef value) const;
    // Calls `function` with `this` undefined and no arguments.
    std::expected<JSValueRef, JSValueRef> callWithoutArguments(JSValueRef function) const;

    // Evaluates a script in the global scope, then runs the promise jobs it queued; the script
    // and its jobs are ended together when still running at `deadline` (Clock::time_point::max()
    // for none), and the jobs left are dropped. The engine stays usable either way.
    std::expected<JSValueRef, ScriptFailure> evaluate(std::string_view script, Clock::time_point deadline);
    // The same for a text already made an engine string, which saves converting a text that is
    // evaluated again and again (a prelude) each time.
    std::expected<JSValueRef, ScriptFailure> evaluate(const JsString& script, Clock::time_point deadline);
    std::expected<JSValueRef, ScriptFailure> evaluate(std::string_view script, std::chrono::duration<double> limit) {
        return evaluate(script, Clock::now() + std::chrono::duration_cast<Clock::duration>(limit));
    }
    // Calls `function` with `self` as `this` and `args`, then runs the promise jobs it queued,
    // under `deadline` as evaluate() runs a script. Calling a function made once (a prelude)
    // saves compiling a script that calls it each time.
    std::expected<JSValueRef, ScriptFailure> call(JSObjectRef function, JSObjectRef self, const Args& args,
                                                  Clock::time_point deadline);
    // A script between two calls of functions made once, all in one entry under one deadline:
    // `before` with its arguments, then the script when `before` returned, the promise jobs they
    // queued, and `after` with its arguments (also when the script threw; not once the deadline
    // ended them). Each entry costs the watchdog's set-up, so a program that does work of its own
    // around every script pays for one entry instead of three.
    // The arguments stay where the caller put them, on its stack, where the collector finds them
    // however long the call takes.
    struct Around {
        JSObjectRef before = nullptr;
        std::span<const JSValueRef> beforeArgs;
        JSObjectRef after = nullptr;
        std::span<const JSValueRef> afterArgs;
    };
    struct AroundRun {
        std::optional<std::string> beforeFailed;  // what `before` threw; the script did not run
        bool ranBefore = false;                   // `before` returned (the script then ran, or began to)
        std::expected<JSValueRef, ScriptFailure> script{nullptr};  // a time-out anywhere is the script's
        JSValueRef after = nullptr;  // what `after` gave; nullptr when it did not run or threw
    };
    AroundRun evaluateAround(const Around& around, std::string_view script, Clock::time_point deadline);
    // True while an evaluation is being ended by its deadline.
    bool timedOut() const { return timedOut_; }

    // The script and its promise jobs, run inside the native call that evaluate() makes.
    void runInOneEntry();

private:
    struct Pending {
        JSStringRef source = nullptr;  // or a function to call
        JSObjectRef function = nullptr;
        JSObjectRef self = nullptr;
        const Args* args = nullptr;
        const Around* around = nullptr;
        JSValueRef result = nullptr;
        JSValueRef exception = nullptr;
        JSValueRef beforeException = nullptr;
        bool ranBefore = false;
        JSValueRef afterResult = nullptr;
    };

    std::expected<JSValueRef, ScriptFailure> run(Pending& run, Clock::time_point deadline);
    static bool onTimeLimit(JSContextRef, void* self);
    void clearPendingInterruption();
    // Notes a text about to be evaluated, by its hash; after enough new ones, first lets the VM's
    // compiled code go (see CompiledTexts).
    void noteText(std::uint64_t hash);
    // The script text as an engine string, retained for the caller (who releases it). The last
    // text is kept made: a run whose requests share a script evaluates it again and again, and
    // the engine hashes a string it is handed again only once.
    JSStringRef retainedScript(std::string_view script);

    JSContextGroupRef group_ = nullptr;
    CompiledTexts ownTexts_{CompiledTexts::kOwnTextsBeforeRelease};  // for an engine with a VM of its own
    CompiledTexts* texts_ = nullptr;                                 // the VM's
    JSGlobalContextRef context_ = nullptr;
    JSObjectRef defineProperty_ = nullptr;
    JSObjectRef functionPrototype_ = nullptr;
    JSObjectRef evaluation_ = nullptr;
    struct LastScript {
        std::string text;
        JSStringRef string = nullptr;
        std::uint64_t hash = 0;
    } lastScript_;
    Pending* pending_ = nullptr;
    bool timedOut_ = false;
};

}  // namespace tolvo::jsc
