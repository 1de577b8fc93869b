#include "app/SupportLink.h"

#include "common/Logging.h"

#include <QDesktopServices>
#include <QMenu>

namespace parlino {

QUrl supportUrl() {
    return QUrl(QStringLiteral("https://parlino.app/support"));
}

void openSupportLink() {
    if (!QDesktopServices::openUrl(supportUrl()))
        qCWarning(lcApp) << "Could not open the support link" << supportUrl().toString();
}

QMenu* makeHelpMenu(QWidget* parent) {
    auto* menu = new QMenu(QStringLiteral("Help"), parent);
    menu->addAction(QStringLiteral("Parlino Support"), menu, &openSupportLink);
    return menu;
}

} // namespace parlino
