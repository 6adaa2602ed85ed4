/*
 * Maps a format name to a newly made importer that the caller owns. Names are compared exactly,
 * case included, so "HAR" does not find the importer for "har".
 */
#include "internal/convert/parser_registry.h"

#include "internal/convert/curl_file_parser.h"
#include "internal/convert/har_parser.h"
#include "internal/convert/insomnia_parser.h"
#include "internal/convert/insomnia_v5_parser.h"
#include "internal/convert/openapi_parser.h"
#include "internal/convert/postman_parser.h"
#include "internal/convert/tolvo_parser.h"

namespace tolvo::cli::convert {

std::unique_ptr<Parser> parserFor(const std::string& format) {
    if (format == "postman") return std::make_unique<PostmanParser>();
    if (format == "curl") return std::make_unique<CurlFileParser>();
    if (format == "insomnia") return std::make_unique<InsomniaParser>();
    if (format == "har") return std::make_unique<HARParser>();
    if (format == "insomnia_v5") return std::make_unique<InsomniaV5Parser>();
    if (format == "openapi") return std::make_unique<OpenAPIParser>(true);
    if (format == "tolvo") return std::make_unique<TolvoParser>();
    // An unknown name gives a null pointer, not an error, so the caller has to test the result
    // before using it.
    return nullptr;
}

}  // namespace tolvo::cli::convert
