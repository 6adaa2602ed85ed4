#include "model/uuid.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>

#include "common/crypto/digest.h"
#include "common/text/hex.h"

namespace tolvo {

namespace {

std::string uuidText(const std::array<std::uint8_t, 16>& bytes) {
    const std::string h = common::hexLower(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

}  // namespace

std::string uuidV4() {
    return common::uuidV4();
}

namespace {

// 100-nanosecond intervals between 1582-10-15 (the UUID epoch) and 1970-01-01.
constexpr std::uint64_t kGregorianOffset = 0x01B21DD213814000ULL;

struct V1State {
    std::mutex mutex;
    std::mt19937_64 engine{std::random_device{}()};
    std::uint64_t lastTicks = 0;
    std::uint16_t clockSequence = 0;
    std::array<std::uint8_t, 6> node{};

    V1State() {
        clockSequence = static_cast<std::uint16_t>(engine() & 0x3FFF);
        const std::uint64_t word = engine();
        for (std::size_t i = 0; i < node.size(); ++i) node[i] = static_cast<std::uint8_t>(word >> (8 * i));
        node[0] |= 0x01;  // multicast bit: a random node, not a hardware address
    }

    // Strictly increasing ticks, so two UUIDs of one process never repeat.
    std::uint64_t nextTicks() {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::uint64_t ticks =
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100) +
            kGregorianOffset;
        if (ticks <= lastTicks) ticks = lastTicks + 1;
        lastTicks = ticks;
        return ticks;
    }
};

}  // namespace

std::string uuidV1() {
    static V1State state;
    std::array<std::uint8_t, 16> bytes{};
    {
        std::lock_guard lock(state.mutex);
        const std::uint64_t ticks = state.nextTicks();
        const auto timeLow = static_cast<std::uint32_t>(ticks & 0xFFFFFFFF);
        const auto timeMid = static_cast<std::uint16_t>((ticks >> 32) & 0xFFFF);
        const auto timeHigh = static_cast<std::uint16_t>(((ticks >> 48) & 0x0FFF) | 0x1000);
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(timeLow >> (24 - 8 * i));
        bytes[4] = static_cast<std::uint8_t>(timeMid >> 8);
        bytes[5] = static_cast<std::uint8_t>(timeMid);
        bytes[6] = static_cast<std::uint8_t>(timeHigh >> 8);
        bytes[7] = static_cast<std::uint8_t>(timeHigh);
        bytes[8] = static_cast<std::uint8_t>(((state.clockSequence >> 8) & 0x3F) | 0x80);
        bytes[9] = static_cast<std::uint8_t>(state.clockSequence);
        for (std::size_t i = 0; i < 6; ++i) bytes[10 + i] = state.node[i];
    }
    return uuidText(bytes);
}

}  // namespace tolvo
