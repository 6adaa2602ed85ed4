#pragma once

#include <string>

namespace tolvo {

// Hosts under the reserved top-level name "invalid" (RFC 6761) never resolve: a build setting
// that names one says that the build has no such server. Nothing is sent to, or looked up for,
// such a host.
bool isReservedInvalidHost(const std::string& host);

// True when the URL names a host that may be contacted: not empty and not a reserved
// "invalid" name.
bool namesUsableHost(const std::string& url);

}  // namespace tolvo
