/*
 * Holds the optional release notice that drives the card and passes button presses to the supplied
 * callbacks, each guarded by the notice.
 */
#include "ui/UpdateCardViewModel.h"

namespace parlino {

UpdateCardViewModel::UpdateCardViewModel(Operations operations, QObject* parent)
    : QObject(parent)
    , m_operations(std::move(operations)) {}

void UpdateCardViewModel::setNotice(std::optional<UpdateNotice> notice) {
    // With the defaulted ==, a notice with the same version and release-notes flag emits nothing.
    if (notice == m_notice)
        return;
    m_notice = std::move(notice);
    Q_EMIT changed();
}

QString UpdateCardViewModel::title() const {
    return m_notice ? titleFor(m_notice->version) : QString();
}

QString UpdateCardViewModel::titleFor(const QString& version) {
    return QStringLiteral("Update ") + version + QStringLiteral(" available");
}

void UpdateCardViewModel::install() {
    // Nothing happens without a notice or an openDownload callback.
    if (m_notice && m_operations.openDownload)
        m_operations.openDownload();
}

void UpdateCardViewModel::openReleaseNotes() {
    if (showsReleaseNotes() && m_operations.openReleaseNotes)
        m_operations.openReleaseNotes();
}

} // namespace parlino
