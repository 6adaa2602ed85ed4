#include "model/uuid.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>

namespace tolvo {

namespace {

std::string uuidText(const std::array<std::uint8_t, 16>& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace

std::string uuidV4() {
    thread_local std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        std::uint64_t word = engine();
        for (std::size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return uuidText(bytes);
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
