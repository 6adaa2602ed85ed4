#include <gtest/gtest.h>

#include <QLabel>
#include <fstream>

#include "core/cli/cli_installation.h"
#include "core/cli/tolvo_cli.h"
#include "core/cli/windows_proxy_resolver.h"
#include "presentation/widgets/settings/cli_helper_page.h"
#include "settings_world.h"
#include "testing/temp_dir.h"

namespace tolvo::testing {
namespace {

namespace fs = std::filesystem;

void writeScript(const fs::path& file, const std::string& body) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n" << body;
    fs::permissions(file, fs::perms::owner_all);
}

// The page over the shared state holder, the real tolvo-cli (or a stand-in script) and a
// temporary install folder on a PATH of the test's own.
struct CliWorld {
    FakeClock clock;
    testkit::TempDir home;
    fs::path appDir = TOLVO_BIN_DIR;
    std::string path;
    std::unique_ptr<TolvoCli> cli;
    std::unique_ptr<CliInstallationService> service;
    std::unique_ptr<CliHelperBloc> bloc;

    explicit CliWorld(std::optional<std::string> standIn = std::nullopt, bool installDirOnPath = true) {
        if (standIn) {
            appDir = home.path() / "app";
            writeScript(appDir / "tolvo-cli", *standIn);
        }
        path = (installDirOnPath ? (home.path() / "bin").string() + ":" : std::string()) +
               (home.path() / "other").string();
        cli = std::make_unique<TolvoCli>(
            TolvoCliOptions{.applicationDirectory = appDir,
                            .buildTreeDirectory = {},
                            .environment = [] { return WindowsProxyResolver::processEnvironment(); },
                            .timers = &clock});
        service = std::make_unique<CliInstallationService>(
            CliInstallationOptions{.bundledBinary = [this] { return cli->binaryPath(); },
                                   .installDirectory = home.path() / "bin",
                                   .pathVariable = [this] { return path; },
                                   .version = [this] { return cli->version(); }});
        bloc = std::make_unique<CliHelperBloc>(CliHelperBlocDependencies{.service = service.get(), .clock = &clock});
        settle();
    }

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

QString title(CliHelperSettingsTab& page) {
    return page.findChild<QLabel*>(QStringLiteral("statusTitle"))->text();
}

TEST(CliHelperPage, InstallsTheCopyForTerminalsAndTellsAnOutdatedOneApart) {
    CliWorld w;
    auto page = w.open();
    const auto& s = w.bloc->state();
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
        PromptAnswers prompts{{QStringLiteral("Add Tolvo CLI to PATH?"), QStringLiteral("Install")}};
        page->button(QStringLiteral("Install"))->click();
        w.settle();
    }
    EXPECT_TRUE(fs::exists(w.service->installedFile()));
    EXPECT_EQ(CliInstallationService::sha256Of(w.service->installedFile()), w.bloc->state().bundledSha256);
    EXPECT_TRUE(w.bloc->state().isInstalledInPath);
    EXPECT_FALSE(w.bloc->state().isInstalling);
    EXPECT_TRUE(page->pills().contains(QStringLiteral("On PATH")));
    EXPECT_NE(page->button(QStringLiteral("Remove")), nullptr);

    // A managed copy that fell behind is brought up to date by the next check.
    writeScript(w.service->installedFile(), "echo old\n");
    page->button(QStringLiteral("Re-check"))->click();
    w.settle();
    EXPECT_EQ(w.bloc->state().status, CliHelperStatus::available);
    EXPECT_EQ(CliInstallationService::sha256Of(w.service->installedFile()), w.bloc->state().bundledSha256);

    // Another tolvo ahead on PATH that differs is outdated, and offers update and removal.
    PromptAnswers removal{{QStringLiteral("Remove Tolvo CLI from PATH?"), QStringLiteral("Remove")}};
    page->button(QStringLiteral("Remove"))->click();
    w.settle();
    EXPECT_FALSE(fs::exists(w.service->installedFile()));
    writeScript(w.home.path() / "other" / "tolvo", "echo old\n");
    page->button(QStringLiteral("Re-check"))->click();
    w.settle();
    EXPECT_EQ(w.bloc->state().status, CliHelperStatus::installedOutdated);
    EXPECT_TRUE(page->pills().contains(QStringLiteral("PATH: outdated")));
    EXPECT_NE(page->button(QStringLiteral("Re-install to update")), nullptr);
    EXPECT_NE(page->button(QStringLiteral("Remove")), nullptr);
}

TEST(CliHelperPage, AnInstallLeftOffPathIsReportedNotCelebrated) {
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

TEST(CliHelperPage, AFailedOrBlockedProbeShowsItsDiagnostics) {
    struct Case {
        std::string script;
        CliHelperStatus status;
        bool whitelist;
    };
    const std::vector<Case> cases{
        {"echo 'boom' >&2\nexit 1\n", CliHelperStatus::failed, false},
        {"echo 'Operation not permitted by policy' >&2\nexit 126\n", CliHelperStatus::blockedByPolicy, true},
    };
    for (const auto& c : cases) {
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
    w.cli = std::make_unique<TolvoCli>(TolvoCliOptions{.applicationDirectory = w.home.path() / "nowhere",
                                                       .buildTreeDirectory = {},
                                                       .environment = [] { return ChildEnvironment{}; },
                                                       .timers = &w.clock});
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
    const auto lines = CliHelperSettingsTab::diagnosticSummary(CliHelperState{}).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Status: ")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Installed in PATH: ")));
}

}  // namespace
}  // namespace tolvo::testing
