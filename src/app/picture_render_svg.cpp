/*
 * Renders an SVG resource into a transparent pixmap of the box size, scaled to fit with its aspect
 * kept and centred; a resource that cannot be read yields the blank transparent pixmap.
 */
#include "app/pictures.h"

#include <QPainter>
#include <QSvgRenderer>

namespace oblivo {

QPixmap renderPicture(const QString &resource, const QSize &box)
{
    QPixmap pixmap(box);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    if (!renderer.isValid())
        return pixmap;
    QSizeF size = renderer.defaultSize();
    size.scale(box, Qt::KeepAspectRatio);
    const QRectF target((box.width() - size.width()) / 2, (box.height() - size.height()) / 2,
                        size.width(), size.height());
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, target);
    return pixmap;
}

} // namespace oblivo
