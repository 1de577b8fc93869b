/*
 * Builds a window holding one line edit, records the monotonic time of each text change, and gives
 * the field the focus through xdotool, because no window manager does it.
 */
#include "e2e/harness/TextTarget.h"

#include "support/WaitFor.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QVBoxLayout>

namespace parlino::testing {

TextTarget::TextTarget()
    : m_field(new QLineEdit(&m_window)) {
    auto* layout = new QVBoxLayout(&m_window);
    layout->addWidget(m_field);
    m_window.setWindowTitle(QStringLiteral("Dictation target"));
    m_window.resize(480, 80);
    // The receiver m_field ties the connection's lifetime to the field; a timer's start reference
    // serves as the current monotonic time.
    QObject::connect(m_field, &QLineEdit::textChanged, m_field, [this] {
        QElapsedTimer now;
        now.start();
        m_changedAtMs = now.msecsSinceReference();
    });
}

bool TextTarget::showFocused() {
    m_window.show();
    if (!waitUntil([&] { return m_window.windowHandle() && m_window.isVisible(); }))
        return false;
    // xdotool exits with 0 once it has set the focus (--sync waits for the X server); Qt must then
    // also report the field as focused.
    const int focused = QProcess::execute(
        QStringLiteral("xdotool"),
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(windowId())});
    return focused == 0 && waitUntil([&] { return m_field->hasFocus(); });
}

QString clipboardText() {
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

} // namespace parlino::testing
