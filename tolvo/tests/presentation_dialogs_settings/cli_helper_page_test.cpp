/*
 * Tests the settings page of the command-line helper and the parts beneath it: the PATH block in
 * the user's profile, the state holder's end, the rules for outdated copies and failed probes, and
 * the allow-list dialog. CliWorld joins an installation service and a CliHelperBloc over temporary
 * folders; a test adds an event or presses a button, calls settle(), then reads the state, the
 * files or the page. The service reaches the CLI and the search path through callbacks, so a test
 * can change either between checks. The dialog tests work without that world, on a hand-built
 * state and a signature reader of their own.
 */
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QLabel>
#include <QProcess>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/cli/cli_child.h"
#include "core/cli/cli_installation.h"
#include "core/cli/profile_user_path.h"
#include "core/cli/tolvo_cli.h"
#include "core/cli/windows_proxy_resolver.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/settings/cli_helper_page.h"
#include "presentation/widgets/settings/cli_whitelist_instructions_dialog.h"
#include "presentation/widgets/text_inputs.h"
#include "settings_world.h"
#include "testing/event_loop_wait.h"
#include "testing/temp_dir.h"

namespace tolvo::testing {
namespace {

namespace fs = std::filesystem;

void writeScript(const fs::path& file, const std::string& body) {
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so the file is written and closed when this statement ends. That
    // matters because Linux refuses to execute a file that is still open for writing. An existing
    // file is overwritten.
    std::ofstream(file) << "#!/bin/sh\n" << body;
    fs::permissions(file, fs::perms::owner_all);
}

// The page over the shared state holder, the real tolvo-cli (or a stand-in script) and a
// temporary install folder on a PATH of the test's own.
struct CliWorld {
    // Members are destroyed in reverse order, so the bloc ends before the service it uses, and the
    // service before the CLI and the probes that its callbacks refer to.
    FakeClock clock;
    testkit::TempDir home;
    fs::path appDir = TOLVO_BIN_DIR;
    // The search path as the service sees it. It is read through a callback, so a test may change
    // it after construction, and the PATH of the test process stays as it is.
    std::string path;
    std::unique_ptr<TolvoCli> cli;
    detail::CliChildren probes;
    std::unique_ptr<CliHelperInstallationService> service;
    std::unique_ptr<CliHelperBloc> bloc;

    std::unique_ptr<ProfileUserPath> profile;  // the user's PATH for new terminals, when asked for

    // standIn is the body of a shell script that takes the place of the bundled program; without
    // it the program in TOLVO_BIN_DIR is run. withProfile gives the service a profile file to
    // write the install folder into.
    explicit CliWorld(std::optional<std::string> standIn = std::nullopt, bool installDirOnPath = true,
                      bool withProfile = false) {
        // Built before the service, which receives the bare pointer; without a profile that
        // pointer is null.
        if (withProfile) profile = std::make_unique<ProfileUserPath>(home.path() / ".profile");
        if (standIn) {
            appDir = home.path() / "app";
            writeScript(appDir / "tolvo-cli", *standIn);
        }
        // With a home of /t this gives "/t/bin:/t/other", or just "/t/other" when the install
        // folder is to be off the path. The file in bin is thus found ahead of one in other.
        path = (installDirOnPath ? (home.path() / "bin").string() + ":" : std::string()) +
               (home.path() / "other").string();
        cli = std::make_unique<TolvoCli>(
            TolvoCliOptions{.applicationDirectory = appDir,
                            .buildTreeDirectory = {},
                            .environment = [] { return WindowsProxyResolver::processEnvironment(); },
                            .timers = &clock});
        // The callbacks look up cli and path at the moment of the call, so a later check follows a
        // test that has replaced them.
        service = std::make_unique<CliHelperInstallationService>(CliHelperInstallationOptions{
            .bundledBinary = [this] { return cli->binaryPath(); },
            .installDirectory = home.path() / "bin",
            .pathVariable = [this] { return path; },
            .version = [this] { return cli->version(); },
            .userPath = profile.get(),
            .identify =
                [this](const fs::path& program) {
                    // A program found on the path is judged by what it answers when run, not by
                    // its file name.
                    return answersAsTolvoCli(program, WindowsProxyResolver::processEnvironment(), clock, probes);
                }});
        bloc = std::make_unique<CliHelperBloc>(CliHelperBlocDependencies{.service = service.get(), .clock = &clock});
        // Building the bloc starts a check by itself. Waiting for it here means that a test begins
        // with a finished state and that its own events are not mixed with the first check.
        settle();
    }

    // Waits until the bloc has no work left, then runs the queued events so that the widgets have
    // caught up with the state. Reading the page without this could show the state before the last
    // event.
    void settle() {
        EXPECT_TRUE(waitFor([&] { return bloc->idle(); }));
        drainEvents();
    }

    std::unique_ptr<CliHelperSettingsTab> open() {
        auto page = std::make_unique<CliHelperSettingsTab>(
            CliHelperPageServices{.bloc = bloc.get(), .clock = &clock, .timers = &clock});
        page->resize(700, 900);
        page->show();
        settle();
        return page;
    }
};

// The label is used without a null check, so the page must already have built its status card.
QString title(CliHelperSettingsTab& page) {
    return page.findChild<QLabel*>(QStringLiteral("statusTitle"))->text();
}

TEST(CliHelperPage, InstallsTheCopyForTerminalsAndTellsAnOutdatedOneApart) {
    CliWorld w;
    auto page = w.open();
    const auto& s = w.bloc->state();
    // The bundled program is really run here, so its own error output is the most useful thing to
    // print when the status is wrong.
    ASSERT_EQ(s.status, CliHelperStatus::available) << s.probeStderr.value_or("");
    ASSERT_TRUE(s.bundledVersion.has_value());
    EXPECT_EQ(title(*page), QStringLiteral("CLI is available"));
    EXPECT_EQ(page->pills(), (QStringList{QStringLiteral("Bundle: ") + QString::fromStdString(*s.bundledVersion),
                                          QStringLiteral("Not on PATH")}));
    EXPECT_EQ(page->card("diagnosticCard"), nullptr);
    EXPECT_EQ(page->card("whitelistCard"), nullptr);

    {  // Cancel sends nothing.
        PromptAnswers prompts{{QStringLiteral("Add Tolvo CLI to PATH?"), QStringLiteral("Cancel")}};
        page->button(QStringLiteral("Install"))->click();
        w.settle();
        EXPECT_EQ(prompts.titles.size(), 1u);
        EXPECT_FALSE(fs::exists(w.service->installedFile()));
    }
    {
        // The same title now gets another answer, which is why the two sets of answers live in
        // separate blocks: the first has ended before this one begins.
        PromptAnswers prompts{{QStringLiteral("Add Tolvo CLI to PATH?"), QStringLiteral("Install")}};
        page->button(QStringLiteral("Install"))->click();
        w.settle();
    }
    EXPECT_TRUE(fs::exists(w.service->installedFile()));
    // Equal hashes show that the installed file has the bundled program's content, not just that
    // some file was created.
    EXPECT_EQ(CliHelperInstallationService::sha256Of(w.service->installedFile()), w.bloc->state().bundledSha256);
    EXPECT_TRUE(w.bloc->state().isInstalledInPath);
    EXPECT_FALSE(w.bloc->state().isInstalling);
    EXPECT_TRUE(page->pills().contains(QStringLiteral("On PATH")));
    EXPECT_NE(page->button(QStringLiteral("Remove")), nullptr);

    // A managed copy that fell behind is brought up to date by the next check.
    writeScript(w.service->installedFile(), "echo old\n");
    page->button(QStringLiteral("Re-check"))->click();
    w.settle();
    EXPECT_EQ(w.bloc->state().status, CliHelperStatus::available);
    // The overwritten file hashes like the bundle again, so the check replaced it instead of
    // merely reporting it.
    EXPECT_EQ(CliHelperInstallationService::sha256Of(w.service->installedFile()), w.bloc->state().bundledSha256);

    // Another tolvo-cli ahead on PATH that differs is outdated, and offers update and removal.
    PromptAnswers removal{{QStringLiteral("Remove Tolvo CLI from PATH?"), QStringLiteral("Remove")}};
    page->button(QStringLiteral("Remove"))->click();
    w.settle();
    EXPECT_FALSE(fs::exists(w.service->installedFile()));
    // The folder "other" comes second on the path, but bin is empty after the removal, so this
    // script is what the search finds. It names itself as tolvo-cli and its hash differs from the
    // bundle's, which gives installedOutdated.
    writeScript(w.home.path() / "other" / "tolvo-cli", "echo 'tolvo-cli 0.0.1'\n");
    page->button(QStringLiteral("Re-check"))->click();
    w.settle();
    EXPECT_EQ(w.bloc->state().status, CliHelperStatus::installedOutdated);
    EXPECT_TRUE(page->pills().contains(QStringLiteral("PATH: outdated")));
    EXPECT_NE(page->button(QStringLiteral("Re-install to update")), nullptr);
    EXPECT_NE(page->button(QStringLiteral("Remove")), nullptr);
}

TEST(CliHelperPage, AForeignTolvoOnPathCountsOnlyWhenItAnswersAsTolvoCli) {
    // The first answer counts in spite of its leading spaces and capitals. The second lacks the
    // expected name. The third prints the right words but exits with 3, and that alone rules it
    // out.
    const std::vector<std::pair<std::string, bool>> cases{
        {"echo '  Tolvo-CLI 9.9.9'\n", true},
        {"echo 'tolvo, the other program'\n", false},
        {"echo 'tolvo-cli 9.9.9'\nexit 3\n", false},
    };
    for (const auto& [script, counts] : cases) {
        CliWorld w;
        const auto foreign = w.home.path() / "other" / "tolvo-cli";
        writeScript(foreign, script);
        // The world's own first check ran before the script existed, so another one has to be
        // asked for.
        w.bloc->add(CliProbeRequested{});
        w.settle();
        const auto& s = w.bloc->state();
        EXPECT_EQ(s.isInstalledInPath, counts) << script;
        EXPECT_EQ(s.installedPath, counts ? std::optional(foreign.string()) : std::nullopt) << script;
        // Not our copy: never replaced, only shown as differing from the application's.
        EXPECT_EQ(s.status, counts ? CliHelperStatus::installedOutdated : CliHelperStatus::available) << script;
        // The file must still be there whether it was accepted or turned down.
        EXPECT_TRUE(fs::exists(foreign));
    }
}

TEST(CliHelperPage, AnInstallLeftOffPathIsReportedNotCelebrated) {
    // The path holds just the "other" folder and there is no profile to extend, so the copy lands
    // in bin, where a search of the path does not find it. The installation therefore ends with an
    // error although the file was written.
    CliWorld w(std::nullopt, /*installDirOnPath=*/false);
    auto page = w.open();
    PromptAnswers prompts{{QStringLiteral("Add Tolvo CLI to PATH?"), QStringLiteral("Install")}};
    page->button(QStringLiteral("Install"))->click();
    w.settle();
    ASSERT_TRUE(w.bloc->state().installError.has_value());
    auto* banner = page->findChild<QLabel*>(QStringLiteral("installErrorText"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->text().contains(QStringLiteral("not on your PATH")));
    // A re-check clears it.
    page->button(QStringLiteral("Re-check"))->click();
    w.settle();
    EXPECT_FALSE(w.bloc->state().installError.has_value());
}

// Reads the bytes unchanged, so that profiles can be compared exactly. A file that cannot be
// opened gives an empty string.
std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CliHelperPage, AnInstallPutsItsFolderOnTheUserPathOnceAndARemovalTakesOnlyThatBack) {
    CliWorld w(std::nullopt, /*installDirOnPath=*/false, /*withProfile=*/true);
    const std::string before = "# mine\nexport EDITOR=vi\n";
    std::ofstream(w.home.path() / ".profile") << before;
    // The second round meets a folder that is already in the profile. If it were appended again,
    // read() would return two entries below.
    for (int round = 0; round < 2; ++round) {
        w.bloc->add(CliInstallRequested{});
        w.settle();
        EXPECT_FALSE(w.bloc->state().installError.has_value()) << w.bloc->state().installError.value_or("");
    }
    EXPECT_EQ(w.profile->read(), std::vector<std::string>{(w.home.path() / "bin").string()});
    // The user's own lines stay unchanged at the top, and the added block comes after them.
    EXPECT_TRUE(contentOf(w.home.path() / ".profile").starts_with(before));
    const auto& s = w.bloc->state();
    // w.path has not changed and still lacks bin, so the copy counts as installed on the strength
    // of the profile.
    EXPECT_TRUE(s.isInstalledInPath);
    EXPECT_EQ(s.installedPath, w.service->installedFile().string());
    EXPECT_EQ(s.status, CliHelperStatus::available);

    w.bloc->add(CliUninstallRequested{});
    w.settle();
    EXPECT_FALSE(w.bloc->state().installError.has_value());
    EXPECT_FALSE(fs::exists(w.service->installedFile()));
    // Exact equality means that the removal leaves not even an extra blank line behind.
    EXPECT_EQ(contentOf(w.home.path() / ".profile"), before);
    EXPECT_FALSE(w.bloc->state().isInstalledInPath);
}

TEST(CliHelperPage, AFolderAlreadyOnPathInAnotherSpellingIsNotAddedAgain) {
    // "%s" is replaced by the bin folder. With /t/bin the entries become "/t/bin", "/t/bin/",
    // "/t/bin//", "/t/bin/./" and "/t/bin/../bin", five spellings of one folder, so a plain
    // comparison of strings would miss four of them.
    for (const std::string spelling : {"%s", "%s/", "%s//", "%s/./", "%s/../bin"}) {
        CliWorld w(std::nullopt, /*installDirOnPath=*/false, /*withProfile=*/true);
        std::string entry = spelling;
        entry.replace(entry.find("%s"), 2, (w.home.path() / "bin").string());
        w.path = entry + ":" + w.path;
        w.bloc->add(CliInstallRequested{});
        w.settle();
        EXPECT_FALSE(w.bloc->state().installError.has_value()) << entry;
        // No profile existed beforehand, so its absence shows that the installation saw the folder
        // on the path and wrote nothing.
        EXPECT_FALSE(fs::exists(w.home.path() / ".profile")) << entry;
    }
}

// What a login shell makes of the profile: each folder is appended to PATH word for word, and
// nothing in a folder's name runs.
TEST(ProfileUserPathTest, FoldersReadBackAndReachTheShellLiterally) {
    testkit::TempDir dir;
    // This file comes into being if a shell runs the command held in one of the folder names.
    const fs::path marker = dir.path() / "ran";
    // The names contain a space, a single quote, a command substitution, backquotes, a backslash
    // and a double quote, characters that a shell treats specially unless the profile quotes them.
    const std::vector<std::string> folders{dir.path().string() + "/plain bin", "/opt/it's/bin",
                                           "/opt/$(touch " + marker.string() + ")/`id`/\\x\"y"};
    ProfileUserPath profile(dir.path() / ".profile");
    profile.write(folders);
    EXPECT_EQ(profile.read(), folders);
    QProcess shell;
    // The shell gets a PATH of known value and inherits nothing from the test process, so the
    // result can be compared as a whole.
    shell.setProcessEnvironment([] {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        return env;
    }());
    // The profile's path is passed as $1 instead of being pasted into the script, so it needs no
    // quoting there; "sh" fills $0. printf %s prints PATH without a newline, which keeps the
    // comparison exact.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral(". \"$1\"; printf %s \"$PATH\""), QStringLiteral("sh"),
                 QString::fromStdString((dir.path() / ".profile").string())});
    ASSERT_TRUE(shell.waitForFinished(10000));
    std::string expected = "/usr/bin:/bin";
    for (const auto& f : folders) expected += ":" + f;
    EXPECT_EQ(shell.readAllStandardOutput().toStdString(), expected);
    EXPECT_FALSE(fs::exists(marker));
    // A folder name with a line break is refused with an exception, and the read that follows
    // shows that the refused call left the earlier entries in place.
    EXPECT_THROW(profile.write({"/opt/a\nrm -rf /"}), std::invalid_argument);
    EXPECT_EQ(profile.read(), folders);

    // A linked profile stays linked; the file behind the link gets the block.
    const fs::path real = dir.path() / "dotfiles" / "profile";
    fs::create_directories(real.parent_path());
    std::ofstream(real) << "export A=1\n";
    fs::create_symlink(real, dir.path() / ".linked");
    ProfileUserPath linked(dir.path() / ".linked");
    linked.write({"/opt/bin"});
    // A write that renamed a new file over the link would turn it into a plain file and leave the
    // target unchanged, so both the link and the target's content are checked.
    EXPECT_TRUE(fs::is_symlink(dir.path() / ".linked"));
    EXPECT_EQ(ProfileUserPath(real).read(), std::vector<std::string>{"/opt/bin"});
    // An empty list takes the block out altogether, and the file is back to its one original line.
    linked.write({});
    EXPECT_EQ(contentOf(real), "export A=1\n");
}

// True while the thread is blocked in a wait on a futex (a mutex, a lock or a condition), as the
// kernel tells of the threads of this process.
bool blockedInAWait(pid_t thread) {
    // For a blocked thread this file starts with the number of its system call. For a running one
    // it holds the word "running", which fails to parse and stores 0. If the file cannot be
    // opened, number stays -1. Neither value equals SYS_futex, so both cases answer false.
    std::ifstream syscall("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    syscall >> number;
    return number == SYS_futex;
}

// The application quits while the start's check still reads the files on a worker: the state
// holder's end waits for that check, so that the service it reads through goes only after it.
// The check is let go only once the thread ending the holder is blocked in a wait (the end of a
// holder that does not wait is then long over), so what ends first shows whether it waited.
TEST(CliHelperBlocRules, AStateHolderThatGoesWaitsForTheCheckItsWorkerIsRunning) {
    FakeClock clock;
    testkit::TempDir home;
    // Guards checking, released, checks and ended, which are shared between the worker, the
    // releasing thread and the main thread.
    std::mutex mutex;
    std::condition_variable changed;
    bool checking = false, released = false;
    int checks = 0;
    std::vector<std::string> ended;  // in the order they came
    auto service = std::make_unique<CliHelperInstallationService>(
        CliHelperInstallationOptions{.bundledBinary = [&] { return home.path() / "app" / "tolvo-cli"; },
                                     .installDirectory = home.path() / "bin",
                                     .pathVariable =
                                         [&] {
                                             // The check is held at this point: it reports that
                                             // the worker has arrived and then sleeps until
                                             // released is set. The wait gives up the mutex
                                             // meanwhile, so the main thread can read checking.
                                             std::unique_lock lock(mutex);
                                             ++checks;
                                             checking = true;
                                             changed.notify_all();
                                             changed.wait(lock, [&] { return released; });
                                             ended.push_back("check");
                                             return (home.path() / "bin").string();
                                         },
                                     .version = [] { return makeReadyFuture(std::string("tolvo-cli 1.0.0")); }});
    auto bloc = std::make_unique<CliHelperBloc>(CliHelperBlocDependencies{.service = service.get(), .clock = &clock});
    // The holder must not be ended before a worker is inside the check, or there would be nothing
    // for it to wait for and the test would prove nothing.
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            std::lock_guard lock(mutex);
            return checking;
        },
        30000));
    // The kernel's thread id is needed, because that is the name of the thread's folder under
    // /proc.
    const auto mainThread = static_cast<pid_t>(::syscall(SYS_gettid));
    // Tells the releasing thread that the holder's end comes next, so that an earlier wait of the
    // main thread is not mistaken for it.
    std::atomic<bool> ending{false};
    std::thread release([&] {
        while (!ending.load() || !blockedInAWait(mainThread)) std::this_thread::yield();
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    });
    ending.store(true);
    // If this returned without waiting, "holder" would be recorded first. The main thread would
    // then block in join(), which also lets the check go, so the test would fail on the order
    // instead of hanging.
    bloc.reset();
    {
        std::lock_guard lock(mutex);
        ended.push_back("holder");
    }
    release.join();
    // A check that was not waited for could still be reading the service, so the pool is emptied
    // before the service is destroyed.
    if (auto* pool = QThreadPool::globalInstance()) pool->waitForDone();
    service.reset();
    drainEvents();  // the check's answer is dropped with the holder
    std::lock_guard lock(mutex);
    EXPECT_EQ(ended, (std::vector<std::string>{"check", "holder"}));
    // Building the holder started one check, and ending it started no further one.
    EXPECT_EQ(checks, 1);
}

TEST(CliHelperBlocRules, OnlyTwoHashesThatDifferMakeACopyOutdated) {
    const auto facts = [](bool onPath, std::optional<std::string> bundled, std::optional<std::string> installed) {
        CliFileFacts f;
        f.isInstalledInPath = onPath;
        f.bundledSha256 = std::move(bundled);
        f.installedSha256 = std::move(installed);
        return f;
    };
    // A copy is outdated when it is on the path, both hashes are known and they differ. The calls
    // after this one break one of these conditions at a time: equal hashes, a missing installed
    // hash, a missing bundled hash, and a copy off the path.
    EXPECT_TRUE(isOutdatedCopy(facts(true, "a", "b")));
    EXPECT_FALSE(isOutdatedCopy(facts(true, "a", "a")));
    EXPECT_FALSE(isOutdatedCopy(facts(true, "a", std::nullopt)));
    EXPECT_FALSE(isOutdatedCopy(facts(true, std::nullopt, "b")));
    EXPECT_FALSE(isOutdatedCopy(facts(false, "a", "b")));
}

TEST(CliHelperBlocRules, AFailedProbeIsToldApartByItsExitCodeItsWordsOrItsKind) {
    using Kind = CliProbe::Kind;
    struct Case {
        // An exception_ptr keeps the dynamic type, so the classifier can still tell a timeout or a
        // missing program from a plain runtime_error.
        std::exception_ptr failure;
        Kind kind;
    };
    // Exit codes 740 and 126 mean blocked even with an unrelated or empty text, and 2 means
    // notFound. With exit code 1 the words decide, regardless of case: "ACCESS IS DENIED" is
    // blocked, "segfault" is failed. A runtime_error has no exit code and goes by its words alone.
    const Case cases[] = {
        {std::make_exception_ptr(TolvoCliException("version", 740, "whatever")), Kind::blocked},
        {std::make_exception_ptr(TolvoCliException("version", 126, "")), Kind::blocked},
        {std::make_exception_ptr(TolvoCliException("version", 2, "usage")), Kind::notFound},
        {std::make_exception_ptr(TolvoCliException("version", 1, "ACCESS IS DENIED")), Kind::blocked},
        {std::make_exception_ptr(TolvoCliException("version", 1, "Quarantined by the scanner")), Kind::blocked},
        {std::make_exception_ptr(TolvoCliException("version", 1, "")), Kind::failed},
        {std::make_exception_ptr(TolvoCliException("version", 1, "segfault")), Kind::failed},
        {std::make_exception_ptr(TolvoCliTimeoutException("timed out after 0:00:05", std::chrono::seconds(5))),
         Kind::failed},
        {std::make_exception_ptr(std::runtime_error("tolvo-cli version could not start: VIRUS detected")),
         Kind::blocked},
        {std::make_exception_ptr(std::runtime_error("tolvo-cli version could not start: Permission denied")),
         Kind::blocked},
        {std::make_exception_ptr(std::runtime_error("tolvo-cli version could not start: No such file")), Kind::failed},
        {std::make_exception_ptr(TolvoCliNotFoundError("tolvo-cli not found")), Kind::notFound},
    };
    for (const auto& c : cases) EXPECT_EQ(classifyProbeFailure(c.failure), c.kind) << exceptionMessage(c.failure);
}

// A reader that answers only when the test lets it.
struct HeldSignatureReader : CodeSignatureReader {
    // Mutable because read() is const in the interface and still has to lock and wait.
    mutable std::mutex mutex;
    mutable std::condition_variable released;
    bool open = false;
    std::optional<SignerInfo> answer;

    // Blocks the calling thread until release() has been called; open then stays true, so later
    // reads return at once.
    std::optional<SignerInfo> read(const fs::path&) const override {
        std::unique_lock lock(mutex);
        released.wait(lock, [this] { return open; });
        return answer;
    }
    // The answer and the flag are set under one lock, so a reader that sees open also sees its
    // answer. The notification follows after the lock is given up, so the woken thread can take it
    // straight away.
    void release(std::optional<SignerInfo> signer) {
        {
            std::lock_guard lock(mutex);
            answer = std::move(signer);
            open = true;
        }
        released.notify_all();
    }
};

// installedPath stays empty, so the dialog shows the bundled path; a test that sets installedPath
// sees that one instead. The hash has 64 characters, the length of a SHA-256 value in hexadecimal.
CliHelperState blockedState() {
    CliHelperState s;
    s.status = CliHelperStatus::blockedByPolicy;
    s.bundledBinaryPath = "/opt/tolvo/tolvo-cli";
    s.bundledSha256 = std::string(64, 'a');
    return s;
}

// The prefix "whitelistField " is 15 characters long, so mid(15) leaves the row's label:
// "whitelistField SHA-256" becomes "SHA-256: " followed by the shown text. Other copyable fields
// are skipped.
QStringList shownFields(QWidget& dialog) {
    QStringList out;
    for (auto* field : dialog.findChildren<CopyableField*>())
        if (field->objectName().startsWith(QStringLiteral("whitelistField ")))
            out << field->objectName().mid(15) + QStringLiteral(": ") + field->shownText();
    return out;
}

TEST(CliWhitelistDialogTest, PlaceholdersWhileTheSignatureIsReadThenItsValuesAndCopyAll) {
    FakeClock clock;
    HeldSignatureReader reader;
    std::vector<std::string> copied;
    auto state = blockedState();
    state.installedPath = "/home/u/.local/bin/tolvo-cli";
    CliWhitelistInstructionsDialog dialog(
        state, {.reader = &reader, .timers = &clock, .copy = [&](const std::string& t) { copied.push_back(t); }},
        nullptr);
    dialog.show();
    // The reader is still held, so draining the events cannot bring in the signature, and the
    // placeholders can be compared without a race.
    drainEvents();
    const QString sha = QString(64, QLatin1Char('a'));
    EXPECT_EQ(
        shownFields(dialog),
        (QStringList{QStringLiteral("Full path: /home/u/.local/bin/tolvo-cli"), QStringLiteral("SHA-256: ") + sha,
                     QStringLiteral("Signing certificate thumbprint (SHA-1): Reading signature…"),
                     QStringLiteral("Signer (Common Name): Reading…"), QStringLiteral("Signature status: Reading…")}));
    EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("whitelistPersonalUser")), nullptr);

    // The status is Valid but the thumbprint is empty: its row then reads "Not signed", while the
    // signer and the status are shown as given.
    reader.release(SignerInfo{.status = "Valid", .thumbprint = "", .commonName = "Tolvo Ltd"});
    ASSERT_TRUE(runEventLoopUntil([&] { return !dialog.bloc().state().reading; }, 10000));
    drainEvents();
    EXPECT_EQ(
        shownFields(dialog).mid(2),
        (QStringList{QStringLiteral("Signing certificate thumbprint (SHA-1): Not signed"),
                     QStringLiteral("Signer (Common Name): Tolvo Ltd"), QStringLiteral("Signature status: Valid")}));

    // Two presses within 2 s: "Copied" lasts until 2 s after the first.
    QTest::mouseClick(dialog.copyAllButton(), Qt::LeftButton);
    clock.advance(std::chrono::seconds(1));
    QTest::mouseClick(dialog.copyAllButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(dialog.copyAllButton()->props().text, QStringLiteral("Copied"));
    // This is 2 s after the first press and 1 s after the second. A second press that restarted
    // the time would keep "Copied" until 3 s.
    clock.advance(std::chrono::seconds(1));
    drainEvents();
    EXPECT_EQ(dialog.copyAllButton()->props().text, QStringLiteral("Copy all"));
    ASSERT_EQ(copied.size(), 2u);
    // The copied text has shorter labels than the rows, and an empty thumbprint stays empty there
    // instead of becoming "Not signed".
    EXPECT_EQ(copied[0], "# Tolvo CLI — Allow-list values\nFull path: /home/u/.local/bin/tolvo-cli\nSHA-256: " +
                             std::string(64, 'a') +
                             "\nCert thumbprint (SHA-1): \nSigner (CN): Tolvo Ltd\nSignature status: Valid");
}

TEST(CliWhitelistDialogTest, AnUnsignedFileAndAMissingHashLeaveTheirPlaceholdersAndLinesOut) {
    FakeClock clock;
    testkit::TempDir dir;
    const fs::path binary = dir.path() / "tolvo-cli";
    // The file has to exist, because this reader answers NotSigned for a file that is there and
    // nothing for one that is missing.
    std::ofstream(binary) << "x";
    auto state = blockedState();
    state.bundledBinaryPath = binary.string();
    // Without a hash the row shows "Computing…", while the copied text leaves the SHA-256 line
    // out, so that the placeholder is not pasted as a value.
    state.bundledSha256.reset();
    UnsignedFileSignatureReader reader;
    std::vector<std::string> copied;
    int opened = 0;
    CliWhitelistInstructionsDialog dialog(state,
                                          {.reader = &reader,
                                           .timers = &clock,
                                           .copy = [&](const std::string& t) { copied.push_back(t); },
                                           .openSecuritySettings = [&] { ++opened; }},
                                          nullptr);
    dialog.show();
    ASSERT_TRUE(runEventLoopUntil([&] { return !dialog.bloc().state().reading; }, 10000));
    drainEvents();
    EXPECT_EQ(shownFields(dialog).mid(1),
              (QStringList{QStringLiteral("SHA-256: Computing…"),
                           QStringLiteral("Signing certificate thumbprint (SHA-1): Not signed"),
                           QStringLiteral("Signer (Common Name): —"), QStringLiteral("Signature status: NotSigned")}));
    QTest::mouseClick(dialog.copyAllButton(), Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0], "# Tolvo CLI — Allow-list values\nFull path: " + binary.string() +
                             "\nCert thumbprint (SHA-1): \nSigner (CN): \nSignature status: NotSigned");
    // The row that opens Windows Security is there on Windows only, even with a way to open it.
    auto* open = buttonWidget(dialog, QStringLiteral("whitelistOpenSecurity"));
#ifdef Q_OS_WIN
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
#else
    EXPECT_EQ(open, nullptr);
    EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("whitelistPersonalUser")), nullptr);
    for (auto* label : dialog.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("Windows"))) << label->text().toStdString();
    EXPECT_EQ(opened, 0);
#endif

    // A missing file or a failed read gives no signature at all.
    EXPECT_EQ(reader.read(dir.path() / "missing"), std::nullopt);
    EXPECT_EQ(reader.read({}), std::nullopt);
}

TEST(CliWhitelistDialogTest, ADialogClosedWhileTheSignatureIsReadHearsNothingMore) {
    FakeClock clock;
    HeldSignatureReader reader;
    {
        // The dialog ends with this block while the worker may still be held inside read(). Its
        // destructor must not wait for that worker, since the reader is released further down and
        // the test would hang here.
        CliWhitelistInstructionsDialog dialog(blockedState(), {.reader = &reader, .timers = &clock}, nullptr);
        dialog.show();
        drainEvents();
    }
    reader.release(SignerInfo{.status = "Valid", .thumbprint = "AB", .commonName = "Tolvo"});
    // Lets the worker leave the reader before the reader is destroyed, and lets its late answer
    // reach the event queue. There is no expectation to check: an answer delivered to the
    // destroyed dialog would show itself as a crash.
    if (auto* pool = QThreadPool::globalInstance()) pool->waitForDone(10000);
    drainEvents();
}

TEST(CliHelperPage, AFailedOrBlockedProbeShowsItsDiagnostics) {
    struct Case {
        std::string script;
        CliHelperStatus status;
        bool whitelist;
    };
    // Both scripts write to stderr and fail. Exit code 1 with an ordinary word is a plain failure,
    // while 126 counts as blocked and brings up the allow-list card as well.
    const std::vector<Case> cases{
        {"echo 'boom' >&2\nexit 1\n", CliHelperStatus::failed, false},
        {"echo 'Operation not permitted by policy' >&2\nexit 126\n", CliHelperStatus::blockedByPolicy, true},
    };
    for (const auto& c : cases) {
        // The script takes the bundled program's place, so the check made while the world is built
        // already fails and the page opens on its diagnostics.
        CliWorld w(c.script);
        auto page = w.open();
        EXPECT_EQ(w.bloc->state().status, c.status) << c.script;
        EXPECT_NE(page->card("diagnosticCard"), nullptr);
        EXPECT_EQ(page->card("whitelistCard") != nullptr, c.whitelist);
        const auto summary = CliHelperSettingsTab::diagnosticSummary(w.bloc->state());
        EXPECT_TRUE(summary.contains(QStringLiteral("Probe exit code: ")));
        EXPECT_TRUE(summary.contains(QStringLiteral("Probe stderr:\n")));
    }
}

TEST(CliHelperPage, AMissingBundleOffersNoInstall) {
    CliWorld w;
    // The world's first check has ended, so no check is using the old object when it is replaced.
    // The service asks w.cli for the program at the next check and finds none in the folder named
    // here.
    w.cli = std::make_unique<TolvoCli>(TolvoCliOptions{.applicationDirectory = w.home.path() / "nowhere",
                                                       .buildTreeDirectory = {},
                                                       .environment = [] { return ChildEnvironment{}; },
                                                       .timers = &w.clock});
    // Added before the page exists; open() settles, so the page is read after this check has
    // finished.
    w.bloc->add(CliProbeRequested{});
    auto page = w.open();
    EXPECT_EQ(w.bloc->state().status, CliHelperStatus::binaryNotBundled);
    EXPECT_TRUE(page->pills().contains(QStringLiteral("Missing")));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("bundledVersion"))->text(),
              QStringLiteral("Binary missing from app install"));
    EXPECT_EQ(page->card("terminalCard"), nullptr);
}

TEST(CliHelperPage, TheLastCheckTextAndTheBareSummary) {
    const Clock::TimePoint t0{std::chrono::hours(24 * 400)};
    using namespace std::chrono;
    // Less than 5 s reads "just now"; above that the units are rounded down, so 59 min 59 s gives
    // "59m ago" and 23 h 59 min gives "23h ago". With -30 s the check lies in the future, as after
    // a clock set back, and also reads "just now".
    const std::vector<std::pair<Clock::TimePoint::duration, QString>> cases{
        {seconds(4), QStringLiteral("just now")},
        {seconds(5), QStringLiteral("5s ago")},
        {seconds(59), QStringLiteral("59s ago")},
        {seconds(60), QStringLiteral("1m ago")},
        {minutes(59) + seconds(59), QStringLiteral("59m ago")},
        {minutes(60), QStringLiteral("1h ago")},
        {hours(23) + minutes(59), QStringLiteral("23h ago")},
        {hours(24), QStringLiteral("1d ago")},
        {-seconds(30), QStringLiteral("just now")},
    };
    for (const auto& [elapsed, text] : cases)
        EXPECT_EQ(CliHelperSettingsTab::relativeTime(t0, t0 + elapsed), text) << text.toStdString();
    EXPECT_EQ(CliHelperSettingsTab::lastCheckedText(std::nullopt, t0), QStringLiteral("Never checked"));
    // A state without probe results gives a summary of four lines, without the exit code and
    // stderr parts that a failed probe adds.
    const auto lines = CliHelperSettingsTab::diagnosticSummary(CliHelperState{}).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Status: ")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Installed in PATH: ")));
}

}  // namespace
}  // namespace tolvo::testing
