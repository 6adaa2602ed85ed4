#include "features/scripts/domain/services/request_substitution.h"

#include <re2/re2.h>

#include "core/validation/url_param_utils.h"
#include "model/text_case.h"

namespace tolvo {
namespace {

const RE2& referencePattern() {
    static const RE2 re("\\{\\{([^$}][^}]*)\\}\\}");
    return re;
}

std::string replaceReferences(const std::string& text, const OrderedTextMap& variables,
                              std::string (*form)(const std::string&) = nullptr) {
    std::string out;
    re2::StringPiece groups[2];
    std::size_t at = 0;
    while (at < text.size() && referencePattern().Match(text, at, text.size(), RE2::UNANCHORED, groups, 2)) {
        const auto begin = static_cast<std::size_t>(groups[0].data() - text.data());
        out.append(text, at, begin - at);
        const std::string value =
            variables.get(trimAsciiWhitespace(std::string_view(groups[1].data(), groups[1].size()))).value_or("");
        out += form ? form(value) : value;
        at = begin + groups[0].size();
    }
    out.append(text, at, std::string::npos);
    return out;
}

struct Resolver {
    const OrderedTextMap& variables;
    BuiltInFunctionsService& builtIns;
    void operator()(std::string& field) const {
        if (!field.empty()) field = resolveScriptText(field, variables, builtIns);
    }
};

Body resolveBody(Body body, const Resolver& resolve) {
    switch (body.type) {
        case BodyType::raw:
            resolve(body.rawContent);
            break;
        case BodyType::graphql:
            resolve(body.graphqlQuery);
            resolve(body.graphqlVariables);
            break;
        case BodyType::urlEncoded:
            for (auto& e : body.urlEncoded) {
                resolve(e.key);
                resolve(e.value);
            }
            break;
        case BodyType::formData:
            for (auto& e : body.formData) {
                resolve(e.key);
                if (e.type != "File") resolve(e.value);
            }
            break;
        case BodyType::none:
        case BodyType::binary:
            break;
    }
    return body;
}

Auth resolveAuth(const Auth& auth, const Resolver& resolve) {
    Auth out = auth;
    switch (auth.type) {
        case AuthType::basic:
            out = Auth{};
            out.type = AuthType::basic;
            out.username = auth.username;
            out.password = auth.password;
            resolve(out.username);
            resolve(out.password);
            break;
        case AuthType::bearer:
            out = Auth{};
            out.type = AuthType::bearer;
            out.token = auth.token;
            resolve(out.token);
            break;
        case AuthType::apiKey:
            out = Auth{};
            out.type = AuthType::apiKey;
            out.apiKey = auth.apiKey;
            out.apiValue = auth.apiValue;
            out.apiIn = auth.apiIn;
            resolve(out.apiKey);
            resolve(out.apiValue);
            break;
        case AuthType::digest:
            for (auto* f : {&out.digestUsername, &out.digestPassword, &out.digestRealm}) resolve(*f);
            break;
        case AuthType::awsSigV4:
            for (auto* f : {&out.awsSigV4AccessKey, &out.awsSigV4SecretKey, &out.awsSigV4Region, &out.awsSigV4Service,
                            &out.awsSigV4SessionToken})
                resolve(*f);
            break;
        case AuthType::oauth1:
            for (auto* f : {&out.oauth1ConsumerKey, &out.oauth1ConsumerSecret, &out.oauth1Token, &out.oauth1TokenSecret,
                            &out.oauth1Realm})
                resolve(*f);
            break;
        case AuthType::hawk:
            for (auto* f : {&out.hawkId, &out.hawkKey, &out.hawkExt}) resolve(*f);
            break;
        case AuthType::ntlm:
            for (auto* f : {&out.ntlmUsername, &out.ntlmPassword, &out.ntlmDomain}) resolve(*f);
            break;
        case AuthType::none:
        case AuthType::jwt:
        case AuthType::oauth2:
        case AuthType::inheritFromParent:
            break;
    }
    return out;
}

}  // namespace

std::string resolveScriptText(const std::string& text, const OrderedTextMap& variables,
                              BuiltInFunctionsService& builtIns) {
    if (text.empty()) return text;
    return builtIns.process(replaceReferences(text, variables), variables);
}

RequestData substituteScriptVariables(const RequestData& request, const OrderedTextMap& variables,
                                      BuiltInFunctionsService& builtIns) {
    const Resolver resolve{variables, builtIns};
    RequestData out = request;
    // A value put into the URL keeps its blanks through the cleaning of the typed text; one put
    // into a query parameter (also of the query still in the URL) keeps its "+" as "%2B", which a
    // form reader takes for a blank.
    auto query = UrlParamUtils::resolvedQuery(
        request.url, request.params, [&](const std::string& text, http_wire::ValueForm form) {
            if (text.empty()) return text;
            return builtIns.process(replaceReferences(text, variables, form), variables);
        });
    out.url = std::move(query.base);
    out.params = std::move(query.params);
    for (auto& h : out.headers) {
        resolve(h.key);
        resolve(h.value);
    }
    out.body = resolveBody(request.body, resolve);
    out.auth = resolveAuth(request.auth, resolve);
    return out;
}

}  // namespace tolvo
