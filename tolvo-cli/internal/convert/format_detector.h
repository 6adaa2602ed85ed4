#pragma once

#include <optional>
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
    // The same; when the format was told from the input read as JSON, `document` receives it
    // (what parseJson gives for `data`), so that the importer need not read the text again.
    Result<std::string> Detect(std::string_view data, std::optional<Json>& document) const;

    static bool isCurlFile(std::string_view data);
    static bool isTolvoCollection(const Json& object);
    static bool isTolvoWorkspace(const Json& object);
    static bool isTolvoEnvironment(const Json& object);
    static bool isPostmanCollection(const Json& object);
    static bool looksLikeYAML(std::string_view data);
    static Result<std::string> detectYAMLFormat(std::string_view data);

private:
    // The format of a JSON object.
    static Result<std::string> formatOf(const Json& object);
};

}  // namespace tolvo::cli::convert
