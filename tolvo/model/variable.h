#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/json_read.h"

namespace tolvo {

// One variable row of a request, folder or collection.
struct Variable {
    std::string id{};  // a version 4 UUID
    std::string key{};
    std::string value{};
    bool isEnabled = true;
    double order = 0;
    bool isSecret = false;  // its value is shown masked; other tools' secret variables import as such

    bool operator==(const Variable&) const = default;

    // A fresh UUID, an empty key and value, enabled.
    static Variable empty(double order = 0);
    // Keys "id", "key", "value", "isEnabled" (boolean), "order" (real), in that order, then
    // "isSecret": true for a secret. A secret reads from "isSecret" or from the "type" "secret"
    // other tools and the entity stream write.
    Json toJson() const;
    static Variable fromJson(const Json& map);
    // A letter or underscore, then letters, digits or underscores.
    static bool isValidKey(std::string_view key);
    // "Variable(id: …, key: …, value: …, isEnabled: …, order: …)" for logs.
    std::string toString() const;

    // The rows of a variables text as the variables editors read it: objects
    // through fromJson, any other element as a fresh empty row.
    static std::vector<Variable> listFromText(std::string_view variablesText);
    // The JSON array text of the rows' maps.
    static std::string listToText(const std::vector<Variable>& variables);
};

}  // namespace tolvo
