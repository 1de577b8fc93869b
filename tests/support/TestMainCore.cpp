// GoogleTest main for tests that need a QCoreApplication (event loop, timers, queued calls). A
// QML warning fails the test that caused it (QmlWarningGuard.h).
#include "support/QmlWarningGuard.h"

#include <QCoreApplication>

#include <gmock/gmock.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    parlino::testing::qmlwarnings::install();
    return parlino::testing::qmlwarnings::finish(RUN_ALL_TESTS());
}
