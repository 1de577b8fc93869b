#pragma once

#include <QLineEdit>
#include <QString>
#include <QWidget>

namespace parlino::testing {

// A real X11 text field in this process: a top-level window with one QLineEdit, given the
// keyboard focus as a user's click would give it (there is no window manager). The process's
// event loop must run for it to receive text: the harness's waits run it.
class TextTarget {
public:
    TextTarget();

    // Shows the window and focuses the field; false when it did not get the focus.
    bool showFocused();
    QString text() const { return m_field->text(); }
    void clear() { m_field->clear(); }
    // When the field's text last changed, in milliseconds of the monotonic clock
    // (QElapsedTimer::msecsSinceReference); 0 before any change.
    qint64 changedAtMs() const { return m_changedAtMs; }
    unsigned long windowId() const { return m_window.winId(); }
    bool hasFocus() const { return m_field->hasFocus(); }

private:
    QWidget m_window;
    QLineEdit* m_field;
    qint64 m_changedAtMs = 0;
};

// The clipboard's text as any application would paste it.
QString clipboardText();

} // namespace parlino::testing
