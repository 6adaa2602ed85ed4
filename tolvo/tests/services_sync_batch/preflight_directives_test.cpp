/*
 * Checks how a preflight answer becomes directives for a sync run, and how the handler acts on
 * them. The mapping is tested on plain values; the handler runs over the two-workspace database
 * with monitoring hooks that record calls instead of changing log shipping. The fixture's apply()
 * waits for the directives and then keeps the event loop going, since the monitoring step ends on
 * its own. The tests then read the recorded calls, the progress messages and the node rows.
 */
#include "services/sync_batch/preflight_directives.h"

#include "sync_batch_fixture.h"
#include "testing/event_loop_wait.h"

namespace tolvo::testing {
namespace {

SyncPreflightResponse granted(std::optional<UserConfig> config = std::nullopt,
                              std::optional<std::string> monitoring = std::nullopt) {
    return {.hasAccess = true, .config = config, .monitoringData = monitoring};
}

TEST(PreflightDirectivesTest, FullPullFollowsEitherFlag) {
    struct Case {
        std::optional<SyncPreflightResponse> answer;
        PreflightDirectives expected;
    };
    // A hard reset flag alone also yields fullPull, since an emptied workspace has to be fetched
    // again. No answer at all and an answer without config both give the default directives.
    const Case cases[] = {
        {std::nullopt, {}},
        {granted(), {}},
        {granted(UserConfig{.forceFullSync = true}), {.fullPull = true}},
        {granted(UserConfig{.forceHardReset = true}), {.fullPull = true, .hardReset = true}},
    };
    for (const auto& c : cases) EXPECT_EQ(PreflightDirectives::of(c.answer), c.expected);
    // "DEBUG" in capitals gives true, so the level need not be in lower case.
    EXPECT_TRUE(PreflightDirectiveHandler::applyLogLevel("DEBUG"));
    EXPECT_FALSE(PreflightDirectiveHandler::applyLogLevel("warning"));
}

struct PreflightDirectiveHandlerTest : TwoWorkspacesTest {
    std::vector<std::string> reconfigured;
    std::vector<std::string> progress;

    MonitoringHooks hooks() {
        MonitoringHooks h;
        // The monitoring string picks the outcome: "throws" fails before there is a future, "none"
        // gives a ready future without a config.
        h.processMonitoringData = [](const std::string& data) -> Future<std::optional<MonitoringConfig>> {
            if (data == "throws") throw std::runtime_error("bad");
            if (data == "none") return makeReadyFuture(std::optional<MonitoringConfig>());
            const std::string url = data == "no-url" ? "" : "https://logs.example";
            return makeReadyFuture(std::optional<MonitoringConfig>(MonitoringConfig{url, "user", "pw"}));
        };
        // The password comes before the user name here, while the recorded text puts the name
        // first. Swapped arguments would therefore show as "pw user" in the expected entry.
        h.reconfigure = [this](const std::string& url, const std::string& password, const std::string& username) {
            reconfigured.push_back(url + " " + username + " " + password);
            return makeReadyFuture();
        };
        return h;
    }
    PreflightDirectiveHandler handler{fixedWorkspaceDatabase(db), hooks()};

    PreflightDirectives apply(const SyncPreflightResponse& answer) {
        auto done = handler.apply(answer, 1, [this](const std::string& phase, const std::string& message) {
            progress.push_back(phase + ": " + message);
        });
        const auto directives = done.wait();
        // The condition is never true, so the loop runs for its full limit. Without that time, a
        // test expecting no reconfigure call could pass before the step had run.
        runEventLoopUntil([] { return false; }, 20);  // the detached monitoring step
        return directives;
    }
};

TEST_F(PreflightDirectiveHandlerTest, OnlyValidMonitoringCredentialsReconfigureLogShipping) {
    // The five answers share one fixture, so the single recorded entry also shows that the other
    // four changed nothing.
    for (const char* data : {"", "throws", "none", "no-url", "valid"}) apply(granted(std::nullopt, std::string(data)));
    EXPECT_EQ(reconfigured, (std::vector<std::string>{"https://logs.example user pw"}));
    EXPECT_TRUE(progress.empty());
}

TEST_F(PreflightDirectiveHandlerTest, HardResetEmptiesOnlyTheWorkspaceAndLeavesItPullableFromZero) {
    db->nodes().insert(nodeRow(1, 1, "collection"));
    db->nodes().insert(nodeRow(2, 1, "request", 1));
    db->nodes().insert(nodeRow(3, 2, "collection"));
    // A cursor other than 0 is needed for the last check to mean anything: left at 500, the next
    // pull would ask only for later changes and the emptied workspace would stay incomplete.
    db->updateLastBatchPullTimestamp(1, 500);

    const auto directives = apply(granted(UserConfig{.forceHardReset = true}));
    EXPECT_TRUE(directives.fullPull);
    EXPECT_EQ(progress, (std::vector<std::string>{"resetting: Resetting workspace data..."}));
    EXPECT_EQ(db->nodes().count({.where = "work_space_id = 1"}), 0);
    EXPECT_EQ(db->nodes().count({.where = "work_space_id = 2"}), 1);
    EXPECT_TRUE(db->getWorkspace(1).has_value());
    EXPECT_EQ(db->getOrCreateSyncStatus(1).lastBatchPullTimestamp, 0);
}

TEST_F(PreflightDirectiveHandlerTest, AFailedHardResetStillLeadsToAFullPull) {
    // The getter throws, so the reset cannot reach a database; both directives must come back all
    // the same.
    PreflightDirectiveHandler closed{[]() -> std::shared_ptr<WorkspaceDatabase> { throw StateError("closed"); },
                                     hooks()};
    const auto directives = closed.apply(granted(UserConfig{.forceHardReset = true}), 1).wait();
    EXPECT_EQ(directives, (PreflightDirectives{.fullPull = true, .hardReset = true}));
}

}  // namespace
}  // namespace tolvo::testing
