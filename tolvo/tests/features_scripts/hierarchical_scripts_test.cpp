/*
 * Runs collection, folder and request scripts through the use case with a QuickJS engine and
 * checks how their effects add up. Before the request they run from the collection down, after the
 * response from the request up; variables pass along in that order, so the last level to run wins.
 * One test skips the engine and merges hand-made results, to pin the merging rules alone.
 */
#include <gtest/gtest.h>

#include "features/scripts/domain/usecases/execute_hierarchical_scripts_use_case.h"

namespace tolvo {
namespace {

struct Hierarchy {
    std::string collection;
    std::string folder;
    std::string request;
};

// The add methods take the post text before the pre text, so post decides which slot is filled and
// the other stays empty. The context starts as a pre-script one; a post run gets its response
// added before the context is handed over.
HierarchicalScriptParams paramsFor(const Hierarchy& h, bool post) {
    HierarchicalScriptParamsBuilder b;
    b.addCollectionScript(1, post ? h.collection : "", post ? "" : h.collection);
    b.addFolderScript(2, post ? h.folder : "", post ? "" : h.folder);
    b.addRequestScript(3, post ? h.request : "", post ? "" : h.request);
    auto context = ScriptExecutionContext::forPreScript({}, 3, {{"a", "start"}}, {1, std::nullopt, 2});
    if (post) context.response = ResponseForScript{};
    return post ? b.buildPostScriptParams(context, std::chrono::seconds(5))
                : b.buildPreScriptParams(context, std::chrono::seconds(5));
}

const ExecuteHierarchicalScriptsUseCase& useCase() {
    // One engine, made on first use, serves the tests here that run scripts.
    static const ExecuteHierarchicalScriptsUseCase u(std::make_shared<QuickJSScriptEngine>());
    return u;
}

TEST(HierarchicalScripts, PreScriptsRunTopDownAndPassVariablesOn) {
    // The throw comes last in the collection script, so what it did before counts: token, the PUT
    // method and Alpha are kept, and the later scripts still run. Alpha and alpha stay two
    // headers, and a ends as r because the request script runs last.
    const auto r = useCase().executePreScripts(paramsFor(
        {"lumo.setVar('token', 'c'); lumo.setVar('a', 'c'); lumo.request.setHeader('Alpha', '1');"
         " lumo.request.method = 'PUT'; throw new Error('collection failed');",
         "console.log(lumo.getVar('token')); lumo.request.setHeader('alpha', '2'); lumo.request.url = 'https://f';",
         "lumo.setVar('a', 'r'); lumo.request.setHeader('Beta', '3');"},
        false));
    ASSERT_EQ(r.results.size(), 3u);
    EXPECT_EQ(r.modifiedVariables.get("a"), "r");
    EXPECT_EQ(r.modifiedVariables.get("token"), "c");
    EXPECT_EQ(r.error, ScriptError{"Error: collection failed"});
    ASSERT_TRUE(r.modifiedRequest);
    EXPECT_EQ(r.modifiedRequest->method, "PUT");
    EXPECT_EQ(r.modifiedRequest->url, "https://f");
    EXPECT_EQ(r.modifiedRequest->headers, (OrderedTextMap{{"Alpha", "1"}, {"alpha", "2"}, {"Beta", "3"}}));
    // The collection script's failure is told where its lines end, before the folder's line.
    ASSERT_EQ(r.consoleOutput.size(), 2u);
    EXPECT_EQ(r.consoleOutput[0].toString(), "[COL-PRE] [ERROR] Script error: Error: collection failed");
    EXPECT_EQ(r.consoleOutput[1].toString(), "[FLD-PRE] [LOG] c");
}

// Each script sees the request as the scripts before it left it; what one removes stays out
// unless a later one sets it again, and the request as applied is what the last one saw.
TEST(HierarchicalScripts, EachScriptSeesTheChangesOfTheOnesBeforeIt) {
    // x-col is read without regard to case, so X-Back becomes c plus 2. The dropped header reads
    // as null and setJsonBody has set the type to raw, which makes seen null raw {"a":1}.
    HierarchicalScriptParamsBuilder b;
    b.addCollectionScript(1, "",
                          "lumo.request.removeHeader('x-drop'); lumo.request.removeHeader('X-Back');"
                          " lumo.request.setHeader('X-Col', 'c'); lumo.request.setJsonBody({a: 1});");
    b.addFolderScript(2, "",
                      "lumo.request.setHeader('X-Back', lumo.request.getHeader('x-col') + '2');"
                      " lumo.setVar('seen', [String(lumo.request.getHeader('X-Drop')), lumo.request.getBodyType(),"
                      " lumo.request.body].join(' '));");
    b.addRequestScript(3, "", "lumo.request.removeParam('page'); lumo.request.setParam('q', lumo.getVar('seen'));");
    RequestForScript request;
    request.headers = {{"X-Drop", "1"}, {"X-Back", "0"}};
    request.queryParams = {{"page", "1"}};
    const auto r = useCase().executePreScripts(b.buildPreScriptParams(
        ScriptExecutionContext::forPreScript(request, 3, {}, {1, std::nullopt, 2}), std::chrono::seconds(5)));
    ASSERT_FALSE(r.error) << r.error->message;
    EXPECT_EQ(r.modifiedVariables.get("seen"), "null raw {\"a\":1}");
    ASSERT_TRUE(r.modifiedRequest);
    // Listed in the spelling the request had, though the script wrote x-drop; X-Back is missing
    // because the folder script set it again.
    EXPECT_EQ(r.modifiedRequest->removedHeaders, std::vector<std::string>{"X-Drop"});
    EXPECT_EQ(r.modifiedRequest->headers->get("X-Back"), "c2");
    EXPECT_FALSE(r.modifiedRequest->headers->contains("X-Drop"));
    EXPECT_EQ(r.modifiedRequest->removedParams, std::vector<std::string>{"page"});
    EXPECT_EQ(r.modifiedRequest->queryParams, (OrderedTextMap{{"q", "null raw {\"a\":1}"}}));
}

TEST(HierarchicalScripts, PostScriptsRunBottomUpAndTheCollectionWins) {
    const auto r = useCase().executePostScripts(
        paramsFor({"lumo.setVar('a', 'c'); lumo.test('c', true);", "lumo.test('f', true); console.info('x')",
                   "lumo.setVar('a', 'r'); lumo.test('r', true);"},
                  true));
    EXPECT_EQ(r.modifiedVariables.get("a"), "c");
    ASSERT_EQ(r.testResults.size(), 3u);
    EXPECT_EQ(r.testResults[0].name, "r");
    EXPECT_EQ(r.testResults[2].name, "c");
    // lumo.test writes a console line too: r and f take entries 0 and 1, and x is entry 2.
    EXPECT_EQ(r.consoleOutput[0].source, ConsoleSource::requestPost);
    EXPECT_EQ(r.consoleOutput[2].toString(), "[FLD-POST] [INFO] x");
}

TEST(HierarchicalScripts, CombineKeepsGivenSourcesAndSumsDurations) {
    PreScriptResult one;
    // This entry already names a source, which survives although the result is filed under the
    // collection.
    one.consoleOutput = {ConsoleEntry(ConsoleLevel::log, "tagged", ConsoleSource::folderPost)};
    one.duration = std::chrono::milliseconds(3);
    PreScriptResult two;
    two.duration = std::chrono::milliseconds(4);
    two.modifiedBody = ModifiedBody{"raw", "json"};
    const auto c =
        CombinedPreScriptResult::combine({{ScriptSource::collection, 1, one}, {ScriptSource::request, 3, two}});
    EXPECT_EQ(c.consoleOutput[0].source, ConsoleSource::folderPost);
    EXPECT_EQ(c.totalDuration, std::chrono::milliseconds(7));
    // The body of the second result alone makes this true; no variable or header was set.
    EXPECT_TRUE(c.hasModifications());
    EXPECT_EQ(CombinedPreScriptResult::combine({}), CombinedPreScriptResult{});
}

}  // namespace
}  // namespace tolvo
