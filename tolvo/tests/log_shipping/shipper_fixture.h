#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/event_loop.h"
#include "core/logging/console_diagnostics.h"
#include "log_shipping/log_entry.h"
#include "log_shipping/loki_client.h"
#include "log_shipping/loki_config.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "testing/fake_loki_server.h"

namespace tolvo {

// A fake clock, a recording Loki server, captured console diagnostics and a
// configuration that points at the server.
class ShipperTest : public ::testing::Test {
protected:
    void SetUp() override {
        setConsoleDiagnosticHandler([this](const std::string& t) { diagnostics.push_back(t); });
        config = LokiConfig::production("1.0.0", "1").copyWithCredentials(server.pushUrl(), "pw", "user");
    }
    void TearDown() override {
        server.releaseHeld();
        setConsoleDiagnosticHandler(nullptr);
    }

    LogEntry entry(std::string level, std::string message, TextMap extraLabels = {}) {
        LogEntry e;
        e.timestamp = clock.now();
        e.labels["app"] = "apilumo";
        e.labels["level"] = level;
        for (auto& [k, v] : extraLabels) e.labels[k] = v;
        e.message = std::move(message);
        return e;
    }

    std::shared_ptr<LokiClient> client() {
        return std::make_shared<LokiClient>(config, std::make_shared<CurlLogHttpClient>(), clock);
    }

    template <class T>
    const T& await(const Future<T>& f) {
        EXPECT_TRUE(runEventLoopUntil([&] { return f.isReady(); }, 10000));
        return f.value();
    }

    bool waitForPushes(std::size_t n) {
        return runEventLoopUntil([&] { return server.pushCount() >= n; }, 10000);
    }

    bool sawDiagnostic(const std::string& text) const {
        for (const auto& d : diagnostics) {
            if (d.find(text) != std::string::npos) return true;
        }
        return false;
    }

    testkit::FakeLokiServer server;
    FakeClock clock;
    LokiConfig config;
    std::vector<std::string> diagnostics;
};

}  // namespace tolvo
