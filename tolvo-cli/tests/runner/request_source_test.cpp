/*
 * Checks that a run which loads its requests one at a time from a source matches a run given the
 * whole list up front. A counting source hands out prepared requests and returns an error string
 * at one chosen index, while a local scenario server answers the rest. The first test compares the
 * two runs result by result and tracks how far loading gets ahead of delivery. The second checks
 * that bail ends the run at the unreadable request. Both repeat in sequential and parallel mode
 * with a new source each time, so load counts start at zero.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "internal/runner/runner.h"
#include "testing/scenario_server.h"

namespace {

using namespace tolvo::cli;
using runner::RequestResult;
using testing::HasSubstr;

// Requests made as they are asked for; the one at `broken` cannot be read.
class CountingSource : public config::RequestSource {
public:
    CountingSource(std::vector<config::Request> requests, std::size_t broken)
        : requests_(std::move(requests)), broken_(broken) {}
    std::size_t size() const override { return requests_.size(); }
    // Counts the call before checking the index, so a failed load is counted too. The string
    // alternative of the variant carries the error.
    std::variant<config::Request, std::string> load(std::size_t index) const override {
        ++loads;
        if (index == broken_) return std::string("error reading b.yaml: open b.yaml: No such file or directory");
        return requests_[index];
    }
    // Mutable because load() is const, and atomic so that it can be read in the result callback
    // while another thread loads.
    mutable std::atomic<std::size_t> loads{0};

private:
    std::vector<config::Request> requests_;
    std::size_t broken_;
};

class RequestSourceRun : public testing::Test {
protected:
    void SetUp() override { server.start(); }

    std::vector<config::Request> requests(std::size_t n) {
        std::vector<config::Request> out;
        for (std::size_t i = 0; i < n; ++i) {
            config::Request r;
            r.id = "req_" + std::to_string(i);
            r.name = "r" + std::to_string(i);
            r.method = "GET";
            // Index 2 gets a 500 while its postscript expects 200, so a list of three or more
            // holds one request that fails by its test. The server must already be started, since
            // baseUrl() goes into each URL.
            r.url = server.baseUrl() + "/status/" + (i == 2 ? "500" : "200");
            r.timeout = 10;
            r.followRedirects = true;
            r.postscript = "lumo.test('ok', () => lumo.expect(lumo.response.status).toBe(200))";
            out.push_back(std::move(r));
        }
        return out;
    }

    tolvo::testkit::ScenarioServer server;
};

// A run over requests read as it reaches them gives what a run over the held requests gives,
// and a request that can no longer be read fails in its place.
TEST_F(RequestSourceRun, GivesTheResultsOfTheHeldRequestsAndFailsOneThatCannotBeRead) {
    constexpr std::size_t kCount = 40;
    constexpr std::size_t kBroken = 7;
    for (const char* mode : {"sequential", "parallel"}) {
        SCOPED_TRACE(mode);
        runner::Runner held;
        held.Payload.mode = mode;
        held.Payload.parallelLimit = 4;
        held.Payload.requests = requests(kCount);
        runner::RunContext heldCtx;
        const auto expected = held.Run(heldCtx);

        auto source = std::make_shared<CountingSource>(requests(kCount), kBroken);
        runner::Runner streamed;
        streamed.Payload.mode = mode;
        streamed.Payload.parallelLimit = 4;
        streamed.Payload.requestSource = source;
        std::size_t delivered = 0;
        std::size_t mostAhead = 0;  // requests read but not yet delivered
        runner::RunContext ctx;
        const auto out = streamed.Run(ctx, [&](const RequestResult&) {
            ++delivered;
            // The current result is already counted: 5 loads at the first delivery give 5 - 1 = 4.
            // The subtraction is unsigned and relies on each result being loaded before it is
            // delivered.
            mostAhead = std::max(mostAhead, source->loads.load() - delivered);
        });

        ASSERT_EQ(out.results.size(), kCount);
        for (std::size_t i = 0; i < kCount; ++i) {
            // The held run could read this request, so the two results differ here by design.
            if (i == kBroken) continue;
            EXPECT_EQ(out.results[i].ID, expected.results[i].ID);
            EXPECT_EQ(out.results[i].StatusCode, expected.results[i].StatusCode);
            EXPECT_EQ(out.results[i].Tests.size(), expected.results[i].Tests.size());
            EXPECT_EQ(out.results[i].Tests.at(0).Passed, expected.results[i].Tests.at(0).Passed);
        }
        const RequestResult& unread = out.results[kBroken];
        EXPECT_EQ(unread.Index, static_cast<int>(kBroken));
        EXPECT_EQ(unread.StatusCode, std::nullopt);
        EXPECT_EQ(unread.Error, "error reading b.yaml: open b.yaml: No such file or directory");
        EXPECT_EQ(out.summary.Total, static_cast<int>(kCount));
        // The held run fails only at index 2; the streamed run also fails at 7, which makes 2
        // against 1.
        EXPECT_EQ(out.summary.Failure, expected.summary.Failure + 1);
        EXPECT_EQ(out.exitCode, 1);
        EXPECT_EQ(source->loads.load(), kCount) << "each request is read once";
        // A sequential run reads a few requests ahead of the one it runs, not all of them.
        if (std::string(mode) == "sequential") {
            EXPECT_LE(mostAhead, 16u);
        }
    }
}

TEST_F(RequestSourceRun, BailStopsAtARequestThatCannotBeRead) {
    auto all = requests(30);
    // Replaces the 500 at index 2, which would otherwise trigger bail before index 3 is reached.
    for (auto& r : all) r.url = server.baseUrl() + "/status/200";
    for (const char* mode : {"sequential", "parallel"}) {
        SCOPED_TRACE(mode);
        auto source = std::make_shared<CountingSource>(all, 3);
        runner::Runner r;
        r.Payload.mode = mode;
        // With one request at a time, none is in flight beside the broken one, so the count below
        // is exact: indexes 0 to 3.
        r.Payload.parallelLimit = 1;
        r.Payload.requestSource = source;
        r.Bail = true;
        runner::RunContext ctx;
        const auto out = r.Run(ctx);
        ASSERT_EQ(out.results.size(), 4u);
        EXPECT_THAT(out.results.back().Error.value_or(""), HasSubstr("error reading b.yaml"));
        EXPECT_EQ(out.exitCode, 1);
    }
}

}  // namespace
