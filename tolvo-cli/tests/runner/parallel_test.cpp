/*
 * Runs the runner in parallel mode against a local scenario server and checks the limit on
 * requests in flight, the order of results, bail, and the separation of scripts between requests.
 * The fixture's req builds requests for the server and run sends them, while the callback notes
 * each finished index. The isolation tests use a limit of 1, so that the second request follows
 * the first on the same worker and would see anything left behind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/runner/runner.h"
#include "testing/scenario_server.h"

namespace {

using namespace tolvo::cli;
using runner::RequestResult;

class ParallelTest : public testing::Test {
protected:
    void SetUp() override { server.start(); }

    // GoogleTest makes a new fixture for each test, so the ids start again at p0.
    config::Request req(const std::string& path) {
        config::Request r;
        r.id = "p" + std::to_string(next++);
        r.name = path;
        r.method = "GET";
        r.url = server.baseUrl() + path;
        r.timeout = 10;
        return r;
    }

    runner::RunOutcome run(std::vector<config::Request> requests, int limit, bool bail = false) {
        runner::Runner r;
        r.Payload.mode = "parallel";
        r.Payload.parallelLimit = limit;
        r.Payload.requests = std::move(requests);
        r.Payload.delay = 5;
        // These scripts would set "collection", yet the tests below compare Variables as a whole
        // and do not list it: in parallel mode the collection's scripts must leave nothing in a
        // request's result.
        r.Payload.collectionScripts =
            config::ScriptPair{"lumo.variables.set('collection', 1)", "lumo.variables.set('collection', 1)"};
        r.Bail = bail;
        runner::RunContext ctx;
        return r.Run(ctx, [this](const RequestResult& res) {
            // The callback may come from several workers at once, so the lock guards the push into
            // order.
            std::lock_guard lock(mu);
            order.push_back(res.Index);
        });
    }

    tolvo::testkit::ScenarioServer server;
    std::mutex mu;
    std::vector<int> order;
    int next = 0;
};

TEST_F(ParallelTest, TheLimitBoundsRequestsInFlightAndResultsComeInRequestOrder) {
    // The hold makes requests overlap; without it they could finish one by one and the limit would
    // never be tried.
    server.setHoldMs(100);
    std::vector<config::Request> requests;
    for (int i = 0; i < 5; ++i) requests.push_back(req("/slow"));
    const auto out = run(requests, 2);
    EXPECT_LE(server.maxInFlight(), 2);
    ASSERT_EQ(out.results.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out.results[i].Index, i);
    // Only the size is compared, since the order of finishing is not fixed.
    EXPECT_EQ(order.size(), 5u);
}

TEST_F(ParallelTest, ALimitOfZeroStartsEveryRequestAtOnce) {
    // All four must be held at the same moment for the exact count below, so the hold is longer
    // than in the test before.
    server.setHoldMs(400);
    std::vector<config::Request> requests;
    for (int i = 0; i < 4; ++i) requests.push_back(req("/slow"));
    const auto out = run(requests, 0);
    EXPECT_EQ(server.maxInFlight(), 4);
    EXPECT_EQ(out.summary.Success, 4);
}

TEST_F(ParallelTest, BailWithOneAtATimeStopsLaterRequests) {
    // With one at a time, neither /a nor /b can be in flight when the 500 arrives, so exactly one
    // result is certain. The total counts that one, not the three requested.
    const auto out = run({req("/status/500"), req("/a"), req("/b")}, 1, true);
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_EQ(out.summary.Total, 1);
    EXPECT_EQ(out.exitCode, 1);
}

// One worker runs both, on the engine VM it keeps: the second still sees nothing the first
// changed, neither its globals nor the built-in prototypes nor the lumo functions.
TEST_F(ParallelTest, EachRequestHasItsOwnScriptsAndVariables) {
    auto a = req("/a");
    a.prescript =
        "var mine = 'a'; lumo.variables.set('from', 'a'); Object.prototype.polluted = 1;"
        " lumo.variables.get = () => 'replaced'";
    // The request's post-response script is a script of its own too, as on Send.
    a.postscript = "lumo.test('own scope', () => lumo.expect(typeof mine).toBe('undefined'))";
    auto b = req("/b");
    // Each part would betray one leak: a string type for mine, 'a' or 'replaced' from the getter,
    // or a number type for polluted.
    b.prescript =
        "lumo.variables.set('seen', typeof mine + ':' + lumo.variables.get('from') + ':' + typeof ({}).polluted)";
    const auto out = run({a, b}, 1);
    ASSERT_EQ(out.results.size(), 2u);
    EXPECT_EQ(out.results[0].Variables, (std::map<std::string, std::string>{{"from", "a"}}));
    EXPECT_EQ(out.results[1].Variables,
              (std::map<std::string, std::string>{{"seen", "undefined:undefined:undefined"}}));
    ASSERT_EQ(out.results[0].Tests.size(), 1u);
    EXPECT_TRUE(out.results[0].Tests[0].Passed);
}

// Scripts that only call and read leave their runtime as they found it, so one worker runs both
// requests on one runtime: the second still sees no variable, test, console line, response or
// regular expression match of the first.
TEST_F(ParallelTest, ARuntimeHandedOnShowsNothingOfTheRequestBefore) {
    auto a = req("/a");
    a.prescript =
        "lumo.variables.set('from', 'a'); lumo.collectionVariables.set('c', 'a'); console.log('a');"
        " 'xay'.match('x(a)y')";
    a.postscript = "lumo.test('a', () => lumo.expect(lumo.response.status).toBe(200))";
    auto b = req("/b");
    // The last part checks the engine's static RegExp fields, which the match in the first request
    // filled with 'xay' and 'a'. A fresh runtime has them empty, giving true.
    b.prescript =
        "lumo.variables.set('seen', [typeof lumo.response, typeof lumo.variables.get('from'),"
        " typeof lumo.collectionVariables.get('c'), RegExp.lastMatch === '' && RegExp.$1 === ''].join(':'))";
    const auto out = run({a, b}, 1);
    ASSERT_EQ(out.results.size(), 2u);
    // Collection variables and plain ones end up in the same map.
    EXPECT_EQ(out.results[0].Variables, (std::map<std::string, std::string>{{"c", "a"}, {"from", "a"}}));
    // The dereference is safe from an empty optional because GoogleTest evaluates the streamed
    // message only when the check fails.
    EXPECT_FALSE(out.results[0].ScriptError.has_value()) << *out.results[0].ScriptError;
    ASSERT_EQ(out.results[0].Tests.size(), 1u);
    EXPECT_TRUE(out.results[0].Tests[0].Passed);
    EXPECT_EQ(out.results[1].Variables,
              (std::map<std::string, std::string>{{"seen", "undefined:undefined:undefined:true"}}));
    EXPECT_TRUE(out.results[1].Tests.empty());
}

}  // namespace
