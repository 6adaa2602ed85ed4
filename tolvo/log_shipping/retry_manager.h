#pragma once

#include <chrono>
#include <string>

namespace tolvo::logs {

// Consecutive failed retry cycles and the interval they lead to:
// 0-2 five minutes, 3-5 ten, 6-9 fifteen, 10 or more thirty.
class RetryManager {
public:
    int failures() const { return failures_; }
    void recordFailure() { ++failures_; }
    void recordSuccess() { failures_ = 0; }

    std::chrono::seconds currentInterval() const;
    std::string getStatusDescription() const;
    std::string toString() const;

private:
    int failures_ = 0;
};

}  // namespace tolvo::logs
