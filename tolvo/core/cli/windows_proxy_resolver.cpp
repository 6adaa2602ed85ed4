/*
 * Turns the system's proxy settings into the proxy variables that a command-line child reads from
 * its environment. environmentWithSystemProxy reads the settings from its source and hands them to
 * populate, which takes the server text apart through parsePerProtocolProxy, completes each
 * address with ensureScheme and adds the results to the map. A bypass list becomes the no-proxy
 * variables, while a PAC address leads to a log warning and no variable. Apart from the logger,
 * nothing is kept between calls.
 */
#include "core/cli/windows_proxy_resolver.h"

#include <QProcessEnvironment>
#include <exception>
#include <vector>

#include "core/logging/app_logger.h"

namespace tolvo {
namespace {

const AppLogger& logger() {
    static const AppLogger scoped = AppLogger::shared().scoped("network", "ProxyResolver");
    return scoped;
}

std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Empty pieces are kept: "a;;b" gives "a", "" and "b", and an empty text gives one empty piece.
// The callers drop the pieces they cannot use.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        auto at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

// try_emplace leaves an existing entry untouched, even one whose value is empty, so what the map
// already holds wins over the derived value.
void setIfAbsent(ChildEnvironment& env, const std::string& name, const std::string& value) {
    env.try_emplace(name, value);
}

void populate(const InternetProxySettings& settings, ChildEnvironment& env) {
    // An absent flag counts as 0, so nothing is derived unless the flag is exactly 1.
    if (settings.proxyEnable.value_or(0) != 1) return;
    if (!settings.proxyServer || settings.proxyServer->empty()) return;
    const std::string& server = *settings.proxyServer;
    if (auto perProtocol = WindowsProxyResolver::parsePerProtocolProxy(server)) {
        // The lookup can use lower-case names because the parser has already lowered the keys.
        auto find = [&](const char* key) -> std::optional<std::string> {
            auto it = perProtocol->find(key);
            return it == perProtocol->end() ? std::nullopt : std::optional(it->second);
        };
        auto http = find("http");
        auto https = find("https");
        if (!https) https = http;
        auto socks = find("socks");
        if (http) {
            auto v = WindowsProxyResolver::ensureScheme(*http, "http");
            setIfAbsent(env, "HTTP_PROXY", v);
            setIfAbsent(env, "http_proxy", v);
        }
        if (https) {
            // The scheme tells how the proxy itself is reached, not which traffic it carries, so
            // an https entry without a scheme gets "http" as well.
            auto v = WindowsProxyResolver::ensureScheme(*https, "http");
            setIfAbsent(env, "HTTPS_PROXY", v);
            setIfAbsent(env, "https_proxy", v);
        }
        if (socks) {
            auto v = WindowsProxyResolver::ensureScheme(*socks, "socks5");
            setIfAbsent(env, "ALL_PROXY", v);
            setIfAbsent(env, "all_proxy", v);
        }
    } else {
        auto v = WindowsProxyResolver::ensureScheme(server, "http");
        for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy"}) setIfAbsent(env, name, v);
    }
    if (settings.proxyOverride && !settings.proxyOverride->empty()) {
        std::string joined;
        auto add = [&](const std::string& host) { joined += (joined.empty() ? "" : ",") + host; };
        // The settings separate hosts with semicolons, the variable with commas: "intranet;
        // ;build" becomes "intranet,build".
        for (const auto& raw : split(*settings.proxyOverride, ';')) {
            auto part = trim(raw);
            if (part.empty()) continue;
            if (part == "<local>") {
                add("localhost");
                add("127.0.0.1");
            } else {
                add(part);
            }
        }
        if (!joined.empty()) {
            setIfAbsent(env, "NO_PROXY", joined);
            setIfAbsent(env, "no_proxy", joined);
        }
    }
    if (settings.autoConfigUrl && !settings.autoConfigUrl->empty()) {
        logger().warning(
            "PAC proxy URL detected but not supported by CLI subprocess — the command-line tool takes no PAC "
            "URL from its environment variables. Static proxy settings (if any) still apply.",
            {.function = "_populateFromRegistry", .metadata = LogMetadata{{"autoConfigUrl", *settings.autoConfigUrl}}});
    }
}

}  // namespace

ChildEnvironment WindowsProxyResolver::processEnvironment() {
    ChildEnvironment env;
    const auto system = QProcessEnvironment::systemEnvironment();
    for (const QString& key : system.keys()) env[key.toStdString()] = system.value(key).toStdString();
    return env;
}

// The map is taken by value, filled in place and returned. When the source has no settings or
// throws a std::exception, the map still comes back, so a child can be started either way.
ChildEnvironment WindowsProxyResolver::environmentWithSystemProxy(const InternetProxySettingsSource& source,
                                                                  ChildEnvironment env) {
    try {
        if (auto settings = source.read()) populate(*settings, env);
    } catch (const std::exception& e) {
        logger().debug("Could not read proxy settings from registry",
                       {.function = "environmentWithSystemProxy", .metadata = LogMetadata{{"error", e.what()}}});
    }
    return env;
}

// The first '=' of a part separates protocol from address, so an address may itself contain one.
// Parts lacking either side are dropped, and a protocol named twice keeps its last address. For
// example, "HTTP = a:80;ftp=;=b" gives the single entry "http" with "a:80".
std::optional<std::map<std::string, std::string>> WindowsProxyResolver::parsePerProtocolProxy(const std::string& text) {
    if (text.find('=') == std::string::npos) return std::nullopt;
    std::map<std::string, std::string> out;
    for (const auto& part : split(text, ';')) {
        auto eq = part.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        std::string key = trim(part.substr(0, eq));
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        std::string value = trim(part.substr(eq + 1));
        if (!key.empty() && !value.empty()) out[key] = value;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::string WindowsProxyResolver::ensureScheme(const std::string& address, const std::string& scheme) {
    if (address.find("://") != std::string::npos) return address;
    return scheme + "://" + address;
}

}  // namespace tolvo
