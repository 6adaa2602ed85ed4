#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "model/auth.h"
#include "model/export_options.h"
#include "model/request_data.h"
#include "model/request_settings_model.h"

namespace tolvo {

// What a request's command needs beyond the request itself: what the send adds from the tree and
// from the jar.
struct CurlRequestContext {
    // The auth the request's folders or collection give it, for a request set to inherit.
    std::optional<Auth> inheritedAuth{};
    // The name=value pairs of the jar's cookies for the request's URL, as the send adds them.
    std::vector<std::string> jarCookies{};
    // Credentials the reader may not see stay "[REDACTED]": a JWT is not signed but shown so.
    bool redacted = false;
    // The request's effective settings, as the send honours them: the command carries those
    // curl has an option of the same meaning for, each where it differs from a request without
    // settings (a connect or total time-out, a redirect limit with "-L", a TLS range, a proxy and
    // its user, a client certificate). A proxy password and a certificate passphrase are never
    // written: curl asks for them when the command runs. Retries are not carried (curl retries
    // other answers, with other waits). None: the command names none of them.
    std::optional<RequestSettingsModel> settings{};
};

// A request as a curl command line for a POSIX shell, made in the application without tolvo-cli:
// run with curl it sends what the application's own send of the request sends (method, URL,
// headers, cookies, body), curl's own User-Agent and Accept aside. Values holding a
// shell-special character are double-quoted with the characters that stay special inside double
// quotes escaped. Stateless.
class CurlGenerator {
public:
    using Variables = std::map<std::string, std::string>;

    // `variables` replace "{{name}}" references only with `resolveVariables` set and a non-empty
    // map; `clock` dates the comment header.
    static std::string generate(const RequestData& request, const CurlExportOptions& options,
                                const std::optional<Variables>& variables, const CurlRequestContext& context = {},
                                const Clock& clock = Clock::system());
    // The URL the command sends to: the URL the send makes, without its fragment; references that
    // stay unresolved keep their "{{name}}" form.
    static std::string commandUrl(const RequestData& request, const CurlExportOptions& options,
                                  const std::optional<Variables>& variables, const CurlRequestContext& context = {});
    // A URL and one of the seven methods the application sends.
    // The names of the cookies the command carries (none with "Include cookies" off), in the
    // order the command gives them: the request's own Cookie headers', then the jar's.
    static std::vector<std::string> cookieNames(const RequestData& request, const CurlExportOptions& options,
                                                const std::optional<Variables>& variables,
                                                const CurlRequestContext& context);
    static bool canGenerate(const RequestData& request);
    static std::vector<std::string> getValidationErrors(const RequestData& request);

    // The "{{name}}" references of `text` (the name between the braces, untrimmed).
    static int countVariableReferences(const std::string& text);
};

}  // namespace tolvo
