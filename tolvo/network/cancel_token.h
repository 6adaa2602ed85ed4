#pragma once

#include <atomic>
#include <memory>

namespace tolvo {

// Cancels a send that is waiting or running; the transport looks at it while
// the exchange runs. Shared between the caller and the send.
class CancelToken {
public:
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};

using CancelTokenPtr = std::shared_ptr<CancelToken>;

}  // namespace tolvo
