#pragma once

#include <string>
#include <string_view>

#include "internal/convert/json_input.h"

namespace tolvo::cli::convert {

// Names the format of an input by looking at its bytes only.
class FormatDetector {
public:
    // "curl", "tolvo", "tolvo_env", "postman", "postman_env", "openapi",
    // "insomnia", "har" or "insomnia_v5"; or "file is empty", "invalid file
    // content", "unknown or unsupported file format".
    Result<std::string> Detect(std::string_view data) const;

    static bool isCurlFile(std::string_view data);
    static bool isTolvoCollection(const Json& object);
    static bool isTolvoWorkspace(const Json& object);
    static bool isTolvoEnvironment(const Json& object);
    static bool isPostmanCollection(const Json& object);
    static bool looksLikeYAML(std::string_view data);
    static Result<std::string> detectYAMLFormat(std::string_view data);
};

}  // namespace tolvo::cli::convert
