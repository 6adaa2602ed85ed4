/*
 * Computes the wait before a retry and decides whether a host goes around the proxy. Each backoff
 * only works out a factor, and cappedProduct multiplies it by the interval under the common cap.
 */
#include "common/http/transport_rules.h"

#include <algorithm>

#include "common/text/ascii_case.h"

namespace tolvo::http_rules {
namespace {

std::int64_t cappedProduct(std::int64_t interval, std::int64_t factor) {
    if (interval <= 0 || factor <= 0) return 0;
    // Dividing first keeps the product from overflowing. With an interval of 1000 the bound is
    // 301: a factor of 302 returns the cap here, while 301 gives 301000, which min lowers to
    // 300000.
    if (factor > kMaxRetryDelayMs / interval + 1) return kMaxRetryDelayMs;
    return std::min(interval * factor, kMaxRetryDelayMs);
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::int64_t retryDelayMs(std::int64_t attempt, std::int64_t intervalMs, Backoff backoff) {
    const std::int64_t n = std::max<std::int64_t>(0, attempt);
    switch (backoff) {
        case Backoff::linear:
            return cappedProduct(intervalMs, n >= kMaxRetryDelayMs ? kMaxRetryDelayMs : n + 1);
        case Backoff::exponential:
            // Stops the shift before it outgrows 64 bits; the substitute factor reaches the cap
            // even with an interval of 1.
            return cappedProduct(intervalMs, n >= 40 ? kMaxRetryDelayMs + 1 : std::int64_t{1} << n);
        case Backoff::fibonacci: {
            std::int64_t a = 1, b = 1;  // F(1), F(2)
            // Attempts 0 to 4 give 1, 1, 2, 3, 5. Stopping once `a` passes the cap prevents
            // overflow for large attempts.
            for (std::int64_t i = 1; i < n + 1 && a <= kMaxRetryDelayMs; ++i) {
                const std::int64_t next = a + b;
                a = b;
                b = next;
            }
            return cappedProduct(intervalMs, a);
        }
    }
    return 0;
}

bool bypassesProxy(std::string_view host, const std::vector<std::string>& bypassList) {
    for (const auto& raw : bypassList) {
        const std::string entry = common::asciiLower(std::string(trimmed(raw)));
        if (entry.empty()) continue;
        const std::string domain = entry.starts_with("*.") ? entry.substr(2) : entry;
        // The added dot keeps "a.test" from covering "xa.test".
        if (host == entry || host == domain || host.ends_with("." + domain)) return true;
    }
    return false;
}

}  // namespace tolvo::http_rules
