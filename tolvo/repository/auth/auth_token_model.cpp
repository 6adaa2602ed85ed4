/*
 * Builds the session tokens from a sign-in answer and converts an expiry instant to local
 * date-time text and back. The text carries no zone, so writing and reading agree only while the
 * local time zone stays the same.
 */
#include "repository/auth/auth_token_model.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cstdio>
#include <optional>

namespace tolvo {

using namespace std::chrono;

AuthTokenModel AuthTokenModel::fromApiResponse(std::string accessToken, std::string refreshToken,
                                               std::int64_t expiresIn, std::int64_t userId, const Clock& clock) {
    // The answer gives a lifetime in seconds, turned here into an instant: 3600 received at
    // 14:00:00 expires at 15:00:00.
    return {std::move(accessToken), std::move(refreshToken), clock.now() + seconds(expiresIn), true, userId};
}

std::string AuthTokenModel::toString(const Clock& clock) const {
    return "AuthTokenModel(userId: " + std::to_string(userId) + ", expiresAt: " + localExpiryText(expiresAt) +
           ", isActive: " + (isActive ? "true" : "false") + ", isExpired: " + (isExpired(clock) ? "true" : "false") +
           ")";
}

std::string localExpiryText(Clock::TimePoint time) {
    const auto us = duration_cast<microseconds>(time.time_since_epoch()).count();
    // Rounds down before 1970 too, so micro stays within 0 to 999: -1 microsecond gives ms -1 and
    // micro 999, where plain division would give 0 and -1.
    const auto ms = us >= 0 ? us / 1000 : -((-us + 999) / 1000);
    const auto micro = us - ms * 1000;
    const auto local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    std::string text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
    if (micro != 0) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(micro));
        text += digits;
    }
    return text;
}

std::optional<Clock::TimePoint> parseLocalExpiryText(const std::string& text) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})(?:\\.(\\d{1,6}))?$"));
    const auto m = form.match(QString::fromStdString(text));
    if (!m.hasMatch()) return std::nullopt;
    const auto base = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // The pattern checks digits only; 2025-02-30 matches it and is turned away here.
    if (!base.isValid()) return std::nullopt;
    auto fraction = m.captured(2).toStdString();
    // Zeros on the right make the digits microseconds: "5" becomes 500000, and a missing fraction
    // 000000.
    fraction.resize(6, '0');
    const auto us = base.toMSecsSinceEpoch() * 1000 + std::stoll(fraction);
    return Clock::TimePoint(duration_cast<Clock::TimePoint::duration>(microseconds(us)));
}

}  // namespace tolvo
