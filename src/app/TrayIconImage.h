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
// - Idle: the tile in `foreground` with the bars and the dot cut out, laid on a plate one grid
//   unit larger all round in trayIconRimColor(foreground), which shows through the cut-outs and
//   rims the tile. The foreground is the theme's text colour, which need not suit the panel (a
//   light theme's near-black on a black top bar): whichever of the two tones the panel swallows,
//   the other draws the icon's outline, bars and dot.
// - Recording: the tile in a gradient from sky (top left) to mint (bottom right) with the bars
//   cut out and an opaque coral dot.
QImage trayIconImage(bool recording, int logicalSize, qreal devicePixelRatio,
                     const QColor& foreground);

// The tone of the idle icon's rim: white or black, whichever contrasts more with `foreground`
// (opaque; the foreground's alpha is ignored).
QColor trayIconRimColor(const QColor& foreground);

// The colour the idle icon is drawn in: the text colour of the application's palette, which
// follows the desktop's theme.
QColor trayForegroundColor();

// The idle icon's shape in grid units: the tile with the bars and the dot as holes (odd-even
// fill). Filled in one colour it is the symbolic icon that a tray host recolours itself.
QPainterPath trayIconShape();

// An icon that draws itself afresh at every size and device pixel ratio it is asked for; the idle
// variant reads trayForegroundColor() each time it draws. Main thread (it reads the palette).
QIcon trayIcon(bool recording);

// The name of the symbolic icon that Parlino's install puts into the hicolor icon theme.
inline constexpr const char* symbolicTrayIconName = "com.parlinoapp.Parlino-symbolic";

// The idle icon as the tray shows it. A tray host that speaks StatusNotifierItem
// (`statusNotifierHost`) is given the installed symbolic icon by its theme name, so that it
// recolours it for its panel; otherwise, or when the theme lacks it, the drawn trayIcon(false).
// Main thread.
QIcon idleTrayIcon(bool statusNotifierHost);

} // namespace parlino
