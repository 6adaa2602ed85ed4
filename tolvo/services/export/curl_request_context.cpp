/*
 * Collects what the send adds to a request in an order that matters: the inherited auth goes into
 * the context first, because the URL used for the cookie lookup is then built from that same
 * context.
 */
#include "services/export/curl_request_context.h"

#include "network/cookies/cookie_interceptor.h"
#include "repository/collections/collection_repository.h"

namespace tolvo {

CurlRequestContext curlRequestContext(const RequestData& request, std::int64_t nodeId, std::int64_t workspaceId,
                                      const CurlGenerator::Variables& variables, CollectionRepository& collections,
                                      const CookieInterceptor* jar) {
    CurlRequestContext context;
    if (request.auth.type == AuthType::inheritFromParent)
        context.inheritedAuth = collections.resolveInheritedAuth(request.auth, nodeId);
    if (!jar) return context;
    CurlExportOptions sent;
    sent.resolveVariables = true;
    sent.includeAuth = true;
    const std::string url = CurlGenerator::commandUrl(request, sent, variables, context);
    // One leftover reference, as in "{{host}}/users", makes the count 1 and leaves jarCookies
    // empty.
    if (CurlGenerator::countVariableReferences(url) == 0) context.jarCookies = jar->jarPairs(url, workspaceId);
    return context;
}

}  // namespace tolvo
