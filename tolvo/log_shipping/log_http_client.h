#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/future.h"

namespace tolvo {

struct HttpReply {
    int status = 0;
    std::string body;
};

// A failure before a response arrived.
struct HttpFailure {
    enum class Kind { socket, protocol, other };
    Kind kind = Kind::other;
    std::string message;
};

using HttpPostOutcome = std::variant<HttpReply, HttpFailure>;
using LogHttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The HTTP client a push client sends with. `post` completes on the event
// loop; after `close`, every post fails.
class LogHttpClient {
public:
    virtual ~LogHttpClient() = default;
    virtual Future<HttpPostOutcome> post(const std::string& url, const LogHttpHeaders& headers,
                                         const std::string& body) = 0;
    virtual void close() = 0;
};

// libcurl on background workers. A request gives up on its own after
// `hardTimeoutMs`, well after the push client has stopped waiting.
class CurlLogHttpClient : public LogHttpClient {
public:
    explicit CurlLogHttpClient(long hardTimeoutMs = 60000);

    Future<HttpPostOutcome> post(const std::string& url, const LogHttpHeaders& headers,
                                 const std::string& body) override;
    void close() override { closed_->store(true); }

private:
    long hardTimeoutMs_;
    std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace tolvo
