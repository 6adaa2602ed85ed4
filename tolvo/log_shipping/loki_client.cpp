#include "log_shipping/loki_client.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <map>

#include "common/json/ordered_json.h"
#include "common/text/base64.h"

namespace tolvo {

std::string sendOutcomeName(SendOutcome outcome) {
    switch (outcome) {
        case SendOutcome::success:
            return "success";
        case SendOutcome::retryable:
            return "retryable";
        case SendOutcome::rateLimited:
            return "rateLimited";
        case SendOutcome::nonRetryable:
            return "nonRetryable";
    }
    return "success";
}

std::string SendResult::toString() const {
    if (outcome == SendOutcome::success) return "SendResult(success)";
    return "SendResult(SendOutcome." + sendOutcomeName(outcome) +
           ", status=" + (statusCode ? std::to_string(*statusCode) : "null") + ", " + message.value_or("null") + ")";
}

namespace {

std::string streamKey(const TextMap& labels) {
    std::vector<std::pair<std::string, std::string>> sorted(labels.begin(), labels.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string key;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i) key += "|";
        key += sorted[i].first + "=" + sorted[i].second;
    }
    return key;
}

std::string basicAuth(const std::string& user, const std::string& password) {
    return "Basic " + common::base64Encode(user + ":" + password);
}

}  // namespace

LokiClient::LokiClient(LokiConfig config, std::shared_ptr<LogHttpClient> http, TimerFactory& timers)
    : config_(std::move(config)), http_(std::move(http)), timers_(timers) {}

std::string LokiClient::buildPushBody(const std::vector<LogEntry>& entries) {
    std::vector<std::string> order;
    std::map<std::string, tolvo::common::OrderedJson> streams;
    for (const auto& entry : entries) {
        const std::string key = streamKey(entry.labels);
        auto it = streams.find(key);
        if (it == streams.end()) {
            tolvo::common::OrderedJson stream = tolvo::common::OrderedJson::object();
            stream["stream"] = textMapToJson(entry.labels);
            stream["values"] = tolvo::common::OrderedJson::array();
            it = streams.emplace(key, std::move(stream)).first;
            order.push_back(key);
        }
        tolvo::common::OrderedJson value = tolvo::common::OrderedJson::array({entry.timestampNs(), entry.message});
        if (entry.structuredMetadata && !entry.structuredMetadata->empty())
            value.push_back(textMapToJson(*entry.structuredMetadata));
        it->second["values"].push_back(std::move(value));
    }
    tolvo::common::OrderedJson body = tolvo::common::OrderedJson::object();
    body["streams"] = tolvo::common::OrderedJson::array();
    for (const auto& key : order) body["streams"].push_back(std::move(streams[key]));
    return body.dump();
}

std::string LokiClient::summarize(const std::string& text) {
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString s = QString::fromStdString(text);
    s.replace(tag, QStringLiteral(" "));
    s.replace(space, QStringLiteral(" "));
    s = s.trimmed();
    if (s.size() > 200) s = s.left(197) + QStringLiteral("...");
    if (s.isEmpty()) return "Unknown error";
    return s.toStdString();
}

SendResult LokiClient::classify(int status, const std::string& body) {
    if (status >= 200 && status <= 299) return SendResult::ok();
    const std::string message = "HTTP " + std::to_string(status) + ": " + summarize(body);
    if (status == 429) return {SendOutcome::rateLimited, status, message};
    if (status < 500) return {SendOutcome::nonRetryable, status, message};
    return {SendOutcome::retryable, status, message};
}

SendResult LokiClient::fromFailure(const HttpFailure& failure) {
    switch (failure.kind) {
        case HttpFailure::Kind::socket:
            return SendResult::retry("Socket error: " + failure.message);
        case HttpFailure::Kind::protocol:
            return SendResult::retry("HTTP error: " + failure.message);
        case HttpFailure::Kind::other:
            break;
    }
    return SendResult::retry(summarize(failure.message));
}

Future<SendResult> LokiClient::sendBatch(const std::vector<LogEntry>& entries) {
    if (entries.empty()) return makeReadyFuture(SendResult::ok());
    Promise<SendResult> promise;
    try {
        const LogHttpHeaders headers = {{"Content-Type", "application/json"},
                                        {"Authorization", basicAuth(config_.lokiUsername, config_.lokiPassword)}};
        // Whichever comes first, the reply or the time-out, decides; the other is ignored. Only
        // the wait for the reply keeps the send open: the timer, which the decision's continuation
        // holds, reaches it weakly, so that a reply that never comes (the client closed, the
        // process ending) cancels the send instead of keeping it, its timer and its batch alive
        // in a cycle.
        auto open = std::make_shared<Promise<SendResult>>(promise);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(config_.requestTimeout).count();
        std::shared_ptr<Timer> timeout =
            timers_.createTimer(TimerMode::singleShot, [send = std::weak_ptr<Promise<SendResult>>(open), seconds] {
                if (auto p = send.lock())
                    p->resolve(SendResult::retry("Request timed out after " + std::to_string(seconds) + "s"));
            });
        timeout->start(config_.requestTimeout);
        http_->post(config_.lokiUrl, headers, buildPushBody(entries)).then([open](const HttpPostOutcome& o) {
            if (const auto* reply = std::get_if<HttpReply>(&o)) {
                open->resolve(classify(reply->status, reply->body));
            } else {
                open->resolve(fromFailure(std::get<HttpFailure>(o)));
            }
        });
        // Once decided, the timer goes (on the event loop, where it was made).
        promise.future().then([timeout](const SendResult&) mutable { timeout.reset(); });
    } catch (const std::exception& e) {
        promise.resolve(SendResult::retry(summarize(e.what())));
    }
    return promise.future();
}

}  // namespace tolvo
