/*
 * Converts the three batch records to and from JSON by means of one table per record, in which a
 * row ties a wire key to a pointer to member. readFields walks the table and lets readField choose
 * a reader by the member's type; writeFields walks the same table the other way, so both
 * directions agree on the keys. The public fromJson and toJson only pick the table. The tables are
 * built on first use and never change afterwards.
 */
#include "model/batch_sync_dtos.h"

#include <variant>

namespace tolvo {
namespace {

// The tolerant reader of "auth_config" and "variables_data": null or an empty
// text gives none, a text itself, anything else its compact JSON text (so an
// object or a list sent in place of its JSON text reads the same).
std::optional<std::string> flexibleText(const Json& object, std::string_view key) {
    const Json* value = json_read::present(object, key);
    if (!value) return std::nullopt;
    if (value->is_string()) {
        // A reference avoids copying the text before it is known to be non-empty.
        const auto& text = value->get_ref<const std::string&>();
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
    }
    return json_read::dump(*value);
}

// Keeps "no list" apart from "empty list": a value that is not present gives nullopt, while []
// gives a vector without elements. The elements are copied unread, whatever their kind.
std::optional<std::vector<Json>> optionalList(const Json& object, std::string_view key) {
    const Json* value = json_read::present(object, key);
    if (!value) return std::nullopt;
    // The next line counts on typeError not returning, since it would otherwise build a list out
    // of a value that is not one.
    if (!value->is_array()) json_read::typeError(key, "a list");
    return std::vector<Json>(value->begin(), value->end());
}

// Marks the text fields read with the tolerant reader.
template <typename Dto>
struct Flexible {
    // The wrapper exists to give the variant below a type of its own. A bare pointer here would
    // have the same type as one to an ordinary optional text, and the reader could not tell the
    // two apart.
    std::optional<std::string> Dto::*member;
};

// One key of a wire record; the member's type says how it is read and written.
template <typename Dto>
struct WireField {
    // A view, so the text behind it must outlive the table; the tables below use string literals,
    // which do.
    std::string_view key;
    // A member of a type not listed here needs a new alternative and its own branch in readField.
    // Without the branch it falls to the last else, which assigns an optional list.
    std::variant<std::int64_t Dto::*, std::optional<std::int64_t> Dto::*, std::string Dto::*,
                 std::optional<std::string> Dto::*, Flexible<Dto>, bool Dto::*, std::optional<bool> Dto::*,
                 double Dto::*, std::optional<std::vector<Json>> Dto::*>
        member;
};

template <typename Dto>
void readField(const Json& map, const WireField<Dto>& field, Dto& dto) {
    using namespace json_read;
    const std::string_view key = field.key;
    // The branches are chosen at compile time because an assignment that fits one member type
    // would not compile for another.
    std::visit(
        [&](auto member) {
            using Member = decltype(member);
            // The key decides here as well as the type: "id" must be there, while other plain
            // integers, such as "updated_at", have 0 as their fallback. The test is on the key
            // text, so it holds for all three records.
            if constexpr (std::is_same_v<Member, std::int64_t Dto::*>)
                dto.*member = key == "id" ? requiredInteger(map, key) : integer(map, key, 0);
            else if constexpr (std::is_same_v<Member, std::optional<std::int64_t> Dto::*>)
                dto.*member = optionalInteger(map, key);
            else if constexpr (std::is_same_v<Member, std::string Dto::*>)
                dto.*member = text(map, key);
            else if constexpr (std::is_same_v<Member, std::optional<std::string> Dto::*>)
                dto.*member = optionalText(map, key);
            else if constexpr (std::is_same_v<Member, Flexible<Dto>>)
                dto.*(member.member) = flexibleText(map, key);
            else if constexpr (std::is_same_v<Member, bool Dto::*>)
                dto.*member = flag(map, key, false);
            else if constexpr (std::is_same_v<Member, std::optional<bool> Dto::*>)
                dto.*member = optionalFlag(map, key);
            else if constexpr (std::is_same_v<Member, double Dto::*>)
                dto.*member = real(map, key, 0);
            else
                dto.*member = optionalList(map, key);
        },
        field.member);
}

// Serves the plain members; for an optional the overload below is more specialised and wins.
template <typename Value>
Json toJsonValue(const Value& value) {
    return Json(value);
}

// An empty optional becomes an explicit null and not a missing key.
template <typename Value>
Json toJsonValue(const std::optional<Value>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Writes every row of the table, also for members without a value: a folder with no parent folder
// gets "parent_folder_id": null. Tolerantly read fields go out as text, so an auth_config that
// arrived as the object {"a": 1} is written as a string holding {"a":1}, and one that arrived as
// "" is written as null.
template <typename Dto>
Json writeFields(const Dto& dto, const std::vector<WireField<Dto>>& fields) {
    Json map = Json::object();
    for (const auto& field : fields) {
        map[std::string(field.key)] = std::visit(
            [&](auto member) {
                // Both branches yield Json, as std::visit needs the same result type for every
                // alternative.
                if constexpr (std::is_same_v<decltype(member), Flexible<Dto>>)
                    return toJsonValue(dto.*(member.member));
                else
                    return toJsonValue(dto.*member);
            },
            field.member);
    }
    return map;
}

// The object check comes before the first lookup, and `what` names the record for it. If a field
// reader throws, the half-filled record is dropped and the caller gets nothing.
template <typename Dto>
Dto readFields(const Json& map, const std::vector<WireField<Dto>>& fields, std::string_view what) {
    json_read::requireObject(map, what);
    Dto dto;
    for (const auto& field : fields) readField(map, field, dto);
    return dto;
}

// A member without a row would keep its default on reading and be absent on writing, with no
// compile error, so a new member of the struct needs a row here too. The returned reference stays
// valid because the table is a function-local static.
const std::vector<WireField<BatchCollectionDTO>>& collectionFields() {
    using D = BatchCollectionDTO;
    static const std::vector<WireField<D>> kFields{
        {"id", &D::id},
        {"name", &D::name},
        {"auth_type", &D::authType},
        {"auth_config", Flexible<D>{&D::authConfig}},
        {"is_hidden", &D::isHidden},
        {"sort_order", &D::sortOrder},
        {"prescript", &D::prescript},
        {"postscript", &D::postscript},
        {"variables_data", Flexible<D>{&D::variablesData}},
        {"updated_at", &D::updatedAt},
        {"created_at", &D::createdAt},
    };
    return kFields;
}

// Both parent keys are optional integers, so a missing parent stays distinct from an id of 0.
const std::vector<WireField<BatchFolderDTO>>& folderFields() {
    using D = BatchFolderDTO;
    static const std::vector<WireField<D>> kFields{
        {"id", &D::id},
        {"name", &D::name},
        {"parent_collection_id", &D::parentCollectionId},
        {"parent_folder_id", &D::parentFolderId},
        {"sort_order", &D::sortOrder},
        {"auth_type", &D::authType},
        {"auth_config", Flexible<D>{&D::authConfig}},
        {"is_auth_overridden", &D::isAuthOverridden},
        {"prescript", &D::prescript},
        {"postscript", &D::postscript},
        {"variables_data", Flexible<D>{&D::variablesData}},
        {"updated_at", &D::updatedAt},
        {"created_at", &D::createdAt},
    };
    return kFields;
}

// Only auth_config and variables_data use the tolerant reader. body_data is ordinary optional
// text, and parameters and headers are real JSON lists that are not flattened to text.
const std::vector<WireField<BatchRequestDTO>>& requestFields() {
    using D = BatchRequestDTO;
    static const std::vector<WireField<D>> kFields{
        {"id", &D::id},
        {"name", &D::name},
        {"url", &D::url},
        {"method", &D::method},
        {"parent_collection_id", &D::parentCollectionId},
        {"parent_folder_id", &D::parentFolderId},
        {"sort_order", &D::sortOrder},
        {"request_type", &D::requestType},
        {"parameters", &D::parameters},
        {"headers", &D::headers},
        {"body_type", &D::bodyType},
        {"body_content_type", &D::bodyContentType},
        {"body_data", &D::bodyData},
        {"auth_type", &D::authType},
        {"auth_config", Flexible<D>{&D::authConfig}},
        {"is_auth_overridden", &D::isAuthOverridden},
        {"prescript", &D::prescript},
        {"postscript", &D::postscript},
        {"skip_parent_scripts", &D::skipParentScripts},
        {"variables_data", Flexible<D>{&D::variablesData}},
        {"description", &D::description},
        {"updated_at", &D::updatedAt},
        {"created_at", &D::createdAt},
    };
    return kFields;
}

// Leaves the bracket open on purpose, as in "BatchFolderDTO(id: 7, name: Users"; the caller adds
// its own fields and the closing bracket.
std::string describe(const char* record, std::int64_t id, const std::string& name) {
    return std::string(record) + "(id: " + std::to_string(id) + ", name: " + name;
}

}  // namespace

BatchCollectionDTO BatchCollectionDTO::fromJson(const Json& map) {
    return readFields(map, collectionFields(), "collection");
}
Json BatchCollectionDTO::toJson() const {
    return writeFields(*this, collectionFields());
}
std::string BatchCollectionDTO::toString() const {
    return describe("BatchCollectionDTO", id, name) + ", updatedAt: " + std::to_string(updatedAt) + ")";
}

BatchFolderDTO BatchFolderDTO::fromJson(const Json& map) {
    return readFields(map, folderFields(), "folder");
}
Json BatchFolderDTO::toJson() const {
    return writeFields(*this, folderFields());
}
std::string BatchFolderDTO::toString() const {
    return describe("BatchFolderDTO", id, name) + ", updatedAt: " + std::to_string(updatedAt) + ")";
}

BatchRequestDTO BatchRequestDTO::fromJson(const Json& map) {
    return readFields(map, requestFields(), "request");
}
Json BatchRequestDTO::toJson() const {
    return writeFields(*this, requestFields());
}
// A missing method prints as null, which looks the same as a method whose text is "null"; the
// result is for people to read and has no parser here.
std::string BatchRequestDTO::toString() const {
    return describe("BatchRequestDTO", id, name) + ", method: " + method.value_or("null") +
           ", updatedAt: " + std::to_string(updatedAt) + ")";
}

}  // namespace tolvo
