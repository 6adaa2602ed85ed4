#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvo::common {

// JSON text of any depth and width from a few bytes, for the fuzz targets of the parsers of
// outside JSON: a mutated recipe explores nesting a mutated text rarely reaches (100,000 levels
// take 100,000 mutations of a plain seed, and one of a recipe).
//
// Recipe bytes, each optional (missing ones read as 0):
//   0-1  depth / 4, big-endian: up to 262,140 levels
//   2-3  width, big-endian: siblings beside each level's child (arrays) and elements of the
//        innermost value, as many as the size cap allows
//   4    shape: bits 0-1 the kind of each level (0 arrays, 1 objects, 2 array then object, 3
//        object then array); bit 2 leaves the brackets unclosed; bit 3 makes siblings nested
//        values ({} and []) instead of numbers; bits 4-5 the innermost value (a number, a text,
//        true, null)
//   5..  the member name of the object levels (at most 24 bytes, "k" when none), as written:
//        it may hold quotes and backslashes, which then make the text invalid on purpose
// At most `maxBytes` (nestedJsonByteCap unless given) are produced.
inline constexpr std::size_t kMaxNestedJsonBytes = 512 * 1024;

// The cap of a recipe's text. The replays of the fuzz targets in the ordinary test build lower
// it: an unoptimised build walks megabytes slowly, and a quarter of a megabyte still holds
// 100,000 levels of arrays, far past every depth limit.
inline std::atomic<std::size_t> nestedJsonByteCap{kMaxNestedJsonBytes};
inline constexpr std::size_t kReplayNestedJsonBytes = 256 * 1024;

// Sets the cap while it lives.
class ScopedNestedJsonByteCap {
public:
    explicit ScopedNestedJsonByteCap(std::size_t cap) : previous_(nestedJsonByteCap.exchange(cap)) {}
    ~ScopedNestedJsonByteCap() { nestedJsonByteCap = previous_; }
    ScopedNestedJsonByteCap(const ScopedNestedJsonByteCap&) = delete;
    ScopedNestedJsonByteCap& operator=(const ScopedNestedJsonByteCap&) = delete;

private:
    std::size_t previous_;
};

inline std::string nestedJsonFromRecipe(std::string_view recipe, std::size_t maxBytes = nestedJsonByteCap.load()) {
    auto byte = [&](std::size_t i) -> unsigned {
        return i < recipe.size() ? static_cast<unsigned char>(recipe[i]) : 0u;
    };
    const std::size_t depth = ((byte(0) << 8) | byte(1)) * 4;
    const std::size_t width = (byte(2) << 8) | byte(3);
    const unsigned shape = byte(4);
    std::string key = recipe.size() > 5 ? std::string(recipe.substr(5, 24)) : std::string("k");
    if (key.empty()) key = "k";
    const bool unclosed = shape & 4;
    const char* sibling = (shape & 8) ? "{},[]" : "1";
    const char* leaves[] = {"0", "\"text\"", "true", "null"};
    const char* leaf = leaves[(shape >> 4) & 3];
    auto isObject = [&](std::size_t level) {
        switch (shape & 3) {
            case 0:
                return false;
            case 1:
                return true;
            case 2:
                return level % 2 == 1;
            default:
                return level % 2 == 0;
        }
    };
    std::string out;
    const std::size_t budget = maxBytes > 64 ? maxBytes - 64 : 0;
    std::size_t opened = 0;
    for (; opened < depth && out.size() < budget; ++opened) {
        if (isObject(opened)) {
            out += "{\"";
            out += key;
            out += "\":";
        } else {
            out += '[';
            for (std::size_t i = 0; i < width && out.size() < budget / 2; ++i) {
                out += sibling;
                out += ',';
            }
        }
    }
    out += '[';
    for (std::size_t i = 0; i < width && out.size() < budget; ++i) {
        out += leaf;
        out += ',';
    }
    out += leaf;
    out += ']';
    if (unclosed) return out;
    for (std::size_t level = opened; level-- > 0;) out += isObject(level) ? '}' : ']';
    return out;
}

}  // namespace tolvo::common
