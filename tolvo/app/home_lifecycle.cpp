/*
 * Fills the home page's lifecycle callbacks: who is signed in, whether there is a connection, and
 * what to pause, resume or refresh. The callbacks mostly add events to the blocs and return at
 * once. They keep raw pointers to the blocs, not the holders, so the blocs must outlive the page
 * and must not be replaced after this setup.
 */
#include "app/home_lifecycle.h"

#include "app/application.h"
#include "core/future.h"
#include "core/logging/app_logger.h"
#include "presentation/home/home_page.h"

namespace tolvo {

namespace {

const AppLogger& log() {
    static const AppLogger logger = AppLogger::shared().scoped("lifecycle", "App");
    return logger;
}

bool signedIn(const AuthBloc& auth) {
    return std::holds_alternative<Authenticated>(auth.state()) ||
           std::holds_alternative<AuthenticatedInitializing>(auth.state());
}

bool inLocalMode(const AuthBloc& auth) {
    return std::holds_alternative<LocalModeActive>(auth.state()) ||
           std::holds_alternative<LocalModeInitializing>(auth.state());
}

// Answers on the loop whether there is a connection, unless `context` went first; a failed check
// counts as none.
void checkConnection(NetworkChecker& network, QObject* context, std::function<void(bool)> answer) {
    // Both outcomes are bound to `context`: once it is destroyed, `answer` is not called, which
    // protects the pointers `answer` holds.
    network.hasConnection()
        .then(context, [answer](bool connected) { answer(connected); })
        .onError(context, [answer](std::exception_ptr) { answer(false); });
}

}  // namespace

void addLifecycleParts(HomePageParts& parts, AppStateHolders& holders, NetworkChecker& network) {
    auto& h = holders;
    parts.signedIn = [auth = h.auth.get()] { return signedIn(*auth); };
    parts.checkConnection = [&network, context = h.auth.get()](std::function<void(bool)> answer) {
        checkConnection(network, context, std::move(answer));
    };
    parts.refreshMembership = [organizations = h.organizationList.get(),
                               workspaces = h.workspaceList.get()](const std::string& trigger) {
        const LogMetadata why{{"trigger", trigger}};
        // Each dispatch has its own try block, so a failure to refresh organizations is logged and
        // the workspaces are still refreshed. The trigger goes into the log to tell which occasion
        // asked.
        try {
            organizations->add(LoadOrganizations{.forceRefresh = true});
        } catch (const std::exception& e) {
            log().warning("Could not dispatch org refresh",
                          {.function = "_refreshMembershipIfDue", .error = LogError(e), .metadata = why});
        }
        try {
            workspaces->add(LoadWorkspaces{.forceRefresh = true});
        } catch (const std::exception& e) {
            log().warning("Could not dispatch workspace refresh",
                          {.function = "_refreshMembershipIfDue", .error = LogError(e), .metadata = why});
        }
    };
    parts.lifecycle.pausePolling = [polling = h.notificationPolling.get()] { polling->add(PausePolling{}); };
    parts.lifecycle.stopPolling = [polling = h.notificationPolling.get()] { polling->add(StopPolling{}); };
    parts.lifecycle.resumePolling = [auth = h.auth.get(), polling = h.notificationPolling.get(),
                                     health = h.encryptionHealth.get()] {
        // Polling needs an account; signed out or in local mode, a return to the foreground starts
        // neither polling nor the encryption check.
        if (!signedIn(*auth)) return;
        polling->add(ResumePolling{});
        health->add(EncryptionHealthAppForegrounded{});
    };
    parts.lifecycle.foregroundRefresh = [&network, auth = h.auth.get(), workspaces = h.workspaceList.get(),
                                         environments = h.environmentSync.get()] {
        // Local mode has nothing to fetch from a server, so even the connection check is spared.
        if (inLocalMode(*auth)) return;
        // The workspace bloc is the context because the answer uses it. Unlike
        // `refreshMembership`, this load is not forced, as it can run on every return to the
        // foreground.
        checkConnection(network, workspaces, [workspaces, environments](bool connected) {
            if (!connected) return;
            workspaces->add(LoadWorkspaces{.forceRefresh = false});
            environments->syncCurrentWorkspace();
        });
    };
}

}  // namespace tolvo
