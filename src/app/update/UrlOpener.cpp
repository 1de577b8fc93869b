/*
 * Opens links through QDesktopServices, logging when no application accepts one.
 */
#include "app/update/UrlOpener.h"

#include "common/Logging.h"

#include <QDesktopServices>

namespace parlino {

void DesktopUrlOpener::open(const QUrl& url) {
    if (!QDesktopServices::openUrl(url))
        qCWarning(lcApp) << "No application opened" << url.toDisplayString();
}

} // namespace parlino
