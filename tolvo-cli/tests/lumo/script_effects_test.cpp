#include <gtest/gtest.h>

#include "internal/lumo/script_effects.h"

namespace {

using tolvo::cli::lumo::LeavesRuntimeUnchanged;

// Scripts that only call, read and declare inside their functions: a later script on the same
// runtime cannot tell they ran.
TEST(ScriptEffects, ScriptsThatOnlyCallAndReadLeaveTheRuntimeUnchanged) {
    for (const char* script : {
             "",
             "lumo.test('status', () => lumo.expect(lumo.response.status).toBe(200));\n"
             "lumo.test('body', () => lumo.expect(lumo.response.json().ok).toBe(true));\n",
             "lumo.variables.set('token', lumo.response.json().token); console.log(`got ${lumo.response.status}`)",
             "lumo.test('items', function () { const items = lumo.response.json().items;"
             " for (const i of items) lumo.expect(i).toBeGreaterThan(0); });",
             "lumo.test('header', () => { let h = lumo.response.getHeader('content-type');"
             " lumo.expect(h).toContain('json') }) // checks the type",
             "lumo.request.headers.add('X-Id', lumo.uuid()); /* the id */ lumo.request.setAuth('bearer', 't')",
             "lumo.expect(lumo.response.json().items[0]).toBe(1); lumo.expect(lumo.response.json()['ok']).toBe(true)",
             "lumo.expect([1, 2].map(x => x * 2)).toEqual([2, 4]); lumo.expect('\u00e9t\u00e9').toHaveLength(2)",
             "lumo.expect(Object.keys(lumo.response.json())).toContain('ok'); lumo.expect(a?.b ?? 1).toBe(1)",
             "lumo.variables.set('n', String(lumo.response.size > 10 ? 'big' : 'small'))",
             // At the top, `let` and `const` live in the block each script runs in.
             "let mine = 1",
             "const body = lumo.response.json(); lumo.variables.set('id', body.id)",
         }) {
        EXPECT_TRUE(LeavesRuntimeUnchanged(script)) << script;
    }
}

// Each script can leave something a later script sees, or is one the check cannot read.
TEST(ScriptEffects, ScriptsThatMayChangeTheRuntimeAreToldApart) {
    for (const char* script : {
             // Globals: assigned, declared at the top, or declared as functions or classes.
             "mine = 1",
             "var mine = 1",
             "const mine = 1; mine.x = 2",
             "function mine() {}",
             "class Mine {}",
             "{ function mine() {} }",
             "globalThis.mine = 1",
             "this.mine = 1",
             // Built-ins, the lumo functions and what they hold.
             "Object.prototype.polluted = 1",
             "lumo.variables.get = () => 'replaced'",
             "lumo.expect = null",
             "JSON.parse = null",
             "Math.max += 1",
             "lumo.count++",
             "--lumo.count",
             "delete lumo.test",
             "lumo.test('t', () => { lumo.x = 1 })",
             "lumo.test('t', () => { const x = 1, y = lumo.z = 2 })",
             "lumo.test('t', () => { const {a} = Object.prototype })",
             "Object.defineProperty(Object, 'x', {})",
             "Object.assign(Math, {x: 1})",
             "Object.setPrototypeOf(lumo, null)",
             "Object.freeze(Math)",
             "Object.getPrototypeOf([]).push(1)",
             "Object.values(Object.getOwnPropertyDescriptors(Array))[0].value.push(1)",
             "[].push.call(Array.prototype, 1)",
             "[].__proto__.push(1)",
             "[].constructor.name",
             "[1].forEach([].push, Math)",
             "[null].forEach(({}).__lookupSetter__('__proto__'), Math)",
             "lumo.expect([2, 1].sort()).toEqual([1, 2])",
             "Error.captureStackTrace(Math)",
             "Reflect.set(Math, 'x', 1)",
             "new Proxy({}, {})",
             // Computed members that are not literals, and names written in escapes.
             "[]['proto' + 'type'].push(1)",
             "[][`__proto__`].push(1)",
             "[]['__proto__'].push(1)",
             "[]['\\x5f_proto__'].push(1)",
             "lumo.test('t', ({ ['proto' + 'type']: p }) => p)",
             "\\u0065val('1')",
             // Text run as code, code run later, and what the check does not read.
             "eval('mine = 1')",
             "(0, eval)('1')",
             "Function('return 1')()",
             "import('x')",
             "new FinalizationRegistry(() => lumo.variables.set('late', 1))",
             "with (Math) max(1)",
             "lumo.expect(/a(b)/.test('ab')).toBe(true)",
             "lumo.expect(4 / 2).toBe(2)",
             "lumo.expect(1)\u00a0.toBe(1)",
             "// a comment\u2028mine = 1",
             "lumo.test('t'",
             "'open",
             "lumo.test('t', () => lumo.expect(1).toBe(1)))",
             "async function f() {}",
         }) {
        EXPECT_FALSE(LeavesRuntimeUnchanged(script)) << script;
    }
}

}  // namespace
