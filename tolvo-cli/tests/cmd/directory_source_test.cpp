#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "internal/config/directory_loader.h"
#include "internal/config/packed_request.h"
#include "internal/convert/yaml_tree.h"
#include "internal/runner/runner.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"

namespace {

using namespace tolvo::cli;

// A store keeps its last blocks in memory and moves the full ones before them to its file: every
// entry reads back as it was added, from either, entries of a block of their own included.
TEST(PackedStore, GivesBackEveryEntryFromMemoryAndFromItsFile) {
    config::PackedStore store;
    std::vector<std::pair<config::PackedSpan, std::string>> added;
    for (int i = 0; i < 30000; ++i) {
        std::string bytes = "entry " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 300), 'x');
        if (i == 12345) bytes = std::string((1 << 20) + 17, 'b');  // larger than a block
        const auto span = store.add(bytes);
        ASSERT_FALSE(span.empty()) << i;
        added.emplace_back(span, std::move(bytes));
    }
    store.shrink();
    for (const auto& [span, bytes] : added) ASSERT_EQ(store.at(span), bytes);
    EXPECT_EQ(store.at({}), "");
}

// A YAML directory's requests are sent as the walk read and checked them, with the auth and ids
// the walk gave them: a file that went away after the walk read it still runs. Past the budget for
// packed requests the run reads each file again when it reaches it, and a file that went away
// fails in its place while the others still run.
TEST(YamlDirectorySource, SendsEachRequestAsTheWalkReadItOrReadsItAgainPastTheBudget) {
    tolvo::testkit::EchoServer server;
    server.start();
    const struct Restore {
        ~Restore() { config::SetPackedRequestBudget(config::kPackedRequestBudget); }
    } restore;
    for (const bool packed : {true, false}) {
        config::SetPackedRequestBudget(packed ? config::kPackedRequestBudget : 0);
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
        if (packed) {
            EXPECT_EQ(out.results[1].StatusCode, 200);
            EXPECT_EQ(out.results[1].ID, "7/two");
        } else {
            EXPECT_EQ(out.results[1].StatusCode, std::nullopt);
            EXPECT_EQ(out.results[1].Error.value_or("").rfind("error reading b/GET_two.yaml: open ", 0), 0u)
                << out.results[1].Error.value_or("");
        }
        EXPECT_EQ(out.results[2].ID, "42");
        EXPECT_EQ(out.results[2].StatusCode, 200);
        EXPECT_EQ(out.exitCode, packed ? 0 : 1);
    }
}

// What a directory run gets from a directory: the load's error, or every request as the run
// reads it (or the error in its place).
std::vector<std::variant<config::Request, std::string>> runOf(const std::filesystem::path& dir) {
    auto loaded = config::loadFromYAMLDirectory(dir.string(), "", {});
    if (auto* e = std::get_if<std::string>(&loaded)) return {*e};
    const auto& payload = std::get<config::InputPayload>(loaded);
    std::vector<std::variant<config::Request, std::string>> out;
    for (std::size_t i = 0; i < payload.requestCount(); ++i)
        out.push_back(payload.requestSource ? payload.requestSource->load(i)
                                            : std::variant<config::Request, std::string>(payload.requests[i]));
    return out;
}

// A directory run reads every request file as yaml-cpp read it: the same requests in the same
// order, the same errors with the same lines. Each case is a request file beside a plain one.
TEST(YamlDirectorySource, TheQuickTreeReadsEveryRequestFileAsYamlCppDid) {
    for (const std::string text : {
             "# Tolvo Request\n\nid: \"3016223108072734820\"\nversion: 1\nname: item\nmethod: GET\n"
             "url: http://h/x?a=1\nsortOrder: 0.5\ndescription: \"\"\nfolderId: \"2\"\nparameters:\n"
             "  - id: \"p1\"\n    key: page\n    value: \"1\"\n    isEnabled: true\n    order: 0\n"
             "  - {key: off, value: x, isEnabled: false}\nheaders:\n  - key: Accept\n    value: a/b\n"
             "    isEnabled: yes\nbodyType: raw\nbodyContentType: json\nbodyData:\n  rawJSON: \"{\\\"a\\\": 1}\"\n"
             "authType: bearer\nisAuthOverridden: true\nauthConfigData: '{\"token\":\"t\"}'\nprescript: \"\"\n"
             "postscript: |\n  lumo.test('a', () => {});\nskipParentScripts: false\nvariables: []\n",
             "id: 0\nmethod: POST\nbodyType: form_data\nbodyData:\n  formDataFields:\n    - key: a\n      value: 1\n"
             "      enabled: true\n      nested: {x: [1, 2.5, null, \"q\"]}\n",
             "id: 12\nbody: \"  padded  \"\nbodyType: json\n",
             "id: 13\nbody: |\n  {\"a\": 1}\nbodyType: raw\nbodyContentType: json\nauthType: inherit\n",
             "id: 14\nbodyType: raw\nbodyData: \"plain stored text\"\n",
             "id: 15\nauthType: none\nauthOverridden: false\n",
             "id: 16\nsortOrder: -3\npreScript: >-\n  folded\n  lines\n",
             "id: 17\nsortOrder: \"2\"\n",
             "id: 18\nsortOrder: two\n",
             "id: [1]\n",
             "id: 19\nheaders: {a: b}\n",
             "id: 20\nheaders:\n  - plain\n",
             "id: 21\nparameters:\n  - key: a\n    enabled: maybe\n",
             "id: 22\nmethod: GET\r\nurl: http://h/crlf\r\n",
             "id: 23\nname: \xc3\xa9\n",
             "id: 24\nurl: &u http://h\nname: *u\n",
             "id: 25\nurl: [broken\n",
             "- not\n- a mapping\n",
             "",
             "id: 26\nname: n\nname: m\n",
         }) {
        tolvo::testkit::TempDir dir;
        dir.write("collection.yaml", "name: c\n");
        dir.write("f/folder.yaml", "id: 2\nsortOrder: 1\n");
        dir.write("f/GET_case.yaml", text);
        dir.write("f/GET_plain.yaml", "id: 99\nmethod: GET\nurl: http://h/plain\nsortOrder: 1\n");
        const auto quick = runOf(dir.path());
        convert::SetQuickYamlTree(false);
        const auto full = runOf(dir.path());
        convert::SetQuickYamlTree(true);
        EXPECT_EQ(quick, full) << text;
        // and a request kept packed is the one its file gives when read again
        config::SetPackedRequestBudget(0);
        const auto reread = runOf(dir.path());
        config::SetPackedRequestBudget(config::kPackedRequestBudget);
        EXPECT_EQ(quick, reread) << text;
        if (quick.size() == 1 && std::holds_alternative<std::string>(quick[0])) {
            EXPECT_EQ(std::get<std::string>(quick[0]), std::get<std::string>(full[0])) << text;
        }
    }
}

}  // namespace
