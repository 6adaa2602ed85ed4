#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/mcp_tools/tool_support.h"

namespace tolvo::mcp {

// Every secret value workspace `ws` holds, wherever a user keeps one: the environments' secret
// variables (marked so, or secret by name), the secret variables of collections, folders and
// requests, the credentials typed into each auth of a collection, folder or request, the secret
// headers, query parameters, form fields and body members of every request, a URL's password, the
// proxy password and the certificate passphrase of every level of request settings, every cookie
// of the jar, and what scripts kept for the session under a secret name. With them go the texts a
// send derives from them: "user:password" of Basic credentials, of a URL's user part and of a
// proxy's, and "clientId:clientSecret" of an OAuth 2 client. What agents are handed is masked by
// them (McpAnswerFilter). Blocks on the database; a part that cannot be read is left out.
std::vector<std::string> workspaceSecretValues(const McpToolDependencies& deps, std::int64_t ws);

// The values of the rows of a variables text (the JSON list a node or a request stores) that are
// secret: marked so ("isSecret", the type "secret") or by their name.
std::vector<std::string> secretValuesOfVariableRows(const std::string& variablesData);

}  // namespace tolvo::mcp
