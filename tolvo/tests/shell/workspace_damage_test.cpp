// A damaged local workspace database at start: the splash screen says what is wrong instead of
// waiting for ever, the file stays as it was, the MCP port opens, and "Start New Workspace" goes
// on in a new workspace beside the kept file. A damaged write-ahead log left by a killed app is
// told, a copy of it kept, and the workspace opens without it when asked.
#include <signal.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "core/mcp/mcp_server.h"
#include "data/connection.h"
#include "data/database_key_service.h"
#include "presentation/auth/account_screens.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/widgets/buttons.h"
#include "testing/event_loop_wait.h"
#include "testing/interactive_process.h"
#include "testing/process.h"
#include "tests/shell/app_fixture.h"
#include "tests/shell/small_disk.h"

namespace tolvo::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string randomBytes(std::size_t size) {
    std::mt19937 random(11);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(random());
    return out;
}

// The entries of the local database directory whose names start with `prefix` and end with `suffix`.
std::vector<fs::path> filesNamed(const fs::path& directory, const std::string& prefix, const std::string& suffix = "") {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(suffix)) out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct DamagedWorkspace : RunningApplication {
    void TearDown() override {
        stop();
        RunningApplication::TearDown();
    }
    // The local database outlives an application in this process: the next one must open it anew.
    void stop() { shutDownKeepingTabs(); }
    fs::path dataDirectory() const { return home.path() / ".local" / "share" / "tolvo"; }
    fs::path databaseFile() const { return dataDirectory() / "tolvo_local.db"; }

    // Launches the application on the damaged file and waits for the splash screen's panel.
    QWidget* launchToProblem() {
        launch();
        QWidget* problem = nullptr;
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                problem = find<QWidget>(QStringLiteral("splashProblem"));
                return problem != nullptr && problem->isVisible();
            },
            30000))
            << "the splash screen shows no problem; the session is in " << authStateName(app->holders().auth->state());
        return problem;
    }
    const LocalModeFailed& failure() const { return std::get<LocalModeFailed>(app->holders().auth->state()); }
    static void click(QWidget* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    QString buttonText(const char* name) const {
        auto* button = find<ButtonWidget>(QString::fromLatin1(name));
        return button ? button->props().text : QString();
    }
    bool workspaceLoaded() const {
        return std::holds_alternative<CurrentWorkspaceLoaded>(app->holders().currentWorkspace->state());
    }
};

TEST_F(DamagedWorkspace, ADatabaseThatDoesNotOpenIsShownKeptAsItIsAndANewWorkspaceStartsBesideIt) {
    const struct {
        const char* name;
        std::function<void(const fs::path&, const std::string& bytes)> damage;
        const char* reason;
    } cases[] = {
        {"empty", [](const fs::path& file, const std::string&) { testkit::writeFile(file, ""); },
         "the file is empty (0 bytes)"},
        {"cut to half",
         [](const fs::path& file, const std::string& bytes) {
             testkit::writeFile(file, bytes.substr(0, bytes.size() / 2));
         },
         "its content is damaged"},
        {"random bytes",
         [](const fs::path& file, const std::string& bytes) { testkit::writeFile(file, randomBytes(bytes.size())); },
         "it is not a database"},
        // Taken for an unencrypted database, it is checked before it is converted.
        {"the header of an unencrypted database, then garbage",
         [](const fs::path& file, const std::string& bytes) {
             testkit::writeFile(file, std::string("SQLite format 3\0", 16) + randomBytes(bytes.size() - 16));
         },
         "it starts as an unencrypted SQLite database, but"},
        {"a directory",
         [](const fs::path& file, const std::string&) {
             fs::remove(file);
             fs::create_directory(file);
         },
         "a directory is at its path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dataDirectory());
        start();  // a real workspace database, written and closed
        stop();
        ASSERT_TRUE(fs::is_regular_file(databaseFile()));
        c.damage(databaseFile(), testkit::readFile(databaseFile()));
        const std::string damaged = fs::is_regular_file(databaseFile()) ? testkit::readFile(databaseFile()) : "";

        QWidget* problem = launchToProblem();
        ASSERT_NE(problem, nullptr);
        EXPECT_TRUE(failure().reason.starts_with(c.reason)) << failure().reason;
        EXPECT_TRUE(filesNamed(dataDirectory(), "tolvo_local.db.").empty()) << "a conversion was begun";
        EXPECT_EQ(failure().problem, LocalModeProblem::damaged);
        auto* message = find<QLabel>(QStringLiteral("splashProblemMessage"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), SplashScreen::problemMessage(failure()));
        EXPECT_TRUE(message->text().contains(QString::fromStdString(databaseFile().string())));
        EXPECT_FALSE(find<QWidget>(QStringLiteral("splashStatus"))->isVisible()) << "still initializing";
        EXPECT_EQ(buttonText("splashProblemFirst"), QStringLiteral("Start New Workspace"));
        EXPECT_EQ(buttonText("splashProblemSecond"), QStringLiteral("Try Again"));
        EXPECT_TRUE(runEventLoopUntil([] { return mcp::McpServer::instance().isRunning(); }, 10000))
            << "the MCP port stays shut";
        if (fs::is_regular_file(databaseFile())) {
            EXPECT_EQ(testkit::readFile(databaseFile()), damaged) << "the damaged file was written to";
        }

        click(find<QWidget>(QStringLiteral("splashProblemFirst")));
        ASSERT_TRUE(runEventLoopUntil([&] { return workspaceLoaded(); }, 30000));
        const auto kept = filesNamed(dataDirectory(), "tolvo_local.damaged-", ".db");
        ASSERT_EQ(kept.size(), 1u);
        if (fs::is_regular_file(kept[0])) {
            EXPECT_EQ(testkit::readFile(kept[0]), damaged);
        } else {
            EXPECT_TRUE(fs::is_directory(kept[0]));
        }
        EXPECT_TRUE(fs::is_regular_file(databaseFile())) << "no new database beside the kept one";
        stop();
    }
}

// A failure that is no damage (here: a database of this device whose workspaces table is
// gone) ends on the same screen, saying what went wrong, with a way to try again and none to
// set the workspace aside.
TEST_F(DamagedWorkspace, AnyOtherFailureOfTheStartIsNamedOnTheScreen) {
    start();
    const std::string key = DatabaseKeyService::instance().getOrCreateWorkspaceKey(WorkspaceType::local, "local");
    stop();
    {
        auto connection = db::Connection::open(databaseFile());
        connection.execute("PRAGMA key = " + DatabaseKeyService::rawKeyLiteral(key) + ";");
        connection.execute("DROP TABLE workspaces;");
    }
    ASSERT_NE(launchToProblem(), nullptr);
    EXPECT_EQ(failure().problem, LocalModeProblem::failed);
    EXPECT_NE(failure().reason.find("no such table: workspaces"), std::string::npos) << failure().reason;
    EXPECT_EQ(find<QLabel>(QStringLiteral("splashProblemMessage"))->text(), SplashScreen::problemMessage(failure()));
    EXPECT_EQ(buttonText("splashProblemFirst"), QStringLiteral("Try Again"));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("splashProblemSecond"))->isVisible());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("splashStatus"))->isVisible()) << "still initializing";

    // The keyboard is on "Try Again" (its ring shows), and Return tries again: the start runs
    // once more and ends on the same screen, the button still holding the keyboard.
    auto* again = find<ButtonWidget>(QStringLiteral("splashProblemFirst"));
    ASSERT_TRUE(runEventLoopUntil([&] { return again->hasFocus(); }, 10000))
        << "the keyboard is on "
        << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "nothing");
    std::vector<std::string> seen;
    auto listening = app->holders().auth->listen([&](const AuthState& state) { seen.push_back(authStateName(state)); });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return seen.size() >= 2 && std::holds_alternative<LocalModeFailed>(app->holders().auth->state()); },
        30000))
        << ::testing::PrintToString(seen);
    EXPECT_NE(seen.front(), authStateName(LocalModeFailed{})) << "Return did not start again";
    EXPECT_TRUE(runEventLoopUntil([&] { return again->hasFocus(); }, 10000));
}

// A disk that is full, or a file another program holds, is no damage: the screen says which, offers
// only to try again, and sets nothing aside; once the cause is gone, Try Again opens the workspace
// with everything it held.
TEST_F(DamagedWorkspace, AFullDiskAtStartIsNamedAndTryAgainOpensTheWholeWorkspaceOnceThereIsRoom) {
    SmallDisk disk(dataDirectory());
    if (!disk.mounted()) GTEST_SKIP() << "a small file system needs root: " << disk.whyNotMounted();
    start();
    const auto kept = app->services().collections->insertNode("Kept", "collection", workspaceId(), std::nullopt);
    stop();
    disk.fill();

    ASSERT_NE(launchToProblem(), nullptr);
    EXPECT_EQ(failure().problem, LocalModeProblem::diskFull) << failure().reason;
    EXPECT_EQ(find<QLabel>(QStringLiteral("splashProblemTitle"))->text(), QStringLiteral("The disk is full"));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("splashProblemMessage"))->text().contains(QStringLiteral("is full")));
    EXPECT_EQ(buttonText("splashProblemFirst"), QStringLiteral("Try Again"));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("splashProblemSecond"))->isVisible()) << "a way to set it aside";
    // Tried again while the disk is still full: the same answer.
    click(find<QWidget>(QStringLiteral("splashProblemFirst")));
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            const auto* failed = std::get_if<LocalModeFailed>(&app->holders().auth->state());
            return failed && failed->problem == LocalModeProblem::diskFull;
        },
        30000));
    EXPECT_TRUE(filesNamed(dataDirectory(), "tolvo_local.damaged-").empty()) << "the workspace was set aside";

    disk.makeRoom();
    click(find<QWidget>(QStringLiteral("splashProblemFirst")));
    ASSERT_TRUE(runEventLoopUntil([&] { return workspaceLoaded(); }, 30000));
    const auto node = app->services().collections->getNodeById(kept);
    ASSERT_TRUE(node.has_value()) << "the workspace opened without its collection";
    EXPECT_EQ(node->name, "Kept");
    EXPECT_TRUE(filesNamed(dataDirectory(), "tolvo_local.damaged-").empty());
}

TEST_F(DamagedWorkspace, AFileLockedByAnotherProgramIsNamedAndTryAgainOpensItOnceItIsLetGo) {
    start();
    const auto kept = app->services().collections->insertNode("Kept", "collection", workspaceId(), std::nullopt);
    stop();
    // Another program holds a write lock on the whole file, as a backup or sync tool may.
    auto locker =
        std::make_unique<testkit::InteractiveProcess>(std::vector<std::string>{"/usr/bin/python3", "-c",
                                                                               "import fcntl, sys, time\n"
                                                                               "f = open(sys.argv[1], 'r+b')\n"
                                                                               "fcntl.lockf(f, fcntl.LOCK_EX)\n"
                                                                               "print('locked', flush=True)\n"
                                                                               "time.sleep(600)\n",
                                                                               databaseFile().string()});
    ASSERT_EQ(locker->readLine(), std::optional<std::string>("locked")) << locker->errorText();

    ASSERT_NE(launchToProblem(), nullptr);
    EXPECT_EQ(failure().problem, LocalModeProblem::busy) << failure().reason;
    EXPECT_EQ(find<QLabel>(QStringLiteral("splashProblemTitle"))->text(),
              QStringLiteral("Your workspace is in use by another program"));
    const QString message = find<QLabel>(QStringLiteral("splashProblemMessage"))->text();
    EXPECT_TRUE(message.contains(QStringLiteral("locked by another program"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromStdString(databaseFile().string())));
    EXPECT_EQ(buttonText("splashProblemFirst"), QStringLiteral("Try Again"));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("splashProblemSecond"))->isVisible()) << "a way to set it aside";
    EXPECT_TRUE(filesNamed(dataDirectory(), "tolvo_local.damaged-").empty());

    locker.reset();  // the other program ends, and its lock with it
    click(find<QWidget>(QStringLiteral("splashProblemFirst")));
    ASSERT_TRUE(runEventLoopUntil([&] { return workspaceLoaded(); }, 30000));
    const auto node = app->services().collections->getNodeById(kept);
    ASSERT_TRUE(node.has_value());
    EXPECT_EQ(node->name, "Kept");
}

// The `tolvo` program of the build on this profile, as another process.
testkit::InteractiveProcess::Env childProfile(const testkit::TempDir& home) {
    return {{"HOME", home.path().string()},           {"XDG_DATA_HOME", std::nullopt},
            {"XDG_CONFIG_HOME", std::nullopt},        {"XDG_RUNTIME_DIR", std::nullopt},
            {"APPDATA", home.path().string()},        {"QT_QPA_PLATFORM", "offscreen"},
            {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
}

TEST_F(DamagedWorkspace, ADamagedLogLeftByAKilledAppIsToldAndCopiedAndTheWorkspaceOpensWithoutIt) {
    {
        // Killed once its workspace is open and the MCP port announced: what it wrote is in the log.
        testkit::InteractiveProcess killed(tolvoCommand(), childProfile(home));
        ASSERT_TRUE(killed.waitForFile(home.path() / "Tolvo" / "mcp.port", 60s)) << killed.errorText();
        ::kill(killed.pid(), SIGKILL);
        ASSERT_EQ(killed.wait(), -1);
    }
    const fs::path wal = databaseFile().string() + "-wal";
    ASSERT_TRUE(fs::exists(wal) && fs::file_size(wal) > 32) << "nothing was left in the log";
    std::string log = testkit::readFile(wal);
    log.replace(0, 32, randomBytes(32));
    testkit::writeFile(wal, log);
    const std::string database = testkit::readFile(databaseFile());

    ASSERT_NE(launchToProblem(), nullptr);
    EXPECT_EQ(failure().problem, LocalModeProblem::damagedLog);
    EXPECT_EQ(failure().reason, "its header is not that of a write-ahead log");
    EXPECT_EQ(find<QLabel>(QStringLiteral("splashProblemTitle"))->text(), SplashScreen::problemTitle(failure()));
    EXPECT_EQ(buttonText("splashProblemFirst"), QStringLiteral("Open Without Recent Changes"));
    EXPECT_EQ(buttonText("splashProblemSecond"), QStringLiteral("Start New Workspace"));
    const auto kept = filesNamed(dataDirectory(), "tolvo_local.db-wal.damaged-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(fs::path(failure().keptLog), kept[0]);
    EXPECT_EQ(testkit::readFile(kept[0]), log);
    EXPECT_EQ(testkit::readFile(wal), log) << "the damaged log was changed before the user answered";
    EXPECT_EQ(testkit::readFile(databaseFile()), database);

    click(find<QWidget>(QStringLiteral("splashProblemFirst")));
    ASSERT_TRUE(runEventLoopUntil([&] { return workspaceLoaded(); }, 30000));
    EXPECT_EQ(testkit::readFile(kept[0]), log) << "the copy is kept";
}

}  // namespace
}  // namespace tolvo::testing
