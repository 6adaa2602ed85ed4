#include "presentation/dialogs/cookie_time_text.h"

namespace tolvo {

QDateTime toLocalDateTime(CookieTime time) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

CookieTime fromDateTime(const QDateTime& time) {
    return CookieTime(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

QString expiryText(CookieTime time) {
    return toLocalDateTime(time).toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

}  // namespace tolvo
