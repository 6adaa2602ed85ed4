#include "log_shipping/loki_config.h"

#include <QString>
#include <QUrl>

#include "core/reserved_host.h"

namespace tolvo {

namespace {

LokiConfig startupConfig(std::string environment, LogLevel minLevel, std::string version, std::string buildNumber) {
    LokiConfig c;
    c.lokiUrl = std::string(TOLVO_MONITORING_BASE_URL) + "/loki/api/v1/push";
    c.lokiUsername = TOLVO_LOKI_USERNAME;
    c.lokiPassword = TOLVO_LOKI_STARTUP_PASSWORD;
    c.environment = std::move(environment);
    c.version = std::move(version);
    c.buildNumber = std::move(buildNumber);
    c.minLevel = minLevel;
    return c;
}

}  // namespace

LokiConfig LokiConfig::production(std::string version, std::string buildNumber) {
    return startupConfig("production", LogLevel::info, std::move(version), std::move(buildNumber));
}

LokiConfig LokiConfig::development(std::string version, std::string buildNumber) {
    return startupConfig("staging", LogLevel::debug, std::move(version), std::move(buildNumber));
}

LokiConfig LokiConfig::copyWithCredentials(std::string url, std::string password, std::string username) const {
    LokiConfig c;
    c.lokiUrl = std::move(url);
    c.lokiPassword = std::move(password);
    c.lokiUsername = std::move(username);
    c.version = version;
    c.buildNumber = buildNumber;
    c.environment = environment;
    c.minLevel = minLevel;
    return c;
}

std::string LokiConfig::host() const {
    return hostOfUrl(lokiUrl);
}

bool LokiConfig::namesMonitoringHost() const {
    return namesUsableHost(lokiUrl);
}

std::string hostOfUrl(const std::string& url) {
    return QUrl(QString::fromStdString(url)).host().toStdString();
}

}  // namespace tolvo
