/*
 * Turns stored request and history data into markdown fragments, with URLs and header values
 * passed through the shared redactor before they reach the text. No state is kept between calls,
 * so the fragments can be built in any order and joined by the caller. Each section ends in a
 * newline, while truncation works on arbitrary text and knows nothing of markdown.
 */
#include "services/mcp_tools/prompt_builder.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "common/text/ascii_case.h"
#include "core/mcp/security/sensitive_data_redactor.h"
#include "services/mcp_tools/tool_support.h"

namespace tolvo::mcp {

// The redactor's rules, the same for every tool, resource and prompt.
bool McpPromptBuilder::isSensitiveHeader(const std::string& name) {
    return McpSensitiveDataRedactor::isHeaderSensitive(name);
}

std::string McpPromptBuilder::redactHeaderValue(const std::string& name, const std::string& value) {
    return McpSensitiveDataRedactor::redactHeaderValue(name, value);
}

// Walks whole UTF-8 sequences and weighs them as UTF-16, so a cut never splits a character of
// valid text. With "a", a four-byte emoji, "b" and a limit of 2, the emoji would bring the count
// to 3, so only "a" is kept. The marker comes on top of the limit.
std::string McpPromptBuilder::truncate(const std::string& text, std::size_t maxUnits) {
    if (tool::utf16Length(text) <= maxUnits) return text;
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t width = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        const std::size_t weight = width == 4 ? 2 : 1;
        if (units + weight > maxUnits) break;
        units += weight;
        i += width;
    }
    return text.substr(0, i) + "\xE2\x80\xA6(truncated)";
}

std::string McpPromptBuilder::renderRequestDetails(const RequestData& request) {
    std::string out = "## Request Details\n";
    out += "- **Method**: " + common::asciiUpper(request.method) + "\n";
    out += "- **URL**: " + McpSensitiveDataRedactor::redactUrl(request.url) + "\n";
    bool first = true;
    for (const auto& h : request.headers) {
        if (!h.active) continue;
        if (first) out += "\n### Headers\n";
        first = false;
        out += "- `" + h.key + "`: " + redactHeaderValue(h.key, h.value) + "\n";
    }
    // Only the name of the auth type is written; its credentials stay out of the text.
    out += "\n### Auth\n- **Type**: " + std::string(authTypeName(request.auth.type)) + "\n";
    return out;
}

std::string McpPromptBuilder::renderResponseHistoryStats(const std::vector<db::ResponseHistoryData>& rows) {
    if (rows.empty()) {
        return "## Response History\nNo response history available. Execute the request first to collect "
               "performance data.\n";
    }
    std::string out = "## Response History (" + std::to_string(rows.size()) + " recent)\n\n";
    std::vector<std::int64_t> durations;
    std::vector<double> sizes;
    std::map<std::int64_t, int> statuses;
    for (const auto& r : rows) {
        if (r.durationMs) durations.push_back(*r.durationMs);
        if (r.sizeKb) sizes.push_back(*r.sizeKb);
        // A missing status shares bucket 0 with a stored 0, printed as "network". The map is
        // sorted by code, so that line comes before the HTTP codes.
        ++statuses[r.statusCode.value_or(0)];
    }
    if (!durations.empty()) {
        double sum = 0;
        std::int64_t lo = durations.front(), hi = durations.front();
        for (auto d : durations) {
            sum += static_cast<double>(d);
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        // The divisor is the number of rows that have a duration, not all rows. Durations 100 and
        // 101 average 100.5, which rounds to 101.
        const auto avg = static_cast<std::int64_t>(std::round(sum / static_cast<double>(durations.size())));
        out += "### Response Times\n- **Average**: " + std::to_string(avg) + "ms\n- **Min**: " + std::to_string(lo) +
               "ms\n- **Max**: " + std::to_string(hi) + "ms\n\n";
    }
    if (!sizes.empty()) {
        double sum = 0, hi = sizes.front();
        for (auto s : sizes) {
            sum += s;
            hi = std::max(hi, s);
        }
        char avg[32], max[32];
        std::snprintf(avg, sizeof avg, "%.1f", sum / static_cast<double>(sizes.size()));
        std::snprintf(max, sizeof max, "%.1f", hi);
        out += std::string("### Response Sizes\n- **Average**: ") + avg + " KB\n- **Max**: " + max + " KB\n\n";
    }
    out += "### Status Codes\n";
    for (const auto& [code, count] : statuses) {
        out += "- " + (code == 0 ? std::string("network") : std::to_string(code)) + ": " + std::to_string(count) +
               " times\n";
    }
    return out;
}

}  // namespace tolvo::mcp
