#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "internal/http/auth.h"

namespace tolvo::cli::http {

struct AwsCredentials {
    std::string accessKey;
    std::string secretKey;
    std::string sessionToken;
    std::string region;
    std::string service;
};

// Signs the request with an AWS Signature Version 4 header signature.
void awsV4Sign(OutgoingRequest& request, const AwsCredentials& credentials, std::chrono::system_clock::time_point at);

std::string awsV4CanonicalURI(std::string_view url);
std::string awsV4CanonicalQueryString(std::string_view url);
// The canonical header lines and the signed-header list.
std::pair<std::string, std::string> awsV4CanonicalHeaders(const OutgoingRequest& request);
std::string awsV4HashedPayload(const OutgoingRequest& request);
std::string awsV4DeriveSigningKey(std::string_view secretKey, std::string_view date, std::string_view region,
                                  std::string_view service);
std::string awsV4URIEncode(std::string_view text, bool encodeSlash);

}  // namespace tolvo::cli::http
