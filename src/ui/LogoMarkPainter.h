#pragma once

#include <QRectF>

class QPainter;

namespace parlino {

// Parlino's logo mark drawn with QPainter, for pictures outside the views (the application icon
// in the icon theme): the rounded tile in the sky-to-mint gradient with three white bars and the
// coral dot, laid out as the views' LogoMark lays it out, without its glow. Draws on any paint
// device, raster or vector.
//
// Layout, with s the tile's side: corner radius 0.28 s; bars 0.1 s high, 0.42 s, 0.62 s and
// 0.34 s wide, 0.09 s apart, their block 0.72 s wide and centred in the tile, left aligned in it;
// the dot 0.18 s across with its centre 0.29 s right of and below the tile's centre.
void paintLogoMark(QPainter& painter, const QRectF& tile);

// The square an application icon of `side` pixels draws its tile in: inset as the tray icon's
// tile is in its grid (1 unit of 18 on each side), so the icon lines up with other icons of the
// theme, which leave a margin too.
QRectF applicationIconTile(qreal side);

} // namespace parlino
