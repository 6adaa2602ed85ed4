/*
 * Builds small requests and sends them through the real data source, blocking until the result is
 * there, so that tests can check what a server received. Pauses between retries are recorded in
 * the fixture instead of being slept through.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "network/dio_request_data_source.h"
#include "testing/loopback_server.h"

namespace tolvo::testkit {

inline RequestData getRequest(std::string url) {
    RequestData r;
    r.method = "GET";
    r.url = std::move(url);
    return r;
}

inline Header header(std::string key, std::string value, bool active = true) {
    Header h;
    h.key = std::move(key);
    h.value = std::move(value);
    h.active = active;
    return h;
}

inline Param param(std::string key, std::string value, bool active = true) {
    Param p;
    p.key = std::move(key);
    p.value = std::move(value);
    p.active = active;
    return p;
}

// The data source over a real libcurl client; retries wait through a recorder, not a clock.
struct SendFixture {
    // Pauses asked for, in milliseconds. Declared before the source so that it outlives the
    // sleeper, which holds this fixture's address; a copy of the fixture would still record into
    // the original.
    std::vector<std::int64_t> waits;
    DioRequestDataSource source{DioRequestDataSource::Collaborators{
        .retrySleeper = [this](std::chrono::milliseconds d, const CancelTokenPtr&) { waits.push_back(d.count()); }}};

    // An error fails the test but still returns a default result, so callers can go on reading
    // fields.
    ResponseWithMetrics send(const RequestData& request, const std::optional<RequestSettingsModel>& settings = {},
                             const ExtraVariables& extra = {}, CancelTokenPtr cancel = nullptr) {
        auto result = source.executeBlocking(request, cancel, extra, settings);
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
        return result ? *result : ResponseWithMetrics{};
    }
};

// Throws when the body is not JSON, so it suits answers of the echo server only.
inline nlohmann::json echoed(const ResponseWithMetrics& r) {
    return nlohmann::json::parse(r.response.body);
}

}  // namespace tolvo::testkit
