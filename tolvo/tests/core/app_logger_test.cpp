/*
 * Drives the shared logger and compares what reaches the recording sink as text. In the expected
 * lines, bars separate category, component, function, level, message and metadata, and "-" means
 * no metadata. The logger is process-wide, so the tests rely on the fixture's `sink` being its
 * destination.
 */
#include "core/logging/app_logger.h"

#include <gtest/gtest.h>

#include "testing_log_destination.h"

namespace tolvo {
namespace {

TEST_F(RecordingDestinationTest, DefaultsForMissingPartsAndScopedTextsPassedAsGiven) {
    AppLogger::shared().warning("careful");
    AppLogger::shared().scoped("", "Tree").info("empty category", {.function = "load"});
    AppLogger::shared()
        .scoped("data", "Organization")
        .debug("d", {.function = "fetch", .metadata = LogMetadata::object()});
    ASSERT_EQ(sink->calls.size(), 3u);
    // An unscoped call gets general, App and unknown, while an empty category passed to scoped()
    // stays empty.
    EXPECT_EQ(sink->calls[0].describe(), "general|App|unknown|warn|careful|-");
    EXPECT_EQ(sink->calls[1].describe(), "|Tree|load|info|empty category|-");
    EXPECT_EQ(sink->calls[2].describe(), "data|Organization|fetch|debug|d|{}");
}

TEST_F(RecordingDestinationTest, ErrorObjectGoesIntoTheMetadataUnderError) {
    struct Case {
        std::optional<LogMetadata> metadata;
        std::optional<LogError> error;
        std::string expected;
    };
    // Key order matters, since the comparison is on text: the new error replaces "old" in its
    // first place, but goes after node_id when the map had no error. An empty map without an error
    // gives "-" here, though debug() above keeps "{}".
    const std::vector<Case> cases = {
        {LogMetadata{{"error", "old"}, {"node_id", 1}}, LogError("disk full"), R"({"error":"disk full","node_id":1})"},
        {LogMetadata{{"node_id", 1}}, LogError(std::runtime_error("boom")), R"({"node_id":1,"error":"boom"})"},
        {std::nullopt, std::nullopt, "-"},
        {LogMetadata::object(), std::nullopt, "-"},
        {std::nullopt, LogError(Error{"io", "gone"}), R"({"error":"io: gone"})"},
    };
    for (const auto& c : cases) {
        sink->calls.clear();
        const LogMetadata before = c.metadata.value_or(LogMetadata());
        AppLogger::shared().error("e", {.function = "save", .error = c.error, .metadata = c.metadata});
        ASSERT_EQ(sink->calls.size(), 1u);
        EXPECT_EQ(sink->calls[0].metadataText(), c.expected);
        if (c.metadata) {
            EXPECT_EQ(*c.metadata, before);  // the caller's map is untouched
        }
    }
}

TEST_F(RecordingDestinationTest, CallsAreDroppedUntilTheSinkIsReady) {
    sink->ready = false;
    AppLogger::shared().error("lost");
    // A sink that is not ready and no destination at all are separate cases.
    setLogDestination(nullptr);
    AppLogger::shared().error("lost too");
    EXPECT_TRUE(sink->calls.empty());
}

}  // namespace
}  // namespace tolvo
