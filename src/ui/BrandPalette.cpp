/*
 * Returns the four brand colours as fixed opaque sRGB values, built afresh from float components
 * on each call.
 */
#include "ui/BrandPalette.h"

namespace parlino::BrandPalette {

QColor ink() {
    return QColor::fromRgbF(0.055f, 0.065f, 0.085f);
}

QColor sky() {
    return QColor::fromRgbF(0.07f, 0.48f, 0.96f);
}

QColor mint() {
    return QColor::fromRgbF(0.05f, 0.80f, 0.70f);
}

QColor coral() {
    return QColor::fromRgbF(0.99f, 0.48f, 0.29f);
}

} // namespace parlino::BrandPalette
