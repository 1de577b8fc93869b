#pragma once

#include "ui/UpdateCardViewModel.h"

#include <memory>

namespace parlino {

class AppUpdateChecker;

// The tray panel's update card fed by `checker`: it shows the release the checker found, now and
// after each change of its state, and its buttons call the checker. `checker` must outlive the
// card. Main thread.
std::unique_ptr<UpdateCardViewModel> makeUpdateCard(AppUpdateChecker& checker);

} // namespace parlino
