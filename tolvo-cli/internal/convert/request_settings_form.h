#pragma once

#include "internal/convert/json_input.h"
#include "internal/convert/model.h"

// A request's own settings in the exchange file's request item, under "settings":
//   "timeout_ms" (the whole exchange), "receive_timeout_ms", "connect_timeout_ms" (milliseconds),
//   "follow_redirects", "max_redirects", "verify_ssl",
//   "tls_version" {"minimum", "maximum"} of "tls12" and "tls13",
//   "retry" {"max_retries", "retry_interval_ms", "backoff_strategy", "status_codes",
//            "network_errors", "timeout_errors"} when retries are on,
//   "proxy" {"type", "host", "port", "username", "password", "bypass_list"} when a proxy is set,
//   "client_certificate" {"certificate_path", "key_path", "passphrase", "format"} when one is set,
//   "custom_headers" [{"key", "value", "enabled"}], "override_default_headers",
//   "cache_policy" ("noCache", "onlyCache"), "compression", "max_response_size_mb".
// Each key is written only where it differs from a request without settings, so a file of
// requests without settings reads as before. A file that masks secrets (one that is shared)
// writes a proxy password or a certificate passphrase only when it names variables alone
// ("{{proxyPassword}}"): a secret typed in is no part of it, the reader gives its own. A file that
// keeps them (a backup) holds them as typed, like every other secret.
namespace tolvo::cli::convert {

// The object for the request item; empty when every setting is the default.
Json requestSettingsObject(const IntermediateRequestSettings& settings, bool maskSecrets = true);
// The settings of a request item's "settings" object; what is absent, of another kind or out of
// bounds reads as its default (or its nearest bound).
IntermediateRequestSettings requestSettingsOf(const Json& object);

}  // namespace tolvo::cli::convert
