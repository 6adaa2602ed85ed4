/*
 * Holds one parsed API description and answers lookups in it, following "$ref" values on the way.
 * load parses the text and sets the node budget from its size. Lookups go through resolve, which
 * charges the budget for each reference, walks the target with pointer and records targets outside
 * the document. These methods are const but change the budget and the external set, and they throw
 * DecodeError once the budget is passed.
 */
#include "internal/convert/openapi_document.h"

#include "common/text/percent.h"
#include "internal/convert/text_util.h"
#include "internal/convert/yaml_input.h"

namespace tolvo::cli::convert {

namespace {

constexpr int kMaxReferenceHops = 64;

// Percent decoding comes first, since the pointer sits in a URI fragment. "~1" must be replaced
// before "~0": "~01" then ends as "~1", where the reverse order would make it "/".
std::string unescapePointerToken(std::string token) {
    if (auto unescaped = common::percentDecode(token)) token = std::move(*unescaped);
    return replaceAll(replaceAll(token, "~1", "/"), "~0", "~");
}

bool nonEmptyText(const Json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_string() && !it->get<std::string>().empty();
}

}  // namespace

Result<OpenAPIDocument> OpenAPIDocument::load(std::string_view data) {
    OpenAPIDocument doc(data.size());
    auto json = parseJson(data);
    if (json) {
        doc.root_ = std::move(*json);
    } else {
        // Text that is not JSON is tried as YAML, so the error a caller sees for broken input is
        // the YAML reader's.
        try {
            doc.root_ = parseYamlOrThrow(data);
        } catch (const DecodeError& e) {
            return fail(e.what());
        }
    }
    if (!doc.root_.is_object()) return fail("the document is not an object");
    return doc;
}

// Expects a reference that starts with "#/", which resolve has checked; substr(2) drops those two
// characters. A "$ref" met on the way is not followed.
const Json* OpenAPIDocument::pointer(const std::string& ref) const {
    const Json* at = &root_;
    for (const auto& raw : split(ref.substr(2), "/")) {
        const std::string token = unescapePointerToken(raw);
        if (at->is_object()) {
            const auto it = at->find(token);
            if (it == at->end()) return nullptr;
            at = &*it;
        } else if (at->is_array()) {
            std::size_t index = 0;
            try {
                index = std::stoul(token);
            } catch (const std::exception&) {
                return nullptr;
            }
            if (index >= at->size()) return nullptr;
            at = &(*at)[index];
        } else {
            return nullptr;
        }
    }
    return at;
}

// Each pass looks at one value, so a chain of 63 references still yields its target, while one of
// 64 uses up the passes and reads as missing, as a loop does.
const Json* OpenAPIDocument::resolve(const Json* value) const {
    for (int hop = 0; value && hop < kMaxReferenceHops; ++hop) {
        if (!value->is_object()) return value;
        const auto ref = value->find("$ref");
        if (ref == value->end() || !ref->is_string()) return value;
        const std::string target = ref->get<std::string>();
        spend();
        if (target == "#") {
            value = &root_;
        } else if (target.starts_with("#/")) {
            value = pointer(target);
        } else {
            external_.insert(target);
            return nullptr;
        }
    }
    return nullptr;  // a loop of references, or a chain too long to follow
}

void OpenAPIDocument::spend() const {
    if (!budget_.spend()) throw DecodeError(budget_.exceededText("the document with its references"));
}

// Charges before the caller copies, so an oversized value throws first. A text of 40 bytes costs 1
// + 40 / 16 = 3 nodes; keys are charged by length too.
const Json& OpenAPIDocument::spendOnCopy(const Json& value) const {
    constexpr std::size_t kTextBytesPerNode = 16;
    std::size_t nodes = 1;
    if (value.is_string()) nodes += value.get_ref<const std::string&>().size() / kTextBytesPerNode;
    if (!budget_.spend(nodes)) throw DecodeError(budget_.exceededText("the document with its references"));
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!budget_.spend(it.key().size() / kTextBytesPerNode))
                throw DecodeError(budget_.exceededText("the document with its references"));
            spendOnCopy(it.value());
        }
    } else if (value.is_array()) {
        for (const auto& element : value) spendOnCopy(element);
    }
    return value;
}

const Json* OpenAPIDocument::resolvedMember(const Json& object, const char* key) const {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : resolve(&*it);
}

bool OpenAPIDocument::isSwagger() const {
    return root_.contains("swagger") && !root_.contains("openapi");
}

// Stops at the first problem.
std::optional<std::string> OpenAPIDocument::validate() const {
    const char* versionKey = isSwagger() ? "swagger" : "openapi";
    if (!nonEmptyText(root_, versionKey)) return "value of " + std::string(versionKey) + " must be a non-empty string";
    const auto info = root_.find("info");
    if (info == root_.end() || !info->is_object()) return "value of info must be an object";
    if (!nonEmptyText(*info, "title")) return "value of title must be a non-empty string";
    if (!nonEmptyText(*info, "version")) return "value of version must be a non-empty string";
    const auto paths = root_.find("paths");
    if (paths == root_.end() || !paths->is_object()) return "value of paths must be an object";
    return std::nullopt;
}

}  // namespace tolvo::cli::convert
