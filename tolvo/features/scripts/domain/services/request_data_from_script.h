#pragma once

#include <optional>
#include <string>

#include "features/scripts/data/models/script_context.h"
#include "features/scripts/data/models/script_results.h"
#include "model/request_data.h"

namespace tolvo {

// Writes what scripts changed back into the application's request record.
struct RequestDataFromScript {
    // Headers and parameters are added or updated (a disabled row a script sets is sent), and
    // the rows of the names in `removed` taken out; the body is rebuilt from the carrier's text
    // when it has one (a body the scripts did not touch has none).
    static RequestData applyScriptModifications(const RequestData& request, const std::optional<ModifiedAuth>& auth,
                                                const std::optional<ModifiedBody>& body,
                                                const std::optional<RequestForScript>& carrier,
                                                const ModifiedRequest& removed = {});

    static Body applyBodyModification(const std::optional<ModifiedBody>& config, const Body& current,
                                      const std::string& text);
    static std::string contentTypeToRawMode(const std::string& contentType, const std::string& kind);
    static Body parseUrlEncodedBody(const std::string& text);
    static Body parseFormDataBody(const std::string& text);
    static Auth buildAuthFromModifiedAuth(const ModifiedAuth& auth);
};

}  // namespace tolvo
