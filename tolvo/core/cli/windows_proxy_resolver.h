#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/platform/internet_proxy_settings.h"

namespace tolvo {

using ChildEnvironment = std::map<std::string, std::string>;

// The environment of every `tolvo-cli` child: the application's own environment plus the
// proxy variables derived from the user's system proxy settings. A variable the environment
// already has is never replaced, and nothing here fails: a settings problem leaves the
// environment without the derived variables.
class WindowsProxyResolver {
public:
    static ChildEnvironment environmentWithSystemProxy(const InternetProxySettingsSource& source,
                                                       ChildEnvironment processEnvironment);
    // The application's process environment.
    static ChildEnvironment processEnvironment();

    // "http=a:80;https=b:443" as a map of lower-cased protocol to address; none when the text
    // names no protocol.
    static std::optional<std::map<std::string, std::string>> parsePerProtocolProxy(const std::string& text);
    static std::string ensureScheme(const std::string& address, const std::string& scheme);
};

}  // namespace tolvo
