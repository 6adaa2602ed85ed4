/*
 * Connects the sign-in, legacy sign-in, start-up and account screens to the application's state
 * holders and to the root window's navigator. One group of functions bundles pointers and
 * navigation closures; the other registers route builders that ask for such a bundle when a page
 * is built. Navigation closures look the window up at the time of use, so routes can be registered
 * before the window exists. Data for a page travels as named route arguments, and the keys written
 * here must match those the route builders read. The bundles hold raw pointers, so the state
 * holders and the timer factory must outlive the screens.
 */
#include "app/sign_in_area.h"

#include "app/application.h"
#include "network/backend/backend_config.h"
#include "network/backend/network_checker.h"
#include "presentation/auth/legacy_forgot_password_screen.h"

namespace tolvo {

// `window` is copied into each closure and called again for each navigation. While it returns
// null, a navigation request is dropped without effect; it is not kept for later.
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
            .signInAvailable = [] { return Config::hasBackend(); },
            .navigator = std::move(navigator),
            .showJoinOrganization =
                [window](const PendingInvitationAvailable& invited) {
                    // The whole invitation state is wrapped in a QVariant under "invitation", the
                    // key under which the "/auth/join-organization" builder unwraps it. Replacing
                    // the routes, not pushing, leaves no sign-in page underneath to go back to.
                    if (auto* w = window())
                        w->replaceRoutes(QStringLiteral("/auth/join-organization"),
                                         {{QStringLiteral("invitation"), QVariant::fromValue(invited)}});
                },
            .timers = &timers};
}

LegacySignInDependencies legacySignInDependencies(AppStateHolders& h, std::function<WindowsOsApp*()> window,
                                                  TimerFactory& timers) {
    // Takes plain literals, read as Latin-1, so route names passed here have to stay within that
    // character set. The default argument lets pages without data be opened by name alone.
    const auto push = [window](const char* route, const QVariantMap& arguments = {}) {
        if (auto* w = window()) w->pushRoute(QLatin1String(route), arguments);
    };
    // The session part is the same bundle the newer sign-in screen gets, so both sign-ins act on
    // the same state holders and navigator.
    return {
        .session = signInScreenDependencies(h, window, timers),
        .resets = h.passwordReset.get(),
        .openSignUp = [push] { push("/login-legacy/sign-up"); },
        .openForgotPassword = [push] { push("/login-legacy/forgot-password"); },
        .openResetPassword =
            [push](const QString& email) {
                push("/login-legacy/reset-password", {{QStringLiteral("email"), email}});
            },
        .showEmailVerification =
            [window](const QString& email) {
                if (auto* w = window())
                    w->replaceRoutes(QStringLiteral("/auth/email-verification"), {{QStringLiteral("email"), email}});
            }};
}

// The builders keep `deps` and call it whenever a page is built, so a page gets the bundle as it
// is at that moment, not as it was at registration.
void addLegacySignInRoutes(std::map<QString, RootWindowParts::Route>& routes,
                           std::function<LegacySignInDependencies()> deps) {
    routes[QStringLiteral("/login-legacy")] = [deps](QWidget* parent, const QVariantMap&) -> QWidget* {
        return new LoginScreen(deps(), parent);
    };
    routes[QStringLiteral("/login-legacy/sign-up")] = [deps](QWidget* parent, const QVariantMap&) -> QWidget* {
        return new SignupScreen(deps(), parent);
    };
    routes[QStringLiteral("/login-legacy/forgot-password")] = [deps](QWidget* parent, const QVariantMap&) -> QWidget* {
        // Taken once and then copied into the `back` closure, which runs long after this builder
        // has returned.
        const auto d = deps();
        return new ForgotPasswordScreen({.resets = d.resets,
                                         .openResetPassword = d.openResetPassword,
                                         .back =
                                             [d] {
                                                 // The error lives in the state holder shared with
                                                 // the sign-in screen, so it is cleared before the
                                                 // pop; otherwise the page underneath could come back
                                                 // still showing it. `pop` is tested first because a
                                                 // navigator may leave it empty, as the one for the
                                                 // account screens does.
                                                 d.session.auth->add(ClearAuthError{});
                                                 if (d.session.navigator.pop) d.session.navigator.pop();
                                             },
                                         .timers = d.session.timers},
                                        parent);
    };
    routes[QStringLiteral("/login-legacy/reset-password")] = [deps](QWidget* parent,
                                                                    const QVariantMap& arguments) -> QWidget* {
        const auto email = arguments.value(QStringLiteral("email")).toString();
        // An absent "email" argument reads as an empty string, so this covers both a missing and a
        // blank address. A null result means there is no page to show.
        if (email.isEmpty()) return nullptr;
        return new ResetPasswordScreen(deps(), email, parent);
    };
}

AccountScreenDependencies accountScreenDependencies(AppStateHolders& h, std::function<WindowsOsApp*()> window,
                                                    TimerFactory& timers) {
    // A screen that leaves for the route already shown (the shell may have brought it up on the
    // same state) keeps that screen.
    const auto replace = [window](const QString& route, const QVariantMap& arguments) {
        auto* w = window();
        // For example, leaving for "/splash" without arguments while "/splash" is shown does
        // nothing. Leaving for "/auth/email-verification" with an address replaces the page even
        // if that route is already shown, since the address may differ from the one on screen.
        if (w && (w->currentRoute() != route || !arguments.isEmpty())) w->replaceRoutes(route, arguments);
    };
    // These screens only ever replace the route stack: the other three navigator functions are
    // left empty, and calling an empty std::function throws, so a screen has to test them before
    // use.
    return {.auth = h.auth.get(),
            .emailVerification = h.emailVerification.get(),
            .orgInvitation = h.orgInvitation.get(),
            .currentWorkspace = h.currentWorkspace.get(),
            .currentOrganization = h.currentOrganization.get(),
            .organizations = h.organizationList.get(),
            .navigator = {.push = {}, .replace = replace, .pop = {}, .popToFirst = {}},
            .showEmailVerification =
                [replace](const QString& email) {
                    replace(QStringLiteral("/auth/email-verification"), {{QStringLiteral("email"), email}});
                },
            .showJoinOrganization =
                [replace](const PendingInvitationAvailable& invited) {
                    replace(QStringLiteral("/auth/join-organization"),
                            {{QStringLiteral("invitation"), QVariant::fromValue(invited)}});
                },
            .timers = &timers};
}

void addAccountRoutes(std::map<QString, RootWindowParts::Route>& routes,
                      std::function<AccountScreenDependencies()> deps) {
    routes[QStringLiteral("/splash")] = [deps](QWidget* parent, const QVariantMap&) -> QWidget* {
        return new SplashScreen(deps(), parent);
    };
    routes[QStringLiteral("/initializing")] = [deps](QWidget* parent, const QVariantMap&) -> QWidget* {
        return new InitializationScreen(deps(), parent);
    };
    routes[QStringLiteral("/auth/email-verification")] = [deps](QWidget* parent,
                                                                const QVariantMap& arguments) -> QWidget* {
        const auto email = arguments.value(QStringLiteral("email")).toString();
        // The page cannot work without an address, so no widget is built, as with the legacy reset
        // page.
        if (email.isEmpty()) return nullptr;
        return new EmailVerificationScreen(deps(), email, parent);
    };
    routes[QStringLiteral("/auth/join-organization")] = [deps](QWidget* parent,
                                                               const QVariantMap& arguments) -> QWidget* {
        const auto invitation = arguments.value(QStringLiteral("invitation"));
        // A missing argument is an invalid QVariant, which converts to nothing, so this one test
        // rejects both an absent invitation and one of another type. Without it, `value` would
        // hand the screen a default-constructed invitation.
        if (!invitation.canConvert<PendingInvitationAvailable>()) return nullptr;
        return new JoinOrganizationScreen(deps(), invitation.value<PendingInvitationAvailable>(), parent);
    };
}

void addSignInRoutes(std::map<QString, RootWindowParts::Route>& routes, std::function<AuthScreenDependencies()> deps) {
    routes[QStringLiteral("/login")] = [deps](QWidget* parent, const QVariantMap&) -> QWidget* {
        return new WorkOSAuthScreen(deps(), parent);
    };
    for (const char* name :
         {"/auth/magic-link", "/auth/verification", "/auth/forgot-password", "/auth/reset-password"}) {
        // A separate QString for each turn of the loop, captured by value, so each builder
        // remembers its own route.
        const auto route = QString::fromLatin1(name);
        routes[route] = [deps, route](QWidget* parent, const QVariantMap& arguments) -> QWidget* {
            // An empty argument map is passed on as "no arguments", so that the coordinator can
            // tell a page opened without its data from one opened with it.
            const auto given = arguments.isEmpty() ? std::nullopt : std::optional(arguments);
            return WorkOSAuthCoordinator::generateRoute(route, given, deps(), parent);
        };
    }
}

}  // namespace tolvo
