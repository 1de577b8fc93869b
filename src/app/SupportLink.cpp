/*
 * Opens the brand's support URL in the desktop's browser, logging when that fails. Also builds a
 * Help menu whose single action does so; the action's receiver is the menu, so the connection ends
 * with it.
 */
#include "app/SupportLink.h"

#include "common/Logging.h"
#include "ui/BrandInfo.h"

#include <QDesktopServices>
#include <QMenu>

namespace parlino {

void openSupportLink() {
    if (!QDesktopServices::openUrl(BrandInfo::supportURL()))
        qCWarning(lcApp) << "Could not open the support link" << BrandInfo::supportURL().toString();
}

QMenu* makeHelpMenu(QWidget* parent) {
    auto* menu = new QMenu(QStringLiteral("Help"), parent);
    menu->addAction(QStringLiteral("Parlino Support"), menu, &openSupportLink);
    return menu;
}

} // namespace parlino
