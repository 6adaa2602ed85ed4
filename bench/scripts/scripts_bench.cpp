#include <benchmark/benchmark.h>
#include <httplib.h>

#include <thread>

#include <memory>

#include "features/scripts/domain/services/lumo_api/lumo_api_generator.h"
#include "features/scripts/domain/services/script_engine/script_engine.h"
#include "features/scripts/domain/services/script_engine/script_worker_runner.h"
#include "features/scripts/domain/usecases/execute_hierarchical_scripts_use_case.h"
#include "features/scripts/presentation/script_execution_factory.h"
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
    response.body = R"({"id": 1, "items": [1, 2, 3]})";
    return ScriptExecutionContext::forPostScript(request, 3, {{"host", "api.test"}}, response, {1, 9, 2});
}

// One fresh worker thread and engine instance with the whole post-response prelude.
void BM_FreshEngineWithPrelude(benchmark::State& state) {
    const LumoPrelude prelude = LumoAPIGenerator().generatePostScriptAPI(sampleContext());
    for (auto _ : state) {
        auto r =
            runScriptInWorker({"lumo.test('ok', lumo.response.isSuccess);", prelude.text, prelude.contextJson, 5000});
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_FreshEngineWithPrelude)->Unit(benchmark::kMillisecond);

// Pre-request and post-response scripts of a collection, a folder and the request.
void BM_ScriptsAtThreeLevels(benchmark::State& state) {
    const ExecuteHierarchicalScriptsUseCase useCase(std::make_shared<QuickJSScriptEngine>());
    HierarchicalScriptParamsBuilder builder;
    builder.addCollectionScript(1, "lumo.test('c', lumo.response.status === 200);", "lumo.setVar('c', lumo.uuid());");
    builder.addFolderScript(2, "lumo.test('f', lumo.response.json().items.length === 3);",
                            "lumo.request.setHeader('X-Folder', lumo.getVar('c'));");
    builder.addRequestScript(3, "lumo.collection.set('last', lumo.response.json().id);",
                             "lumo.request.setBearerToken(lumo.sha256('t'));");
    const auto context = sampleContext();
    for (auto _ : state) {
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
    httplib::Server server;
    server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"id": 1, "items": [1, 2, 3]})", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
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
    args.folderScripts = {{2,
                           "lumo.request.setHeader('X-Folder', lumo.getVar('c'));",
                           "lumo.test('f', lumo.response.json().items.length === 3);",
                           {}}};
    args.requestPreScript = "lumo.request.setBearerToken(lumo.sha256('t'));";
    args.requestPostScript = "lumo.collection.set('last', lumo.response.json().id);";
    args.config.timeout = std::chrono::seconds(5);
    for (auto _ : state) {
        auto r = service.execute(args);
        if (!r.response || r.passedTestCount() != 2) state.SkipWithError("the scripted request failed");
        benchmark::DoNotOptimize(r);
    }
    server.stop();
    serving.join();
}
BENCHMARK(BM_RequestWithScriptsAtThreeLevels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvo
