// The console tool's script layer against the engine alone on the same texts. A sequential run's
// runtime runs each request's post-response script (two tests; a text of its own per request, as
// in a real collection, or one text for every request) as the runner does: a new request, its
// request registered, the request as sent, the script with the response, the tests and the
// variables taken back. Beside it, the engine alone compiles and runs the same texts in one
// global object with a lumo of its own, made once, that does no more than the texts need.
//
// The two take turns, a pass of 2,000 requests each, every pass with texts of its own (so the
// engine has compiled none of them before); each row gives its best pass in the CPU time of the
// thread, as the machine may be shared. The goal: the runtime within 2 times the engine alone.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/jsc/engine.h"
#include "internal/lumo/runtime.h"

namespace {

using namespace tolvo;

constexpr int kRequests = 2000;
// Passes of each kind; TOLVO_BENCH_PASSES=1 gives one of each, to count instructions under callgrind
// (--toggle-collect='*SequentialRuntime::pass*' and '*EngineAlone::pass*').
const int kPasses = std::getenv("TOLVO_BENCH_PASSES") ? std::atoi(std::getenv("TOLVO_BENCH_PASSES")) : 5;
const char* kBody = R"({"ok":true,"items":[1,2,3]})";

std::vector<std::string> texts(int pass, bool ownText) {
    std::vector<std::string> out;
    for (int i = 0; i < kRequests; ++i) {
        const std::string n = std::to_string(pass) + "-" + (ownText ? std::to_string(i) : std::string("x"));
        out.push_back("lumo.test('status " + n + "', () => lumo.expect(lumo.response.status).toBe(200));\n" +
                      "lumo.test('body " + n + "', () => lumo.expect(lumo.response.json().ok).toBe(true));\n");
    }
    return out;
}

double threadCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// A lumo that records the outcome of each test and reads the response it was made with.
const char* kBareLumo = R"JS(
var lumo = (function () {
  var body = '{"ok":true,"items":[1,2,3]}';
  function Expectation(actual) { this.actual = actual; }
  Expectation.prototype.toBe = function (e) {
    if (this.actual !== e) throw new Error('Expected ' + this.actual + ' to be ' + e);
    return true;
  };
  var results = [];
  return {
    response: { status: 200, json: function () { return JSON.parse(body); } },
    test: function (name, fn) {
      try { fn(); results.push({ name: String(name), passed: true }); }
      catch (e) { results.push({ name: String(name), passed: false, error: e.message }); }
    },
    expect: function (actual) { return new Expectation(actual); },
    results: results
  };
})();
)JS";

class EngineAlone {
public:
    EngineAlone() { ok_ = engine_.evaluate(kBareLumo, std::chrono::seconds(30)).has_value(); }
    [[gnu::noinline]] bool pass(const std::vector<std::string>& scripts) {
        bool ok = ok_;
        for (const auto& s : scripts) ok = engine_.evaluate(s, std::chrono::seconds(30)).has_value() && ok;
        engine_.evaluate("lumo.results.length = 0", std::chrono::seconds(30));
        return ok;
    }

private:
    jsc::Engine engine_;
    bool ok_ = false;
};

class SequentialRuntime {
public:
    SequentialRuntime() {
        if (auto made = cli::lumo::NewRuntime({{"host", "127.0.0.1"}}, nullptr)) runtime_ = std::move(*made);
    }
    [[gnu::noinline]] bool pass(const std::vector<std::string>& scripts) {
        if (!runtime_) return false;
        cli::lumo::Runtime& rt = *runtime_;
        std::size_t tests = 0;
        bool ok = true;
        for (std::size_t i = 0; i < scripts.size(); ++i) {
            rt.BeginRequest();
            const cli::lumo::ScriptRequest view{.Url = "http://127.0.0.1/items/" + std::to_string(i),
                                                .Method = "GET",
                                                .Headers = {{"Accept", "application/json"}}};
            rt.RegisterRequest(std::make_shared<cli::lumo::RequestModifier>(), view);
            rt.RequestSent(view);
            ok = !rt.ExecutePostScript(scripts[i], response_) && ok;
            for (const auto& t : rt.GetTestResults()) tests += t.Passed ? 1 : 0;
            benchmark::DoNotOptimize(rt.GetModifiedVariables());
        }
        return ok && tests == 2 * scripts.size();
    }

private:
    std::unique_ptr<cli::lumo::Runtime> runtime_;
    const cli::lumo::ResponseData response_{200, {{"Content-Type", "application/json"}}, kBody, 1, 28};
};

struct Best {
    double engine = 1e300, runtime = 1e300;  // CPU microseconds a request
};
std::map<bool, Best> best;  // by whether each request has a text of its own

void BM_ScriptsBesideTheEngineAlone(benchmark::State& state) {
    const bool ownText = state.range(0) != 0;
    EngineAlone engine;
    SequentialRuntime runtime;
    Best& b = best[ownText];
    int pass = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < kPasses; ++turn) {
            const auto forEngine = texts(pass++, ownText);
            const auto forRuntime = texts(pass++, ownText);
            double start = threadCpuMicroseconds();
            if (!engine.pass(forEngine)) state.SkipWithError("a script failed on the engine alone");
            b.engine = std::min(b.engine, (threadCpuMicroseconds() - start) / kRequests);
            start = threadCpuMicroseconds();
            if (!runtime.pass(forRuntime)) state.SkipWithError("a script or its tests failed in the runtime");
            b.runtime = std::min(b.runtime, (threadCpuMicroseconds() - start) / kRequests);
        }
    }
    state.counters["engine us/req"] = b.engine;
    state.counters["runtime us/req"] = b.runtime;
    state.counters["runtime/engine"] = b.runtime / b.engine;
}

void BM_Ratios(benchmark::State& state) {
    for (auto _ : state) {
    }
    for (const auto& [ownText, b] : best)
        std::printf(
            "%d requests, %s: the engine alone %.1f us of CPU a request, the runtime %.1f us (%.2f times the engine "
            "alone; goal: at most 2)\n",
            kRequests, ownText ? "a text per request" : "one text for all", b.engine, b.runtime, b.runtime / b.engine);
}

BENCHMARK(BM_ScriptsBesideTheEngineAlone)
    ->ArgName("ownText")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ratios)->Iterations(1);

}  // namespace
