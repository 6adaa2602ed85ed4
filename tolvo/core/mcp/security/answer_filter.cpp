/*
 * Masks secret values in what goes out to an agent and in what the audit log keeps of a call. Each
 * public filter copies itself into a background task; there formsFor gathers the secrets of the
 * call and of the workspace, formsOf turns them into the texts to look for, and the masked
 * overloads replace those in the answer. The source of workspace secrets blocks, which is why it
 * is called inside the task and not before it. Forms are worked out anew for each answer and none
 * are cached here.
 */
#include "core/mcp/security/answer_filter.h"

#include <algorithm>

#include "core/logging/app_logger.h"
#include "core/mcp/security/sensitive_data_redactor.h"
#include "core/validation/secret_forms.h"

namespace tolvo::mcp {
namespace {

// A value shorter than this is too common a text to mask wherever it stands ("1", "dev").
constexpr std::size_t kShortestMasked = 4;

const AppLogger& logger() {
    static const AppLogger log = AppLogger::shared().scoped("mcp", "McpAnswerFilter");
    return log;
}

// The extras may be absent and either body in them unset; a body that is set is masked like the
// visible texts, because the audit log keeps it.
void maskTexts(McpToolResult& result, const std::vector<std::string>& forms) {
    for (auto& content : result.content) content.text = McpAnswerFilter::masked(std::move(content.text), forms);
    if (!result.auditExtras) return;
    for (auto* body : {&result.auditExtras->originalBody, &result.auditExtras->sanitizedBody})
        if (*body) *body = McpAnswerFilter::masked(std::move(**body), forms);
}

}  // namespace

std::vector<std::string> McpAnswerFilter::formsOf(const std::vector<std::string>& values) {
    std::vector<std::string> kept;
    for (const auto& value : values) {
        // Taken as a secret, a three-byte value such as "dev" would also hit "device", and a value
        // made only of placeholders names a variable instead of holding its content.
        if (value.size() < kShortestMasked || McpSensitiveDataRedactor::isOnlyPlaceholders(value)) continue;
        // Were the mask itself taken for a secret, it and its encodings would be looked for in
        // text that is already masked.
        if (value == McpSensitiveDataRedactor::kRedacted) continue;
        kept.push_back(value);
    }
    // std::unique drops only neighbours, so the sort must come first. A secret that the call
    // reports and the workspace also holds arrives here twice.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    auto forms = everySecretFormOf(kept);
    // An encoding may be shorter than the value (its part at an offset): never mask a text too
    // short to tell apart from the words around it.
    std::erase_if(forms, [](const std::string& form) { return form.size() < kShortestMasked; });
    return forms;
}

std::string McpAnswerFilter::masked(std::string text, const std::vector<std::string>& forms) {
    return maskSecretFormsInText(std::move(text), forms);
}

Json McpAnswerFilter::masked(const Json& value, const std::vector<std::string>& forms) {
    if (forms.empty()) return value;
    if (value.is_string()) return masked(value.get<std::string>(), forms);
    if (value.is_object()) {
        // Member names are masked as well as values, since an echo can carry a secret as a key.
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[maskSecretForms(it.key(), forms)] = masked(it.value(), forms);
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& element : value) out.push_back(masked(element, forms));
        return out;
    }
    return value;
}

std::vector<std::string> McpAnswerFilter::formsFor(std::optional<std::int64_t> workspaceId,
                                                   const std::vector<std::string>& callSecrets) const {
    // The call's own secrets go in first: if reading the workspace's throws, they are still in the
    // list and still masked.
    std::vector<std::string> values = callSecrets;
    if (values_ && workspaceId) {
        try {
            auto held = values_(*workspaceId);
            values.insert(values.end(), std::make_move_iterator(held.begin()), std::make_move_iterator(held.end()));
        } catch (const std::exception& e) {
            // The answer still goes out masked by what the call reported and by each tool's own rules.
            logger().warning("Could not read the workspace's secrets", {.error = LogError(e)});
        }
    }
    return formsOf(values);
}

Future<McpFilteredCall> McpAnswerFilter::filterCall(McpToolResult result, Json arguments,
                                                    std::optional<std::int64_t> workspaceId) const {
    // The task holds its own copy of the filter, so it does not depend on this object still being
    // there when it runs. The lambda is mutable so that the captured result can be changed and
    // moved out.
    return runInBackground([filter = *this, result = std::move(result), arguments = std::move(arguments),
                            workspaceId]() mutable {
        // A copy, because the reported values are replaced by their forms further down.
        const auto reported = result.auditExtras ? result.auditExtras->secretValues : std::vector<std::string>{};
        // One set of forms serves the result, the arguments and the audit extras, so a secret
        // reported by the result is masked in the arguments too.
        auto forms = filter.formsFor(workspaceId, reported);
        maskTexts(result, forms);
        // The audit log masks what it keeps by these too (an error's text, the bodies).
        if (result.auditExtras) result.auditExtras->secretValues = forms;
        auto kept = masked(arguments, forms);
        return McpFilteredCall{.result = std::move(result), .arguments = std::move(kept), .forms = std::move(forms)};
    });
}

Future<McpResourceResult> McpAnswerFilter::filter(McpResourceResult result,
                                                  std::optional<std::int64_t> workspaceId) const {
    return runInBackground([filter = *this, result = std::move(result), workspaceId]() mutable {
        const auto forms = filter.formsFor(workspaceId, {});
        for (auto& content : result.contents) content.text = masked(std::move(content.text), forms);
        return result;
    });
}

Future<McpPromptResult> McpAnswerFilter::filter(McpPromptResult result, std::optional<std::int64_t> workspaceId) const {
    return runInBackground([filter = *this, result = std::move(result), workspaceId]() mutable {
        const auto forms = filter.formsFor(workspaceId, {});
        for (auto& message : result.messages) message.text = masked(std::move(message.text), forms);
        if (result.description) result.description = masked(std::move(*result.description), forms);
        return result;
    });
}

Future<Json> McpAnswerFilter::filter(Json value, std::optional<std::int64_t> workspaceId,
                                     std::vector<std::string> callSecrets) const {
    return runInBackground([filter = *this, value = std::move(value), workspaceId, callSecrets] {
        return masked(value, filter.formsFor(workspaceId, callSecrets));
    });
}

}  // namespace tolvo::mcp
