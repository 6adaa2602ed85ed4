#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "internal/config/directory_loader.h"
#include "internal/runner/runner.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"

namespace {

using namespace tolvo::cli;

// A YAML directory's requests are read again as the run reaches them, with the auth and ids the
// walk gave them; a file that went away after the walk checked it fails in its place, and the
// others still run.
TEST(YamlDirectorySource, ReadsEachRequestWhenTheRunReachesIt) {
    tolvo::testkit::EchoServer server;
    server.start();
    tolvo::testkit::TempDir dir;
    dir.write("collection.yaml", "name: c\nauthType: bearer\nauthConfig: '{\"token\":\"t\"}'\n");
    dir.write("b/folder.yaml", "id: 7\nsortOrder: 1\n");
    dir.write("b/GET_two.yaml", "method: GET\nurl: " + server.baseUrl() + "/two\nsortOrder: 2\n");
    dir.write("b/GET_one.yaml", "method: GET\nurl: " + server.baseUrl() + "/one\nsortOrder: 1\n");
    dir.write("GET_top.yaml", "id: \"42\"\nmethod: GET\nurl: " + server.baseUrl() + "/top\n");

    auto loaded = config::loadFromYAMLDirectory(dir.path().string(), "", {});
    ASSERT_TRUE(std::holds_alternative<config::InputPayload>(loaded)) << std::get<std::string>(loaded);
    config::InputPayload payload = std::get<config::InputPayload>(std::move(loaded));
    ASSERT_TRUE(payload.requestSource);
    EXPECT_TRUE(payload.requests.empty());
    ASSERT_EQ(payload.requestCount(), 3u);

    const auto first = payload.requestSource->load(0);
    ASSERT_TRUE(std::holds_alternative<config::Request>(first)) << std::get<std::string>(first);
    const auto& one = std::get<config::Request>(first);
    EXPECT_EQ(one.id, "7/one");
    EXPECT_EQ(one.folderId, "7");
    ASSERT_TRUE(one.auth);
    EXPECT_EQ(one.auth->token, "t");
    EXPECT_EQ(one.timeout, 30);

    std::filesystem::remove(dir.file("b/GET_two.yaml"));
    runner::Runner r;
    r.Payload = std::move(payload);
    runner::RunContext ctx;
    const auto out = r.Run(ctx);
    ASSERT_EQ(out.results.size(), 3u);
    EXPECT_EQ(out.results[0].StatusCode, 200);
    EXPECT_EQ(out.results[1].StatusCode, std::nullopt);
    EXPECT_EQ(out.results[1].Error.value_or("").rfind("error reading b/GET_two.yaml: open ", 0), 0u)
        << out.results[1].Error.value_or("");
    EXPECT_EQ(out.results[2].ID, "42");
    EXPECT_EQ(out.results[2].StatusCode, 200);
    EXPECT_EQ(out.exitCode, 1);
}

}  // namespace
