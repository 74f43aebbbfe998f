#include "app/pictures.h"

#include <QImage>
#include <QPainter>

namespace oblivo {

// Without an SVG renderer the resource holds the pictures pre-rendered as large PNGs
// under their SVG names; they are scaled down here.
QPixmap renderPicture(const QString &resource, const QSize &box)
{
    QPixmap pixmap(box);
    pixmap.fill(Qt::transparent);
    const QImage image(resource);
    if (image.isNull())
        return pixmap;
    const QImage scaled = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&pixmap);
    painter.drawImage((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2, scaled);
    return pixmap;
}

} // namespace oblivo
