/*
 * Reads an SVG file as text, recolours it while it is still text, then renders it into a pixmap
 * that this object takes over as its own content.
 */
#include "common/widgets/vector_pixmap.hpp"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace seqloom {

namespace {

QString read_svg(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileNotFoundError("Vector resource not found: " + path.toStdString());
    return QString::fromUtf8(file.readAll());
}

}  // namespace

VectorPixmap::VectorPixmap(const QString& path, std::optional<QSize> size, const theme::ColorMap* colormap) {
    QString text = read_svg(path);
    if (colormap) text = theme::recolor(text, *colormap);
    QSvgRenderer renderer(text.toUtf8());
    const QSize target = size.value_or(renderer.defaultSize());
    // Text that does not parse as SVG has an invalid default size, so a transparent 1x1 pixmap is
    // used.
    QPixmap pixmap(target.isValid() ? target : QSize(1, 1));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    // Painting ends before this object shares the pixmap's data.
    painter.end();
    QPixmap::operator=(pixmap);
}

}  // namespace seqloom
