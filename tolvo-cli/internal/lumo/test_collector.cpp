/*
 * Installs lumo.test as a native function and lumo.expect as JavaScript, and turns what a test
 * body does into entries of results_. A failed expectation throws, so the call in Register comes
 * back without a value and the thrown error becomes the test's text. A body that returns normally
 * counts as passed, unless it returned an object with a then function: awaitOutcome marks that
 * entry as failed until a handler settles it. The handlers find their entry by index and compare
 * generation_, so Reset makes those from before it inert.
 */
#include "internal/lumo/test_collector.h"

#include <chrono>

namespace tolvo::cli::lumo {

// An async test function gives a promise: the test passes when it fulfils and fails with the
// reason when it rejects, and fails when it has not settled by the time the script's own jobs ran.
void TestCollector::awaitOutcome(jsc::Engine& engine, JSValueRef returned, std::size_t index,
                                 std::chrono::steady_clock::time_point start) {
    // A primitive such as undefined leaves nothing to wait for, so the pass recorded by Register
    // stands. The same holds below for an object without a callable then.
    if (!JSValueIsObject(engine.context(), returned)) return;
    const auto promise = JSValueToObject(engine.context(), returned, nullptr);
    const JSValueRef then = engine.get(promise, "then");
    if (!engine.isFunction(then)) return;
    // The pass is taken back before then is called: a thenable may run its handler at once, and
    // writing these fields afterwards would overwrite the real outcome.
    results_[index].Passed = false;
    results_[index].Error = kUnsettledText;
    // Copied by value into the handlers. After a Reset a copy of 0 no longer matches 1, so a late
    // promise cannot write into a new script's entry at the same index.
    const auto generation = generation_;
    auto settle = [this, &engine, index, start, generation](bool passed) {
        return engine.newFunction([=, this, &engine](const jsc::Engine::Args& a, JSValueRef*) {
            if (generation != generation_ || index >= results_.size()) return engine.undefined();
            // Looked up anew when the handler runs, because later tests push to results_ and may
            // move its storage.
            auto& r = results_[index];
            r.Passed = passed;
            r.Error = passed ? std::nullopt : std::optional<std::string>(engine.toText(engine.arg(a, 0)));
            // Replaces the time of the synchronous part with the time up to settlement, counted
            // from the same start.
            r.Duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            return engine.undefined();
        });
    };
    const JSValueRef handlers[] = {settle(true), settle(false)};
    // The promise is passed as this, which then needs. With no place given for an exception, one
    // thrown by then is dropped and the entry keeps kUnsettledText.
    JSObjectCallAsFunction(engine.context(), JSValueToObject(engine.context(), then, nullptr), promise, 2, handlers,
                           nullptr);
}

// The function made here refers to this collector and the engine, so both must live as long as
// scripts can call it. The prelude uses the name lumo, which must already be bound for scripts.
std::optional<std::string> TestCollector::Register(jsc::Engine& engine, JSObjectRef lumo) {
    engine.set(lumo, "test", engine.newFunction([this, &engine](const jsc::Engine::Args& a, JSValueRef* exception) {
        TestResult r;
        r.Name = engine.toText(engine.arg(a, 0));
        const JSValueRef fn = engine.arg(a, 1);
        // A wrong argument becomes a recorded result and not an exception, so the tests after it
        // still run.
        if (!engine.isFunction(fn)) {
            r.Error = "second argument to lumo.test must be a function";
            results_.push_back(std::move(r));
            return engine.undefined();
        }
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = engine.callWithoutArguments(fn);
        r.Duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.Passed = outcome.has_value();
        if (!outcome) {
            r.Error = engine.timedOut() ? timeoutText_ : engine.toText(outcome.error());
            // The time limit ends the whole script, not only this test.
            if (engine.timedOut()) *exception = outcome.error();
        }
        // The entry goes in before awaitOutcome, which changes it by index. A lumo.test called
        // inside this body has already pushed its own entry, so the index is read only now: one
        // inner test gets 0 and the outer 1.
        results_.push_back(std::move(r));
        if (outcome) awaitOutcome(engine, *outcome, results_.size() - 1, start);
        return engine.undefined();
    }));
    // Made an engine string once: every runtime evaluates it, a parallel run one per request.
    static const jsc::JsString& text = *new jsc::JsString(kExpectPrelude);
    auto prelude = engine.evaluate(text, std::chrono::steady_clock::now() + std::chrono::seconds(30));
    if (!prelude) return prelude.error().timedOut ? timeoutText_ : prelude.error().message;
    return std::nullopt;
}

// Matchers build their message first and leave the verdict to check, which flips it when negated.
// expect(3).not.toBe(3) makes a second Expectation with negated true; 3 === 3 gives true, the flip
// gives false, and the error reads "Expected 3 to not be 3". A second .not flips back. toBe, and
// toContain on arrays, compare with ===, so an array holding {a: 1} does not contain another {a:
// 1}, while toEqual descends into the keys.
const char* const kExpectPrelude = R"JS((function (lumo) {
  function shown(x) {
    if (x === undefined) return 'undefined';
    if (x === null) return 'null';
    if (typeof x === 'string') return "'" + x + "'";
    if (typeof x === 'object') return JSON.stringify(x);
    return String(x);
  }
  function deepEqual(a, b) {
    if (a === b) return true;
    if (a === null || a === undefined || b === null || b === undefined) return false;
    if (typeof a !== typeof b) return false;
    if (typeof a !== 'object') return a === b;
    if (Array.isArray(a) !== Array.isArray(b)) return false;
    var ka = Object.keys(a), kb = Object.keys(b);
    if (ka.length !== kb.length) return false;
    for (var i = 0; i < ka.length; i++) {
      if (!deepEqual(a[ka[i]], b[ka[i]])) return false;
    }
    return true;
  }
  function Expectation(actual, negated) {
    this.actual = actual;
    this.negated = negated;
  }
  function check(self, pass, message) {
    if (self.negated) pass = !pass;
    if (!pass) throw new Error(message);
    return true;
  }
  var P = Expectation.prototype;
  Object.defineProperty(P, 'not', {
    get: function () { return new Expectation(this.actual, !this.negated); }
  });
  P.toBe = function (expected) {
    var m = 'Expected ' + shown(this.actual) + ' to ' + (this.negated ? 'not ' : '') + 'be ' + shown(expected);
    return check(this, this.actual === expected, m);
  };
  P.toEqual = function (expected) {
    var m = 'Expected ' + shown(this.actual) + ' to ' + (this.negated ? 'not ' : '') + 'equal ' + shown(expected);
    return check(this, deepEqual(this.actual, expected), m);
  };
  P.toBeDefined = function () {
    var m = 'Expected value to ' + (this.negated ? 'not ' : '') + 'be defined';
    return check(this, this.actual !== undefined, m);
  };
  P.toBeUndefined = function () {
    var m = 'Expected value to ' + (this.negated ? 'not ' : '') + 'be undefined';
    return check(this, this.actual === undefined, m);
  };
  P.toBeNull = function () {
    var m = 'Expected value to ' + (this.negated ? 'not ' : '') + 'be null';
    return check(this, this.actual === null, m);
  };
  P.toBeNotNull = function () {
    var m = 'Expected value to ' + (this.negated ? '' : 'not ') + 'be null';
    return check(this, this.actual !== null, m);
  };
  P.toBeTruthy = function () {
    var m = 'Expected ' + shown(this.actual) + ' to ' + (this.negated ? 'not ' : '') + 'be truthy';
    return check(this, !!this.actual, m);
  };
  P.toBeFalsy = function () {
    var m = 'Expected ' + shown(this.actual) + ' to ' + (this.negated ? 'not ' : '') + 'be falsy';
    return check(this, !this.actual, m);
  };
  P.toContain = function (item) {
    var m = 'Expected ' + shown(this.actual) + ' to ' + (this.negated ? 'not ' : '') + 'contain ' + shown(item);
    var a = this.actual, pass = false;
    if (typeof a === 'string') {
      pass = a.indexOf(String(item)) !== -1;
    } else if (Array.isArray(a)) {
      for (var i = 0; i < a.length; i++) if (a[i] === item) { pass = true; break; }
    }
    return check(this, pass, m);
  };
  P.toHaveLength = function (n) {
    var a = this.actual;
    var length = (a && a.length !== undefined) ? a.length : -1;
    var m = 'Expected length ' + n + ' but got ' + length;
    return check(this, length === n, m);
  };
  P.toBeGreaterThan = function (n) {
    var m = 'Expected ' + this.actual + ' to ' + (this.negated ? 'not ' : '') + 'be greater than ' + n;
    return check(this, this.actual > n, m);
  };
  P.toBeLessThan = function (n) {
    var m = 'Expected ' + this.actual + ' to ' + (this.negated ? 'not ' : '') + 'be less than ' + n;
    return check(this, this.actual < n, m);
  };
  P.toMatch = function (pattern) {
    var m = "Expected '" + this.actual + "' to " + (this.negated ? 'not ' : '') + "match '" + pattern + "'";
    var re = pattern instanceof RegExp ? pattern : new RegExp(pattern);
    return check(this, re.test(String(this.actual)), m);
  };
  lumo.expect = function (actual) { return new Expectation(actual, false); };
})(lumo);
)JS";

}  // namespace tolvo::cli::lumo
