#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

enum class ScriptTemplateType { preRequest, postResponse, both };
enum class ScriptTemplateCategory { variables, request, response, testing, authentication, utilities, console };

std::string_view scriptTemplateCategoryLabel(ScriptTemplateCategory category);

// One ready-made snippet of the Scripts tab.
struct ScriptTemplate {
    std::string id;
    std::string title;
    std::string description;
    std::string code;
    ScriptTemplateCategory category = ScriptTemplateCategory::variables;
    ScriptTemplateType type = ScriptTemplateType::both;

    bool operator==(const ScriptTemplate&) const = default;
};

// The built-in catalogue of snippets.
class ScriptTemplates {
public:
    static const std::vector<ScriptTemplate>& all();
    // The snippets of that type or of type both, in catalogue order.
    static std::vector<ScriptTemplate> getByType(ScriptTemplateType type);
    // The distinct categories of getByType, in enumeration order.
    static std::vector<ScriptTemplateCategory> getCategoriesForType(ScriptTemplateType type);
    // The snippets of one category whose title, description or code contains the search text,
    // without regard to case (all of them for an empty search).
    static std::vector<ScriptTemplate> matching(ScriptTemplateType type, ScriptTemplateCategory category,
                                                const std::string& search);
};

}  // namespace tolvo
