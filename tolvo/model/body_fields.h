#pragma once

// Form rows of a body in the stored body document form that the command-line tool and the
// backend read and write: {"formDataFields": [...]} and {"urlEncodedFields": [...]}, one object a
// field with "key", "value", "isEnabled" and, for multipart fields, "type" ("text" or "file").

#include <optional>
#include <string>
#include <vector>

#include "model/request_rows.h"

namespace tolvo {

std::string formDataFieldsDocument(const std::vector<BodyFormData>& rows);
std::string urlEncodedFieldsDocument(const std::vector<URLEncoded>& rows);

// The rows of such a document; none when the text is not one.
std::optional<std::vector<BodyFormData>> formDataRowsOfDocument(const std::string& text);
std::optional<std::vector<URLEncoded>> urlEncodedRowsOfDocument(const std::string& text);

}  // namespace tolvo
