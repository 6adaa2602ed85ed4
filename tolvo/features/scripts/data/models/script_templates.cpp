/*
 * Supplies the ready-made script snippets a user can pick from, and the filters that narrow them.
 * The rows are built once and shared through all(); getByType selects those that suit a script
 * type, and both getCategoriesForType and matching work on that selection. A category offered for
 * a type therefore has at least one row when the search is empty. The filters return copies in
 * catalogue order, so callers may change their results without touching the shared list.
 */
#include "features/scripts/data/models/script_templates.h"

#include <algorithm>

#include "common/text/ascii_case.h"
#include "model/text_case.h"

namespace tolvo {
namespace {

using Cat = ScriptTemplateCategory;
using Type = ScriptTemplateType;
// These short names keep the type column of the table readable. A row marked pre is offered for
// pre-request scripts only.
constexpr Type pre = Type::preRequest;
// For rows that need an answer to work on: each row whose code reads lumo.response carries this
// type.
constexpr Type post = Type::postResponse;
// Rows of this type use neither lumo.request nor lumo.response, only variables, console and
// general helpers, which is why they can be offered on either side of the send.
constexpr Type both = Type::both;

// Builds the whole table anew on each call, so readers go through all(), which keeps one copy.
// Each row gives an identifier-like string, the title, the description, the code, then category
// and type. Row order matters: getByType and matching keep it, so it is the order in which callers
// receive the snippets. The code is JavaScript text held in C++ literals: adjacent literals join
// into one string, so a line break in the script needs its own \n, and a backslash meant for the
// script must be doubled, as in the regex of the email test.
std::vector<ScriptTemplate> catalogue() {
    // Some rows work as pairs through a variable name, so rename it in both. The token extractor
    // stores authToken, which the bearer rows read. The pagination handler stores currentPage,
    // which the pagination setup sends as page, falling back to '1' when it is unset. On page 1 of
    // 3 the handler stores "2"; on page 3 of 3 the test page < totalPages fails and it stores "1",
    // so the next round starts over.
    return {
        {"set_variable", "Set Variable", "Set a variable value", "lumo.variables.set('variableName', 'value');",
         Cat::variables, both},
        {"get_variable", "Get Variable", "Get a variable value",
         "const value = lumo.variables.get('variableName');\nconsole.log('Variable value:', value);", Cat::variables,
         both},
        {"set_environment_variable", "Set Environment Variable", "Set a variable in the current environment",
         "lumo.environment.set('variableName', 'value');", Cat::variables, both},
        {"set_collection_variable", "Set Collection Variable", "Set a variable at collection level",
         "lumo.collectionVariables.set('variableName', 'value');", Cat::variables, both},
        {"set_folder_variable", "Set Folder Variable", "Set a variable at folder level",
         "lumo.folderVariables.set('variableName', 'value');", Cat::variables, both},
        {"set_request_variable", "Set Request Variable", "Set a variable scoped to this request only",
         "lumo.requestVariables.set('variableName', 'value');", Cat::variables, both},
        {"add_header", "Add Header", "Add a request header", "lumo.request.setHeader('X-Custom-Header', 'value');",
         Cat::request, pre},
        {"add_query_param", "Add Query Parameter", "Add a URL query parameter",
         "lumo.request.setParam('paramName', 'value');", Cat::request, pre},
        {"set_body", "Set JSON Request Body", "Set a JSON body \u2014 also sets Content-Type and body type metadata",
         "lumo.request.setJsonBody({ key: 'value' });", Cat::request, pre},
        {"set_auth_header", "Set Authorization Header", "Add Bearer token authorization (records auth type metadata)",
         "const token = lumo.variables.get('authToken');\nlumo.request.setBearerToken(token);", Cat::request, pre},
        {"set_form_body", "Set Multipart Form Body", "Submit a multipart/form-data body",
         "lumo.request.setFormBody({\n  name: 'example',\n  description: 'value'\n});", Cat::request, pre},
        {"set_urlencoded_body", "Set URL-Encoded Body", "application/x-www-form-urlencoded body (OAuth/login flows)",
         "lumo.request.setUrlEncodedBody({\n  grant_type: 'password',\n  username: lumo.variables.get('username'),\n"
         "  password: lumo.variables.get('password')\n});",
         Cat::request, pre},
        {"set_graphql_body", "Set GraphQL Body", "GraphQL query with variables",
         "const query = `query GetUser($id: ID!) {\n  user(id: $id) { id name }\n}`;\n"
         "lumo.request.setGraphQLBody(query, { id: lumo.variables.get('userId') });",
         Cat::request, pre},
        {"get_response_json", "Parse JSON Response", "Parse response body as JSON",
         "const data = lumo.response.json();\nconsole.log('Response:', data);", Cat::response, post},
        {"extract_token", "Extract Token from Response", "Extract and save auth token from response",
         "const data = lumo.response.json();\n"
         "// An OAuth 2.0 token endpoint answers with access_token; other logins often with token.\n"
         "const token = data && (data.access_token || data.token);\nif (token) {\n"
         "  lumo.variables.set('authToken', token);\n"
         "  console.log('Token saved');\n}",
         Cat::response, post},
        {"get_response_header", "Get Response Header", "Get a response header (case-insensitive)",
         "const contentType = lumo.response.getHeader('content-type');\nconsole.log('Content-Type:', contentType);",
         Cat::response, post},
        {"test_status_200", "Test Status 200", "Verify response status is 200 OK",
         "lumo.test('Status is 200', () => {\n  lumo.expect(lumo.response.status).toBe(200);\n});", Cat::testing, post},
        {"test_status_success", "Test Status Success (2xx)", "Verify response is successful",
         "lumo.test('Status is 2xx', () => {\n  lumo.expect(lumo.response.status).toBeGreaterThanOrEqual(200);\n"
         "  lumo.expect(lumo.response.status).toBeLessThan(300);\n});",
         Cat::testing, post},
        {"test_response_time", "Test Response Time", "Verify response time is under threshold",
         "lumo.test('Response time is acceptable', () => {\n  "
         "lumo.expect(lumo.response.responseTime).toBeLessThan(2000);\n});",
         Cat::testing, post},
        {"test_json_property", "Test JSON Property", "Verify JSON response has specific property",
         "lumo.test('Response has id', () => {\n  const data = lumo.response.json();\n"
         "  lumo.expect(data).toHaveProperty('id');\n  lumo.expect(data.id).toBeDefined();\n});",
         Cat::testing, post},
        {"test_content_type", "Test Content-Type", "Verify response content type is JSON",
         "lumo.test('Content-Type is JSON', () => {\n"
         "  lumo.expect(lumo.response.getHeader('content-type')).toContain('application/json');\n});",
         Cat::testing, post},
        {"test_value_shorthand", "Test (Value Shorthand)", "lumo.test with a boolean expression",
         "lumo.test('Status is 200', lumo.response.status === 200);", Cat::testing, post},
        {"test_not_chain", "Test with .not Chain", "Negated assertion using .not",
         "lumo.test('Body is not empty', () => {\n  lumo.expect(lumo.response.body).not.toBe('');\n});", Cat::testing,
         post},
        {"test_regex_match", "Test Regex Match", "Match response text against a regular expression",
         "lumo.test('Body contains an email', () => {\n"
         "  lumo.expect(lumo.response.text()).toMatch(/[a-z0-9._%+-]+@[a-z0-9.-]+\\.[a-z]{2,}/i);\n});",
         Cat::testing, post},
        {"generate_timestamp", "Generate Timestamp", "Generate and set current timestamp",
         "const timestamp = Date.now().toString();\nlumo.variables.set('timestamp', timestamp);\n"
         "console.log('Timestamp:', timestamp);",
         Cat::authentication, pre},
        {"generate_uuid", "Generate UUID", "Generate and set a random UUID",
         "const id = lumo.uuid();\nlumo.variables.set('requestId', id);\nconsole.log('Request ID:', id);",
         Cat::authentication, pre},
        {"generate_hmac", "Generate HMAC Signature", "Generate HMAC-SHA256 signature",
         "const secret = lumo.variables.get('apiSecret');\n"
         "// The URL as it goes out: variables put in, with its query.\n"
         "const signature = lumo.crypto.hmacSha256(lumo.request.method + lumo.request.resolvedUrl(), secret);\n"
         "lumo.request.setHeader('X-Signature', signature);",
         Cat::authentication, pre},
        {"base64_encode", "Base64 Encode", "Encode value to Base64",
         "const encoded = lumo.crypto.base64Encode('user:password');\n"
         "lumo.request.setHeader('Authorization', 'Basic ' + encoded);",
         Cat::authentication, pre},
        {"request_set_bearer", "Set Bearer Token", "Authenticate with a Bearer token",
         "lumo.request.setBearerToken(lumo.variables.get('authToken'));", Cat::authentication, pre},
        {"request_set_basic", "Set Basic Auth", "HTTP Basic authentication",
         "lumo.request.setBasicAuth(lumo.variables.get('username'), lumo.variables.get('password'));",
         Cat::authentication, pre},
        {"request_set_api_key", "Set API Key", "API key in header (or pass \"query\" for query string)",
         "lumo.request.setApiKey('X-API-Key', lumo.variables.get('apiKey'), 'header');", Cat::authentication, pre},
        {"request_set_jwt", "Set JWT Token", "Sign a JWT payload (HS256/HS384/HS512)",
         "lumo.request.setJwt({\n  payload: { sub: lumo.variables.get('userId'), iat: Math.floor(Date.now() / 1000) "
         "},\n"
         "  secret: lumo.variables.get('jwtSecret'),\n  algorithm: 'HS256'\n});",
         Cat::authentication, pre},
        {"request_set_oauth2", "Set OAuth2 Access Token", "Apply an OAuth2 access token (Authorization: Bearer)",
         "lumo.request.setOAuth2(lumo.variables.get('oauth2Token'));", Cat::authentication, pre},
        {"request_set_aws_sigv4", "Set AWS Signature v4", "AWS SigV4 credentials (the HTTP client signs the request)",
         "lumo.request.setAWSAuth(\n  lumo.variables.get('awsAccessKey'),\n  lumo.variables.get('awsSecretKey'),\n"
         "  'us-east-1',\n  'execute-api'\n);",
         Cat::authentication, pre},
        {"collection_set_bearer", "Set Collection Bearer Token",
         "Apply bearer auth to the entire collection (inherited by children)",
         "lumo.collectionAuth.setBearerToken(lumo.variables.get('authToken'));", Cat::authentication, pre},
        {"folder_set_bearer", "Set Folder Bearer Token",
         "Apply bearer auth to the parent folder (inherited by siblings)",
         "lumo.folderAuth.setBearerToken(lumo.variables.get('authToken'));", Cat::authentication, pre},
        {"random_number", "Generate Random Number", "Generate random number in range",
         "const randomNumber = lumo.randomInt(1, 1000);\nlumo.variables.set('randomNumber', String(randomNumber));\n"
         "console.log('Random number:', randomNumber);",
         Cat::utilities, both},
        {"random_email", "Generate Random Email", "Generate random email address",
         "const randomEmail = 'user' + Math.floor(Math.random() * 1000000) + '@example.com';\n"
         "lumo.variables.set('randomEmail', randomEmail);\nconsole.log('Random email:', randomEmail);",
         Cat::utilities, both},
        {"delay_execution", "Log Execution Info", "Log request/response execution details",
         "console.log('=== Request Info ===');\nconsole.log('Method:', lumo.request.method);\n"
         "console.log('URL:', lumo.request.url);\nconsole.log('Time:', new Date().toISOString());",
         Cat::utilities, pre},
        {"pre_env_config", "Environment-Based Base URL", "Switch base URL based on `environment` variable",
         "const environment = lumo.variables.get('environment') || 'dev';\nconst baseUrl = environment === 'prod'\n"
         "  ? 'https://api.example.com'\n  : environment === 'staging'\n    ? 'https://staging-api.example.com'\n"
         "    : 'https://dev-api.example.com';\nlumo.variables.set('baseUrl', baseUrl);\n"
         "console.log('Environment:', environment, 'Base URL:', baseUrl);",
         Cat::utilities, pre},
        {"pre_pagination_setup", "Pagination + Date Filters", "Set page, limit, and a 7-day date range",
         "lumo.request.setParam('page', lumo.variables.get('currentPage') || '1');\n"
         "lumo.request.setParam('limit', lumo.variables.get('pageSize') || '20');\n"
         "const day = (d) => d.toISOString().slice(0, 10);\nconst end = new Date();\n"
         "const start = new Date(end.getTime() - 7 * 24 * 60 * 60 * 1000);\n"
         "lumo.request.setParam('startDate', day(start));\nlumo.request.setParam('endDate', day(end));",
         Cat::utilities, pre},
        {"post_pagination_handler", "Pagination Handler",
         "Read pagination metadata, advance currentPage if more pages remain",
         "const body = lumo.response.json() || {};\nconst meta = body.pagination || body.meta || body;\n"
         "const page = Number(meta.currentPage || meta.page || 1);\n"
         "const totalPages = Number(meta.totalPages || meta.total_pages || 1);\n"
         "console.log('Page', page, 'of', totalPages);\n"
         "lumo.variables.set('currentPage', String(page < totalPages ? page + 1 : 1));",
         Cat::utilities, post},
        {"post_error_handling", "Error Response Handling",
         "On 4xx/5xx, capture a meaningful error message in `lastError`",
         "if (lumo.response.status >= 400) {\n  const body = lumo.response.json() || {};\n"
         "  const message = body.message || body.error || body.detail || 'HTTP ' + lumo.response.status;\n"
         "  lumo.variables.set('lastError', message);\n  console.error('Request failed:', message);\n"
         "  lumo.test('Request succeeded', false);\n} else {\n  lumo.variables.set('lastError', '');\n"
         "  lumo.test('Request succeeded', true);\n}",
         Cat::utilities, post},
        {"post_full_test_suite", "Full Test Suite", "Comprehensive checks (status, time, structure)",
         "lumo.test('Status is 2xx', () => {\n  lumo.expect(lumo.response.isSuccess).toBe(true);\n});\n"
         "lumo.test('Response time under 1000ms', () => {\n  "
         "lumo.expect(lumo.response.responseTime).toBeLessThan(1000);\n});\n"
         "const data = lumo.response.json();\nlumo.test('Body is a JSON object', () => {\n"
         "  lumo.expect(typeof data).toBe('object');\n  lumo.expect(data).toBeNotNull();\n});\n"
         "if (data && data.id !== undefined) {\n  lumo.test('Has id', () => lumo.expect(data.id).toBeDefined());\n}",
         Cat::utilities, post},
        {"post_array_validation", "Array Response Validation",
         "Validate array response and stash the first item's id for chaining",
         "const body = lumo.response.json();\nconst items = (body && (body.data || body.items || body.results)) || "
         "body;\n"
         "lumo.test('Response is a non-empty array', () => {\n  lumo.expect(Array.isArray(items)).toBe(true);\n"
         "  lumo.expect(items.length).toBeGreaterThan(0);\n});\n"
         "if (Array.isArray(items) && items.length > 0) lumo.variables.set('firstItemId', String(items[0].id));",
         Cat::utilities, post},
        {"console_log", "Console Log", "Log message to console", "console.log('Message');", Cat::console, both},
        {"console_warn", "Console Warning", "Log warning message", "console.warn('Warning message');", Cat::console,
         both},
        {"console_error", "Console Error", "Log error message", "console.error('Error message');", Cat::console, both},
        {"console_table", "Console Table", "Log data as formatted object",
         "console.log(JSON.stringify(lumo.response.json(), null, 2));", Cat::console, post},
    };
}

}  // namespace

// Maps a category to its display text by position. The returned view points at a string literal,
// so it stays valid for the life of the program and the caller has nothing to free.
std::string_view scriptTemplateCategoryLabel(ScriptTemplateCategory category) {
    // The order must match the declaration order of ScriptTemplateCategory. Inserting a category
    // in the middle of the enum without inserting its label at the same place shifts each later
    // label by one.
    static constexpr std::string_view labels[] = {"Variables",      "Request",   "Response", "Testing",
                                                  "Authentication", "Utilities", "Console"};
    // The value is used directly as an index, so category must be a declared enumerator with an
    // entry above; a number cast to the enum from elsewhere has to be checked first.
    return labels[static_cast<int>(category)];
}

// Gives the full table by reference without copying it. The reference stays valid until static
// objects are destroyed at program end, and since it is const, the shared rows cannot be altered
// through it.
const std::vector<ScriptTemplate>& ScriptTemplates::all() {
    // Initialised on the first call, not at program start; the language guarantees that this
    // happens once even if several threads arrive together. Later calls skip catalogue()
    // altogether.
    static const std::vector<ScriptTemplate> templates = catalogue();
    return templates;
}

// Selects the rows usable in a script of the given type, which means rows of that exact type plus
// those marked both. For preRequest that gives, for example, "Add Header" and "Console Log" but
// not "Test Status 200". Passing both does not mean everything: it returns only the rows marked
// both, because neither half of the test accepts a pre or post row.
std::vector<ScriptTemplate> ScriptTemplates::getByType(ScriptTemplateType type) {
    std::vector<ScriptTemplate> out;
    // Each accepted row is copied whole, strings included, so the result does not depend on the
    // shared table.
    for (const auto& t : all())
        if (t.type == type || t.type == ScriptTemplateType::both) out.push_back(t);
    return out;
}

// Lists, without duplicates, the categories that have something to offer for a type. For
// preRequest these are variables, request, authentication, utilities and console; response and
// testing drop out because their rows are all postResponse.
std::vector<ScriptTemplateCategory> ScriptTemplates::getCategoriesForType(ScriptTemplateType type) {
    std::vector<ScriptTemplateCategory> out;
    // Collects a category at its first row and skips it afterwards. The linear search is enough
    // here, as the list can never grow longer than the number of distinct categories.
    for (const auto& t : getByType(type))
        if (std::find(out.begin(), out.end(), t.category) == out.end()) out.push_back(t.category);
    // Orders by enum value, not by label text, so the result does not depend on where a row stands
    // in the table. A row added at the end under an early category leaves the order unchanged.
    std::sort(out.begin(), out.end());
    return out;
}

// Narrows the table in three steps: type, then category, then search text. The text may occur in
// the title, the description or the code, so "grant_type" finds "Set URL-Encoded Body" through its
// code alone. The first string of a row is not searched. If nothing passes, the result is an empty
// list, as for preRequest with the testing category, whatever the search.
std::vector<ScriptTemplate> ScriptTemplates::matching(ScriptTemplateType type, ScriptTemplateCategory category,
                                                      const std::string& search) {
    // Lowered once before the loop, while the row texts are lowered as they are compared. Both
    // sides need the same folding, or "HMAC" would miss text that has been lowered to "hmac".
    // Spaces are kept, so a trailing space in the search must be matched too.
    const std::string needle = common::asciiLower(search);
    std::vector<ScriptTemplate> out;
    for (const auto& t : getByType(type)) {
        // The cheap comparison comes first, so rows of other categories skip the lowering and
        // searching of their texts.
        if (t.category != category) continue;
        // A row is dropped only when all three texts lack the needle; one hit is enough to keep
        // it. An empty needle bypasses the search and keeps each row of the category. With
        // postResponse, the response category and "TOKEN", only "Extract Token from Response"
        // remains.
        if (!needle.empty() && common::asciiLower(t.title).find(needle) == std::string::npos &&
            common::asciiLower(t.description).find(needle) == std::string::npos &&
            common::asciiLower(t.code).find(needle) == std::string::npos)
            continue;
        // Appending in loop order keeps the catalogue order; hits are not ranked by which text
        // matched.
        out.push_back(t);
    }
    return out;
}

}  // namespace tolvo
