#include "model/variable.h"

#include "model/number_text.h"
#include "model/uuid.h"

namespace tolvo {

Variable Variable::empty(double order) {
    return Variable{.id = uuidV4(), .order = order};
}

Json Variable::toJson() const {
    Json out{{"id", id}, {"key", key}, {"value", value}, {"isEnabled", isEnabled}, {"order", order}};
    if (isSecret) out["isSecret"] = true;
    return out;
}

Variable Variable::fromJson(const Json& map) {
    json_read::requireObject(map, "variable");
    Variable variable;
    const Json* id = json_read::present(map, "id");
    variable.id = (id && id->is_string() && !id->get<std::string>().empty()) ? id->get<std::string>() : uuidV4();
    variable.key = json_read::text(map, "key");
    variable.value = json_read::text(map, "value");
    if (const Json* enabled = json_read::present(map, "isEnabled"))
        variable.isEnabled = json_read::isTrueOrOne(*enabled);
    else
        variable.isEnabled = json_read::flag(map, "enabled", true);
    variable.order = json_read::real(map, "order", 0);
    if (const Json* secret = json_read::present(map, "isSecret"))
        variable.isSecret = json_read::isTrueOrOne(*secret);
    else if (const Json* type = json_read::present(map, "type"); type && type->is_string())
        variable.isSecret = type->get<std::string>() == "secret";
    return variable;
}

bool Variable::isValidKey(std::string_view key) {
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (key.empty() || !isLetter(key.front())) return false;
    for (char c : key.substr(1))
        if (!isLetter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

std::string Variable::toString() const {
    return "Variable(id: " + id + ", key: " + key + ", value: " + (isSecret ? std::string("[secret]") : value) +
           ", isEnabled: " + (isEnabled ? "true" : "false") + ", order: " + formatReal(order) +
           (isSecret ? ", isSecret: true" : "") + ")";
}

std::vector<Variable> Variable::listFromText(std::string_view variablesText) {
    std::vector<Variable> variables;
    Json list = json_read::parse(variablesText);
    if (!list.is_array()) json_read::typeError("variables", "a list");
    for (const Json& element : list) variables.push_back(element.is_object() ? fromJson(element) : empty());
    return variables;
}

std::string Variable::listToText(const std::vector<Variable>& variables) {
    Json list = Json::array();
    for (const Variable& variable : variables) list.push_back(variable.toJson());
    return json_read::dump(list);
}

}  // namespace tolvo
