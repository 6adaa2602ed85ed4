#pragma once

#include <cstdint>

#include "model/request_data.h"
#include "services/export/curl_generator.h"

namespace tolvo {

class CollectionRepository;
class CookieInterceptor;

// What the send of the request stored at `nodeId` takes beyond the request: the auth its folders
// or collection give it when it inherits (resolved as the send resolves it), and the jar's cookies
// for the URL the send makes of it with `variables`. Blocks on the databases: call it from a
// worker. Without a jar there are no jar cookies; a URL that still holds a reference has none
// either.
CurlRequestContext curlRequestContext(const RequestData& request, std::int64_t nodeId, std::int64_t workspaceId,
                                      const CurlGenerator::Variables& variables, CollectionRepository& collections,
                                      const CookieInterceptor* jar);

}  // namespace tolvo
