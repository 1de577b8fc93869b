/*
 * Builds the update card from the checker. The card's buttons forward to the checker, and its
 * notice is set from the checker's state, once now and again on each stateChanged.
 */
#include "app/UpdateCard.h"

#include "app/update/AppUpdateChecker.h"
#include "common/Logging.h"

namespace parlino {
namespace {

std::optional<UpdateNotice> noticeOf(const UpdateCheckState& state) {
    // A notice comes only from an available update that carries its details; any other state gives
    // no notice.
    if (state.kind != UpdateCheckState::Kind::available || !state.update)
        return std::nullopt;
    return UpdateNotice{state.update->version, state.update->releaseNotesURL.has_value()};
}

} // namespace

std::unique_ptr<UpdateCardViewModel> makeUpdateCard(AppUpdateChecker& checker) {
    auto card = std::make_unique<UpdateCardViewModel>(UpdateCardViewModel::Operations{
        .openDownload = [&checker] { checker.openDownload(); },
        .openReleaseNotes = [&checker] { checker.openReleaseNotes(); },
    });
    card->setNotice(noticeOf(checker.state()));
    // Using card.get() as the context removes the connection when the card is destroyed, so the
    // checker never calls a deleted card.
    QObject::connect(&checker, &AppUpdateChecker::stateChanged, card.get(),
                     [&checker, card = card.get()] { card->setNotice(noticeOf(checker.state())); });
    QObject::connect(card.get(), &UpdateCardViewModel::changed, card.get(), [card = card.get()] {
        if (card->shown())
            qCDebug(lcApp).noquote() << "Update card:" << card->title();
    });
    return card;
}

} // namespace parlino
