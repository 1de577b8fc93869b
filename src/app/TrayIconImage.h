#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>

namespace parlino {

// The side of the tray icon's drawing grid: its geometry is given in these units and scaled to
// whatever pixel size the tray asks for.
inline constexpr int trayIconGridSize = 18;

// The tray icon drawn at `logicalSize` × `devicePixelRatio` pixels (the image carries the ratio):
// a rounded tile with three bars and a dot.
// - Idle: the tile in `foreground` with the bars and the dot cut out (fully transparent): the
//   counterpart of a template image, drawn in the tray's foreground colour.
// - Recording: the tile in a gradient from sky (top left) to mint (bottom right) with the bars
//   cut out and an opaque coral dot.
QImage trayIconImage(bool recording, int logicalSize, qreal devicePixelRatio,
                     const QColor& foreground);

// The colour the idle icon is drawn in: the text colour of the application's palette, which
// follows the desktop's theme.
QColor trayForegroundColor();

// The idle icon's shape in grid units: the tile with the bars and the dot as holes (odd-even
// fill). Filled in one colour it is the symbolic icon that a tray host recolours itself.
QPainterPath trayIconShape();

// An icon that draws itself afresh at every size and device pixel ratio it is asked for; the idle
// variant reads trayForegroundColor() each time it draws. Main thread (it reads the palette).
QIcon trayIcon(bool recording);

} // namespace parlino
