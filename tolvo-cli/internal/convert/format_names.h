#pragma once

#include <string_view>

// Addresses and markers that identify file formats.
namespace tolvo::cli::convert {

// Host and web domain of the published JSON schemas of the exchange files.
inline constexpr std::string_view kSchemaHost = "schema.tolvo.dev";
inline constexpr std::string_view kWebDomain = "tolvo.dev";
// The domain of Postman's collection-schema addresses.
inline constexpr std::string_view kPostmanSchemaDomain = "getpostman.com";
// The start of the "type" of an Insomnia version-5 collection file.
inline constexpr std::string_view kInsomniaV5TypeMarker = "collection.insomnia.rest/5";

}  // namespace tolvo::cli::convert
