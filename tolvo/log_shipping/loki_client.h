#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/future.h"
#include "core/timer.h"
#include "log_shipping/log_entry.h"
#include "log_shipping/log_http_client.h"
#include "log_shipping/loki_config.h"
#include "log_shipping/send_result.h"

namespace tolvo {

// Pushes one batch to the Loki endpoint and classifies the outcome. Never
// fails: every problem becomes a SendResult.
class LokiClient {
public:
    LokiClient(LokiConfig config, std::shared_ptr<LogHttpClient> http, TimerFactory& timers);

    Future<SendResult> sendBatch(const std::vector<LogEntry>& entries);
    void dispose() { http_->close(); }

    // {"streams":[{"stream":{...},"values":[[ns, line(, metadata)]...]}...]}: one stream per label set.
    static std::string buildPushBody(const std::vector<LogEntry>& entries);
    static SendResult classify(int status, const std::string& body);
    static SendResult fromFailure(const HttpFailure& failure);
    // Tags stripped, white space folded, at most 200 characters, "Unknown error" when empty.
    static std::string summarize(const std::string& text);

private:
    LokiConfig config_;
    std::shared_ptr<LogHttpClient> http_;
    TimerFactory& timers_;
};

}  // namespace tolvo
