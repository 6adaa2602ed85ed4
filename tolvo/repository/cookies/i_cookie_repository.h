#pragma once

// Moved below the network layer; kept until the cookie state holders include the new path.
#include "core/cookies/i_cookie_repository.h"
