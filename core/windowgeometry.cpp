#include "core/windowgeometry.h"

#include <QRegion>
#include <QStringList>

namespace windowgeometry {

namespace {

// Far beyond any desktop; a hand-edited value past it would overflow QRect's
// arithmetic (its right edge is x + width - 1).
constexpr int kMaxCoordinate = 1000000;

} // namespace

QString encodeGeometry(const QRect &geometry)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(geometry.x())
        .arg(geometry.y())
        .arg(geometry.width())
        .arg(geometry.height());
}

std::optional<QRect> decodeGeometry(const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || values[i] < -kMaxCoordinate || values[i] > kMaxCoordinate)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

QRect startGeometry(
    const QString &stored, const QList<QRect> &screens, const QRect &primaryArea, const QSize &firstSize)
{
    if (const std::optional<QRect> geometry = decodeGeometry(stored);
        geometry && geometry->width() >= firstSize.width() && geometry->height() >= firstSize.height()) {
        // Across two screens side by side is as good as on one; any part off
        // them all (a screen taken away, a smaller resolution) is not.
        QRegion desktop;
        for (const QRect &screen : screens)
            desktop += screen;
        if (QRegion(*geometry).subtracted(desktop).isEmpty())
            return *geometry;
    }
    QRect centred(QPoint(), firstSize);
    centred.moveCenter(primaryArea.center());
    // On a screen smaller than the window its title bar stays reachable.
    centred.moveTopLeft(QPoint(qMax(centred.left(), primaryArea.left()), qMax(centred.top(), primaryArea.top())));
    return centred;
}

Qt::Edges edgesAt(const QPoint &pos, const QSize &size, int border)
{
    Qt::Edges edges;
    if (border <= 0 || pos.x() < 0 || pos.y() < 0 || pos.x() >= size.width() || pos.y() >= size.height())
        return edges;
    if (pos.x() < border)
        edges |= Qt::LeftEdge;
    else if (pos.x() >= size.width() - border)
        edges |= Qt::RightEdge;
    if (pos.y() < border)
        edges |= Qt::TopEdge;
    else if (pos.y() >= size.height() - border)
        edges |= Qt::BottomEdge;
    return edges;
}

QRect resizedGeometry(const QRect &start, Qt::Edges edges, const QPoint &delta, const QSize &minimum)
{
    QRect result = start;
    if (edges & Qt::LeftEdge)
        result.setLeft(qMin(start.left() + delta.x(), start.right() + 1 - minimum.width()));
    else if (edges & Qt::RightEdge)
        result.setRight(qMax(start.right() + delta.x(), start.left() + minimum.width() - 1));
    if (edges & Qt::TopEdge)
        result.setTop(qMin(start.top() + delta.y(), start.bottom() + 1 - minimum.height()));
    else if (edges & Qt::BottomEdge)
        result.setBottom(qMax(start.bottom() + delta.y(), start.top() + minimum.height() - 1));
    return result;
}

} // namespace windowgeometry
