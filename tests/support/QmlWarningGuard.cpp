/*
 * Installs a Qt message handler that sorts each message with isQmlWarning. A QML warning fails the
 * running GoogleTest test, or, outside any test, sets a flag that finish turns into exit code 1.
 * Every message is then passed on to the handler installed before. install must run before the
 * tests and finish after RUN_ALL_TESTS.
 */
#include "support/QmlWarningGuard.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace parlino::testing::qmlwarnings {
namespace {

QtMessageHandler previousHandler = nullptr;
// Atomic because messages may arrive on any thread.
std::atomic<bool> warningOutsideTests{false};

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (isQmlWarning(type, context.category, message)) {
        if (::testing::UnitTest::GetInstance()->current_test_info())
            ADD_FAILURE() << "QML warning: " << message.toStdString();
        else
            warningOutsideTests = true;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

bool isQmlWarning(QtMsgType type, const char* category, const QString& message) {
    // Debug and info never count; other levels are judged by category, then by text.
    if (type == QtDebugMsg || type == QtInfoMsg)
        return false;
    const char* name = category ? category : "";
    // Comparing 6 characters matches "qt.qml" and every category starting with it, such as
    // "qt.qml.binding".
    if (std::strcmp(name, "qml") == 0 || std::strcmp(name, "js") == 0 ||
        std::strncmp(name, "qt.qml", 6) == 0)
        return true;
    // Otherwise a qrc QML path followed by a colon anywhere in the text counts, as in
    // "qrc:/ui/Main.qml:12: …".
    static const QRegularExpression qmlLocation(QStringLiteral("qrc:/\\S*\\.qml:"));
    return qmlLocation.match(message).hasMatch();
}

void install() {
    previousHandler = qInstallMessageHandler(&handle);
}

int finish(int testsResult) {
    if (!warningOutsideTests)
        return testsResult;
    std::fprintf(stderr, "FAILED: a QML warning was logged outside any test (see above)\n");
    return 1;
}

} // namespace parlino::testing::qmlwarnings
