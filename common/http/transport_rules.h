#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Rules of the request settings that every program that sends applies alike: the wait before a
// retry and which hosts a proxy's bypass list sends around it.
namespace tolvo::http_rules {

enum class Backoff { linear, exponential, fibonacci };

// No wait between attempts is longer than five minutes.
inline constexpr std::int64_t kMaxRetryDelayMs = 300000;

// The wait before retry `attempt` (counted from 0) of `intervalMs`: linear interval × (n + 1),
// exponential interval × 2^n, fibonacci interval × F(n + 1); at most kMaxRetryDelayMs.
std::int64_t retryDelayMs(std::int64_t attempt, std::int64_t intervalMs, Backoff backoff);

// Whether `host` (lower case) is in the bypass list: an entry is a host, which also covers its
// sub-domains, or "*." and a domain, which covers the domain and its sub-domains; entries are
// trimmed and compared without case, empty ones skipped.
bool bypassesProxy(std::string_view host, const std::vector<std::string>& bypassList);

}  // namespace tolvo::http_rules
