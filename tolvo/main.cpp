#include <QApplication>
#include <QCryptographicHash>

#include <cstdlib>

#include "app/application.h"
#include "common/jsc/process_options.h"
#include "core/auth/local_link_source.h"
#include "core/keychain_credential_store.h"
#include "core/settings_preferences_store.h"
#include "core/termination_signals.h"
#include "data/workspace_files.h"

namespace {

// One server name per profile, so that a second start finds the instance of its own profile.
QString linkServerName() {
    const auto profile = QString::fromStdString(tolvo::applicationSupportDirectory().string());
    const auto digest = QCryptographicHash::hash(profile.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("tolvo-deep-links-") + QString::fromLatin1(digest);
}

}  // namespace

int main(int argc, char** argv) {
    tolvo::jsc::setProcessOptions();  // before any thread exists
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvo"));
    QApplication::setOrganizationName(QStringLiteral("Tolvo"));

    // A second start hands its link to the running instance and ends.
    const QString server = linkServerName();
    const auto link = tolvo::LocalLinkSource::linkInArguments(QApplication::arguments());
    if (tolvo::LocalLinkSource::forwardToRunningInstance(link.value_or(QUrl(QStringLiteral("tolvo://open"))),
                                                         server.toStdString()))
        return EXIT_SUCCESS;

    tolvo::SettingsPreferencesStore preferences;
    tolvo::KeychainCredentialStore credentials;
    tolvo::TolvoApplication tolvoApp(tolvo::TolvoApplication::Options{
        .arguments = QApplication::arguments(),
        .stores = {.preferences = &preferences, .credentials = &credentials},
        .linkServerName = server,
    });
    // Asked to end (a log-out, a service manager), the process shuts down as when it is quit.
    tolvo::TerminationSignals endRequests;
    tolvoApp.start();
    const int code = QApplication::exec();
    tolvoApp.shutDown();
    return code;
}
