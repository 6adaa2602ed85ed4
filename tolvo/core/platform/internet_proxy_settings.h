#pragma once

// The user's system proxy settings, as the child processes of the application should see
// them. Windows keeps them under the Internet Settings of the user's registry hive; on Linux
// the proxy is configured through the usual environment variables, which children inherit
// anyway, so the Linux form has no settings of its own to add.

#include <cstdint>
#include <optional>
#include <string>

namespace tolvo {

struct InternetProxySettings {
    std::optional<std::int64_t> proxyEnable{};   // the proxy is on only when this is 1
    std::optional<std::string> proxyServer{};    // "host:port" or "http=host:port;https=..."
    std::optional<std::string> proxyOverride{};  // hosts that bypass the proxy, ";"-separated
    std::optional<std::string> autoConfigUrl{};  // a PAC script, which children cannot use
};

class InternetProxySettingsSource {
public:
    virtual ~InternetProxySettingsSource() = default;
    // None when the user has no such settings; a failure to read them throws.
    virtual std::optional<InternetProxySettings> read() const = 0;
};

// Linux: the environment variables already are the system proxy.
class EnvironmentProxySettingsSource : public InternetProxySettingsSource {
public:
    std::optional<InternetProxySettings> read() const override { return std::nullopt; }
};

}  // namespace tolvo
