#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "repository/settings/request_settings_repository.h"

namespace tolvo {

class WorkspaceDatabase;

// What of a stored request's effective settings (its own over its collection's over the
// system's) a run outside the request tab carries, so that it sends as Send sends.
struct RequestRunSettings {
    // Seconds the whole exchange may take: the total time-out; a day when it is not set.
    double timeoutSeconds = 30.0;
    // Seconds the response may keep still once the request is sent: the request time-out, which
    // Send names "Request Timeout" (its field's label) when it runs out; 0 when it is not set.
    double receiveTimeoutSeconds = 30.0;
    bool followRedirects = true;
    bool verifySsl = true;
    // The connect time-out, redirect limit, TLS range, retries, proxy, client certificate, the
    // settings' own headers, cache policy and compression, as the members a run request carries
    // ("connectTimeout", "maxRedirects", "tlsVersion", "retry", "proxy", "clientCertificate",
    // "customHeaders", "overrideDefaultHeaders", "cachePolicy", "compression"), each only where it
    // differs from what a run assumes.
    Json transport = Json::object();
    bool operator==(const RequestRunSettings&) const = default;

    static RequestRunSettings of(const RequestSettingsModel& settings);
};

// The request's own settings under which Send sends as the members of a run request say
// ("timeout", "receiveTimeout", "followRedirects", "verifySsl" and the transport keys above; an
// absent or unreadable member is a run's default): each section whose values differ from the
// defaults overrides, the others inherit. `RequestRunSettings::of` gives the members back.
RequestSettingsModel ownSettingsOfRun(const Json& runRequest);

// Reads the run settings of stored requests from one workspace database. Blocks on the database
// (call it from a worker); never fails (a record that cannot be read gives the system's).
class RequestRunSettingsReader {
public:
    explicit RequestRunSettingsReader(WorkspaceDatabase& db);

    RequestRunSettings forRequest(std::int64_t requestId, std::optional<std::int64_t> workspaceId = {});

private:
    RequestSettingsRepository settings_;
};

}  // namespace tolvo
