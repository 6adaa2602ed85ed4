#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "model/export_options.h"
#include "model/request_data.h"

namespace tolvo {

// A request as a curl command line for a POSIX shell, made in the application without tolvo-cli.
// Values holding a shell-special character are double-quoted with the characters that stay
// special inside double quotes escaped. Stateless.
class CurlGenerator {
public:
    using Variables = std::map<std::string, std::string>;

    // `variables` replace "{{name}}" references only with `resolveVariables` set and a non-empty
    // map; `clock` dates the comment header.
    static std::string generate(const RequestData& request, const CurlExportOptions& options,
                                const std::optional<Variables>& variables, const Clock& clock = Clock::system());
    // A URL and one of the seven methods the application sends.
    static bool canGenerate(const RequestData& request);
    static std::vector<std::string> getValidationErrors(const RequestData& request);

    // The "{{name}}" references of `text` (the name between the braces, untrimmed).
    static int countVariableReferences(const std::string& text);
    // Query encoding: unreserved characters as they are, a blank as "+", the rest "%XX".
    static std::string queryEncode(const std::string& text);
};

}  // namespace tolvo
