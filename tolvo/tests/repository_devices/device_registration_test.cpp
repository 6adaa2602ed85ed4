#include <gtest/gtest.h>

#include "repository/devices/auth_database_node_ids.h"
#include "repository/devices/device_repository.h"
#include "repository/devices/device_sign_in_step.h"
#include "testing/fake_backend_device_routes.h"
#include "testing/signed_in_account.h"

namespace tolvo {
namespace {

using nlohmann::json;

// A signed-in user's account database and backend client, with the device endpoint.
class DeviceRegistrationTest : public ::testing::Test, protected testkit::SignedInAccount {
protected:
    DeviceRegistrationTest() {
        SnowflakeIDGenerator::install(nullptr);
        platform.device = DeviceInformation{"machine-1", "ada-laptop", "Windows", "10.0 Build 22631", "ada-laptop"};
        platform.package = PackageInfo{"0.8.1", "57"};
    }
    ~DeviceRegistrationTest() override { SnowflakeIDGenerator::install(nullptr); }

    std::vector<db::auth::DeviceRegistration> rows() { return db->deviceRegistrations().select(); }
    std::optional<std::int64_t> storedNodeId() { return db->getCurrentUser()->nodeId; }

    testkit::FakeDevices devices{backend};
    FixedPlatformInfo platform;
    std::shared_ptr<DeviceApiService> api = std::make_shared<DeviceApiService>(client);
    DeviceRepository repository{api, db, tokens, platform, clock};
    AuthDatabaseNodeIds nodeIds{db};
};

TEST_F(DeviceRegistrationTest, EachSignInRegistersTheSameDeviceAndKeepsOneRowWithTheNodeId) {
    signIn();
    devices.setNextNodeId(42);
    ASSERT_FALSE(credentials.peek(AuthTokenRepository::kDeviceUuidKey));

    auto first = repository.ensureDeviceRegistered();
    ASSERT_TRUE(first.has_value()) << failureText(first.error());
    EXPECT_EQ(*first, 42);
    const auto uuid = credentials.peek(AuthTokenRepository::kDeviceUuidKey);
    ASSERT_TRUE(uuid && !uuid->empty());

    const auto sent = backend.requestsTo("POST", "/api/v0/devices");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(json::parse(sent[0].body), (json{{"device_id", *uuid},
                                               {"device_type", "desktop"},
                                               {"os", "Windows"},
                                               {"os_version", "11"},
                                               {"app_version", "0.8.1+57"},
                                               {"device_name", "ada-laptop"}}));
    EXPECT_EQ(sent[0].header("X-Device-ID"), "sync-device-1");

    ASSERT_EQ(rows().size(), 1u);
    const auto row = rows()[0];
    EXPECT_EQ(row.userId, user.id);
    EXPECT_EQ(row.deviceUuid, *uuid);
    EXPECT_EQ(row.nodeId, 42);
    EXPECT_EQ(row.osVersion, "11");
    EXPECT_EQ(row.registeredAt.secondsSinceEpoch(), 1767323045);  // 2026-01-02T03:04:05Z
    EXPECT_EQ(row.lastUsedAt->secondsSinceEpoch(), db::DateTime::fromTimePoint(clock.now()).secondsSinceEpoch());
    EXPECT_EQ(storedNodeId(), 42);

    // A second sign-in: the backend renumbers the registration of the same UUID.
    signIn();
    devices.renumberNextRegistration();
    auto second = repository.ensureDeviceRegistered();
    ASSERT_TRUE(second.has_value()) << failureText(second.error());
    EXPECT_EQ(*second, 42);
    EXPECT_EQ(credentials.peek(AuthTokenRepository::kDeviceUuidKey), uuid);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_NE(rows()[0].id, row.id);
    EXPECT_EQ(storedNodeId(), 42);
}

TEST_F(DeviceRegistrationTest, WithoutASignedInUserNothingIsSent) {
    auto outcome = repository.ensureDeviceRegistered();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(std::get<Error>(outcome.error()), (Error{"state", "No user logged in. Cannot register device."}));
    EXPECT_TRUE(backend.requestsTo("POST", "/api/v0/devices").empty());
}

struct AnswerCase {
    const char* name;
    int status;
    json body;
    std::optional<BackendException> expected;  // none: accepted
};

TEST_F(DeviceRegistrationTest, AnswersMapToTheRegistrationOrOneBackendError) {
    const json device = {{"id", 9},
                         {"device_id", "u-1"},
                         {"node_id", 7},
                         {"device_type", "desktop"},
                         {"os", "Windows"},
                         {"os_version", "11"},
                         {"app_version", "1+1"},
                         {"device_name", "pc"},
                         {"is_active", true},
                         {"registered_at", "2026-01-01T00:00:00Z"},
                         {"last_active", "2026-01-01T00:00:00Z"}};
    const json ok = {{"success", true}, {"data", {{"device", device}, {"message", "ok"}}}};
    json missingKey = ok;
    missingKey["data"]["device"].erase("node_id");
    const std::vector<AnswerCase> cases = {
        {"201 accepted", 201, ok, std::nullopt},
        {"200 accepted", 200, ok, std::nullopt},
        {"200 refused",
         200,
         {{"success", false}, {"error", "Device limit reached"}},
         AuthException("Device limit reached")},
        {"4xx answer", 409, {{"success", false}, {"error", "Duplicate"}}, AuthException("Duplicate")},
        {"503 without error", 503, {{"success", false}}, ServerException("Device registration failed")},
        {"503 with empty error",
         503,
         {{"success", false}, {"error", ""}},
         ServerException("Request failed. Please try again.")},
        {"500 with error", 500, {{"error", "db down"}}, ServerException("db down")},
        {"missing key", 200, missingKey, ServerException("Failed to register device. Please try again.")},
        {"text body", 200, "not json", ServerException("Failed to register device. Please try again.")},
    };
    signIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.respondWith("POST", "/api/v0/devices", c.status, c.body);
        auto outcome = api->registerDevice({"u-1", "desktop", "Windows", "11", "1+1", "pc"});
        if (!c.expected) {
            ASSERT_TRUE(outcome.has_value()) << outcome.error().toString();
            EXPECT_EQ(outcome->data.device, DeviceRegistrationData::fromJson(device));
            EXPECT_EQ(json(outcome->toJson()), ok);
        } else {
            ASSERT_FALSE(outcome.has_value());
            EXPECT_EQ(outcome.error(), *c.expected);
        }
    }
}

TEST(DeviceApiServiceErrors, TransportErrorsMapByStatus) {
    struct Case {
        std::optional<int> status;
        json body;
        BackendException expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, nullptr, NetworkException("Connection error. Please check your internet connection.")},
        {400, {{"error", "Bad device"}}, ValidationException("Bad device")},
        {409, json::object(), ValidationException("Device registration failed")},
        {401, {{"error", "Token refresh failed"}}, AuthException("Token refresh failed")},
        {403, {{"error", ""}}, ValidationException("Access denied.")},
        {404, {{"error", ""}}, NotFoundException("Resource not found.")},
        {502, "gateway down", ServerException("Device registration failed")},
    };
    for (const auto& c : cases) {
        BackendError error{BackendErrorKind::badResponse, "failed", {}, std::nullopt, {}};
        if (c.status) {
            BackendResponse response;
            response.statusCode = *c.status;
            response.data = c.body;
            error.response = response;
        } else {
            error.kind = BackendErrorKind::connectionError;
        }
        EXPECT_EQ(DeviceApiService::handleDioError(error), c.expected) << (c.status ? *c.status : 0);
    }
}

TEST_F(DeviceRegistrationTest, AnUnreachableBackendIsANetworkError) {
    signIn();
    const std::string closed = [] {
        testkit::FakeBackend gone;
        return gone.baseUrl();
    }();
    DeviceApiService unreachable(makeClient(closed));
    auto outcome = unreachable.registerDevice({"u-1", "desktop", "Windows", "11", "1+1", "pc"});
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), NetworkException("Connection error. Please check your internet connection."));
}

TEST_F(DeviceRegistrationTest, ARegistrationTimeThatIsNoTimeWritesNothing) {
    signIn();
    backend.route(
        "POST", "/api/v0/devices",
        [](testkit::FakeBackend&, testkit::FakeBackend::Call& call) {
            testkit::FakeBackend::sendJson(call.response, 201,
                                           testkit::FakeBackend::envelope({{"device",
                                                                            {{"id", 1},
                                                                             {"device_id", "u"},
                                                                             {"node_id", 3},
                                                                             {"device_type", "desktop"},
                                                                             {"os", "Windows"},
                                                                             {"os_version", "11"},
                                                                             {"app_version", "1"},
                                                                             {"device_name", "pc"},
                                                                             {"is_active", true},
                                                                             {"registered_at", "yesterday"},
                                                                             {"last_active", "now"}}},
                                                                           {"message", "ok"}}));
        },
        true);
    auto outcome = repository.ensureDeviceRegistered();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(std::get<Error>(outcome.error()).code, "format");
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(storedNodeId(), std::nullopt);
}

TEST_F(DeviceRegistrationTest, SignInSetsTheIdGeneratorUpWithTheRegisteredNodeId) {
    signIn();
    devices.setNextNodeId(17);
    EXPECT_EQ(registerDeviceAfterSignIn(repository, nodeIds), 17);
    EXPECT_EQ(SnowflakeIDGenerator::instance()->nodeId(), 17);
    EXPECT_EQ(storedNodeId(), 17);

    // Restart: the generator comes back from the users row.
    SnowflakeIDGenerator::install(nullptr);
    EXPECT_TRUE(SnowflakeIDGenerator::initializeFromAuthDB(nodeIds));
    EXPECT_EQ(SnowflakeIDGenerator::instance()->nodeId(), 17);
}

TEST_F(DeviceRegistrationTest, AFailedRegistrationLeavesTheSignInWithNodeZero) {
    signIn();
    backend.respondWith("POST", "/api/v0/devices", 503, {{"success", false}});
    EXPECT_EQ(registerDeviceAfterSignIn(repository, nodeIds), std::nullopt);
    EXPECT_EQ(SnowflakeIDGenerator::instance()->nodeId(), 0);
    EXPECT_EQ(storedNodeId(), 0);
}

}  // namespace
}  // namespace tolvo
