/*
 * Checks how saved responses are written, read back, limited in size, decrypted and deleted on
 * disk, and when old ones are cleaned up. The file tests share a fixture that owns a temporary
 * directory, a fake clock and a key map: a test saves through the manager or writes a file by
 * hand, then loads it by turning the event loop until the future is ready. The cleanup test needs
 * no files: it moves the fake clock and reads which calls reached a recording cleaner.
 */
#include <gtest/gtest.h>

#include "common/json/ordered_json.h"
#include "core/event_loop.h"
#include "core/responses/response_cleanup_service.h"
#include "core/responses/response_file_manager.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;
using Json = tolvo::common::OrderedJson;
using namespace std::chrono_literals;

// Key source backed by a plain map, which a test may change between loads because the manager is
// given this object's address. The map is ordered, so the ids come out ascending: keys 5 and 9 are
// listed as 5, 9.
struct FixedKeys : ResponseKeySource {
    std::map<std::int64_t, Bytes> keys;
    bool hasKey(std::int64_t ws) const override { return keys.contains(ws); }
    std::optional<Bytes> getKey(std::int64_t ws) const override {
        auto it = keys.find(ws);
        if (it == keys.end()) return std::nullopt;
        return it->second;
    }
    std::vector<std::int64_t> loadedWorkspaceIds() const override {
        std::vector<std::int64_t> ids;
        for (const auto& [id, k] : keys) ids.push_back(id);
        return ids;
    }
};

StoredResponse response(std::variant<std::monostate, std::string, Json> body) {
    StoredResponse r;
    r.statusCode = 200;
    r.statusMessage = "OK";
    r.headers = {{"content-type", {"text/plain"}}};
    r.durationMs = 42;
    r.sizeKb = 0.5;
    r.body = std::move(body);
    return r;
}

// Builds the text of an encrypted file: ENC:v1:, an optional kv3: part, then nonce, cipher text
// and tag in base64 with colons between them. Sealing uses a 12 byte nonce whatever nonceSize
// says; nonceSize changes just the nonce that is written, so 16 gives a file whose nonce has the
// wrong length.
std::string encryptFile(const std::string& plain, const Bytes& key, bool withKeyVersion = true,
                        std::size_t nonceSize = 12) {
    const Bytes nonce(nonceSize, 7);
    auto sealed = AesGcm::encrypt(key, Bytes(12, 7), Bytes(plain.begin(), plain.end()));
    // The sealed bytes are the cipher text followed by a 16 byte tag, while the file format keeps
    // the two apart.
    const Bytes cipher(sealed->begin(), sealed->end() - 16);
    const Bytes tag(sealed->end() - 16, sealed->end());
    return std::string("ENC:v1:") + (withKeyVersion ? "kv3:" : "") + base64Encode(nonce) + ":" + base64Encode(cipher) +
           ":" + base64Encode(tag);
}

class ResponseFilesTest : public ::testing::Test {
protected:
    // Loading finishes through the event loop, so the loop has to run here before the value is
    // read; a plain blocking wait on this thread would not turn it.
    std::optional<Json> load(const fs::path& path, std::optional<std::int64_t> ws = std::nullopt) {
        auto f = manager.loadResponse(path, ws);
        EXPECT_TRUE(runEventLoopUntil([&] { return f.isReady(); }, 10000));
        return f.value();
    }

    // The manager is built from the three members before it, so they must stay declared first;
    // that order also destroys the manager before the clock and keys it was given.
    testkit::TempDir dir;
    FakeClock clock;
    FixedKeys keys;
    ResponseFileManager manager{dir.path() / "responses", &keys, clock};
};

TEST_F(ResponseFilesTest, FullFileHasMarkerMetadataLineAndBodyAndReadsBack) {
    const auto path = manager.saveResponse(response(std::string("hello")));
    // The fake clock stands still unless it is advanced, which makes the time in the file name
    // predictable.
    EXPECT_EQ(path.filename().string(), "0_" + std::to_string(clock.nowMs()) + ".json");
    const std::string text = testkit::readFile(path);
    ASSERT_TRUE(text.starts_with("LUMO_V2\n{\"statusCode\":200,\"statusMessage\":\"OK\","));
    EXPECT_TRUE(text.ends_with("}\nhello"));
    // Without extras the key is left out altogether rather than written as null or an empty list.
    EXPECT_EQ(text.find("testResults"), std::string::npos);
    auto map = load(path);
    ASSERT_TRUE(map);
    EXPECT_EQ((*map)["body"], "hello");
    EXPECT_EQ((*map)["headers"]["content-type"][0], "text/plain");
    EXPECT_EQ((*map)["durationMs"], 42);

    // A monostate body means there was none, and the loaded map then has no body key at all.
    const auto empty = manager.saveResponse(response(std::monostate{}));
    EXPECT_FALSE(load(empty)->contains("body"));
}

// What a server answered (tokens, cookies) is readable by its owner only, also in a responses
// directory an earlier version made open to everyone.
TEST_F(ResponseFilesTest, FilesAndTheirDirectoryAreForTheirOwnerOnly) {
    // Masks the mode down to the read, write and execute bits, so special bits cannot upset the
    // comparison.
    const auto own = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    const auto full = manager.saveResponse(response(std::string("{\"token\":\"t-1\"}")));
    const auto metadataOnly = manager.saveResponseMetadataOnly(response(std::string("x")));
    for (const auto& path : {full, metadataOnly}) EXPECT_EQ(own(path), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(own(dir.path() / "responses"), fs::perms::owner_all);

    // Opens the existing directory to group and others. The next save has to narrow it again, not
    // just set the mode when it first creates the directory.
    fs::permissions(dir.path() / "responses", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                  fs::perms::others_read | fs::perms::others_exec);
    const auto later = manager.saveResponse(response(std::string("later")));
    EXPECT_EQ(own(dir.path() / "responses"), fs::perms::owner_all);
    EXPECT_EQ(own(later), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(load(later)->at("body"), "later");
}

TEST_F(ResponseFilesTest, NamesStayUniqueWithinOneMillisecond) {
    std::set<fs::path> paths;
    // The clock is not advanced between the saves, so the time alone cannot tell the names apart.
    // The set would shrink below three if two saves returned the same path.
    for (int i = 0; i < 3; ++i) paths.insert(manager.saveResponse(response(std::string("b") + char('0' + i))));
    EXPECT_EQ(paths.size(), 3u);
    for (const auto& p : paths) EXPECT_EQ(load(p)->at("body").get<std::string>().size(), 2u);
}

TEST_F(ResponseFilesTest, ExtrasJsonBodiesAndMetadataOnlyFiles) {
    // One test result, an empty console list and a script time of 15 ms: the empty list is dropped
    // from the file, and the time is stored as the number 15.
    ResponseExtras extras{Json::array({{{"name", "status is 200"}, {"passed", true}}}), Json::array(), 15ms};
    const auto path = manager.saveResponse(response(Json{{"id", 1}}), extras);
    auto map = load(path);
    // A JSON body comes back as its compact text, not as a JSON object.
    EXPECT_EQ((*map)["body"], "{\"id\":1}");
    EXPECT_EQ((*map)["testResults"][0]["name"], "status is 200");
    EXPECT_FALSE(map->contains("consoleOutput"));
    EXPECT_EQ((*map)["scriptDurationMs"], 15);

    const auto meta = manager.saveResponseMetadataOnly(response(std::string("big")));
    auto metaMap = load(meta);
    EXPECT_EQ((*metaMap)["metadataOnly"], true);
    EXPECT_FALSE(metaMap->contains("body"));
}

TEST_F(ResponseFilesTest, SizeLimitIsTenMebibytesIncludingTheHeader) {
    const std::string meta = [&] {
        auto first = manager.saveResponse(response(std::string("")));
        std::string text = testkit::readFile(first);
        // With an empty body the file is the 8 byte marker line, the metadata and one newline, so
        // the metadata is the file size less 9, starting at offset 8.
        return text.substr(8, text.size() - 9);  // the metadata line
    }();
    // Leaves exactly the bytes that bring the file to the limit. The metadata measured above still
    // fits because response() sets sizeKb to 0.5 whatever the body length.
    const std::size_t room = ResponseFileManager::kMaxFileSize - meta.size() - 9;
    EXPECT_NO_THROW(manager.saveResponse(response(std::string(room, 'x'))));
    try {
        manager.saveResponse(response(std::string(room + 1, 'x')));
        FAIL();
    } catch (const ResponseTooLargeException& e) {
        // One byte over the limit still rounds to 10.00MB, so both numbers in the message look
        // alike.
        EXPECT_EQ(e.toString(), "ResponseTooLargeException: Response size 10.00MB exceeds limit of 10.0MB");
    }
}

TEST_F(ResponseFilesTest, OlderPlainJsonFilesIncludingLargeOnes) {
    std::string bigValue(150000, 'a');
    const auto small = dir.write("responses/old.json", R"({"statusCode":201,"body":{"a":[1,2]}})");
    const auto big = dir.write("responses/big.json", R"({"statusCode":200,"body":{"v":")" + bigValue + R"("}})");
    EXPECT_EQ((*load(small))["body"], R"({"a":[1,2]})");
    // The body is returned as the text {"v":"..."}, and the characters around the value add 8 to
    // its 150000.
    EXPECT_EQ((*load(big))["body"].get<std::string>().size(), bigValue.size() + 8);
    // Text that does not parse and a file that does not exist both give an empty result, not an
    // exception.
    const auto broken = dir.write("responses/broken.json", "{not json");
    EXPECT_EQ(load(broken), std::nullopt);
    EXPECT_EQ(load(dir.path() / "responses" / "missing.json"), std::nullopt);
}

TEST_F(ResponseFilesTest, EncryptedFilesTryThePreferredKeyThenTheOthers) {
    const Bytes right(32, 1), wrong(32, 2);
    const std::string plain = "LUMO_V2\n{\"statusCode\":200}\nsecret body";
    const auto file = dir.write("responses/enc.json", encryptFile(plain, right, false));
    // Workspace 5 is asked for but holds the wrong key. Its authentication tag check fails, and
    // the load must go on to key 9 to succeed.
    keys.keys = {{5, wrong}, {9, right}};
    EXPECT_EQ((*load(file, 5))["body"], "secret body");

    // This file carries the kv3: part, and its decrypted text is the older plain JSON form, so the
    // format is recognised after decryption.
    const auto kv = dir.write("responses/enc_kv.json", encryptFile(R"({"statusCode":204,"body":{"x":1}})", right));
    EXPECT_EQ((*load(kv, 9))["body"], R"({"x":1})");

    EXPECT_EQ(ResponseFileManager::decryptAesGcm(encryptFile(plain, right, false, 16), right).error().message,
              "Invalid IV size: 16");
    // Splitting at the colons gives ENC, v1, a and b, hence the 4 in the message.
    EXPECT_EQ(ResponseFileManager::decryptAesGcm("ENC:v1:a:b", right).error().message,
              "Invalid encrypted format: 4 components");
    const auto badIv = dir.write("responses/enc_iv.json", encryptFile(plain, right, false, 16));
    // The key is the right one here, so the nonce length alone makes the load give nothing.
    EXPECT_EQ(load(badIv, 9), std::nullopt);
    keys.keys.clear();
    EXPECT_EQ(load(file), std::nullopt);
}

TEST_F(ResponseFilesTest, PathsOutsideTheResponsesDirectoryAreRefused) {
    const auto outside = dir.write("elsewhere/secret.json", R"({"statusCode":200,"body":"x"})");
    // Starts with the responses directory by its spelling but leads out of it through "..", so
    // comparing path prefixes without resolving them would let it through.
    const auto sneaky = dir.path() / "responses" / ".." / "elsewhere" / "secret.json";
    EXPECT_EQ(load(outside), std::nullopt);
    EXPECT_EQ(load(sneaky), std::nullopt);
    // The refusal is silent: nothing is thrown, and the file simply stays.
    manager.deleteResponse(sneaky);
    EXPECT_TRUE(fs::exists(outside));

    const auto inside = manager.saveResponse(response(std::string("x")));
    manager.deleteResponse(inside);
    EXPECT_FALSE(fs::exists(inside));
    manager.deleteResponse(inside);  // a missing file is no error
}

// Notes the calls in order and answers with futures that are already complete, so a run can go
// through its steps while the clock is being advanced.
struct RecordingCleaner : ResponseHistoryCleaner {
    std::vector<std::string> calls;
    bool failPruning = false;
    Future<Result<void>> cleanupOldResponses(std::int64_t ws) override {
        calls.push_back("prune " + std::to_string(ws));
        return makeReadyFuture(failPruning ? Result<void>(fail("db", "locked")) : Result<void>());
    }
    Future<Result<void>> deleteOlderThan(Clock::TimePoint, std::int64_t ws) override {
        calls.push_back("older " + std::to_string(ws));
        return makeReadyFuture(Result<void>());
    }
};

TEST(ResponseCleanupServiceTest, FirstRunAfterTwoMinutesThenDailyAndRestartedByStart) {
    FakeClock clock;
    ResponseCleanupService service(clock, clock);
    auto repo = std::make_shared<RecordingCleaner>();
    service.start(repo, 3);
    clock.advance(100s);
    // By the next check 219 s have passed since the first start but 119 s since this one. Had the
    // first wait survived, calls for workspace 3 would already be recorded.
    service.start(repo, 4);  // every load of the history restarts the wait
    clock.advance(119s);
    EXPECT_TRUE(repo->calls.empty());
    clock.advance(1s);
    EXPECT_EQ(repo->calls, (std::vector<std::string>{"prune 4", "older 4"}));
    clock.advance(24h);
    // The second daily run adds another prune and older pair, which brings two calls to four.
    EXPECT_EQ(repo->calls.size(), 4u);
    repo->failPruning = true;
    clock.advance(24h);
    EXPECT_EQ(repo->calls.size(), 5u);  // a failed pruning ends that run
    service.stop();
    // Two more daily runs would fall due in this time, so an unchanged count shows that stop()
    // ended the schedule.
    clock.advance(48h);
    EXPECT_EQ(repo->calls.size(), 5u);
}

}  // namespace
}  // namespace tolvo
