/*
 * Maps an Insomnia authentication record to the importer's own, picking the fields that belong to
 * its type. Values arrive as text through the caller's reader, so one mapping serves both JSON and
 * YAML input.
 */
#include "internal/convert/insomnia_auth.h"

#include "common/http/oauth2_client_auth.h"

namespace tolvo::cli::convert {

std::optional<IntermediateAuth> insomniaAuth(const std::string& type, bool disabled,
                                             const std::function<std::string(const char*)>& f, bool acceptAwsName) {
    // A missing type or a disabled record gives no authentication at all, unlike an unknown type,
    // which gives a record of type "none".
    if (type.empty() || disabled) return std::nullopt;
    IntermediateAuth a;
    a.Type = type;
    if (type == "basic") {
        a.Basic = AuthBasic{f("username"), f("password")};
    } else if (type == "bearer") {
        a.Bearer = AuthBearer{f("token")};
    } else if (type == "digest") {
        a.Digest = AuthDigest{f("username"), f("password"), f("realm"), f("algorithm")};
    } else if (type == "oauth1") {
        a.OAuth1 = AuthOAuth1{f("consumerKey"), f("consumerSecret"),  f("tokenKey"),
                              f("tokenSecret"), f("signatureMethod"), ""};
    } else if (type == "oauth2") {
        AuthOAuth2 o;
        // The grant gets its canonical name first because the PKCE test below compares against
        // that name: "authorization_code" with usePkce "true" ends as "pkce". The flag is compared
        // as text, so a reader must turn booleans into "true" or "false".
        o.GrantType = common::oauth2CanonicalGrant(f("grantType"));
        o.TokenURL = f("accessTokenUrl"), o.AuthURL = f("authorizationUrl");
        if (o.GrantType == "authorization_code" && f("usePkce") == "true") o.GrantType = "pkce";
        // Insomnia sends the client as HTTP Basic unless "credentialsInBody" is set.
        o.ClientAuthentication = std::string(f("credentialsInBody") == "true" ? common::kOAuth2ClientAuthBody
                                                                              : common::kOAuth2ClientAuthHeader);
        o.ClientID = f("clientId"), o.ClientSecret = f("clientSecret"), o.Scope = f("scope");
        o.RedirectURI = f("redirectUrl"), o.Username = f("username"), o.Password = f("password");
        o.TokenPrefix = f("tokenPrefix");
        a.OAuth2 = o;
    } else if (type == "apikey") {
        const std::string addTo = f("addTo");
        // Both query spellings are accepted; any other text, an empty one included, puts the key
        // in a header.
        a.APIKey = AuthAPIKey{f("key"), f("value"), addTo == "queryParams" || addTo == "query" ? "query" : "header"};
    } else if (type == "iam" || (acceptAwsName && type == "aws")) {
        a.Type = "awsSigV4";
        a.AWSSigV4 = AuthAWSSigV4{f("accessKeyId"), f("secretAccessKey"), f("region"), f("service"), f("sessionToken")};
    } else if (type == "hawk") {
        a.Hawk = AuthHawk{f("id"), f("hawkKey"), f("hawkAlgorithm"), f("ext"), f("app"), f("dlg")};
    } else if (type == "ntlm") {
        a.NTLM = AuthNTLM{f("username"), f("password"), f("domain")};
    } else {
        a.Type = "none";
    }
    return a;
}

}  // namespace tolvo::cli::convert
