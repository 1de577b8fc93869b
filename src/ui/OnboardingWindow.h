#pragma once

#include "ui/OnboardingViewModel.h"
#include "ui/WindowPresentation.h"

#include <QObject>

#include <memory>

class QQmlEngine;
class QQuickView;

namespace parlino {

// The welcome window "Welcome to Parlino": an ordinary window, centred on the screen when it
// opens, whose size follows its content (it grows when the microphone step appears). Continue
// closes it; closing it otherwise leaves onboarding unfinished. There is one window: opening it
// again brings it back (restored when minimised, onto the current workspace).
//
// Main thread only; needs a QGuiApplication.
class OnboardingWindow final : public QObject {
    Q_OBJECT

public:
    // `bringToCurrentWorkspace` brings the window onto the current workspace when it is opened
    // again; empty: it stays where it is.
    OnboardingWindow(AppState& appState, AppSettings* settings, OnboardingOperations operations,
                     BringToCurrentWorkspace bringToCurrentWorkspace = {},
                     QObject* parent = nullptr);
    ~OnboardingWindow() override;

    // Shows the window (centred when it was closed) or brings it back, and gives it the focus.
    void open();
    // Shows the window or brings it back without taking the focus from the window that has it
    // (the tray panel, which closes when it loses the focus).
    void openWithoutFocus();
    void close();
    bool isOpen() const;

    // For tests and screenshots.
    QQuickView* window() const { return m_view.get(); }
    OnboardingViewModel* viewModel() const { return m_model.get(); }

private:
    // Centres the window when it is closed.
    void placeIfClosed();
    void followContentSize();

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<OnboardingViewModel> m_model;
    std::unique_ptr<QQuickView> m_view;
    BringToCurrentWorkspace m_bringToCurrentWorkspace;
};

} // namespace parlino
