#include "ui/WindowPresentation.h"

#include <QWindow>

namespace parlino {

void bringWindowBack(QWindow& window, const BringToCurrentWorkspace& bringToCurrentWorkspace,
                     Activation activation) {
    // First onto this workspace: a window manager may answer the restoring of a window on
    // another workspace by switching the user to that workspace.
    if (bringToCurrentWorkspace && window.isVisible())
        bringToCurrentWorkspace(window);
    // A minimised window is still visible to Qt; raising or activating it does not restore it on
    // every window manager, leaving its state does (the window is mapped again) where Qt has seen
    // it minimised. Without a window system part this is the only restoring.
    if (window.isVisible() && window.windowStates().testFlag(Qt::WindowMinimized))
        window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    window.show();
    if (activation == Activation::activate) {
        window.raise();
        window.requestActivate();
    }
}

} // namespace parlino
