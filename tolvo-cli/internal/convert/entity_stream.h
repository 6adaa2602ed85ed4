#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "internal/convert/parse_result.h"

namespace tolvo::cli::convert {

// Writes a parse result as the entity stream: collection, folder, request
// and runner preset lines per collection, then environments, warnings and
// one summary line. Returns the first error; lines already written stay.
// `newId` draws fresh ids (the process-wide generator by default).
std::optional<std::string> ToNDJSON(const ParseResult* result, std::ostream& out,
                                    std::function<std::int64_t()> newId = {});

// Parts of a line's data, exposed for the writers that share them.
std::string intermediateAuthType(const std::optional<IntermediateAuth>& auth);
std::string intermediateAuthConfigJSON(const std::optional<IntermediateAuth>& auth);
std::string intermediateBodyType(const std::optional<IntermediateBody>& body);
std::string intermediateBodyContentType(const std::optional<IntermediateBody>& body);
std::string intermediateBodyContent(const std::optional<IntermediateBody>& body);
std::string intermediateBaseURL(const std::optional<IntermediateURL>& url);
// The query list of the URL followed by the pairs of its raw text's query that the list lacks.
std::vector<IntermediateQueryParam> intermediateQueryParams(const IntermediateURL& url);
// The id of the `index`-th row of a kind ("header", "parameter") of entity `owner`, in the form
// of a UUID: the same rows of the same entity get the same ids in every conversion.
std::string rowId(std::int64_t owner, std::string_view kind, std::size_t index);
// Fresh ids drawn from a sequence of the input's own: a conversion of the same input gives the
// same ids every time, so its stream (and a git directory written from it) does not change.
std::function<std::int64_t()> idsDerivedFrom(std::string_view input);

}  // namespace tolvo::cli::convert
