/*
 * Puts variable values in place of "{{name}}" references, in one text or in a whole request, and
 * lists the variables a request can use. The scanner resolveHierarchyReferences does the
 * replacing; substituteHierarchyVariables applies it to a copy of the request, field by field, for
 * the active body and auth type. The option list is built separately, walking from the collection
 * down to the request so that nearer levels replace outer ones.
 */
#include "presentation/request/hierarchy_variable_substitution.h"

#include "core/validation/url_param_utils.h"

namespace tolvo {

namespace {

// Strips spaces, tabs and line breaks at both ends; a text of nothing else gives an empty string.
std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

}  // namespace

// A reference is "{{", a name whose first character is neither "$" nor "}" and that holds no
// later "}", then "}}"; scanned left to right without overlapping.
std::string resolveHierarchyReferences(const std::string& text, const std::map<std::string, std::string>& variables,
                                       std::string (*form)(const std::string&)) {
    if (text.empty()) return text;
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto open = text.find("{{", i);
        if (open == std::string::npos) break;
        const std::size_t nameStart = open + 2;
        const auto close = text.find('}', nameStart);
        // The first "}" after the name must have another "}" right behind it: "{{a}b}}" fails
        // because "b" follows it, and "{{}}" fails because the name is empty. The bounds test
        // comes before text[close + 1] is read.
        const bool wellFormed = close != std::string::npos && close > nameStart && close + 1 < text.size() &&
                                text[close + 1] == '}' && text[nameStart] != '$';
        if (!wellFormed) {
            // Only one brace is given up, so a reference further on is still found: with a=1,
            // "{{${{a}}" keeps its first "{", moves on and ends as "{{$1".
            out.append(text, i, open + 1 - i);
            i = open + 1;
            continue;
        }
        out.append(text, i, open - i);
        const auto found = variables.find(trimmed(text.substr(nameStart, close - nameStart)));
        if (found != variables.end()) {
            // The value goes to the output while the scan continues in the input, so references
            // inside a value are never expanded and a variable naming itself cannot loop.
            out += form ? form(found->second) : found->second;
        } else {
            out.append(text, open, close + 2 - open);
        }
        i = close + 2;
    }
    out.append(text, i, std::string::npos);
    return out;
}

RequestData substituteHierarchyVariables(const RequestData& request,
                                         const std::map<std::string, std::string>& variables) {
    const auto r = [&variables](const std::string& text) { return resolveHierarchyReferences(text, variables); };
    RequestData out = request;
    // The URL and the param rows are resolved in one call from the request's original texts; the
    // returned base and rows then replace both in the copy.
    auto query = UrlParamUtils::resolvedQuery(request.url, request.params,
                                              [&variables](const std::string& text, http_wire::ValueForm form) {
                                                  return resolveHierarchyReferences(text, variables, form);
                                              });
    out.url = std::move(query.base);
    out.params = std::move(query.params);
    for (auto& h : out.headers) {
        h.key = r(h.key);
        h.value = r(h.value);
    }
    // Only the texts of the selected body type are resolved; those kept for the other types stay
    // as copied.
    switch (request.body.type) {
        case BodyType::raw:
            out.body.rawContent = r(request.body.rawContent);
            break;
        case BodyType::graphql:
            out.body.graphqlQuery = r(request.body.graphqlQuery);
            out.body.graphqlVariables = r(request.body.graphqlVariables);
            break;
        case BodyType::urlEncoded:
            for (auto& row : out.body.urlEncoded) {
                row.key = r(row.key);
                row.value = r(row.value);
            }
            break;
        case BodyType::formData:
            for (auto& row : out.body.formData) {
                row.key = r(row.key);
                if (row.type != "File") row.value = r(row.value);
            }
            break;
        case BodyType::none:
        case BodyType::binary:
            break;
    }
    const Auth& a = request.auth;
    // Basic, bearer and API key auth are rebuilt from defaults, so leftovers of other schemes are
    // dropped and apiIn has to be carried over by hand. The remaining schemes overwrite their own
    // fields in the copy and leave the rest of it alone.
    Auth fresh;
    fresh.type = a.type;
    switch (a.type) {
        case AuthType::basic:
            fresh.username = r(a.username);
            fresh.password = r(a.password);
            out.auth = fresh;
            break;
        case AuthType::bearer:
            fresh.token = r(a.token);
            out.auth = fresh;
            break;
        case AuthType::apiKey:
            fresh.apiKey = r(a.apiKey);
            fresh.apiValue = r(a.apiValue);
            fresh.apiIn = a.apiIn;
            out.auth = fresh;
            break;
        case AuthType::digest:
            out.auth.digestUsername = r(a.digestUsername);
            out.auth.digestPassword = r(a.digestPassword);
            out.auth.digestRealm = r(a.digestRealm);
            break;
        case AuthType::awsSigV4:
            out.auth.awsSigV4AccessKey = r(a.awsSigV4AccessKey);
            out.auth.awsSigV4SecretKey = r(a.awsSigV4SecretKey);
            out.auth.awsSigV4Region = r(a.awsSigV4Region);
            out.auth.awsSigV4Service = r(a.awsSigV4Service);
            out.auth.awsSigV4SessionToken = r(a.awsSigV4SessionToken);
            break;
        case AuthType::oauth1:
            out.auth.oauth1ConsumerKey = r(a.oauth1ConsumerKey);
            out.auth.oauth1ConsumerSecret = r(a.oauth1ConsumerSecret);
            out.auth.oauth1Token = r(a.oauth1Token);
            out.auth.oauth1TokenSecret = r(a.oauth1TokenSecret);
            out.auth.oauth1Realm = r(a.oauth1Realm);
            break;
        case AuthType::hawk:
            out.auth.hawkId = r(a.hawkId);
            out.auth.hawkKey = r(a.hawkKey);
            out.auth.hawkExt = r(a.hawkExt);
            break;
        case AuthType::ntlm:
            out.auth.ntlmUsername = r(a.ntlmUsername);
            out.auth.ntlmPassword = r(a.ntlmPassword);
            out.auth.ntlmDomain = r(a.ntlmDomain);
            break;
        default:
            break;
    }
    return out;
}

VariableOptions hierarchyVariableOptions(const ScriptsHierarchy& hierarchy, const RequestData& request) {
    VariableOptions out;
    const auto put = [&out](const std::string& name, const std::string& value, const QString& scope) {
        const QString key = QString::fromStdString(name);
        // An earlier entry of the same name is removed and the new one appended, so a name set in
        // both the collection and the request ends up once, with the request's value and at the
        // request's place in the list.
        std::erase_if(out, [&key](const RequestUrlOptionModel& o) { return o.name == key; });
        out.push_back(RequestUrlOptionModel::fromScopedVariable(key, QString::fromStdString(value), scope));
    };
    if (hierarchy.collection)
        for (const auto& [name, value] : hierarchy.collection->variables)
            put(name, value, QStringLiteral("Collection"));
    for (const auto& folder : hierarchy.folders)
        for (const auto& [name, value] : folder.variables) put(name, value, QStringLiteral("Folder"));
    for (const auto& [name, value] : request.parsedVariables()) put(name, value, QStringLiteral("Request"));
    return out;
}

}  // namespace tolvo
