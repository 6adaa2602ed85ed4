/*
 * Turns a response body into the text the body view shows, keeping the content as it was where a
 * step fails. One function picks the layout by type: JSON goes to a shared layouter, XML and HTML
 * to a line-based indenter. The file route wraps that same function between two temporary files
 * and then cuts long lines. No state is kept between calls, so the functions can run on a worker
 * or on the UI loop.
 */
#include "presentation/common/response_viewer/response_body_formatting.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryFile>
#include <algorithm>

#include "common/text/json_layout.h"
#include "core/event_loop.h"

namespace tolvo::response_formatting {

QString beautifyContent(const QString& content, const QString& contentType) {
    if (content.isEmpty()) return content;
    try {
        const QString type = contentType.toLower();
        if (type == QLatin1String("json")) {
            // The layouter gives no result for text it cannot lay out, and the content then stays
            // as it was.
            const auto laidOut = common::reindentJson(content.toStdString());
            return laidOut ? QString::fromStdString(*laidOut) : content;
        }
        if (type == QLatin1String("xml") || type == QLatin1String("html")) return formatXmlHtml(content);
    } catch (...) {
    }
    return content;
}

// Works on lines, not on a parsed tree: `<a><b>x</b></a>` is broken into three lines, `<a>` raises
// the depth to 1, `<b>x</b>` is written there without changing it, and `</a>` drops back to 0.
QString formatXmlHtml(const QString& content) {
    QString broken = content;
    broken.replace(QStringLiteral("><"), QStringLiteral(">\n<"));
    QString out;
    out.reserve(broken.size() + broken.size() / 4);
    int depth = 0;
    const auto write = [&](int level, QStringView piece) {
        out += QString(level * 2, u' ');
        out += piece;
        out += u'\n';
    };
    for (QStringView raw : QStringView(broken).split(u'\n')) {
        const QStringView piece = raw.trimmed();
        if (piece.isEmpty()) continue;
        if (piece.startsWith(u"</")) {
            // The depth falls before the write, so a closing tag lines up with its opening one; a
            // stray closing tag stays at level 0.
            depth = std::clamp(depth - 1, 0, 100);
            write(depth, piece);
        } else if (piece.startsWith(u'<') && !piece.startsWith(u"<?") && !piece.startsWith(u"<!") &&
                   !piece.endsWith(u"/>") && !piece.contains(u"</")) {
            write(depth, piece);
            ++depth;
        } else {
            write(depth, piece);
        }
    }
    while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
    return out;
}

QString splitLongLines(const QString& text) {
    const qsizetype n = text.size();
    const qsizetype sampleSize = std::min<qsizetype>(n, 10000);
    const qsizetype feeds = QStringView(text).left(sampleSize).count(u'\n');
    if (feeds > 5) {
        const qsizetype estimatedLines = feeds * n / std::max<qsizetype>(sampleSize, 1);
        const qsizetype averageLength = n / std::max<qsizetype>(estimatedLines, 1);
        // The shortcut is for short texts only: 9,000 characters with 10 feeds average 900 and
        // come back unchanged, while 10,000 or more always go through the loop.
        if (averageLength < 2500 && n < 10000) return text;
    }
    QString out;
    out.reserve(n + n / kLongLineLimit + 1);
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = text.indexOf(u'\n', start);
        const bool hasFeed = end >= 0;
        if (!hasFeed) end = n;
        const QStringView line = QStringView(text).mid(start, end - start);
        // A line of 12,000 characters becomes pieces of 5,000, 5,000 and 2,000; an empty line adds
        // only its feed.
        for (qsizetype i = 0; i < line.size(); i += kLongLineLimit) {
            if (i > 0) out += u'\n';
            out += line.mid(i, kLongLineLimit);
        }
        if (hasFeed) out += u'\n';
        // Steps past the feed; after a last line without one this is n + 1, which ends the loop.
        start = end + 1;
    }
    return out;
}

QString beautifyViaFiles(const QString& content, const QString& contentType, const QString& directory) {
    // The process id and the millisecond name the files; the random tail keeps two runs of the
    // same millisecond apart.
    const QString stamp = QString::number(QCoreApplication::applicationPid()) + u'_' +
                          QString::number(QDateTime::currentMSecsSinceEpoch());
    QTemporaryFile input(directory + QStringLiteral("/lumo_beautify_in_") + stamp + QStringLiteral("_XXXXXX.tmp"));
    QTemporaryFile output(directory + QStringLiteral("/lumo_beautify_out_") + stamp + QStringLiteral("_XXXXXX.tmp"));
    try {
        if (!input.open() || !output.open()) return content;
        if (input.write(content.toUtf8()) < 0 || !input.flush()) return content;
        input.seek(0);
        const QString read = QString::fromUtf8(input.readAll());
        const QString formatted = splitLongLines(beautifyContent(read, contentType));
        if (output.write(formatted.toUtf8()) < 0 || !output.flush()) return content;
        output.seek(0);
        return QString::fromUtf8(output.readAll());
    } catch (...) {
        return content;
    }
}

void releaseOffTheLoop(QString text) {
    // A short text, or one let go of on a worker, is simply freed on return. Callers must move
    // their text in, as a copy they keep would hold the buffer.
    if (text.size() <= kImmediateLimit || !onEventLoopThread()) return;
    startOnThreadPool([text = std::move(text)]() mutable { text = QString(); });
}

}  // namespace tolvo::response_formatting
