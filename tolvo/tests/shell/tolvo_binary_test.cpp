// The real tolvo program: a first start on a fresh profile opens the local workspace; a second
// start hands its link to the running one, which shows its window, and ends; two starts at the same
// moment leave one instance; asked to end by a signal, it ends cleanly with all it wrote in the
// database file itself.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <QSettings>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "app_fixture.h"
#include "core/auth/single_instance.h"
#include "data/database_key_service.h"
#include "data/workspace_files.h"
#include "testing/event_loop_wait.h"
#include "testing/interactive_process.h"
#include "testing/process.h"
#include "testing/temp_dir.h"
#include "testing/wait_scale.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

testkit::InteractiveProcess::Env profile(const testkit::TempDir& home) {
    return {{"HOME", home.path().string()},
            {"XDG_DATA_HOME", std::nullopt},
            {"XDG_CONFIG_HOME", (home.path() / ".config").string()},
            {"XDG_RUNTIME_DIR", std::nullopt},
            {"APPDATA", std::nullopt},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
}

std::string header(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string head(16, '\0');
    in.read(head.data(), 16);
    return head.substr(0, static_cast<std::size_t>(in.gcount()));
}

TEST(TolvoBinary, AFirstStartOpensTheEncryptedLocalWorkspaceAndASecondStartHandsOverItsLink) {
    testkit::TempDir home;
    const auto env = profile(home);
    testkit::InteractiveProcess first(testing::tolvoCommand(), env);

    const auto localDb = home.path() / ".local" / "share" / "tolvo" / "tolvo_local.db";
    ASSERT_TRUE(first.waitForFile(localDb, 60s)) << first.errorText();
    EXPECT_NE(header(localDb), std::string("SQLite format 3\0", 16)) << "the local workspace is stored in the clear";
    EXPECT_FALSE(first.wait(0ms).has_value()) << "the first instance ended: " << first.errorText();

    testkit::ProcessOptions options;
    options.env = env;
    options.timeout = 30s;
    const auto second = testkit::runProcess(testing::tolvoCommand({"tolvo://auth/reset-password?token=abc"}), options);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_FALSE(second.timedOut);
    EXPECT_FALSE(first.wait(0ms).has_value()) << "the running instance must stay";
}

TEST(TolvoBinary, TwoStartsAtTheSameMomentLeaveOneInstanceOnTheProfile) {
    testkit::TempDir home;
    const auto env = profile(home);
    const auto argv = testing::tolvoCommand();
    testkit::InteractiveProcess a(argv, env);
    testkit::InteractiveProcess b(argv, env);

    // One of them hands over to the other and ends with success.
    std::optional<int> aEnded, bEnded;
    const auto until = std::chrono::steady_clock::now() + testkit::scaled(90s);
    while (!aEnded && !bEnded && std::chrono::steady_clock::now() < until) {
        aEnded = a.wait(100ms);
        if (!aEnded) bEnded = b.wait(100ms);
    }
    ASSERT_TRUE(aEnded || bEnded) << "both still run\n" << a.errorText() << "\n" << b.errorText();
    EXPECT_EQ(aEnded ? *aEnded : *bEnded, 0) << (aEnded ? a.errorText() : b.errorText());
    auto& survivor = aEnded ? b : a;
    EXPECT_FALSE(survivor.wait(3s).has_value()) << "the instance that won ended: " << survivor.errorText();
}

// The application in this process is the profile's instance, away from the screen; the real
// program started on the same profile brings its window back.
struct SecondStart : testing::RunningApplication {
    std::unique_ptr<SingleInstance> instance;

    void SetUp() override {
        RunningApplication::SetUp();
        instance = std::make_unique<SingleInstance>(applicationSupportDirectory());
        ASSERT_TRUE(instance->acquire());
        linkServerName = instance->serverName();
    }
    void TearDown() override {
        RunningApplication::TearDown();
        instance.reset();
    }
    // Runs the program on this profile while this process's loop runs; its exit code.
    std::optional<int> startAgain() {
        testkit::InteractiveProcess second(testing::tolvoCommand(), profile(home));
        std::optional<int> code;
        runEventLoopUntil([&] { return (code = second.wait(0ms)).has_value(); }, 60000);
        return code;
    }
};

TEST_F(SecondStart, ASecondStartRestoresTheMinimisedOrHiddenWindowAndEnds) {
    start();
    const std::vector<std::pair<const char*, std::function<void(QWidget*)>>> away = {
        {"minimised", [](QWidget* w) { w->showMinimized(); }},
        {"in the tray", [](QWidget* w) { w->hide(); }},
    };
    for (const auto& [how, send] : away) {
        send(window());
        ASSERT_TRUE(runEventLoopUntil([&] { return window()->isMinimized() || !window()->isVisible(); }, 5000)) << how;
        EXPECT_EQ(startAgain(), 0) << how;
        // In front: the platform's focus window is this window's (the offscreen platform keeps
        // it through a hide, so the widget side may not call it active again).
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                return window()->isVisible() && !window()->isMinimized() &&
                       QGuiApplication::focusWindow() == window()->windowHandle();
            },
            10000))
            << how << ": visible " << window()->isVisible() << ", minimised " << window()->isMinimized();
    }
}

TEST(TolvoBinary, EndedBySignalItExitsCleanlyAndItsDatabaseFileAloneHoldsTheWorkspace) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        testkit::TempDir home;
        testkit::InteractiveProcess app(testing::tolvoCommand(), profile(home));
        // The port is announced once the workspace is loaded.
        ASSERT_TRUE(app.waitForFile(home.path() / ".config" / "Tolvo" / "mcp.port", 60s)) << app.errorText();
        ::kill(app.pid(), signal);
        EXPECT_EQ(app.wait(30s), 0) << app.errorText();

        const auto localDb = home.path() / ".local" / "share" / "tolvo" / "tolvo_local.db";
        const std::filesystem::path wal = localDb.string() + "-wal";
        EXPECT_TRUE(!std::filesystem::exists(wal) || std::filesystem::file_size(wal) == 0)
            << std::filesystem::file_size(wal) << " bytes left in the write-ahead log";
        // A copy of the file without its log opens and holds the workspace the app made.
        const auto alone = home.path() / "alone.db";
        std::filesystem::copy_file(localDb, alone);
        auto db = DatabaseKeyService::openEncrypted(
            alone, DatabaseKeyService::instance().getOrCreateWorkspaceKey(WorkspaceType::local, "local"));
        const auto names = db.query("SELECT name FROM workspaces");
        ASSERT_EQ(names.rows.size(), 1u);
        EXPECT_EQ(std::get<std::string>(names.rows[0][0]), "My Workspace");
    }
}

// A settings file whose shortcuts, theme and import history each hold an object of 200,000
// members (hand-edited or damaged): the application comes up on it (its MCP port is announced once
// the workspace is loaded, with the window up), and a SIGTERM then ends it cleanly. How soon its
// first frame shows is measured in bench/startup_exec.
TEST(TolvoBinary, ASettingsFileWithValuesOfTwoHundredThousandMembersAnnouncesItsPortAndEndsOnASignal) {
    testkit::TempDir home;
    auto members = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "\"member" + std::to_string(i) + "\":\"Ctrl+" + std::to_string(i) + "\",";
        return text;
    };
    const auto wide = members(200000);
    std::filesystem::create_directories(home.path() / ".config" / "Tolvo");
    {
        QSettings conf(QString::fromStdString((home.path() / ".config" / "Tolvo" / "Tolvo.conf").string()),
                       QSettings::IniFormat);
        conf.setValue(
            QStringLiteral("tolvo_keyboard_shortcuts"),
            QString::fromStdString(R"({"enabled":true,"bindings":{)" + wide + R"("closeTab":"Ctrl+Alt+W"}})"));
        conf.setValue(QStringLiteral("lumo_theme_config"), QString::fromStdString("{" + wide + R"("themeMode":2})"));
        conf.setValue(QStringLiteral("import_history"), QString::fromStdString("[{" + wide + R"("importId":"x"}])"));
        conf.sync();
        ASSERT_EQ(conf.status(), QSettings::NoError);
    }
    testkit::InteractiveProcess app(testing::tolvoCommand(), profile(home));
    ASSERT_TRUE(app.waitForFile(home.path() / ".config" / "Tolvo" / "mcp.port", 120s)) << app.errorText();
    ::kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(30s), 0) << app.errorText();
}

// More instances at once than the product has MCP ports, as a parallel run of the suite starts:
// each listens on a port of its own, announced in its own profile, and a client at that port
// reaches that instance.
TEST(TolvoBinary, ManyInstancesAtOnceEachAnswerMcpClientsOnThePortTheyAnnounce) {
    constexpr int kInstances = 12;
    std::vector<std::unique_ptr<testkit::TempDir>> homes;
    std::vector<std::unique_ptr<testkit::InteractiveProcess>> apps;
    for (int i = 0; i < kInstances; ++i) {
        homes.push_back(std::make_unique<testkit::TempDir>());
        apps.push_back(std::make_unique<testkit::InteractiveProcess>(testing::tolvoCommand(), profile(*homes.back())));
    }
    std::set<int> ports;
    for (int i = 0; i < kInstances; ++i) {
        SCOPED_TRACE(i);
        const auto file = homes[i]->path() / ".config" / "Tolvo" / "mcp.port";
        ASSERT_TRUE(apps[i]->waitForFile(file, 120s)) << apps[i]->errorText();
        std::ifstream in(file);
        int port = 0;
        long pid = 0;
        in >> port >> pid;
        EXPECT_EQ(pid, apps[i]->pid());
        EXPECT_TRUE(port < 52452 || port > 52461) << port << " is one of the ports a running Tolvo of the user takes";
        ports.insert(port);

        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30s);
        const auto health = client.Get("/health");
        ASSERT_TRUE(health) << httplib::to_string(health.error());
        const auto answer = nlohmann::json::parse(health->body);
        EXPECT_EQ(answer["pid"], apps[i]->pid()) << health->body;
        EXPECT_EQ(answer["port"], port) << health->body;
    }
    EXPECT_EQ(ports.size(), static_cast<std::size_t>(kInstances));
}

}  // namespace
}  // namespace tolvo
