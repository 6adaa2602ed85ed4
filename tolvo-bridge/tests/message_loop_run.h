#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge.h"

namespace tolvo::bridge::test {

// Standard output as a string; the message loop's threads write to it at once.
class StringWriter : public ByteWriter {
public:
    std::expected<void, Error> write(std::string_view bytes) override {
        std::lock_guard lock(mutex);
        text.append(bytes);
        return {};
    }
    std::mutex mutex;
    std::string text;
};

// Runs `bridge`'s message loop over `lines` (one message each) and gives what the client got, a
// line each, parsed.
inline std::vector<nlohmann::json> runLines(Bridge& bridge, StringWriter& written,
                                            const std::vector<std::string>& lines) {
    int input[2];
    EXPECT_EQ(::pipe(input), 0);
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    std::thread feed([fd = input[1], all] {
        std::size_t at = 0;
        while (at < all.size()) {
            const auto n = ::write(fd, all.data() + at, all.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    StdinReader reader(input[0]);
    EXPECT_TRUE(bridge.run(reader));
    feed.join();
    ::close(input[0]);
    std::vector<nlohmann::json> out;
    std::lock_guard lock(written.mutex);
    std::size_t at = 0;
    while (at < written.text.size()) {
        const auto end = written.text.find('\n', at);
        out.push_back(nlohmann::json::parse(written.text.substr(at, end - at), nullptr, false));
        at = end + 1;
    }
    return out;
}

}  // namespace tolvo::bridge::test
