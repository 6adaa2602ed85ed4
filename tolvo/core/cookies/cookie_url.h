#pragma once

#include <optional>
#include <string>

namespace tolvo {

// The parts of a request URL the cookie rules look at.
struct CookieUrl {
    std::string scheme;  // lower case
    std::string host;    // lower case
    std::string path;    // "/" when empty
    bool https() const { return scheme == "https"; }
};

// nullopt for a text that is no absolute URL with a host.
std::optional<CookieUrl> parseCookieUrl(const std::string& url);

// `reference` (absolute or relative) resolved against `base`; nullopt when either is unusable.
std::optional<std::string> resolveUrlReference(const std::string& base, const std::string& reference);

// localhost, *.localhost, 127.0.0.0/8 and ::1.
bool isLoopbackHost(const std::string& host);
// A dotted IPv4 address or a bracket-less IPv6 address.
bool isIpAddressHost(const std::string& host);

}  // namespace tolvo
