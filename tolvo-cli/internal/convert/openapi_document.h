#pragma once

#include <set>
#include <string>
#include <string_view>

#include "internal/convert/json_input.h"

namespace tolvo::cli::convert {

// An API description document (OpenAPI 3, or Swagger 2 taken as it is)
// loaded from JSON or YAML. References inside the document ("#/...") are
// resolved when read; a chain of references that loops, points nowhere or
// leads to another file reads as missing. References to other files are
// collected so that the importer can warn about them.
class OpenAPIDocument {
public:
    static Result<OpenAPIDocument> load(std::string_view data);

    const Json& root() const { return root_; }
    // The value itself, or the value its "$ref" leads to; nullptr when missing.
    const Json* resolve(const Json* value) const;
    const Json* resolvedMember(const Json& object, const char* key) const;
    // The first problem a validation finds, or nothing.
    std::optional<std::string> validate() const;
    const std::set<std::string>& externalReferences() const { return external_; }

private:
    const Json* pointer(const std::string& ref) const;
    Json root_;
    mutable std::set<std::string> external_;
};

}  // namespace tolvo::cli::convert
