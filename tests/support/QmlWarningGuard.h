#pragma once

#include <QString>
#include <QtGlobal>

namespace parlino::testing {

// Fails the running test on every QML warning the test process logs: a warning of the QML
// engine's categories ("qml", "js", "qt.qml.*"), or any warning that names a place in a QML file
// of the resources ("qrc:/….qml:"), as the end-to-end harness reports the warnings of the
// application it runs. Installed by the test mains before the tests run; every message still
// reaches the handler installed before it. A warning outside any test fails the run (finish).
//
// Messages may come from any thread.
namespace qmlwarnings {

void install();
// The main's exit code: `testsResult`, or 1 when a QML warning came outside any test.
int finish(int testsResult);
// Whether the message counts as a QML warning (the rule above).
bool isQmlWarning(QtMsgType type, const char* category, const QString& message);

} // namespace qmlwarnings

} // namespace parlino::testing
