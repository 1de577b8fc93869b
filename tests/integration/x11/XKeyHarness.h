#pragma once

#include <string>
#include <vector>

using Display = struct _XDisplay;

namespace parlino::testing {

// A real top-level X window that takes the input focus and records the key events it receives,
// each as "+name" (press) or "-name" (release) with the keysym's name.
class KeyTargetWindow {
public:
    // At the root position x, y, of the size given.
    explicit KeyTargetWindow(int x = 10, int y = 10, int width = 200, int height = 100);
    ~KeyTargetWindow();
    KeyTargetWindow(const KeyTargetWindow&) = delete;
    KeyTargetWindow& operator=(const KeyTargetWindow&) = delete;

    // Gives the window the input focus (there is no window manager to do it).
    void focus();
    // The non-modifier key events received until the release of `markerKeysym`, which is left out
    // with its press. Fails the test when the marker does not arrive within a generous bound.
    std::vector<std::string> keysUntilMarker(unsigned long markerKeysym);

private:
    Display* m_display;
    unsigned long m_window;
};

// Presses and releases keys through XTest, as a keyboard would.
class KeyInjector {
public:
    KeyInjector();
    ~KeyInjector();
    KeyInjector(const KeyInjector&) = delete;
    KeyInjector& operator=(const KeyInjector&) = delete;

    void press(unsigned long keysym);
    void release(unsigned long keysym);
    void tap(unsigned long keysym);
    // Presses the keys in order and releases them in reverse order.
    void chord(const std::vector<unsigned long>& keysyms);

private:
    Display* m_display;
};

// The server's own keyboard auto-repeat, restored to its settings on destruction. XTest cannot
// produce auto-repeats for applications (the server drops a second press of a key that is down),
// so tests that need them hold a key down with a quick repeat set. Otherwise the repeat stays
// off in practice: a key held a little long on a loaded machine must not repeat on its own.
class ServerAutoRepeat {
public:
    ServerAutoRepeat();
    ~ServerAutoRepeat();
    ServerAutoRepeat(const ServerAutoRepeat&) = delete;
    ServerAutoRepeat& operator=(const ServerAutoRepeat&) = delete;

    void quick();
    void slow();

private:
    void set(unsigned delayMs, unsigned intervalMs);

    Display* m_display;
    unsigned m_delayMs = 0;
    unsigned m_intervalMs = 0;
};

} // namespace parlino::testing
