#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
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
    // Its secret variables (config/secret_scopes.h): every key that counts as secret, and those
    // the run fills from the secrets at hand when it sends the request.
    std::vector<std::string> secretKeys{}, fillKeys{};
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
// budget of packed bytes a run keeps. Only the last blocks stay in memory: the full ones before
// them move to an unlinked temporary file, from which at() reads an entry back, so a long run
// holds two megabytes of packed requests however many it has. Not safe to add to from two
// threads at once; at() is, once the adding is done.
class PackedStore {
public:
    // An empty span once the budget is spent, or a full block could not move to the file: the run
    // then reads the request's file again.
    PackedSpan add(std::string_view bytes);
    // The entry's bytes; empty for an empty span, or when reading it back from the file failed.
    std::string at(PackedSpan span) const;
    void shrink() { blocks_.shrink_to_fit(); }

private:
    static constexpr std::size_t kBlock = 1 << 20;
    static constexpr std::size_t kBlocksInMemory = 2;
    static constexpr std::uint64_t kInMemory = ~std::uint64_t{0};
    bool moveOut(std::size_t block);
    struct CloseFile {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    std::vector<std::string> blocks_;   // a block moved to the file is empty
    std::vector<std::uint64_t> where_;  // where each block starts in the file, or kInMemory
    std::unique_ptr<std::FILE, CloseFile> file_;
    std::uint64_t written_ = 0;
    std::size_t bytes_ = 0;
};

// How many bytes of packed requests one store keeps, in memory and in its file
// (kPackedRequestBudget unless set); tests set 0 to have every request's file read again by the run.
inline constexpr std::size_t kPackedRequestBudget = std::size_t{1} << 30;
void SetPackedRequestBudget(std::size_t bytes);

}  // namespace tolvo::cli::config
