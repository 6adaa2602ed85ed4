#include "common/json/ordered_json.h"
#include "log_shipping/background_retry_service.h"
#include "log_shipping/file_based_log_queue.h"
#include "shipper_fixture.h"
#include "testing/event_loop_wait.h"
#include "testing/temp_dir.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using logs::NetworkChecker;
using logs::RetryManager;

class QueueTest : public ShipperTest {
protected:
    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        if (!fs::exists(dir.path() / "pending_logs")) return out;
        for (const auto& e : fs::directory_iterator(dir.path() / "pending_logs")) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Saves `n` batches of one entry each, the i-th `i` minutes old.
    void saveBatches(int n, const std::string& message = "queued") {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(queue.saveBatch({entry("info", message + std::to_string(i))}));
        }
        int i = 0;
        for (const auto& f : filesInSaveOrder()) setAge(f, std::chrono::minutes(n - i++));
    }
    std::vector<fs::path> filesInSaveOrder() const {
        auto all = files();
        std::sort(all.begin(), all.end(), [](const fs::path& a, const fs::path& b) {
            auto counter = [](const fs::path& p) {
                auto s = p.stem().string();
                return std::stoull(s.substr(s.rfind('_') + 1));
            };
            return counter(a) < counter(b);
        });
        return all;
    }
    void setAge(const fs::path& file, std::chrono::system_clock::duration age) {
        fs::last_write_time(file, std::chrono::file_clock::from_sys(clock.now() - age));
    }

    testkit::TempDir dir;
    FileBasedLogQueue queue{dir.path() / "pending_logs", clock};
};

TEST_F(QueueTest, SavedBatchFileHasItsFormatAndUniqueNamesInOneMicrosecond) {
    ASSERT_TRUE(queue.saveBatch({entry("info", "a"), entry("warn", "b")}));
    ASSERT_TRUE(queue.saveBatch({entry("info", "c")}));  // same fake microsecond
    EXPECT_TRUE(queue.saveBatch({}));
    const auto saved = files();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_NE(saved[0].filename(), saved[1].filename());
    const auto micros = std::to_string(clock.nowMs() * 1000);
    EXPECT_TRUE(saved[0].filename().string().starts_with("log_batch_" + micros + "_"));
    const auto j = tolvo::common::OrderedJson::parse(testkit::readFile(filesInSaveOrder()[0]));
    EXPECT_EQ(j["timestamp"].get<long long>(), clock.nowMs() * 1000);
    EXPECT_EQ(j["count"], 2);
    EXPECT_EQ(j["logs"][1]["message"], "b");
    EXPECT_NE(testkit::readFile(saved[0]).find("\n  \"count\": "), std::string::npos);  // two-blank indent
}

TEST_F(QueueTest, LoadsOldestFirstAndDeletesDamagedFiles) {
    saveBatches(3);
    const auto bad = dir.write("pending_logs/log_batch_1_999.json", "not json");
    dir.write("pending_logs/notes.txt", "ignored");
    auto batches = queue.loadAllBatches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].logs[0].message, "queued0");
    EXPECT_EQ(batches[2].logs[0].message, "queued2");
    EXPECT_EQ(batches[0].toString(), "LogBatch(1 logs from " + batches[0].file.filename().string() + ")");
    EXPECT_FALSE(fs::exists(bad));
    EXPECT_TRUE(sawDiagnostic("FileBasedLogQueue: Failed to parse " + bad.string()));
}

TEST_F(QueueTest, CleanupDropsFilesOlderThanSevenDaysAndKeepsTheNewest500) {
    ASSERT_TRUE(queue.saveBatch({entry("info", "old")}));
    ASSERT_TRUE(queue.saveBatch({entry("info", "exactly seven days")}));
    auto ordered = filesInSaveOrder();
    setAge(ordered[0], std::chrono::hours(24 * 7) + 1s);
    setAge(ordered[1], std::chrono::hours(24 * 7));
    queue.cleanup();
    EXPECT_EQ(files(), std::vector<fs::path>{ordered[1]});

    for (int i = 0; i < 519; ++i) ASSERT_TRUE(queue.saveBatch({entry("info", "x")}));
    ordered = filesInSaveOrder();
    for (std::size_t i = 0; i < ordered.size(); ++i) setAge(ordered[i], std::chrono::seconds(1000 - i));
    queue.cleanup();
    const auto left = files();
    EXPECT_EQ(left.size(), 500u);
    EXPECT_FALSE(fs::exists(ordered[19]));
    EXPECT_TRUE(fs::exists(ordered[20]));
}

class RetryServiceTest : public QueueTest {
protected:
    std::shared_ptr<BackgroundRetryService> service(bool networkUp = true) {
        auto q = std::shared_ptr<FileBasedLogQueue>(&queue, [](auto*) {});
        NetworkChecker::Resolver resolver = [this, networkUp](const std::string& host) {
            probedHosts.push_back(host);
            return makeReadyFuture(networkUp);
        };
        return BackgroundRetryService::create(config, q, client(), "127.0.0.1", clock, clock, resolver);
    }
    // Runs events until the service's cycle is over.
    void finishCycle(const std::shared_ptr<BackgroundRetryService>& s) {
        drainEvents();
        ASSERT_TRUE(runEventLoopUntil([&] { return !s->isRunning(); }, 10000));
    }
    std::vector<std::string> probedHosts;
};

TEST_F(RetryServiceTest, SendsFiveOldestPerCycleAndTheRestFiveMinutesLater) {
    saveBatches(8);
    auto s = service();
    s->start();
    finishCycle(s);
    EXPECT_EQ(server.lines(), (std::vector<std::string>{"queued0", "queued1", "queued2", "queued3", "queued4"}));
    EXPECT_EQ(files().size(), 3u);
    EXPECT_TRUE(sawDiagnostic("BackgroundRetryService: 8 pending batch(es), processing up to 5"));
    EXPECT_TRUE(sawDiagnostic(
        "BackgroundRetryService: Cycle complete - sent: 5, failed: 0, discarded: 0, remaining: 3, status: Healthy"));

    clock.advance(299s);
    EXPECT_EQ(server.pushCount(), 5u);
    clock.advance(1s);
    finishCycle(s);
    EXPECT_EQ(server.pushCount(), 8u);
    EXPECT_TRUE(files().empty());
}

TEST_F(RetryServiceTest, StopsAtARetryableFailureAndSkipsRejectedBatches) {
    saveBatches(4);
    server.script({{400, "bad"}, {204, ""}, {503, "down"}});
    auto s = service();
    s->start();
    finishCycle(s);
    EXPECT_EQ(server.pushCount(), 3u);
    const auto left = files();
    ASSERT_EQ(left.size(), 2u);  // the 503 batch and the one after it stay
    EXPECT_EQ(s->retryManager().failures(), 1);
    EXPECT_TRUE(sawDiagnostic("(non-retryable): HTTP 400: bad"));
    EXPECT_TRUE(sawDiagnostic("Retryable error for "));
    EXPECT_TRUE(
        sawDiagnostic("sent: 1, failed: 1, discarded: 1, remaining: 2, status: Degraded: 1 consecutive "
                      "failure(s), cycle interval: 5min"));
}

TEST_F(RetryServiceTest, IntervalsGrowWithConsecutiveFailuresAndResetOnSuccess) {
    struct Case {
        int failures;
        int minutes;
    };
    for (const Case c : std::vector<Case>{{0, 5}, {2, 5}, {3, 10}, {5, 10}, {6, 15}, {9, 15}, {10, 30}, {40, 30}}) {
        RetryManager m;
        for (int i = 0; i < c.failures; ++i) m.recordFailure();
        EXPECT_EQ(m.currentInterval(), std::chrono::minutes(c.minutes)) << c.failures;
    }
    RetryManager m;
    EXPECT_EQ(m.getStatusDescription(), "Healthy");
    m.recordFailure();
    EXPECT_EQ(m.toString(), "RetryManager(failures: 1, nextInterval: 5min)");

    saveBatches(1);
    server.script(std::vector<testkit::FakeLokiServer::Reply>(10, {502, "bad gateway"}));
    auto s = service();
    s->start();
    finishCycle(s);
    // After the k-th failing cycle in a row: 5, 5, 10, 10, 10, 15, 15, 15, 15, then 30 minutes.
    std::vector<std::chrono::minutes> waits = {5min, 5min, 10min, 10min, 10min, 15min, 15min, 15min, 15min, 30min};
    for (std::size_t i = 1; i < waits.size(); ++i) {
        const auto before = server.pushCount();
        clock.advance(waits[i - 1] - 1s);
        EXPECT_EQ(server.pushCount(), before) << "cycle " << i;
        clock.advance(1s);
        finishCycle(s);
        EXPECT_EQ(server.pushCount(), before + 1) << "cycle " << i;
    }
    EXPECT_EQ(s->retryManager().failures(), 10);
    clock.advance(30min);  // the server answers 204 again
    finishCycle(s);
    EXPECT_EQ(s->retryManager().failures(), 0);
    EXPECT_TRUE(files().empty());
}

TEST_F(RetryServiceTest, UnavailableNetworkSendsNothingAndKeepsTheCount) {
    saveBatches(2);
    auto s = service(false);
    s->start();
    finishCycle(s);
    EXPECT_EQ(server.pushCount(), 0u);
    EXPECT_EQ(s->retryManager().failures(), 0);
    EXPECT_TRUE(sawDiagnostic("BackgroundRetryService: Network unavailable, skipping cycle"));
    EXPECT_EQ(probedHosts, std::vector<std::string>{"127.0.0.1"});
}

TEST_F(RetryServiceTest, DisposedServiceSchedulesNothing) {
    auto s = service();
    s->start();
    finishCycle(s);
    s->dispose();
    saveBatches(1);
    clock.advance(1h);
    EXPECT_EQ(server.pushCount(), 0u);
}

TEST(NetworkCheckerTest, ProbesAreCachedForThirtySecondsAndTimeOutAfterThree) {
    FakeClock clock;
    int probes = 0;
    Promise<bool> hanging;
    bool hang = false;
    NetworkChecker checker("logs.example", clock, clock, [&](const std::string&) {
        ++probes;
        return hang ? hanging.future() : makeReadyFuture(true);
    });
    EXPECT_TRUE(checker.isNetworkAvailable().wait());
    clock.advance(29s);
    EXPECT_TRUE(checker.isNetworkAvailable().wait());
    EXPECT_EQ(probes, 1);
    clock.advance(1s);
    hang = true;
    auto pending = checker.isNetworkAvailable();
    clock.advance(3s);
    EXPECT_FALSE(pending.wait());
    EXPECT_EQ(probes, 2);
}

}  // namespace
}  // namespace tolvo
