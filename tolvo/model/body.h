#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/request_rows.h"

namespace tolvo {

enum class BodyType { none, formData, urlEncoded, raw, binary, graphql };

std::string_view bodyTypeName(BodyType type);
// The stored text form "BodyType.<name>".
std::string bodyTypeText(BodyType type);
// The value whose text form is exactly `text`, if any.
std::optional<BodyType> bodyTypeFromText(std::string_view text);

// A request body. It keeps the contents of every kind at once; `type` only
// says which one is sent.
struct Body {
    BodyType type = BodyType::none;
    std::string rawContent{};
    std::string rawMode = "JSON";  // "Text", "JavaScript", "JSON", "HTML", "XML"
    std::string binaryFilePath{};
    std::vector<BodyFormData> formData{};
    std::vector<URLEncoded> urlEncoded{};
    std::string graphqlQuery{};
    std::string graphqlVariables = "{}";

    bool operator==(const Body&) const = default;
    Json toMap() const;
    // A type text that names no body type reads as none.
    static Body fromMap(const Json& map);
};

}  // namespace tolvo
