#pragma once

#include <string_view>

// The fixed texts of the lumo prelude, in the order they make the lumo object, each run once in
// the function that makes it (prelude.h). What a script sees of its own run (variables, ids,
// request, response) is read from the context that `__begin` takes before each script.
namespace tolvo::common::lumo_prelude {

extern const std::string_view kState;             // __state, __stringify, __formatArgs, __jwtConfig, argument forms
extern const std::string_view kConsole;           // console
extern const std::string_view kLumo;              // the lumo object of each kind of script
extern const std::string_view kVariables;         // lumo.variables
extern const std::string_view kScopedVariables;   // lumo.runtime, .collection, .folder, .requestVars
extern const std::string_view kParentAuth;        // lumo.collectionAuth, lumo.folderAuth (pre-request)
extern const std::string_view kCrypto;            // lumo.crypto
extern const std::string_view kPreRequest;        // lumo.request, mutable
extern const std::string_view kPostRequest;       // lumo.request, read-only
extern const std::string_view kRequestVariables;  // setVariable, getVariable on lumo.request
extern const std::string_view kResponse;          // lumo.response (post-response with a response)
extern const std::string_view kTests;             // lumo.test, lumo.expect (post-response)
extern const std::string_view kEnvironment;       // lumo.environment, lumo.env, or the stub
extern const std::string_view kUtilities;         // uuid, timestamps, randomInt
extern const std::string_view kAliases;           // shortcuts on lumo
extern const std::string_view kBase64Globals;     // btoa, atob
extern const std::string_view kBegin;             // the lumo objects made, __begin and __taken

}  // namespace tolvo::common::lumo_prelude
