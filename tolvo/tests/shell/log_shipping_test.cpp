// The running application's log shipping: nothing is kept or sent while the build names no
// monitoring host, and a batch the monitoring host turns away waits in the application's own data
// folder with lines that name this platform.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_fixture.h"
#include "core/logging/app_logger.h"
#include "core/this_platform.h"
#include "log_shipping/loki_config.h"
#include "log_shipping/loki_logger.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_loki_server.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;

using LogShippingAppTest = testing::RunningApplication;

std::string onlyFileIn(const fs::path& folder) {
    std::string text;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        ++files;
        std::ifstream in(entry.path());
        std::stringstream content;
        content << in.rdbuf();
        text = content.str();
    }
    EXPECT_EQ(files, 1);
    return text;
}

TEST_F(LogShippingAppTest, NothingIsKeptWithoutAMonitoringHostAndUnsentBatchesWaitInTheDataFolder) {
    // An application that goes takes its shipper along (it holds that application's platform and
    // timers); the next application of the process ships with its own.
    start();
    ASSERT_TRUE(LokiLogger::current());
    stop();
    EXPECT_EQ(LokiLogger::current(), nullptr);
    start();
    const fs::path queue = home.path() / ".local" / "share" / "tolvo" / "pending_logs";
    const fs::path documents = home.path() / "Documents";
    auto logger = LokiLogger::current();
    ASSERT_TRUE(logger);

    if (!LokiConfig::production("1", "1").namesMonitoringHost()) {
        // A burst that fills a batch, and an error that is sent at once, leave nothing behind.
        for (int i = 0; i < 150; ++i) AppLogger::shared().info("line " + std::to_string(i));
        AppLogger::shared().error("failed");
        QCoreApplication::processEvents();
        EXPECT_EQ(logger->batchManager(), nullptr);
        EXPECT_FALSE(fs::exists(queue));
        EXPECT_FALSE(fs::exists(documents / "pending_logs"));
    }

    // Monitoring credentials name a host that is busy: the batch waits for the next try.
    testkit::FakeLokiServer loki;
    loki.script({{503, "busy"}});
    LokiLogger::reconfigure(loki.pushUrl(), "pw", "user").wait();
    AppLogger::shared().error("kept for later", {.function = "f"});
    ASSERT_TRUE(runEventLoopUntil([&] { return fs::exists(queue) && !fs::is_empty(queue); }, 30000));
    EXPECT_FALSE(fs::exists(documents));
    const std::string batch = onlyFileIn(queue);
    EXPECT_NE(batch.find("kept for later"), std::string::npos) << batch;
    EXPECT_NE(batch.find("platform=\\\"" + std::string(thisPlatformName()) + "\\\""), std::string::npos) << batch;
    EXPECT_NE(batch.find("\"platform\": \"" + std::string(thisPlatformName()) + "\""), std::string::npos) << batch;
}

}  // namespace
}  // namespace tolvo
