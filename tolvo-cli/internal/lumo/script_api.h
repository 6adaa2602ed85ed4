#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/jsc/engine.h"
#include "internal/lumo/variable_store.h"
#include "internal/records/api_records.h"

// What the console tool hands the lumo prelude and takes back from it.
namespace tolvo::cli::lumo {

// The host functions the prelude calls (digests, HMACs, Base64, UUIDs), as globals.
void injectHostFunctions(jsc::Engine& engine);

// The context one script's lumo objects are begun with, as JSON: the node ids, the request (a
// post-response script's only its texts) and, for a post-response script, the response; text that
// is not UTF-8 with each bad byte replaced. The variables are the runtime's own object (see
// Runtime).
std::string scriptContextJson(const ScriptRequest& request, const ResponseData* response);

// Short texts that come again and again in a run's requests (header names and values, methods,
// status texts, small bodies) made engine values once and kept for the runtime's later scripts,
// and small integers made once. Each value made through the engine's C API takes its lock and
// copies its text twice; a kept one costs a look-up (numbers, flags and null hold no text but take
// the lock all the same). At most kMost texts are kept: when that many
// are, they are let go and the texts after them kept afresh. Lets its values go before the
// engine ends.
class KeptValues {
public:
    explicit KeptValues(const jsc::Engine& engine);
    ~KeptValues();
    KeptValues(const KeptValues&) = delete;
    KeptValues& operator=(const KeptValues&) = delete;

    // A text of at most kLongest bytes is kept; a longer one is made for the script alone.
    JSValueRef text(std::string_view utf8);
    JSValueRef number(double value) const;
    JSValueRef boolean(bool value) const { return value ? true_ : false_; }
    JSValueRef null() const { return null_; }

    static constexpr std::size_t kLongest = 64;
    static constexpr std::size_t kMost = 1024;
    std::size_t size() const { return kept_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    void letGo();

    const jsc::Engine& engine_;
    std::unordered_map<std::string, JSValueRef, Hash, std::equal_to<>> kept_;
    std::array<JSValueRef, 1024> integers_{};
    JSValueRef true_ = nullptr, false_ = nullptr, null_ = nullptr;
};

// The values of a script's context in the order the lumo maker's beginWithValues reads them: the
// ids, the request and, for a post-response script, the response. Made where the script's caller
// keeps them, on its stack, where the collector finds them while more are made.
struct ContextValues {
    static constexpr std::size_t kRoom = 256;
    std::array<JSValueRef, kRoom> values{};
    std::size_t count = 0;
};
// False when a text is not UTF-8 or the context holds more values than there is room for: the
// context then goes as JSON (scriptContextJson), which replaces each bad byte.
bool fillContextValues(ContextValues& out, KeptValues& kept, const jsc::Engine& engine, const ScriptRequest& request,
                       const ResponseData* response);

}  // namespace tolvo::cli::lumo
