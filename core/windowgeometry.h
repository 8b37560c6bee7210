#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

// The rules of the frameless main window's geometry: where it goes at start
// (from what the settings file says of where it was and the screens there are
// now), and what a drag on one of its edges makes of it.
namespace windowgeometry {

// The stored form of a window's normal geometry: "x,y,width,height".
QString encodeGeometry(const QRect &geometry);
// The geometry a stored text describes; nullopt unless it is four whole
// numbers with a positive width and height.
std::optional<QRect> decodeGeometry(const QString &stored);

// The window's geometry at start: the stored one when it is at least
// firstSize and lies wholly on the screens there are (screens: each screen's
// geometry); otherwise firstSize centred on the primary screen's free area.
// A screen that was removed, a size below the smallest and a value that is no
// geometry all end at the centred first size.
QRect startGeometry(
    const QString &stored, const QList<QRect> &screens, const QRect &primaryArea, const QSize &firstSize);

// The edges of a window of the given size that a point inside it lies within
// border pixels of; none further in.
Qt::Edges edgesAt(const QPoint &pos, const QSize &size, int border);

// The geometry after the pointer, pressed on edges of start, has moved by
// delta: each edge follows the pointer, but never so far that the window
// becomes smaller than minimum, and the opposite edges stay where they are.
QRect resizedGeometry(const QRect &start, Qt::Edges edges, const QPoint &delta, const QSize &minimum);

} // namespace windowgeometry
