#include "core/auth/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include "core/auth/local_link_source.h"

namespace tolvo {

namespace {

QString lockPath(const std::filesystem::path& profileDirectory) {
    const auto dir = QString::fromStdString(profileDirectory.string());
    QDir().mkpath(dir);
    return QDir(dir).filePath(QStringLiteral("tolvo.lock"));
}

}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& profileDirectory)
    : serverName_(serverNameFor(profileDirectory)), lock_(lockPath(profileDirectory)) {
    // A running instance holds its lock however long it runs; only a lock whose process ended
    // is stale.
    lock_.setStaleLockTime(0);
}

QString SingleInstance::serverNameFor(const std::filesystem::path& profileDirectory) {
    const auto profile = QString::fromStdString(profileDirectory.string());
    const auto digest = QCryptographicHash::hash(profile.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("tolvo-deep-links-") + QString::fromLatin1(digest);
}

bool SingleInstance::acquire() {
    return lock_.isLocked() || lock_.tryLock(0);
}

bool SingleInstance::handOver(const QUrl& link, std::chrono::milliseconds limit) const {
    const QDeadlineTimer deadline(limit);
    for (;;) {
        if (LocalLinkSource::forwardToRunningInstance(link, serverName_.toStdString(), 1000)) return true;
        if (deadline.hasExpired()) return false;
        QThread::msleep(100);
    }
}

}  // namespace tolvo
