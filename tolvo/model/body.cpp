/*
 * Maps a request body and its kind to and from the stored JSON form. Both directions use the same
 * keys, so a key changed in toMap must change in fromMap too, or old and new data no longer match.
 */
#include "model/body.h"

#include "model/enum_names.h"

namespace tolvo {
namespace {

// The names stand in the order of the enumerators, so a new body type must get its name at the
// same position. They are also part of the stored form: urlEncoded is saved as
// "BodyType.urlEncoded".
constexpr auto kBodyTypeNames = enumNames<BodyType>("none", "formData", "urlEncoded", "raw", "binary", "graphql");

}  // namespace

std::string_view bodyTypeName(BodyType type) {
    return kBodyTypeNames.name(type);
}

std::string bodyTypeText(BodyType type) {
    return kBodyTypeNames.qualified("BodyType", type);
}

std::optional<BodyType> bodyTypeFromText(std::string_view text) {
    return kBodyTypeNames.fromQualified("BodyType", text);
}

Json Body::toMap() const {
    return Json{{"type", bodyTypeText(type)},
                {"rawContent", rawContent},
                {"rawMode", rawMode},
                {"binaryFilePath", binaryFilePath},
                {"formData", json_read::rowMaps(formData)},
                {"urlEncoded", json_read::rowMaps(urlEncoded)},
                {"graphqlQuery", graphqlQuery},
                {"graphqlVariables", graphqlVariables}};
}

Body Body::fromMap(const Json& map) {
    json_read::requireObject(map, "body");
    Body body;
    // Two fallbacks meet here: a missing type reads as the text "BodyType.none", and a text that
    // matches no type, such as "raw" without its prefix, ends as none through value_or.
    body.type = bodyTypeFromText(json_read::text(map, "type", "BodyType.none")).value_or(BodyType::none);
    body.rawContent = json_read::text(map, "rawContent");
    body.rawMode = json_read::text(map, "rawMode", "JSON");
    body.binaryFilePath = json_read::text(map, "binaryFilePath");
    body.formData = json_read::rows<BodyFormData>(map, "formData");
    body.urlEncoded = json_read::rows<URLEncoded>(map, "urlEncoded");
    body.graphqlQuery = json_read::text(map, "graphqlQuery");
    // The fallbacks "JSON" and "{}" repeat the member initialisers of Body, so a map without these
    // keys gives the same values as a fresh Body. Change both places together.
    body.graphqlVariables = json_read::text(map, "graphqlVariables", "{}");
    return body;
}

}  // namespace tolvo
