#pragma once

#include <string>
#include <vector>

#include "internal/convert/model.h"

namespace tolvo::cli::convert {

// What a request's own settings change in how it reaches its server, one text per change, in
// words the import list shows before anything is stored: "proxy http://proxy.test:8080",
// "TLS certificates not verified", "client certificate certs/client.pem", "redirects not
// followed", "headers added: X-Debug". None for a request without settings of its own.
std::vector<std::string> transportChanges(const IntermediateRequestSettings& settings);

}  // namespace tolvo::cli::convert
