#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/logging/log_destination.h"

namespace tolvo {

// A log sink that records every call, installed for the length of a test.
struct RecordingLogDestination : LogDestination {
    struct Call {
        std::string category, component, function;
        LogLevel level;
        std::string message;
        std::optional<LogMetadata> metadata;

        std::string metadataText() const { return metadata ? metadata->dump() : "-"; }
        std::string describe() const {
            return category + "|" + component + "|" + function + "|" + std::string(logLevelName(level)) + "|" +
                   message + "|" + metadataText();
        }
    };

    bool ready = true;
    std::vector<Call> calls;

    bool isReady() const override { return ready; }
    void log(const std::string& category, const std::string& component, const std::string& function, LogLevel level,
             const std::string& message, std::optional<LogMetadata> metadata) override {
        calls.push_back({category, component, function, level, message, std::move(metadata)});
    }
};

class RecordingDestinationTest : public ::testing::Test {
protected:
    void SetUp() override { setLogDestination(sink); }
    void TearDown() override { setLogDestination(nullptr); }
    std::shared_ptr<RecordingLogDestination> sink = std::make_shared<RecordingLogDestination>();
};

}  // namespace tolvo
