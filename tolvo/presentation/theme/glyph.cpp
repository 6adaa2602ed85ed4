/*
 * Draws bundled SVG images as pixmaps in a single colour. A code point or name becomes a resource
 * path, the path yields a cached renderer, and `tinted` rasterizes it and replaces its colours. An
 * image that cannot be loaded yields a clear pixmap of the requested size, so callers needing to
 * know ask `hasGlyph` first.
 */
#include "presentation/theme/glyph.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>

// Kept outside the namespace because `Q_INIT_RESOURCE` declares a global function and fails to
// link from within one.
static void initGlyphResources() {
    Q_INIT_RESOURCE(glyphs);
}

namespace tolvo {
namespace {

// Lower-case hex of at least four digits: 0xE706 gives `e706.svg`, 0xF0001 gives `f0001.svg`.
QString resourcePath(char32_t codePoint) {
    return QStringLiteral(":/tolvo/glyphs/%1.svg").arg(static_cast<uint>(codePoint), 4, 16, QLatin1Char('0'));
}

QSvgRenderer* rendererAt(const QString& path) {
    // Runs once, before the first lookup, since the files cannot be found until the resources are
    // registered.
    static bool initialized = (initGlyphResources(), true);
    (void)initialized;
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto it = cache.find(path);
    if (it == cache.end()) {
        auto svg = QFile::exists(path) ? std::make_shared<QSvgRenderer>(path) : nullptr;
        // Missing and invalid files are cached as null too, so they are not tried again. The cache
        // keeps ownership of the returned renderer.
        it = cache.insert(path, svg && svg->isValid() ? svg : nullptr);
    }
    return it->get();
}

QSvgRenderer* renderer(char32_t codePoint) {
    return rendererAt(resourcePath(codePoint));
}

QPixmap tinted(QSvgRenderer* svg, int size, const QColor& color, qreal dpr);

}  // namespace

bool hasGlyph(char32_t codePoint) {
    return renderer(codePoint) != nullptr;
}

QPixmap glyphPixmap(char32_t codePoint, int size, const QColor& color, qreal dpr) {
    return tinted(renderer(codePoint), size, color, dpr);
}

QPixmap imagePixmap(const QString& name, int size, const QColor& color, qreal dpr) {
    return tinted(rendererAt(QStringLiteral(":/tolvo/glyphs/%1.svg").arg(name)), size, color, dpr);
}

QPixmap dotPixmap(int size, qreal diameter, const QColor& color) {
    QPixmap dot(size, size);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const qreal inset = (size - diameter) / 2.0;
    painter.drawEllipse(QRectF(inset, inset, diameter, diameter));
    return dot;
}

namespace {

QPixmap tinted(QSvgRenderer* svg, int size, const QColor& color, qreal dpr) {
    // Rendered in device pixels: size 16 at ratio 1.5 gives 24. The minimum of 1 avoids a null
    // image.
    const int pixels = std::max(1, qRound(size * dpr));
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    if (svg) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg->render(&painter, QRectF(0, 0, pixels, pixels));
    }
    for (int y = 0; y < pixels; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < pixels; ++x) {
            const QRgb p = line[x];
            // Darkness times opacity becomes coverage: opaque black gives 255, white 0, and opaque
            // grey 128 gives 127, which a colour of alpha 128 lowers to 63.
            const int ink = qAlpha(p) * (255 - qGray(p)) / 255;
            line[x] = qRgba(color.red(), color.green(), color.blue(), ink * color.alpha() / 255);
        }
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // Without the ratio, the 24-pixel image would be drawn 24 units wide instead of 16.
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

}  // namespace

void paintGlyph(QPainter& painter, const QRectF& rect, char32_t codePoint, const QColor& color) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The shorter side sets the size, so the glyph stays square and centred in `rect`.
    const int size = qRound(std::min(rect.width(), rect.height()));
    const QRectF square(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0, size, size);
    painter.drawPixmap(square.topLeft(), glyphPixmap(codePoint, size, color, dpr));
}

}  // namespace tolvo
