// A profile that can be read but not written: a data folder or a workspace database without
// write permission. The start ends on a screen that says which folder or file cannot be
// written, at once and without waiting for another instance; nothing is opened read-only to
// fail at the first save; and once the permission is back, "Try Again" opens the workspace.
//
// Root writes whatever the permissions say: run as root (as CI runs the suite), each test runs
// itself again as root without the powers that override the permissions, which then bind it as
// they bind any user.
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QLabel>
#include <filesystem>

#include "presentation/auth/account_screens.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/widgets/buttons.h"
#include "testing/event_loop_wait.h"
#include "testing/interactive_process.h"
#include "testing/process.h"
#include "tests/shell/app_fixture.h"

namespace tolvo::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// True when this test ran again in a child bound by the permissions and passed there; the caller
// then returns. False when the permissions already bind this process: the test runs here. Root
// is bound by them once it has lost the powers that override them (CAP_DAC_OVERRIDE, CAP_FOWNER);
// the child stays root otherwise, so it reaches the build tree and its programs wherever the
// checkout is, also under a folder that only root may enter.
bool ranBoundByThePermissions() {
    if (::geteuid() != 0 || ::prctl(PR_CAPBSET_READ, CAP_DAC_OVERRIDE, 0, 0, 0) != 1) return false;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    const auto self = fs::read_symlink("/proc/self/exe");
    const auto result =
        testkit::runProcess({"/usr/bin/setpriv", "--bounding-set=-dac_override,-fowner",
                             "--inh-caps=-dac_override,-fowner", "--", self.string(), "--gtest_filter=" + filter},
                            {.input = {},
                             .env = {{"XDG_RUNTIME_DIR", std::nullopt}, {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}},
                             .workingDirectory = std::nullopt,
                             .timeout = std::chrono::minutes(3)});
    EXPECT_EQ(result.exitCode, 0) << "bound by the permissions:\n" << result.out << result.err;
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
    return true;
}

struct ReadOnlyProfile : RunningApplication {
    void TearDown() override {
        // The temporary profile is removed as it was made: writable.
        std::error_code ignored;
        fs::permissions(dataDirectory(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::permissions(databaseFile(), fs::perms::owner_write, fs::perm_options::add, ignored);
        if (app) shutDownKeepingTabs();
        RunningApplication::TearDown();
    }
    fs::path dataDirectory() const { return home.path() / ".local" / "share" / "tolvo"; }
    fs::path databaseFile() const { return dataDirectory() / "tolvo_local.db"; }

    // A local workspace written and closed, as a first start leaves it.
    void makeWorkspace() {
        start();
        shutDownKeepingTabs();
        ASSERT_TRUE(fs::is_regular_file(databaseFile()));
    }
    QWidget* launchToProblem() {
        launch();
        QWidget* problem = nullptr;
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                problem = find<QWidget>(QStringLiteral("splashProblem"));
                return problem != nullptr && problem->isVisible();
            },
            30000))
            << "no problem shown; the session is in " << authStateName(app->holders().auth->state());
        return problem;
    }
    const LocalModeFailed* failure() const { return std::get_if<LocalModeFailed>(&app->holders().auth->state()); }
    ButtonWidget* button(const char* name) const { return find<ButtonWidget>(QString::fromLatin1(name)); }
    bool workspaceLoaded() const {
        return std::holds_alternative<CurrentWorkspaceLoaded>(app->holders().currentWorkspace->state());
    }
};

TEST_F(ReadOnlyProfile, AFolderOrADatabaseThatCannotBeWrittenIsNamedAndTryAgainOpensItOnceItCanBe) {
    if (ranBoundByThePermissions()) return;
    const struct {
        const char* name;
        fs::path target;
        fs::perms readOnly;
        LocalModeProblem problem;
    } cases[] = {
        {"a read-only data folder", dataDirectory(), fs::perms::owner_read | fs::perms::owner_exec,
         LocalModeProblem::folderNotWritable},
        {"a read-only database file", databaseFile(), fs::perms::owner_read, LocalModeProblem::fileNotWritable},
    };
    makeWorkspace();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto writable = fs::status(c.target).permissions();
        const auto before = fs::last_write_time(databaseFile());
        fs::permissions(c.target, c.readOnly);

        ASSERT_NE(launchToProblem(), nullptr);
        ASSERT_NE(failure(), nullptr);
        EXPECT_EQ(failure()->problem, c.problem);
        EXPECT_EQ(fs::path(failure()->file), c.target);
        EXPECT_EQ(failure()->reason, "Permission denied");
        EXPECT_EQ(find<QLabel>(QStringLiteral("splashProblemTitle"))->text(),
                  QStringLiteral("Your workspace cannot be saved"));
        const QString message = find<QLabel>(QStringLiteral("splashProblemMessage"))->text();
        EXPECT_EQ(message, SplashScreen::problemMessage(*failure()));
        EXPECT_TRUE(message.contains(QString::fromStdString(c.target.string()))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("not written")) ||
                    message.contains(QStringLiteral("cannot be written")))
            << message.toStdString();
        // The way on is to give the permission back, not a new workspace over the user's.
        EXPECT_EQ(button("splashProblemFirst")->props().text, QStringLiteral("Try Again"));
        EXPECT_FALSE(button("splashProblemSecond")->isVisible());
        EXPECT_EQ(fs::last_write_time(databaseFile()), before) << "the workspace was written to";

        fs::permissions(c.target, writable);
        QTest::mouseClick(button("splashProblemFirst"), Qt::LeftButton, Qt::NoModifier,
                          button("splashProblemFirst")->rect().center());
        ASSERT_TRUE(runEventLoopUntil([&] { return workspaceLoaded(); }, 30000));
        shutDownKeepingTabs();
    }
}

// The real program on a read-only data folder: no instance holds the profile, so it does not
// wait for one to answer; it says which folder cannot be written and shows its screen.
TEST(ReadOnlyProfileProgram, SaysAtOnceThatTheDataFolderCannotBeWrittenInsteadOfWaitingForAnotherInstance) {
    if (ranBoundByThePermissions()) return;
    testkit::TempDir home;
    const fs::path data = home.path() / ".local" / "share" / "tolvo";
    fs::create_directories(data);
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
    testkit::InteractiveProcess app(tolvoCommand(), {{"HOME", home.path().string()},
                                                     {"XDG_DATA_HOME", std::nullopt},
                                                     {"XDG_CONFIG_HOME", (home.path() / ".config").string()},
                                                     {"XDG_RUNTIME_DIR", std::nullopt},
                                                     {"QT_QPA_PLATFORM", "offscreen"},
                                                     {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}});
    EXPECT_TRUE(app.waitForError("Your workspace cannot be saved", 60s)) << app.errorText();
    const std::string said = app.errorText();
    EXPECT_NE(said.find("The profile's lock file " + (data / "tolvo.lock").string() +
                        " cannot be made: its folder cannot be written."),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("Tolvo keeps your workspace in the folder " + data.string() +
                        ", and that folder cannot be written: Permission denied."),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("already running"), std::string::npos) << said;
    EXPECT_FALSE(app.wait(0ms).has_value()) << "the program ended instead of showing its screen";
    ::kill(app.pid(), SIGTERM);
    EXPECT_TRUE(app.wait(30s).has_value());
    fs::permissions(data, fs::perms::owner_all);
}

}  // namespace
}  // namespace tolvo::testing
