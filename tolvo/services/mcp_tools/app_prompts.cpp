/*
 * Builds the prompts offered to agents, of two kinds: those that run a tool and return its text as
 * a user message, and one that assembles instructions from fixed text. buildMcpAppPrompts pairs
 * each wrapped prompt with the tool of the same name and with a function that turns the prompt's
 * argument names into the tool's. A call goes from generate through that function to the tool, and
 * the result through promptFromToolResult. The other prompt joins kHeader, an optional framework
 * section and body, and calls no tool.
 */
#include "services/mcp_tools/app_prompts.h"

#include <functional>

#include "common/text/ascii_case.h"

namespace tolvo::mcp {
namespace {

// The escaped bytes are the UTF-8 form of an em dash. The space after them matters: a hex escape
// takes in every hex digit that follows, so a letter from a to f placed directly after it would
// become part of the escape.
const char* const kCollectionArgument = "The collection \xE2\x80\x94 numeric node ID or exact collection name.";
const char* const kRequestArgument =
    "The request \xE2\x80\x94 numeric node ID, exact request name, or \"FolderName/RequestName\" path.";

// Gives a null value when args is not an object or lacks the key, so callers treat a missing
// argument and an explicit null alike. The checks must come before the lookup, because args is
// const and a missing key cannot be inserted by indexing.
Json argument(const Json& args, const char* key) {
    return args.is_object() && args.contains(key) ? args[key] : Json();
}

// Hands the prompt's arguments to its tool under the tool's names, and the tool's text back.
class ToolPrompt : public McpPrompt {
public:
    using Rename = std::function<Json(const Json& promptArguments)>;
    // Both the description and the rename function are taken by value and moved in, so the prompt
    // does not depend on the table it was built from.
    ToolPrompt(McpPromptDescription description, std::shared_ptr<McpTool> tool, Rename rename)
        : description_(std::move(description)), tool_(std::move(tool)), rename_(std::move(rename)) {}
    const McpPromptDescription& description() const override { return description_; }
    // The arguments are not checked here; a required one that is missing reaches the tool as null,
    // and the tool's answer to that becomes the prompt. The continuation captures nothing, so it
    // does not need this object to be alive when the tool finishes.
    Future<McpPromptResult> generate(const Json& arguments) override {
        return tool_->call(rename_(arguments)).then([](const McpToolResult& r) { return promptFromToolResult(r); });
    }

private:
    McpPromptDescription description_;
    // Shared with the tool list the prompt was built from, so prompt and direct tool call run the
    // same instance.
    std::shared_ptr<McpTool> tool_;
    Rename rename_;
};

// Makes a function that passes on a single argument under a new name and drops all others. With
// collectionId and collection_id, an input of {"collectionId": "42"} becomes {"collection_id":
// "42"}, and an empty input becomes {"collection_id": null}. The closure keeps the two raw
// pointers, so they must outlive it; string literals do.
ToolPrompt::Rename renamed(const char* from, const char* to) {
    return [from, to](const Json& args) { return Json{{to, argument(args, from)}}; };
}

// Unlike renamed, this carries two arguments and treats them differently. The request id is always
// present, null if it was not given, while test_type is added only when there is a value, so that
// the tool sees the key as absent and not as null. For example {"requestId": "7"} gives
// {"request_id": "7"} alone.
Json testArguments(const Json& args) {
    Json out{{"request_id", argument(args, "requestId")}};
    if (const auto type = argument(args, "testType"); !type.is_null()) out["test_type"] = type;
    return out;
}

// Ends without a newline; generate adds the one that closes the last line. Anything appended after
// it relies on that to start on a fresh line.
const char* const kHeader =
    "# Generate Tolvo API Collection from Codebase\n"
    "\n"
    "Scan this codebase and create a complete API collection in Tolvo using the MCP tools.\n"
    "\n"
    "## Before you start \xE2\x80\x94 read these resources\n"
    "\n"
    "```\n"
    "Read tolvo://lumo/scripting/reference\n"
    "Read tolvo://discovery\n"
    "Call list_collections\n"
    "```\n"
    "\n"
    "- `tolvo://lumo/scripting/reference` \xE2\x80\x94 the Lumo scripting API reference. Required before writing "
    "any pre or post scripts: do not guess method names, use only what the resource documents.\n"
    "- `tolvo://discovery` \xE2\x80\x94 the available MCP tools and resources.\n"
    "- `list_collections` \xE2\x80\x94 the collections that already exist in the workspace. Check it before "
    "creating anything, so that you do not create a duplicate.";

// One row of the framework table: what to match, how to title the section and what to tell the
// agent to look for.
struct FrameworkHint {
    // Must be lower case, since it is compared with the lower-cased argument; a key with a capital
    // letter could never match.
    const char* key;
    const char* heading;  // nothing: the Node.js heading with the framework's own name
    const char* scan;
};

// Rows are matched by the whole key, so their order has no effect as long as keys are unique. The
// names are also written out in the framework argument's description further down, which is plain
// text and has to be updated by hand when a row is added or removed.
const FrameworkHint kFrameworkHints[] = {
    {"express", nullptr,
     "Scan for: `app.get/post/put/delete()`, `router.*()`, route files in `routes/` or `controllers/`, middleware in "
     "`middleware/`, schemas in `models/` or `validators/`"},
    {"fastify", nullptr,
     "Scan for: `app.get/post/put/delete()`, `router.*()`, route files in `routes/` or `controllers/`, middleware in "
     "`middleware/`, schemas in `models/` or `validators/`"},
    {"nestjs", "## Framework: NestJS",
     "Scan for: `@Controller`, `@Get/@Post/@Put/@Delete` decorators, DTOs in `*.dto.ts`, guards in `*.guard.ts`, "
     "`@UseGuards`, `@Body`, `@Param`, `@Query` decorators"},
    {"django", "## Framework: Django",
     "Scan for: `urls.py` (urlpatterns), `views.py` or `viewsets.py`, `serializers.py`, `permissions.py`, "
     "`authentication.py`"},
    {"flask", "## Framework: Flask",
     "Scan for: `@app.route()`, `@blueprint.route()`, `request.json`, `request.args`, Marshmallow or Pydantic schema "
     "classes"},
    {"rails", "## Framework: Rails",
     "Scan for: `config/routes.rb`, controllers in `app/controllers/`, serializers in `app/serializers/`, "
     "`before_action` callbacks"},
    {"spring", "## Framework: Spring Boot",
     "Scan for: `@RestController`, `@GetMapping/@PostMapping/@PutMapping/@DeleteMapping`, `@RequestBody`, "
     "`@PathVariable`, `@RequestParam`, `@Valid`, security config"},
    {"laravel", "## Framework: Laravel",
     "Scan for: `routes/api.php`, controllers in `app/Http/Controllers/`, `FormRequest` validators, middleware in "
     "`app/Http/Middleware/`, `Route::` definitions"},
    {"go", "## Framework: Go",
     "Scan for: `http.HandleFunc`, `mux.HandleFunc`, `gin.GET/POST`, `echo.GET/POST`, handler functions, struct tags "
     "for JSON binding, middleware chains"},
};

// Builds the framework section, or gives nothing for a name not in the table, in which case the
// prompt simply goes without one. Matching ignores ASCII case, but a Node.js heading shows the
// name as the caller spelled it: "Express" matches the express row and yields "## Framework:
// Node.js (Express)", while "DJANGO" yields the fixed "## Framework: Django".
std::optional<std::string> frameworkHint(const std::string& framework) {
    const auto key = common::asciiLower(framework);
    for (const auto& hint : kFrameworkHints) {
        if (key != hint.key) continue;
        // The null test has to precede any conversion, because building a std::string from a null
        // pointer is undefined behaviour.
        const std::string heading = hint.heading ? hint.heading : "## Framework: Node.js (" + framework + ")";
        // The leading newline, together with the one generate puts before the hint, leaves a blank
        // line between the header and this section.
        return "\n" + heading + "\n" + hint.scan;
    }
    return std::nullopt;
}

// Returns the main instructions with the project name spliced in at one place, the collection name
// in Step 4: "Shop" gives "- Name: `Shop API`". Everything else is constant. The double-braced
// names such as {{baseUrl}} are literal text meant for the agent, and nothing here replaces them.
std::string body(const std::string& projectName) {
    // A raw string, so quotes, backslashes and line breaks reach the agent exactly as typed, and
    // an escape such as \n would show up as two characters. The first closing parenthesis followed
    // directly by a double quote ends the literal, so that pair must not occur in the text. The
    // line break right after the opening is part of the text and supplies the blank line before
    // the first heading.
    std::string out = R"(
## What to scan in the codebase

- REST endpoints: routes, controllers and handlers
- GraphQL schemas, queries, mutations and subscriptions
- HTTP methods: GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS
- Request and response schemas, DTOs and validators
- Authentication middleware, guards and decorators
- API versioning (path prefixes such as `/v1`, version headers)

## Step 1: Analyze Variables from API Code

Classify every dynamic value by the scope it belongs to. Work from the code only: do not read .env files or configuration files that hold secrets.

### How to detect variables

**From route definitions:** the host and path prefix become `baseUrl` and `apiVersion` (Environment); path parameters such as `:userId` or `{orderId}` become `userId` and `orderId` (Folder).

**From request handlers/controllers:** values read from the query string (`page`, `limit`, `searchQuery`) become Request variables; ids read from the path become Folder variables.

**From middleware/interceptors:** tokens and keys checked by auth middleware become `authToken` or `apiKey` (Environment, secret); tenant or organisation headers become `orgId` (Collection).

**From request body schemas/DTOs/validators:** the fields of each body give realistic sample values; ids that refer to other resources become Folder variables such as `userId` or `productId`.

**From response schemas:** ids and tokens returned by one endpoint and needed by another are captured in a post-script (for example `authToken` after a login, `orderId` after a create).

### Variable Scope Rules

| Where found | Scope | Example |
|---|---|---|
| Different per dev, staging and prod | Environment | `baseUrl`, `graphqlUrl`, `apiVersion` |
| Auth credentials and API keys | Environment (isSecret: true) | `authToken`, `apiKey`, `clientSecret` |
| Shared by all requests | Collection | `contentType`, `apiPrefix`, `orgId` |
| Shared within a feature module | Folder | `userId`, `orderId`, `productId` |
| Unique to one endpoint | Request | `page`, `limit`, `searchQuery` |
| Output of one request used by another | Post-script | `lumo.variables.set("userId", body.id)` |

## Step 2: Detect & Configure Authentication

### Auth types to detect

**Bearer token** (`authType: "bearer"`): `Authorization: Bearer` checks, JWT verification middleware. Config: `{ "token": "{{authToken}}" }`.

**Basic auth** (`authType: "basic"`): `Authorization: Basic` parsing, basic-auth middleware. Config: `{ "username": "{{username}}", "password": "{{password}}" }`.

**API key** (`authType: "apikey"`): `X-API-Key` headers or `api_key` query parameters. Config: `{ "key": "X-API-Key", "value": "{{apiKey}}", "addTo": "header" }` (or `"addTo": "query"`).

**OAuth 2.0** (`authType: "oauth2"`): token endpoints, OAuth client libraries, scope checks. Config: `{ "grantType": "client_credentials", "tokenURL": "{{tokenUrl}}", "clientId": "{{clientId}}", "clientSecret": "{{clientSecret}}", "scope": "read write" }`; grant types `client_credentials`, `authorization_code`, `pkce`, `password`.

**OAuth 1.0** (`authType: "oauth1"`): signed requests with consumer keys. Config: `{ "consumerKey": "{{consumerKey}}", "consumerSecret": "{{consumerSecret}}", "token": "{{token}}", "tokenSecret": "{{tokenSecret}}", "signatureMethod": "HMAC-SHA1" }`.

**Digest** (`authType: "digest"`): `WWW-Authenticate: Digest` challenges. Config: `{ "username": "{{username}}", "password": "{{password}}", "realm": "{{realm}}", "algorithm": "MD5" }`.

**AWS Signature V4** (`authType: "awsSigV4"`): AWS API Gateway or IAM-signed endpoints. Config: `{ "accessKey": "{{awsAccessKey}}", "secretKey": "{{awsSecretKey}}", "region": "{{awsRegion}}", "service": "execute-api" }`.

**Hawk** (`authType: "hawk"`): Hawk authentication middleware. Config: `{ "hawkId": "{{hawkId}}", "hawkKey": "{{hawkKey}}" }`.

**NTLM** (`authType: "ntlm"`): Windows-integrated authentication. Config: `{ "username": "{{username}}", "password": "{{password}}", "domain": "{{domain}}" }`.

### Auth inheritance strategy

- The collection sets the primary auth method found in the code.
- Folders use `inherit` unless their module uses a different method.
- Requests use `inherit`, except public endpoints (login, register, health checks), which get `none`.

## Step 3: Create Environment

Use `manage_environment` to create a "Development" environment with:
- `baseUrl` (for example `http://localhost:3000`)
- `graphqlUrl` = `{{baseUrl}}/graphql` when the API has GraphQL
- `apiVersion`
- auth placeholders (`authToken`, `apiKey`, `clientSecret`, ...) marked `isSecret: true`

## Step 4: Create Collection

- Name: `)" + projectName +
                      R"( API`
- Collection variables: `contentType` (`application/json`), `apiPrefix` (for example `/api/v1`)
- Collection auth: the primary method detected in Step 2
- A collection pre-script only when every request needs the same setup

## Step 5: Create Folders

### REST Folders (one per module/feature)
- Descriptive names ("Users", "Orders", "Products")
- Folder variables for the module's resource ids (`userId`, `orderId`)
- Auth `inherit`, or an override when the module uses another method

### GraphQL Folders
- "GraphQL — Queries" and "GraphQL — Mutations"
- All their requests are POST to `{{graphqlUrl}}`

## Step 6: Create Requests

### REST Requests
- User-friendly names ("Create User", "List Orders")
- URL: `{{baseUrl}}{{apiPrefix}}/endpoint`
- `Content-Type: application/json` for POST, PUT and PATCH
- Realistic sample JSON bodies, with `{{variables}}` for ids
- Auth `inherit`, or `none` for public endpoints

### GraphQL Requests
- Names like `Query: Get User` or `Mutation: Create Order`
- POST to `{{graphqlUrl}}`
- Body with `query`, `variables` and `operationName`

### Post-script (always include)
```javascript
lumo.test("Status is 2xx", () => {
  lumo.expect(lumo.response.status).toBeGreaterThanOrEqual(200);
  lumo.expect(lumo.response.status).toBeLessThan(300);
});
lumo.test("Content-Type is JSON", () => {
  lumo.expect(lumo.response.getHeader("Content-Type")).toContain("application/json");
});
lumo.test("Response time acceptable", () => {
  lumo.expect(lumo.response.responseTime).toBeLessThan(5000);
});
const body = lumo.response.json();
if (body && body.id) lumo.variables.set("lastCreatedId", body.id);
if (body && (body.token || body.access_token)) lumo.variables.set("authToken", body.token || body.access_token);
```

### GraphQL post-script
```javascript
const body = lumo.response.json();
lumo.test("No GraphQL errors", () => {
  lumo.expect(body.errors).toBeUndefined();
});
lumo.test("Has data", () => {
  lumo.expect(body.data).toBeTruthy();
});
```

### Auth/Login post-script
```javascript
lumo.test("Login successful", () => {
  lumo.expect(lumo.response.status).toBe(200);
});
const body = lumo.response.json();
const token = body.token || body.access_token || (body.data && body.data.token);
if (token) {
  lumo.variables.set("authToken", token);
  lumo.log("Auth token captured");
}
```

## Step 7: Verify Variable Chain

- Every `{{variable}}` used has a source (environment, collection, folder, request or a post-script).
- Tokens flow: login, capture in a post-script, downstream requests inherit the auth.
- Resource ids flow: create, capture, use in later requests.
- Public endpoints have auth `none`.
- All secrets are marked `isSecret: true`.

## MCP Tools to use (in order)

1. `manage_environment`
2. `create_collection`
3. `create_folder`
4. `create_request`
5. `send_request` (optional: to capture live values from the auth and create requests)

## Rules

- Read `tolvo://lumo/scripting/reference` before writing any scripts, and use only the API methods it documents.
- Use realistic but fake sample data; never real credentials.
- Every request has status and content-type tests in its post-script.
- Use `{{variable}}` everywhere; never hard-code URLs, ids or tokens.
- Set auth inheritance correctly.
- Mark all secrets `isSecret: true`.
- Order requests Create, Read (list), Read (by ID), Update, Delete.
- Name requests as a verb plus the resource ("Create User").
- GraphQL: one request per operation, each with its `operationName`.
- Create requests capture the new resource's id.
- Login requests capture the token.
- Do not read .env files or any file holding real credentials.
- Analyse the code structure only.
)";
    return out;
}

// Reads an optional text argument. Missing and null both give the fallback, an empty string counts
// as given and is returned unchanged, and any other type is refused: a framework of 5 throws with
// the message "`framework` must be a string".
std::string textArgument(const Json& args, const char* key, const char* fallback) {
    const auto value = argument(args, key);
    if (value.is_null()) return fallback;
    if (!value.is_string()) throw std::invalid_argument(std::string("`") + key + "` must be a string");
    return value.get<std::string>();
}

// Needs no tool, since its whole text follows from the two optional arguments. The work is left to
// the agent that receives the instructions; nothing is scanned or created here.
class GenerateCollectionFromCodePrompt : public McpPrompt {
public:
    const McpPromptDescription& description() const override {
        // Built once on the first call and kept for the life of the process, so the returned
        // reference stays valid.
        static const McpPromptDescription d{
            .name = "generate_collection_from_code",
            .description =
                "Generate a complete API collection from codebase analysis. Scans routes, controllers, schemas, and "
                "middleware to create collections with folders, requests, variables, auth inheritance, and test "
                "scripts. Supports REST and GraphQL.",
            .arguments = {{.name = "projectName",
                           .description = "Name for the collection (default: auto-detected from project).",
                           .required = false},
                          {.name = "framework",
                           .description = "Backend framework hint: 'express', 'fastify', 'django', 'flask', 'rails', "
                                          "'spring', 'nestjs', 'laravel', 'go', 'auto' (default: 'auto').",
                           .required = false}}};
        return d;
    }
    // Puts the text together as header, optional framework section, then body. The text is
    // complete before the function returns, so the future is already fulfilled. An argument of the
    // wrong type throws straight out of this call and does not arrive through the future.
    Future<McpPromptResult> generate(const Json& arguments) override {
        const auto framework = textArgument(arguments, "framework", "auto");
        // The braced fallback is a placeholder for the agent to fill in; without an argument Step
        // 4 reads "- Name: `{Project Name} API`".
        const auto projectName = textArgument(arguments, "projectName", "{Project Name}");
        std::string text = kHeader;
        // This comparison is case-sensitive, yet "Auto" ends in the same text as "auto": it goes
        // on to the table, matches no row and adds nothing.
        if (framework != "auto") {
            if (const auto hint = frameworkHint(framework)) text += "\n" + *hint;
        }
        // The newline closes the last line of whichever part came before, and body's own first
        // newline then makes the blank line. The result is spaced the same with or without a hint.
        text += "\n" + body(projectName);
        return makeReadyFuture(McpPromptResult::userPrompt(
            std::move(text), "Instructions to generate a Tolvo collection from codebase analysis"));
    }
};

}  // namespace

// No separator is put between the parts, so texts "a" and "b" become "ab", and a result with no
// content gives an empty message. The message carries no description of its own; the wrapped
// prompt already has one in its listing.
McpPromptResult promptFromToolResult(const McpToolResult& result) {
    std::string text;
    for (const auto& c : result.content) text += c.text;
    return McpPromptResult::userPrompt(std::move(text), std::nullopt);
}

// Goes through the table in its written order and keeps the rows whose tool exists, then adds the
// prompt that needs none. The tools must therefore be complete before this is called, as a tool
// added to the list later is not picked up.
std::vector<std::shared_ptr<McpPrompt>> buildMcpAppPrompts(const std::vector<std::shared_ptr<McpTool>>& tools) {
    // A linear search by exact name, where the first match wins if two tools share a name. Null
    // tells the loop below to leave the prompt out.
    const auto find = [&](const std::string& name) -> std::shared_ptr<McpTool> {
        for (const auto& t : tools) {
            if (t->description().name == name) return t;
        }
        return nullptr;
    };
    // Shared by several rows so that the same argument reads alike everywhere. Marking it required
    // only informs the client; ToolPrompt does not enforce it.
    const McpPromptArgument collection{.name = "collectionId", .description = kCollectionArgument, .required = true};
    const McpPromptArgument request{.name = "requestId", .description = kRequestArgument, .required = true};
    // Keeps a prompt's description beside its renaming function, because the two must agree on
    // argument names.
    struct Wrapped {
        McpPromptDescription description;
        ToolPrompt::Rename rename;
    };
    // In each row the name doubles as the key for finding the tool, so renaming a prompt here
    // without its tool removes it from the list. The first name given to renamed must equal the
    // argument's declared name, or the tool would receive null whatever the caller sent.
    const std::vector<Wrapped> wrapped{
        {{.name = "security_audit",
          .description =
              "Security review of a collection's authentication setup, header patterns, and endpoint protection.",
          .arguments = {collection}},
         renamed("collectionId", "collection_id")},
        {{.name = "optimize_request",
          .description = "Analyze a saved request's response history for performance issues (caching, compression, "
                         "pagination, timeout tuning) and suggest optimizations.",
          .arguments = {request}},
         renamed("requestId", "request_id")},
        {{.name = "debug_api_error",
          .description =
              "Produce a diagnostic prompt for the most recent error response on a saved request \xE2\x80\x94 "
              "ranked causes with fix steps.",
          .arguments = {request}},
         renamed("requestId", "request_id")},
        {{.name = "audit_agent_readiness",
          .description = "Produce an AI-readiness audit of a collection across clarity, auth, error handling, "
                         "documentation, and test coverage. Output is JSON ready for save_readiness_report.",
          .arguments = {collection}},
         renamed("collectionId", "collection_id")},
        {{.name = "generate_tests",
          .description = "Suggest comprehensive test scenarios for a saved request \xE2\x80\x94 functional / "
                         "edge-case / security / all categories.",
          .arguments = {request,
                        {.name = "testType",
                         .description = "functional | edge_cases | security | all. Default all.",
                         .required = false}}},
         testArguments},
    };
    std::vector<std::shared_ptr<McpPrompt>> prompts;
    for (const auto& w : wrapped) {
        // The description and the renaming function are copied out of the table, which ends with
        // this function, while the tool pointer is moved from the search result.
        if (auto tool = find(w.description.name))
            prompts.push_back(std::make_shared<ToolPrompt>(w.description, std::move(tool), w.rename));
    }
    // Added outside the loop, so it is offered even when the tool list is empty and is then the
    // only prompt.
    prompts.push_back(std::make_shared<GenerateCollectionFromCodePrompt>());
    return prompts;
}

}  // namespace tolvo::mcp
