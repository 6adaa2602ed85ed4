#pragma once

#include <functional>

#include "presentation/auth/account_screens.h"
#include "presentation/auth/legacy_sign_in_screens.h"
#include "presentation/auth/workos_screens.h"
#include "windows_os_app.h"

namespace tolvo {

struct AppStateHolders;

// What the sign-in screens work with in the application: its state holders and the root
// window's navigator, looked up when a screen navigates (the window is built after the routes).
AuthScreenDependencies signInScreenDependencies(AppStateHolders& holders, std::function<WindowsOsApp*()> window,
                                                TimerFactory& timers);

// The sign-in screen under "/login" and its four follow-up pages ("/auth/magic-link",
// "/auth/verification", "/auth/forgot-password", "/auth/reset-password"). A follow-up page whose
// arguments are missing is not shown.
void addSignInRoutes(std::map<QString, RootWindowParts::Route>& routes, std::function<AuthScreenDependencies()> deps);

// The older e-mail and password screens: the sign-in screen's session and navigation, the reset
// state holder, and their pages in the root navigator.
LegacySignInDependencies legacySignInDependencies(AppStateHolders& holders, std::function<WindowsOsApp*()> window,
                                                  TimerFactory& timers);

// The older sign-in under "/login-legacy" and the pages it opens: "/login-legacy/sign-up",
// "/login-legacy/forgot-password" and "/login-legacy/reset-password" (argument "email").
void addLegacySignInRoutes(std::map<QString, RootWindowParts::Route>& routes,
                           std::function<LegacySignInDependencies()> deps);

// What the start-up screens and the account steps after a sign-in work with.
AccountScreenDependencies accountScreenDependencies(AppStateHolders& holders, std::function<WindowsOsApp*()> window,
                                                    TimerFactory& timers);

// The start-up screens ("/splash", "/initializing") and the account steps a sign-in may lead to:
// "/auth/email-verification" (argument "email") and "/auth/join-organization" (argument
// "invitation", the session's PendingInvitationAvailable state).
void addAccountRoutes(std::map<QString, RootWindowParts::Route>& routes,
                      std::function<AccountScreenDependencies()> deps);

}  // namespace tolvo
