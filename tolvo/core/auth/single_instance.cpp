#include "core/auth/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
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
    : serverName_(serverNameFor(profileDirectory)), lockPath_(lockPath(profileDirectory)), lock_(lockPath_) {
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

std::optional<std::string> SingleInstance::lockProblem() const {
    if (lock_.isLocked() || lock_.error() == QLockFile::NoError || lock_.error() == QLockFile::LockFailedError)
        return std::nullopt;
    const auto path = QFileInfo(lockPath_).absoluteFilePath().toStdString();
    if (lock_.error() == QLockFile::PermissionError)
        return "The profile's lock file " + path + " cannot be made: its folder cannot be written.";
    return "The profile's lock file " + path + " cannot be made.";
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
