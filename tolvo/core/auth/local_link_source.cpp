/*
 * Passes links between processes over a local socket, so that a second start can hand its link to
 * the instance already running. The sender finds the link with linkInArguments and writes it as
 * one line with forwardToRunningInstance; the receiver listens in subscribe and reports each line
 * as a link or an error. A separate function writes the desktop entry that makes the system start
 * the program with such a link.
 */
#include "core/auth/local_link_source.h"

#include <QLocalSocket>

#include <fstream>

namespace tolvo {

namespace {

constexpr qint64 kMaxLinkBytes = 8192;

}  // namespace

LocalLinkSource::LocalLinkSource(std::optional<QUrl> startLink, std::string serverName)
    : startLink_(std::move(startLink)), serverName_(std::move(serverName)) {}

LocalLinkSource::~LocalLinkSource() = default;

std::optional<QUrl> LocalLinkSource::linkInArguments(const QStringList& arguments) {
    // Starts at 1 because the first argument is the program itself. The first matching link wins
    // and later ones are ignored.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QUrl url(arguments[i]);
        if (url.isValid() && url.scheme().toLower() == QStringLiteral("tolvo")) return url;
    }
    return std::nullopt;
}

Result<Subscription> LocalLinkSource::subscribe(std::function<void(const QUrl&)> onLink,
                                                std::function<void(const std::string&)> onError) {
    server_ = std::make_unique<QLocalServer>();
    // Only this user may hand links to the running app.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const auto name = QString::fromStdString(serverName_);
    if (!server_->listen(name)) {
        // Listening can also fail because a live instance holds the name, so try
        // forwardToRunningInstance before subscribing.
        QLocalServer::removeServer(name);  // a stale socket of a crashed instance
        if (!server_->listen(name)) return fail("io", server_->errorString().toStdString());
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this, onLink, onError] {
        // Takes connections until none is pending, so several that arrive together are all served.
        while (auto* socket = server_->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, onLink, onError] {
                // Data may arrive in pieces, so an incomplete line waits for the next signal. A
                // peer that sends more than kMaxLinkBytes without a newline is cut off, which
                // bounds the buffer.
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > kMaxLinkBytes) socket->abort();
                    return;
                }
                const auto line = QString::fromUtf8(socket->readLine(kMaxLinkBytes)).trimmed();
                const QUrl url(line);
                // A blank line gives an empty QUrl, which is not valid and ends in onError. The
                // scheme is not checked here; DeepLinkHandler does that.
                if (url.isValid()) {
                    onLink(url);
                } else {
                    onError("not a link: " + line.toStdString());
                }
                socket->disconnectFromServer();
            });
        }
    });
    auto* server = server_.get();
    // The subscription holds a plain pointer to a server this object owns, so it must be released
    // before this object is destroyed or subscribe is called again. DeepLinkHandler keeps to this
    // by declaring links_ before subscription_.
    return Subscription([server] { server->close(); });
}

// Returns false when nobody answers, and the caller can then run as the first instance. The
// timeout applies to each of the two waits, so a call may take up to twice as long.
bool LocalLinkSource::forwardToRunningInstance(const QUrl& link, const std::string& serverName, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(serverName));
    if (!socket.waitForConnected(timeoutMs)) return false;
    // The newline ends the message for the receiver's canReadLine; without it the link would never
    // be read.
    socket.write(link.toString(QUrl::FullyEncoded).toUtf8() + '\n');
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return written;
}

// Replaces an existing entry of the same name, so a moved executable is picked up by calling this
// again. Failures come back as "io" errors.
Result<std::filesystem::path> writeSchemeHandlerDesktopEntry(const std::filesystem::path& applicationsDir,
                                                             const std::string& executablePath) {
    std::error_code ec;
    std::filesystem::create_directories(applicationsDir, ec);
    if (ec) return fail("io", ec.message());
    const auto file = applicationsDir / "tolvo-url-handler.desktop";
    std::ofstream out(file, std::ios::trunc);
    if (!out) return fail("io", "cannot write " + file.string());
    // The desktop puts the clicked link in place of %u, and the started process finds it through
    // linkInArguments. The quotes keep a path with spaces in one piece.
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Tolvo\n"
        << "Exec=\"" << executablePath << "\" %u\n"
        << "Terminal=false\n"
        << "NoDisplay=true\n"
        << "MimeType=x-scheme-handler/tolvo;\n";
    if (!out) return fail("io", "cannot write " + file.string());
    return file;
}

}  // namespace tolvo
