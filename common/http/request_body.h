#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What a request's body goes out as, for every program that sends one (the desktop application's
// Send and the runs of tolvo-cli): form encoding, multipart forms and GraphQL documents.
namespace tolvo::http_wire {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// "key=value&..." with both parts encoded as form components (a space as "+", every byte but the
// unreserved ones escaped), in row order.
std::string formEncode(const FormPairs& rows);

// One part of a multipart form: a text field, or a file with its name and bytes.
struct FormPart {
    std::string name{};
    std::string value{};                    // the text, or the file's bytes
    std::optional<std::string> fileName{};  // set for a file
    // The part's media type; empty: a text part goes without one, a file as
    // application/octet-stream.
    std::string contentType{};
};

// A part's media type as it is written: without control characters (a line break would end the
// part's header early) or blanks at either end.
std::string partMediaType(std::string_view contentType);

// A fresh random boundary.
std::string multipartBoundary();
std::string multipartContentType(std::string_view boundary);
// What stands before a part's value: its boundary line and its headers, the names quoted as
// browsers quote them ('"' as %22, line breaks as %0D and %0A). "\r\n" follows the value.
std::string multipartPartHead(std::string_view boundary, const FormPart& part);
std::string multipartClose(std::string_view boundary);
std::string multipartBody(const std::vector<FormPart>& parts, std::string_view boundary);

// GraphQL variables as the body carries them: the text as written (surrounding blanks aside) when
// it is a JSON object with members, the empty text when it is blank or an empty object. Other
// text fails with a message that says what is wrong and where.
std::expected<std::string, std::string> readGraphqlVariables(const std::string& text);
// The request's JSON: {"query":...} and, when the variables have members, "variables" with their
// text as written.
std::expected<std::string, std::string> graphqlBody(const std::string& query, const std::string& variables);

// The media type of a raw body by its mode ("JSON", "XML", "HTML", "JavaScript", "Text").
std::string rawContentType(std::string_view rawMode);

}  // namespace tolvo::http_wire
