/*
 * Rebuilds a request body's JSON text by laying a mapping's keys over a full set of defaults. Both
 * public overloads go to one template, so a YAML::Node and a convert::YamlRef give the same
 * treatment; the body type plays no part in the result.
 */
#include "internal/gitfs/body_json.h"

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "internal/convert/json_input.h"
#include "internal/convert/text_util.h"
#include "internal/convert/yaml_input.h"
#include "internal/output/json_text.h"

namespace tolvo::cli::gitfs {

namespace {

template <typename Node>
std::string bodyContentJson(const Node& mapping, const std::string& bodyContentType) {
    if (!mapping.IsMap() || mapping.size() == 0) return {};
    // nlohmann::json keeps object keys sorted, which gives the output its byte order whatever
    // order is used here.
    nlohmann::json body = {
        {"rawText", ""},
        {"rawJavaScript", ""},
        {"rawJSON", ""},
        {"rawHTML", ""},
        {"rawXML", ""},
        {"formDataFields", nlohmann::json::array()},
        {"urlEncodedFields", nlohmann::json::array()},
        {"binaryFileName", ""},
        {"binaryContentType", ""},
        {"graphqlQuery", ""},
        {"graphqlVariables", "{}"},
        {"activeRawContentType", common::asciiLower(bodyContentType)},
    };
    try {
        const convert::Json overlay = convert::yamlToJson(mapping);
        // A key of the mapping replaces the default whole, arrays included, and a key without a
        // default is added. Dumping and parsing again carries the value over into the sorted JSON
        // type.
        for (const auto& [key, value] : overlay.items()) body[key] = common::parseJson<nlohmann::json>(value.dump());
    } catch (const std::exception&) {
        // One value that fails discards the entire body, so callers never get a partly overlaid
        // one.
        return {};
    }
    return jsonText(body);
}

}  // namespace

std::string buildRequestBodyContentJSON(const YAML::Node& mapping, const std::string& /*bodyType*/,
                                        const std::string& bodyContentType) {
    return bodyContentJson(mapping, bodyContentType);
}

std::string buildRequestBodyContentJSON(const convert::YamlRef& mapping, const std::string& /*bodyType*/,
                                        const std::string& bodyContentType) {
    return bodyContentJson(mapping, bodyContentType);
}

}  // namespace tolvo::cli::gitfs
