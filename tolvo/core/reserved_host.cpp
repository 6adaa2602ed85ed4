/*
 * Decides by name alone, without a lookup, whether a host may be contacted; case and trailing dots
 * are ignored, so "Foo.INVALID." is reserved.
 */
#include "core/reserved_host.h"

#include <QString>
#include <QUrl>

namespace tolvo {

bool isReservedInvalidHost(const std::string& host) {
    QString name = QString::fromStdString(host).toLower();
    while (name.endsWith(QLatin1Char('.'))) name.chop(1);
    // The dot keeps "myinvalid" usable.
    return name == QLatin1String("invalid") || name.endsWith(QLatin1String(".invalid"));
}

bool namesUsableHost(const std::string& url) {
    const auto host = QUrl(QString::fromStdString(url)).host().toStdString();
    return !host.empty() && !isReservedInvalidHost(host);
}

}  // namespace tolvo
