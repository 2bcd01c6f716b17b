/*
 * Renders a named SVG icon from the resources into a square pixmap tinted with one colour. Results
 * are kept in a static cache for the life of the process, keyed by name, colour, size and pixel
 * ratio. icon wraps the same pixmap in a QIcon.
 */
#include "ui/theme/icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace zorvik::ui {

QPixmap iconPixmap(const QString& name, const QColor& color, int size) {
    static QHash<QString, QPixmap> cache;
    // The ratio is never below 2, so icons stay sharp even on 1x screens; with no application
    // object, 2 is used.
    const qreal ratio = std::max<qreal>(2.0, qApp ? qApp->devicePixelRatio() : 2.0);
    const QString cacheKey = name + '|' + color.name(QColor::HexArgb) + '|' +
                             QString::number(size) + '|' + QString::number(ratio);
    if (auto it = cache.find(cacheKey); it != cache.end()) {
        return *it;
    }
    QFile file(QStringLiteral(":/icons/tabler/%1.svg").arg(name));
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.fill(Qt::transparent);
    // An unknown name leaves the pixmap transparent, and that blank pixmap is cached like any
    // other.
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray svg = file.readAll();
        // Only the RGB part replaces currentColor, so the colour's alpha has no effect on the
        // drawing, although it is part of the cache key.
        svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
        QSvgRenderer renderer(svg);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(ratio);
    cache.insert(cacheKey, pixmap);
    return pixmap;
}

QIcon icon(const QString& name, const QColor& color, int size) {
    return QIcon(iconPixmap(name, color, size));
}

QIcon applicationIcon() {
    return QIcon(QStringLiteral(":/app/zorvik.svg"));
}

}  // namespace zorvik::ui
