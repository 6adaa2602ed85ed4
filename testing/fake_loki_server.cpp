/*
 * Records each Loki push, picks its reply from a script and can keep the request waiting before
 * the answer goes out. The handler and the test-side methods share the queue, the recordings and
 * the hold state under one mutex, and a condition variable wakes held requests.
 */
#include "testing/fake_loki_server.h"
#include "common/json/ordered_json.h"

namespace tolvo::testkit {

FakeLokiServer::FakeLokiServer() {
    http().Post("/loki/api/v1/push", [this](const httplib::Request& req, httplib::Response& res) {
        Reply reply;
        {
            std::unique_lock lock(mutex_);
            Push push;
            push.authorization = req.get_header_value("Authorization");
            push.contentType = req.get_header_value("Content-Type");
            // Parsing without exceptions turns a bad body into a discarded value that is still
            // recorded; lines() skips it.
            push.body = tolvo::common::OrderedJson::parse(req.body, nullptr, false);
            pushes_.push_back(std::move(push));
            if (!script_.empty()) {
                reply = script_.front();
                script_.pop_front();
            }
            if (hold_) {
                // Waiting for a changed number frees only the pushes already held. If a push notes
                // 3, a release makes it 4 and lets it go, while the next push notes 4 and waits
                // again as long as holding is on. Turning holding off does not wake anyone.
                const auto generation = releaseGeneration_;
                released_.wait(lock, [&] { return stopping_ || releaseGeneration_ != generation; });
            }
        }
        res.status = reply.status;
        if (!reply.body.empty()) res.set_content(reply.body, reply.contentType);
    });
    start();
}

FakeLokiServer::~FakeLokiServer() {
    {
        // Held handlers must be let go before stop(), which would otherwise wait on them.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    released_.notify_all();
    stop();
}

void FakeLokiServer::script(std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    script_.assign(replies.begin(), replies.end());
}

void FakeLokiServer::holdReplies(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
}

void FakeLokiServer::releaseHeld() {
    {
        std::lock_guard lock(mutex_);
        ++releaseGeneration_;
    }
    released_.notify_all();
}

std::vector<FakeLokiServer::Push> FakeLokiServer::pushes() const {
    std::lock_guard lock(mutex_);
    return pushes_;
}

std::size_t FakeLokiServer::pushCount() const {
    std::lock_guard lock(mutex_);
    return pushes_.size();
}

std::vector<std::string> FakeLokiServer::lines() const {
    std::vector<std::string> out;
    for (const auto& push : pushes()) {
        if (!push.body.is_object() || !push.body.contains("streams")) continue;
        for (const auto& stream : push.body["streams"]) {
            for (const auto& value : stream["values"]) out.push_back(value[1].get<std::string>());
        }
    }
    return out;
}

}  // namespace tolvo::testkit
