#pragma once

#include <string>

#include "internal/convert/parse_result.h"

namespace tolvo::cli::convert {

// Insomnia writes a variable reference as "{{ _.name }}" (older files "{{ name }}"); the
// application reads "{{name}}". Other texts between the braces are left as written.
std::string rewriteInsomniaReferences(const std::string& text);

// Rewrites the references in every text of the result's requests, folders, variables and
// environments. Template tags ("{% ... %}") cannot be run outside Insomnia and stay as written:
// when requests hold them, one warning says how many.
void adoptInsomniaTemplates(ParseResult& result);

}  // namespace tolvo::cli::convert
