/*
 * Paints one vector picture with QPainter at several pixel sizes and gathers the results in a
 * QIcon, so that no picture file is read at run time.
 */
#include "kit/programicon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// scripts/vantrel.svg, whose drawing is 48 units square.
QPixmap drawIcon(int size)
{
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are in the drawing's 48 units: at size 24 the factor is 0.5, so the
    // 44-unit square comes out 22 pixels wide.
    painter.scale(size / 48.0, size / 48.0);
    const QColor blue(73, 165, 236);

    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    painter.drawRoundedRect(QRectF(2, 2, 44, 44), 8, 8);

    QPainterPath tag;
    tag.moveTo(11, 13);
    tag.lineTo(24, 13);
    tag.lineTo(38, 27);
    tag.lineTo(26, 39);
    tag.lineTo(11, 24);
    tag.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(tag);

    painter.setBrush(blue);
    painter.drawEllipse(QPointF(17.5, 19.5), 3, 3);

    QPen arrow(QColor(255, 193, 37), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(arrow);
    painter.setBrush(Qt::NoBrush);
    const QPointF chevron[] = {{26, 22}, {31, 27}, {26, 32}};
    painter.drawPolyline(chevron, 3);
    return picture;
}

} // namespace

// Works on QPixmap, so a QGuiApplication must exist before the call.
QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(drawIcon(size));
    return icon;
}
