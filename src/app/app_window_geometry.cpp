// PlaceWindow: the window's geometry kept within one of the desktop's areas.
#include "app/app_window_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace {

// Widened before multiplying, so the product of two large sides cannot overflow an int.
qint64 AreaOf(const QRect& rect) { return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height(); }

// `start` moved so that `length` from it stays within [low, low + room).
int Within(int start, int length, int low, int room) {
    // The lower bound is applied last: a length greater than the room starts at `low`. With low 0,
    // room 1920 and length 400, a start of 1800 becomes 1520.
    return std::max(low, std::min(start, low + room - length));
}

}  // namespace

std::function<QList<QRect>()> DesktopAreas = ScreensAvailableGeometry;

QList<QRect> ScreensAvailableGeometry() {
    QList<QRect> areas;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) areas << primary->availableGeometry();
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen()) areas << screen->availableGeometry();
    return areas;
}

QRect PlaceWindow(const QRect* saved, QSize wanted, QSize minimum, const QList<QRect>& areas) {
    if (areas.isEmpty()) return saved ? *saved : QRect(QPoint(0, 0), wanted.expandedTo(minimum));
    QRect area = areas.front();
    QRect place(area.topLeft(), wanted);
    if (saved) {
        place = *saved;
        qint64 most = 0;
        for (const QRect& candidate : areas) {
            // Strictly more is needed, so a tie keeps the earlier area, and a saved place that
            // touches none keeps the first.
            if (const qint64 shared = AreaOf(candidate & place); shared > most) {
                most = shared;
                area = candidate;
            }
        }
    }
    // The minimum comes last and so wins over the area: 800 available with a minimum of 1000 gives
    // 1000, placed at the area's near edge.
    const QSize size = place.size().boundedTo(area.size()).expandedTo(minimum);
    return {Within(place.x(), size.width(), area.x(), area.width()),
            Within(place.y(), size.height(), area.y(), area.height()), size.width(), size.height()};
}
