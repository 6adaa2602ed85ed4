#pragma once

#include "network/backend/network_checker.h"

namespace tolvo {

struct AppStateHolders;
struct HomePageParts;

// What the home page does as the application comes and goes (window focus, going behind another
// window, minimised or in the tray, coming back) and on its 90-second membership timer: the
// notification polling pauses and resumes, the encryption health hears the return, and while
// signed in and online the organization and workspace lists and the environments are refreshed.
void addLifecycleParts(HomePageParts& parts, AppStateHolders& holders, NetworkChecker& network);

}  // namespace tolvo
