#pragma once

#include <set>
#include <string>
#include <string_view>

#include "internal/convert/json_input.h"
#include "internal/convert/node_budget.h"

namespace tolvo::cli::convert {

// An API description document (OpenAPI 3, or Swagger 2 taken as it is)
// loaded from JSON or YAML. References inside the document ("#/...") are
// resolved when read; a chain of references that loops, points nowhere or
// leads to another file reads as missing. References to other files are
// collected so that the importer can warn about them. References that name
// each other many times over make a small document stand for a huge tree:
// every resolved reference and every generated node counts against the
// document's node budget, and past it DecodeError is thrown.
class OpenAPIDocument {
public:
    static Result<OpenAPIDocument> load(std::string_view data);

    const Json& root() const { return root_; }
    // The value itself, or the value its "$ref" leads to; nullptr when missing.
    const Json* resolve(const Json* value) const;
    const Json* resolvedMember(const Json& object, const char* key) const;
    // A Swagger 2.0 document: "swagger" and no "openapi" at its root.
    bool isSwagger() const;
    // The first problem a validation by the document's own version finds, or nothing.
    std::optional<std::string> validate() const;
    const std::set<std::string>& externalReferences() const { return external_; }
    // Counts one node built from the document; throws DecodeError past the budget.
    void spend() const;
    // Counts a value of the document that the importer copies (an example, a default): each of its
    // nodes, and a node for every 16 bytes of its texts; throws DecodeError past the budget.
    // Returns the value.
    const Json& spendOnCopy(const Json& value) const;

private:
    explicit OpenAPIDocument(std::size_t inputBytes) : budget_(NodeBudget::forInput(inputBytes)) {}
    const Json* pointer(const std::string& ref) const;
    Json root_;
    mutable std::set<std::string> external_;
    mutable NodeBudget budget_;
};

}  // namespace tolvo::cli::convert
