#include "app/sign_in_area.h"

#include "app/application.h"
#include "network/backend/network_checker.h"

namespace tolvo {

AuthScreenDependencies signInScreenDependencies(AppStateHolders& h, std::function<WindowsOsApp*()> window,
                                                TimerFactory& timers) {
    AuthNavigator navigator{
        .push =
            [window](const QString& route, const QVariantMap& arguments) {
                if (auto* w = window()) w->pushRoute(route, arguments);
            },
        .replace =
            [window](const QString& route, const QVariantMap& arguments) {
                if (auto* w = window()) w->replaceRoutes(route, arguments);
            },
        .pop =
            [window] {
                if (auto* w = window()) w->popRoute();
            },
        .popToFirst =
            [window] {
                if (auto* w = window()) w->popToFirstRoute();
            },
    };
    return {.workos = h.workosAuth.get(),
            .auth = h.auth.get(),
            .currentWorkspace = h.currentWorkspace.get(),
            .organizations = h.organizationList.get(),
            .currentOrganization = h.currentOrganization.get(),
            .hasConnection = [] { return NetworkChecker::shared().hasConnectionNow(); },
            .navigator = std::move(navigator),
            .showJoinOrganization = {},
            .timers = &timers};
}

void addSignInRoutes(std::map<QString, RootWindowParts::Route>& routes, std::function<AuthScreenDependencies()> deps) {
    routes[QStringLiteral("/login")] = [deps](QWidget* parent, const QVariantMap&) -> QWidget* {
        return new WorkOSAuthScreen(deps(), parent);
    };
    for (const char* name :
         {"/auth/magic-link", "/auth/verification", "/auth/forgot-password", "/auth/reset-password"}) {
        const auto route = QString::fromLatin1(name);
        routes[route] = [deps, route](QWidget* parent, const QVariantMap& arguments) -> QWidget* {
            const auto given = arguments.isEmpty() ? std::nullopt : std::optional(arguments);
            return WorkOSAuthCoordinator::generateRoute(route, given, deps(), parent);
        };
    }
}

}  // namespace tolvo
