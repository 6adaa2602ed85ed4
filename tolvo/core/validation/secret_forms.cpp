#include "core/validation/secret_forms.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "common/text/percent.h"
#include "core/validation/url_param_utils.h"

namespace tolvo {

namespace {

bool isWordCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '-' || c == '_' ||
           u >= 0x80;
}

}  // namespace

std::vector<std::string> secretFormsOf(const std::string& value) {
    std::vector<std::string> forms;
    const auto add = [&](std::string form) {
        if (!form.empty() && std::find(forms.begin(), forms.end(), form) == forms.end())
            forms.push_back(std::move(form));
    };
    if (value.empty()) return forms;
    add(value);
    constexpr std::string_view kBase = "http://h/";
    add(UrlParamUtils::sendUrl(std::string(kBase) + urlTextOfValue(value), {}).substr(kBase.size()));
    const auto inQuery =
        UrlParamUtils::sendUrl(std::string(kBase) + "?" + UrlParamUtils::encodeQueryComponent(value), {});
    add(inQuery.substr(std::min(inQuery.size(), kBase.size() + 1)));
    add(common::percentEncode(value));
    add(common::percentEncode(value, {.keepSlash = true}));
    add(common::percentEncode(value, {.spaceAsPlus = true}));
    const auto quoted = nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (quoted.size() >= 2) add(quoted.substr(1, quoted.size() - 2));
    return forms;
}

std::vector<std::string> secretFormsOf(const std::vector<std::string>& values) {
    std::vector<std::string> forms;
    for (const auto& value : values)
        for (auto& form : secretFormsOf(value))
            if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(std::move(form));
    std::stable_sort(forms.begin(), forms.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return forms;
}

std::string maskSecretForms(std::string text, const std::vector<std::string>& forms, std::string_view shownAs) {
    for (const auto& form : forms) {
        if (form.empty()) continue;
        const bool anywhere = form.size() >= kShortSecret;
        for (auto at = text.find(form); at != std::string::npos;) {
            const bool whole = (at == 0 || !isWordCharacter(text[at - 1])) &&
                               (at + form.size() == text.size() || !isWordCharacter(text[at + form.size()]));
            if (anywhere || whole) {
                text.replace(at, form.size(), shownAs);
                at = text.find(form, at + shownAs.size());
            } else {
                at = text.find(form, at + 1);
            }
        }
    }
    return text;
}

}  // namespace tolvo
