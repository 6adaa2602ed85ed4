#include "network/backend/token_refresh_call.h"

namespace tolvo {

namespace {

constexpr std::int64_t kDefaultExpiresIn = 86400;

std::expected<RefreshedTokens, std::string> readRefreshAnswer(const BackendResponse& response,
                                                              std::atomic<std::int64_t>& expiresIn) {
    const auto& body = response.data;
    if (response.statusCode != 200 || !body.is_object() || !body.contains("data") || !body["data"].is_object())
        return std::unexpected(std::string("Token refresh failed: Invalid response"));
    const auto& data = body["data"];
    const auto member = [&](const char* key) {
        return data.contains(key) && data[key].is_string() ? data[key].get<std::string>() : std::string();
    };
    const auto lifetime = data.find("expires_in");
    expiresIn.store(lifetime != data.end() && lifetime->is_number() ? lifetime->get<std::int64_t>()
                                                                    : kDefaultExpiresIn);
    return RefreshedTokens{member("access_token"), member("refresh_token")};
}

}  // namespace

std::function<std::expected<RefreshedTokens, std::string>(const std::string&)> makeRefreshTokensCall(
    std::shared_ptr<AppDioClient> retryClient, std::shared_ptr<std::atomic<std::int64_t>> expiresIn) {
    return [retryClient, expiresIn](const std::string& refreshToken) -> std::expected<RefreshedTokens, std::string> {
        auto request = retryClient->makeRequest("POST", "/api/v0/auth/refresh",
                                                nlohmann::json{{"refresh_token", refreshToken}}, {});
        const auto outcome = retryClient->sendWithoutInterceptors(request);
        if (!outcome) return std::unexpected("Token refresh failed: " + outcome.error().message);
        return readRefreshAnswer(*outcome, *expiresIn);
    };
}

}  // namespace tolvo
