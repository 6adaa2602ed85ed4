#include "model/history_item_model.h"

#include "model/number_text.h"

#include <cstdio>

namespace tolvo {
namespace {

std::string twoDigits(int value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

}  // namespace

std::string HistoryItemModel::displayDate(TimePoint now) const {
    // Calendar dates, not 24-hour steps: the day after a daylight-saving change is 23 or 25
    // hours long, and "midnight minus 24 hours" would miss the day before it.
    const auto dateOf = [](const LocalDateTime& t) {
        return std::chrono::sys_days(std::chrono::year(t.year) / t.month / t.day);
    };
    LocalDateTime local = toLocal(timestamp);
    const auto today = dateOf(toLocal(now));
    const auto day = dateOf(local);
    if (day == today) return "Today";
    if (day == today - std::chrono::days(1)) return "Yesterday";
    return std::string(englishMonthAbbreviation(local.month)) + " " + std::to_string(local.day) + ", " +
           std::to_string(local.year);
}

RequestData HistoryItemModel::reconstructedRequest() const {
    try {
        return RequestData::fromJson(requestData);
    } catch (const RecordReadError&) {
        return RequestData{.url = url, .method = method};
    }
}

ResponseDisplayTexts responseDisplayTexts(TimePoint timestamp, std::optional<std::int64_t> statusCode,
                                          const std::optional<std::string>& statusMessage, std::optional<double> sizeKb,
                                          std::optional<std::int64_t> durationMs, TimePoint now) {
    ResponseDisplayTexts texts;
    LocalDateTime local = toLocal(timestamp);
    LocalDateTime today = toLocal(now);
    std::string clock = twoDigits(local.hour) + ":" + twoDigits(local.minute);
    bool sameDay = local.year == today.year && local.month == today.month && local.day == today.day;
    texts.displayDate =
        sameDay ? clock
                : std::string(englishMonthAbbreviation(local.month)) + " " + std::to_string(local.day) + ", " + clock;
    if (!statusCode && statusMessage && !statusMessage->empty()) {
        // A send that got no status: what went wrong, how long it took, and no body.
        texts.statusText = *statusMessage;
        texts.sizeText = "No Response";
        texts.durationText = std::to_string(durationMs.value_or(0)) + "ms";
        return texts;
    }
    if (!statusCode) {
        texts.statusText = "Unknown Status";
        texts.sizeText = "Unknown Size";
        texts.durationText = "Unknown Duration";
        return texts;
    }
    texts.statusText = std::to_string(*statusCode) + " " + statusMessage.value_or("");
    texts.sizeText = formatOneDecimal(sizeKb.value_or(0)) + " KB";
    texts.durationText = std::to_string(durationMs.value_or(0)) + "ms";
    return texts;
}

int statusCodeOfText(std::string_view statusText) {
    int code = 0;
    for (char c : statusText) {
        if (c < '0' || c > '9') break;
        code = code * 10 + (c - '0');
        if (code > 100000000) break;
    }
    return code;
}

}  // namespace tolvo
