// GoogleTest main for tests that need a QApplication (widgets, tray, clipboard, X11). A QML
// warning fails the test that caused it (QmlWarningGuard.h).
#include "support/QmlWarningGuard.h"

#include <QApplication>

#include <gmock/gmock.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    parlino::testing::qmlwarnings::install();
    return parlino::testing::qmlwarnings::finish(RUN_ALL_TESTS());
}
