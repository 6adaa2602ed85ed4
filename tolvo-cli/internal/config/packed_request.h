#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/config/run_payload.h"

// A request as a run sends it, packed into a few bytes beside what a directory run or a preset's
// scan keeps: the run takes it from there instead of reading and parsing its file a second time.
namespace tolvo::cli::config {

struct PackedRequest {
    Request request;                       // its auth not yet resolved
    std::string authType, authConfigData;  // the stored auth, resolved up its folders when sent
    bool authOverridden = false;
};

// Appends the packed form to `out`.
void packRequest(const PackedRequest& r, std::string& out);
// What packRequest wrote; nothing for bytes it did not write.
std::optional<PackedRequest> unpackRequest(std::string_view bytes);

// Where a store keeps one packed request; empty when it keeps none.
struct PackedSpan {
    std::uint32_t at = 0, size = 0;
    bool empty() const { return size == 0; }
};

// Packed requests in blocks of a fixed size, so that the room they take never doubles as it
// grows (an entry never spans two blocks; one larger than a block has one of its own), up to the
// budget of packed bytes a run keeps. Not safe to add to from two threads at once.
class PackedStore {
public:
    // An empty span once the budget is spent: the run then reads the request's file again.
    PackedSpan add(std::string_view bytes);
    std::string_view at(PackedSpan span) const;
    void shrink() { blocks_.shrink_to_fit(); }

private:
    static constexpr std::size_t kBlock = 1 << 20;
    std::vector<std::string> blocks_;
    std::size_t bytes_ = 0;
};

// How many bytes of packed requests one store keeps (16 MiB unless set); tests set 0 to have
// every request's file read again by the run.
void SetPackedRequestBudget(std::size_t bytes);

}  // namespace tolvo::cli::config
