#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "services/mcp_tools/tool_support.h"

namespace tolvo::mcp {

std::shared_ptr<McpTool> buildImportTool(const McpToolDependencies& deps);

// How import_collection names and describes what an agent hands it.
namespace import_text {

// What the content looks like: "curl", "postman", "openapi", "insomnia", or empty.
std::string detectedFormat(const std::string& content);
// The name of the file the content is written to: the given name's last path component, else
// a name derived from the content; never a path out of the import folder.
std::string fileName(const std::string& content, const std::optional<std::string>& given);
// What the confirmation shows of the content; empty when nothing is recognisable.
std::string preview(const std::string& content);
std::string sizeText(std::size_t bytes);
// A fresh folder under the temporary directory that only this user can enter.
std::filesystem::path makeFolder();

}  // namespace import_text
}  // namespace tolvo::mcp
