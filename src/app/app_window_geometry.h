// Where the main window opens and how big: the first run's size clamped to
// the screen it opens on, or the last run's place clamped to a screen that is
// still there. Pure but for DesktopAreas; knows nothing of the window or the file.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <functional>

// The available areas (the screens less panels and docks) of the desktop's
// screens, the primary first. Tests replace it with a desktop of their own.
extern std::function<QList<QRect>()> DesktopAreas;

// The areas of the screens Qt knows, the primary first.
QList<QRect> ScreensAvailableGeometry();

// The window's geometry: `saved` when there is one, else `wanted` at the
// top left of the primary area; within the area that holds most of it (the
// primary when none does), no larger than that area, and never below `minimum`.
QRect PlaceWindow(const QRect* saved, QSize wanted, QSize minimum, const QList<QRect>& areas);
