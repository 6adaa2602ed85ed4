/*
 * Times script execution in growing scope: a single engine start, scripts at three levels, a whole
 * request with its scripts, and the console tool's own runtime. Each benchmark builds its fixtures
 * before the loop, so the figures cover the work inside it. The scripts depend on the sample data
 * around them: they read `id` and expect three `items` and status 200, so a change to a response
 * body has to be matched in the scripts. Where test results are checked, the expected count is the
 * number of `lumo.test` calls.
 */
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/loopback/keep_alive_server.h"
#include "features/scripts/domain/services/lumo_api/lumo_api_generator.h"
#include "features/scripts/domain/services/script_engine/script_engine.h"
#include "features/scripts/domain/services/script_engine/script_worker_runner.h"
#include "features/scripts/domain/usecases/execute_hierarchical_scripts_use_case.h"
#include "features/scripts/presentation/script_execution_factory.h"
#include "internal/lumo/runtime.h"
#include "network/dio_request_data_source.h"

namespace tolvo {
namespace {

ScriptExecutionContext sampleContext() {
    RequestForScript request;
    request.url = "https://api.test/users";
    request.method = "GET";
    request.headers = {{"Accept", "application/json"}};
    ResponseForScript response;
    response.statusCode = 200;
    response.statusText = "OK";
    response.headers = {{"Content-Type", "application/json"}};
    // The script that checks `items.length === 3` relies on this array.
    response.body = R"({"id": 1, "items": [1, 2, 3]})";
    return ScriptExecutionContext::forPostScript(request, 3, {{"host", "api.test"}}, response, {1, 9, 2});
}

// One fresh worker thread and engine instance with the whole post-response prelude.
void BM_FreshEngineWithPrelude(benchmark::State& state) {
    // Generated once, outside the loop, so the figure holds the running of the prelude but not the
    // making of its text.
    const LumoPrelude prelude = LumoAPIGenerator().generatePostScriptAPI(sampleContext());
    for (auto _ : state) {
        auto r =
            runScriptInWorker({"lumo.test('ok', lumo.response.isSuccess);", prelude.text, prelude.contextJson, 5000});
        // Keeps the compiler from dropping a result that nothing else reads.
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_FreshEngineWithPrelude)->Unit(benchmark::kMillisecond);

// Pre-request and post-response scripts of a collection, a folder and the request.
void BM_ScriptsAtThreeLevels(benchmark::State& state) {
    // One use case and one engine object serve all iterations.
    const ExecuteHierarchicalScriptsUseCase useCase(std::make_shared<QuickJSScriptEngine>());
    HierarchicalScriptParamsBuilder builder;
    // In each of these calls the first script reads `lumo.response` and the second prepares the
    // request, so the post-response script comes before the pre-request one.
    builder.addCollectionScript(1, "lumo.test('c', lumo.response.status === 200);", "lumo.setVar('c', lumo.uuid());");
    // The folder's header script reads the variable `c` that the collection's script sets, so the
    // collection level has to run first.
    builder.addFolderScript(2, "lumo.test('f', lumo.response.json().items.length === 3);",
                            "lumo.request.setHeader('X-Folder', lumo.getVar('c'));");
    builder.addRequestScript(3, "lumo.collection.set('last', lumo.response.json().id);",
                             "lumo.request.setBearerToken(lumo.sha256('t'));");
    const auto context = sampleContext();
    for (auto _ : state) {
        // The parameters are built anew in each iteration, so building them is part of the time.
        // The same context, response included, goes to both phases.
        auto pre = useCase.executePreScripts(builder.buildPreScriptParams(context, std::chrono::seconds(5)));
        auto post = useCase.executePostScripts(builder.buildPostScriptParams(context, std::chrono::seconds(5)));
        benchmark::DoNotOptimize(pre);
        benchmark::DoNotOptimize(post);
    }
}
BENCHMARK(BM_ScriptsAtThreeLevels)->Unit(benchmark::kMillisecond);

// A whole request: three levels of pre-request scripts, the send to a loopback server, and three
// levels of post-response scripts.
void BM_RequestWithScriptsAtThreeLevels(benchmark::State& state) {
    // Declared before the service and kept to the end of the function, so it can answer the
    // request of every iteration.
    const bench::KeepAliveServer server(R"({"id": 1, "items": [1, 2, 3]})");
    const int port = server.port();
    ScriptAwareRequestExecutionService service(
        std::make_shared<ExecuteHierarchicalScriptsUseCase>(std::make_shared<QuickJSScriptEngine>()),
        ScriptContextBuilder{}, BuiltInFunctionsService::instance(),
        ScriptExecutionFactory::sendThrough(
            std::make_shared<DioRequestDataSource>(DioRequestDataSource::Collaborators{})));
    ScriptAwareExecuteArgs args;
    args.request.url = "http://127.0.0.1:{{port}}/items";
    args.request.method = "GET";
    args.environmentVariables = {{"port", std::to_string(port)}};
    args.collectionId = 1;
    args.folderId = 2;
    args.collectionPreScript = "lumo.setVar('c', lumo.uuid());";
    args.collectionPostScript = "lumo.test('c', lumo.response.status === 200);";
    // The key must equal `folderId` above for these scripts to belong to the request's folder.
    args.folderScripts = {{2,
                           "lumo.request.setHeader('X-Folder', lumo.getVar('c'));",
                           "lumo.test('f', lumo.response.json().items.length === 3);",
                           {}}};
    args.requestPreScript = "lumo.request.setBearerToken(lumo.sha256('t'));";
    args.requestPostScript = "lumo.collection.set('last', lumo.response.json().id);";
    args.config.timeout = std::chrono::seconds(5);
    for (auto _ : state) {
        auto r = service.execute(args);
        // Two tests are expected, `c` from the collection and `f` from the folder; the request's
        // own post-response script only stores a value. A missing response or another count marks
        // the benchmark as failed.
        if (!r.response || r.passedTestCount() != 2) state.SkipWithError("the scripted request failed");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_RequestWithScriptsAtThreeLevels)->Unit(benchmark::kMillisecond);

// The console tool's scripts of one request at three levels (pre-request and post-response of
// the collection, the folder and the request), as a parallel worker runs them: a fresh runtime
// with its own globals on the engine VM the worker keeps. `state.range(0)` set: the one runtime
// a sequential run keeps for all its requests.
void BM_CliScriptsAtThreeLevels(benchmark::State& state) {
    const bool reused = state.range(0) != 0;
    // The options hold a pointer to this group, so it is declared ahead of the runtimes: locals
    // are destroyed in reverse order, and the group goes last.
    const jsc::ContextGroup group;
    cli::lumo::RuntimeOptions options;
    options.group = &group;
    cli::lumo::ResponseData response{
        200, {{"Content-Type", "application/json"}}, R"({"id": 1, "items": [1, 2, 3]})", 3, 29};
    // The order counts, as the second script reads the variable that the first one sets.
    const char* pre[] = {"lumo.variables.set('c', lumo.uuid());",
                         "lumo.request.headers.add('X-Folder', lumo.variables.get('c'));",
                         "lumo.request.setAuth('bearer', lumo.crypto.sha256('t'));"};
    const char* post[] = {"lumo.variables.set('last', String(lumo.response.json().id));",
                          "lumo.test('f', () => lumo.expect(lumo.response.json().items.length).toBe(3));",
                          "lumo.test('c', () => lumo.expect(lumo.response.status).toBe(200));"};
    // Made in both cases but outside the loop, so it adds nothing to the time measured for fresh
    // runtimes.
    auto shared = cli::lumo::NewRuntime({{"host", "api.test"}}, nullptr, options);
    for (auto _ : state) {
        std::unique_ptr<cli::lumo::Runtime> fresh;
        // Creating the runtime, and destroying it at the end of the iteration, falls inside the
        // timed loop. The gap between the two variants is therefore roughly the price of a new
        // runtime per request.
        if (!reused) fresh = std::move(*cli::lumo::NewRuntime({{"host", "api.test"}}, nullptr, options));
        cli::lumo::Runtime& rt = reused ? **shared : *fresh;
        // Matters for the kept runtime: with the results of the iteration before still there, the
        // second one would count 4 instead of 2.
        rt.ResetTests();
        // A new modifier for each iteration, so the header and the authorisation set by the
        // scripts do not pile up on one object.
        rt.RegisterRequest(std::make_shared<cli::lumo::RequestModifier>(),
                           cli::lumo::ScriptRequest{.Url = "https://api.test/users", .Method = "GET"});
        for (const char* s : pre)
            if (rt.ExecutePreScript(s)) state.SkipWithError("a pre-request script failed");
        for (const char* s : post)
            if (rt.ExecutePostScript(s, response)) state.SkipWithError("a post-response script failed");
        // Catches scripts that ran without error but did not register both tests.
        if (rt.GetTestResults().size() != 2) state.SkipWithError("the tests did not run");
    }
}
// Registers two variants, shown as reused:0 for a fresh runtime per iteration and reused:1 for the
// kept one.
BENCHMARK(BM_CliScriptsAtThreeLevels)->ArgName("reused")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvo
