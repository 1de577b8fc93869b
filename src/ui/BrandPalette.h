#pragma once

#include <QColor>

namespace parlino::BrandPalette {

// The four brand colours, opaque sRGB. Every view takes its brand colours from here, and the tray
// icon repeats sky, mint and coral in its own drawing.
QColor ink();   // near-black background tint
QColor sky();   // primary accent: recording, progress, gradients
QColor mint();  // secondary accent: gradients, finishing, success
QColor coral(); // the dot of the mark, warnings

} // namespace parlino::BrandPalette
