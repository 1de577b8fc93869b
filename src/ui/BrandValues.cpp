/*
 * Forwards each getter of the QML-facing object to BrandPalette or BrandInfo and keeps no state of
 * its own. The values QML sees are therefore exactly what those functions return, and the version
 * label is recomputed on each read.
 */
#include "ui/BrandValues.h"

#include "ui/BrandInfo.h"
#include "ui/BrandPalette.h"

namespace parlino {

QColor BrandValues::ink() const {
    return BrandPalette::ink();
}

QColor BrandValues::sky() const {
    return BrandPalette::sky();
}

QColor BrandValues::mint() const {
    return BrandPalette::mint();
}

QColor BrandValues::coral() const {
    return BrandPalette::coral();
}

QString BrandValues::versionLabel() const {
    return BrandInfo::versionLabel();
}

QUrl BrandValues::supportURL() const {
    return BrandInfo::supportURL();
}

} // namespace parlino
