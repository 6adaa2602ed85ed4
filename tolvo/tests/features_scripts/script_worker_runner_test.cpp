/*
 * Runs short JavaScript programs through runScriptInWorker and checks the answer: the state as
 * JSON, error reports, timeouts, isolation between scripts and the host functions. The tests go
 * through run, whose default prelude defines the __state object that scripts write to and the
 * runner returns as text. Thread ids are read from /proc, so the file needs Linux; comparing the
 * sets before and after a run shows whether a worker was left behind or newly started.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <set>
#include <string>

#include "features/scripts/domain/services/script_engine/script_worker_runner.h"
#include "model/json_read.h"
#include "testing/param_names.h"

namespace tolvo {
namespace {

// A test that passes its own prelude has to define __state there if its script writes to it.
ScriptWorkerResult run(const std::string& script, std::int64_t timeoutMs = 5000,
                       const std::string& prelude = "var __state = { consoleOutput: [] };") {
    return runScriptInWorker(ScriptWorkerRequest{script, prelude, "{}", timeoutMs});
}

// The thread ids of this process that carry `name`.
std::set<std::string> threadsNamed(const std::string& name) {
    // Each numeric entry of /proc/self/task is a thread id, and its comm file holds the thread's
    // name. Linux keeps 15 characters of a name and "script-executor" has exactly 15, so the full
    // text can be compared. A thread that ends before its file is opened gives an empty line and
    // does not match.
    std::set<std::string> ids;
    DIR* dir = opendir("/proc/self/task");
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        if (line == name) ids.insert(e->d_name);
    }
    closedir(dir);
    return ids;
}

TEST(ScriptWorkerRunner, ReturnsTheStateAsJson) {
    const auto r = run("__state.x = 1 + 1;");
    ASSERT_TRUE(r.stateJson);
    EXPECT_EQ(Json::parse(*r.stateJson)["x"], 2);
    EXPECT_FALSE(r.isScriptError);
    EXPECT_FALSE(r.timedOut);
}

TEST(ScriptWorkerRunner, AThrowingScriptKeepsTheStateItWrote) {
    const auto r = run("__state.consoleOutput.push('one'); throw new Error('boom');");
    EXPECT_TRUE(r.isScriptError);
    EXPECT_EQ(r.errorMessage, "Error: boom");
    ASSERT_TRUE(r.stateJson);
    EXPECT_EQ(Json::parse(*r.stateJson)["consoleOutput"][0], "one");
}

TEST(ScriptWorkerRunner, APreludeThatThrowsIsReported) {
    // A failing prelude has its own message prefix and returns no state, unlike a throwing script,
    // which keeps what it wrote.
    const auto r = run("1", 5000, "throw new Error('bad prelude')");
    EXPECT_TRUE(r.isScriptError);
    EXPECT_EQ(r.errorMessage, "Failed to initialize Lumo API: Error: bad prelude");
    EXPECT_FALSE(r.stateJson);
}

TEST(ScriptWorkerRunner, AStateThatCannotBeJsonIsReported) {
    // 10n is a BigInt, which JSON.stringify refuses with a TypeError.
    const auto r = run("__state.big = 10n;");
    EXPECT_TRUE(r.isScriptError);
    EXPECT_EQ(r.errorMessage, "Failed to extract script state");
}

// A worker is back waiting for the next script before the answer is given, so the threads are
// compared as the call returns. The engine's own helper threads take the name of the worker that
// starts them, once, when a run first needs them (a collection under a longer limit may be the
// first); a worker left behind by a timed-out run would show after every run.
class EndlessScripts : public ::testing::TestWithParam<std::string> {};

TEST_P(EndlessScripts, TimeOutAndTheirWorkerIsGone) {
    // This short run gives the engine's helper threads a chance to start before any ids are
    // compared.
    ASSERT_TRUE(run(GetParam(), 100).timedOut);
    std::set<std::string> added;
    // An attempt that adds no thread ends the loop. A helper thread that starts late shows up
    // once, while a worker left behind by each run would show in all three attempts.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto before = threadsNamed("script-executor");
        const auto r = run(GetParam(), 300);
        EXPECT_TRUE(r.timedOut);
        EXPECT_FALSE(r.stateJson);
        added.clear();
        for (const auto& id : threadsNamed("script-executor"))
            if (!before.contains(id)) added.insert(id);
        if (added.empty()) break;
    }
    // The message is evaluated when the check fails, thus with a non-empty set to dereference.
    EXPECT_TRUE(added.empty()) << "each timed-out run left a thread, the last " << *added.begin();
    EXPECT_TRUE(run("__state.after = true;").stateJson);
}

// The rows loop in different places: in the script body, in a promise job after an await, in an
// endless series of awaits, and in a promise chain that keeps resolving to a new promise. The last
// three would hang a runner that limits the script body but not the promise jobs that follow it.
INSTANTIATE_TEST_SUITE_P(Table, EndlessScripts,
                         ::testing::Values("while (true) {}", "(async () => { await null; while (true) {} })();",
                                           "(async () => { while (true) { await null; } })();",
                                           "(function next() { return Promise.resolve().then(next); })();"),
                         [](const auto& info) { return testkit::rowName(info.index, info.param); });

// The scripts run one after another on the worker kept from the first, on its engine VM; the
// host functions, globals and built-ins one of them changed are its own.
TEST(ScriptWorkerRunner, AKeptWorkerGivesEachScriptAWorldOfItsOwn) {
    ASSERT_TRUE(run("__state.warm = 1;").stateJson);
    // Taken after the warm-up run, so the kept worker is already in the set and an id missing from
    // it belongs to a new thread.
    const auto before = threadsNamed("script-executor");
    ASSERT_TRUE(run("Object.prototype.polluted = 1; var leaked = 2; __crypto_md5 = function () { return 'x'; };"
                    " __state.changed = true;")
                    .stateJson);
    // Reading leaked without typeof would throw when it is undeclared. The digest shows that
    // __crypto_md5 is the host function again, not the replacement that returns 'x'.
    const auto r = run("__state.seen = [typeof ({}).polluted, typeof leaked, __crypto_md5('')];");
    for (const auto& id : threadsNamed("script-executor"))
        EXPECT_TRUE(before.contains(id)) << "thread " << id << " was started for a later script";
    ASSERT_TRUE(r.stateJson) << r.errorMessage.value_or("");
    EXPECT_EQ(Json::parse(*r.stateJson)["seen"],
              Json::parse(R"(["undefined", "undefined", "d41d8cd98f00b204e9800998ecf8427e"])"));
}

TEST(ScriptWorkerRunner, DeepRecursionIsAScriptError) {
    // The + 1 leaves work to do after the inner call, so it is no tail call and the stack has to
    // grow. The run must end in a RangeError, not at the time limit.
    const auto r = run("function down(n) { return down(n + 1) + 1; } down(0);");
    EXPECT_TRUE(r.isScriptError);
    EXPECT_FALSE(r.timedOut);
    EXPECT_NE(r.errorMessage.value_or("").find("RangeError"), std::string::npos) << r.errorMessage.value_or("");
}

TEST(ScriptWorkerRunner, PendingPromiseJobsRunBeforeTheStateIsRead) {
    // What follows the await runs as a promise job. There o?.b is 2 and 2n ** 3n is 8n, which
    // Number turns into 8, since a BigInt and a number cannot be added; the sum is 10.
    const auto r =
        run("(async () => { await null; const o = { a: 1, ...{ b: 2 } }; __state.v = o?.b + Number(2n ** 3n); })();");
    ASSERT_TRUE(r.stateJson);
    EXPECT_EQ(Json::parse(*r.stateJson)["v"], 10);
}

TEST(ScriptWorkerRunner, TheSandboxHasNoNetworkOrTimers) {
    // On an undeclared name typeof yields "undefined" without throwing. Calling fetch does throw,
    // hence the script error expected below.
    const auto r = run(
        "__state.kinds = [typeof fetch, typeof XMLHttpRequest, typeof WebSocket, typeof Worker, typeof SharedWorker,"
        " typeof importScripts, typeof setTimeout, typeof require];");
    ASSERT_TRUE(r.stateJson);
    const Json state = Json::parse(*r.stateJson);
    for (const auto& kind : state.at("kinds")) EXPECT_EQ(kind, "undefined");
    EXPECT_TRUE(run("fetch('http://example.test')").isScriptError);
}

struct BridgeCase {
    std::string call;
    std::string expected;
};

class HostBridges : public ::testing::TestWithParam<BridgeCase> {};

TEST_P(HostBridges, AnswerThroughSendMessage) {
    // The call is pasted in as source text, so a row can hold any JavaScript expression that
    // yields a string.
    const auto r = run("__state.out = " + GetParam().call + ";");
    ASSERT_TRUE(r.stateJson) << r.errorMessage.value_or("");
    EXPECT_EQ(Json::parse(*r.stateJson)["out"], GetParam().expected);
}

// Some rows hold bad input: __crypto_hmacSha256 with one argument and undecodable Base64 still
// answer with a string instead of throwing. Text is encoded as UTF-8: the accented letter takes
// two bytes, so the word has six bytes and gives eight Base64 characters without padding. The UUID
// row checks the version digit 4 and a variant digit of 8, 9, a or b.
INSTANTIATE_TEST_SUITE_P(
    Table, HostBridges,
    ::testing::Values(BridgeCase{"__crypto_md5('')", "d41d8cd98f00b204e9800998ecf8427e"},
                      BridgeCase{"__crypto_sha1('hello')", "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d"},
                      BridgeCase{"__crypto_sha256('hello')",
                                 "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"},
                      BridgeCase{"__crypto_hmacSha256('only one')", ""},
                      BridgeCase{"__crypto_hmacSha256('message', 'key')",
                                 "6e9ef29b75fffc5b7abae527d58fdadb2fe42e7219011976917343065f58ed4a"},
                      BridgeCase{"__crypto_base64Encode('h\u00e9llo')", "aMOpbGxv"},
                      BridgeCase{"__crypto_base64Decode('aMOpbGxv')", "h\u00e9llo"},
                      BridgeCase{"__crypto_base64Decode('not base64!')", ""},
                      BridgeCase{"__crypto_md5()", "d41d8cd98f00b204e9800998ecf8427e"},
                      BridgeCase{"String(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/"
                                 ".test(__util_uuid()))",
                                 "true"}),
    [](const auto& info) { return testkit::rowName(info.index, info.param.call); });

}  // namespace
}  // namespace tolvo
