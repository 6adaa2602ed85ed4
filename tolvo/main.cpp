#include <QApplication>
#include <QSettings>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/application.h"
#include "app/first_frame_report.h"
#include "common/jsc/process_options.h"
#include "core/auth/local_link_source.h"
#include "core/auth/single_instance.h"
#include "core/keychain_credential_store.h"
#include "core/settings_preferences_store.h"
#include "core/theme/theme_persistence.h"
#include "data/workspace_files.h"

int main(int argc, char** argv) {
    tolvo::jsc::setProcessOptions();  // before any thread exists
    QApplication::setApplicationName(QStringLiteral("Tolvo"));
    QApplication::setOrganizationName(QStringLiteral("Tolvo"));
    // The settings file and the theme in it are read on a worker while the toolkit connects to
    // the display: a file of megabytes held the start for a good part of a second. This thread is the application's
    // main thread: it is known to the toolkit before the worker is.
    QThread* mainThread = QThread::currentThread();
    // Qt settles where settings files live once per process, from its own configuration, which it
    // looks for beside the program once the application object exists. Settled here, before the
    // worker starts: otherwise the worker's first settings settle it while the application object
    // is being made, and both threads fill Qt's cache of the program's path at once (a data race,
    // in which LeakSanitizer saw a copy of the path lost).
    { const QSettings settle(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Tolvo")); }
    std::unique_ptr<tolvo::SettingsPreferencesStore> preferencesRead;
    std::thread reading([&preferencesRead, mainThread] {
        preferencesRead = std::make_unique<tolvo::SettingsPreferencesStore>();
        preferencesRead->readNowFor(mainThread);
        // The theme the window is built in, read once and kept.
        tolvo::ThemePersistence::initialize(preferencesRead.get());
        (void)tolvo::ThemePersistence::loadThemeConfig();
    });
    QApplication app(argc, argv);
    tolvo::reportFirstHomeFrame();

    // One instance per profile: a later start hands its link to the running one, which shows its
    // window, and ends.
    tolvo::SingleInstance instance(tolvo::applicationSupportDirectory());
    if (!instance.acquire()) {
        reading.join();
        if (const auto problem = instance.lockProblem()) {
            // No other instance holds the profile: it cannot be written. The start goes on to the
            // screen that says so (a second start could not write to it either).
            std::fprintf(stderr, "%s\n", problem->c_str());
        } else {
            const auto link = tolvo::LocalLinkSource::linkInArguments(QApplication::arguments());
            if (instance.handOver(link.value_or(QUrl(QStringLiteral("tolvo://open"))))) return EXIT_SUCCESS;
            std::fprintf(stderr, "Tolvo is already running with this profile but does not answer.\n");
            return EXIT_FAILURE;
        }
    }

    tolvo::KeychainCredentialStore keychain;
    tolvo::FallbackCredentialStore credentials(keychain, [](const tolvo::Error& why) {
        std::fprintf(stderr, "Tolvo: the system keychain is not available (%s); a sign-in lasts until Tolvo quits.\n",
                     why.message.c_str());
    });
    if (reading.joinable()) reading.join();
    tolvo::SettingsPreferencesStore& preferences = *preferencesRead;
    // A test hook, not a user option: the suite starts this program many times at once beside the
    // developer's own Tolvo, so its instances take ports the system picks, never the product's.
    const bool anyMcpPort = QApplication::arguments().contains(QStringLiteral("--mcp-any-port-for-tests"));
    tolvo::TolvoApplication tolvoApp(tolvo::TolvoApplication::Options{
        .arguments = QApplication::arguments(),
        .stores = {.preferences = &preferences, .credentials = &credentials},
        .linkServerName = instance.serverName(),
        .mcpPorts = anyMcpPort ? tolvo::mcp::McpPortRange::anyFree() : tolvo::mcp::McpPortRange{},
        // Asked to end (a log-out, a service manager), the process shuts down as when it is quit.
        .endOnSignals = true,
    });
    tolvoApp.start();
    const int code = QApplication::exec();
    tolvoApp.shutDown();
    return code;
}
