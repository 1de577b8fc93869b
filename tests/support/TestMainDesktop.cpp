// GoogleTest main for tests that need a window manager: they run on a private desktop (Xvfb,
// Openbox and a tray host) with a QApplication. A QML warning fails the test that caused it.
#include "support/desktop/PrivateDesktop.h"

int main(int argc, char** argv) {
    return parlino::testing::runTestsOnPrivateDesktop(argc, argv);
}
