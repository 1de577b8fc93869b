/*
 * Owns the settings window: a QML engine, a view created on first use, and the four view models
 * the view binds to. open builds the view if needed, centres it when it is hidden and brings it
 * forward; the view's visibility changes drive the General view model's shown and hidden handlers,
 * end any shortcut capture and reset the QML root. While a shortcut capture runs and a focus check
 * was supplied, a coroutine polls whether the window still holds input focus and ends the capture
 * when it does not. Destruction cancels the coroutines and detaches the view before it is
 * destroyed.
 */
#include "ui/SettingsWindow.h"

#include "common/Logging.h"
#include "control/AppSettings.h"
#include "control/AppState.h"
#include "ui/CloudPolishViewModel.h"
#include "ui/FirstFrameLog.h"
#include "ui/ModelTabViewModel.h"
#include "ui/SettingsRules.h"
#include "ui/SettingsViewModel.h"
#include "ui/ShortcutTabViewModel.h"
#include "ui/UiQml.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

namespace parlino {

SettingsWindow::SettingsWindow(AppState& appState, AppSettings& settings, Options options,
                               QObject* parent)
    : QObject(parent)
    , m_engine(std::make_unique<QQmlEngine>())
    , m_settings(&settings)
    , m_updateChecker(options.updateChecker)
    , m_holdsInputFocus(std::move(options.holdsInputFocus))
    , m_bringToCurrentWorkspace(std::move(options.bringToCurrentWorkspace))
    , m_clock(options.clock) {
    // The QML types are registered before any QML is loaded; the view models are created here so
    // that ensureView can pass them as initial properties.
    registerUiQmlTypes();
    m_general = std::make_unique<SettingsViewModel>(appState, settings, options.operations,
                                                    options.updateServerHost);
    // The Model tab gets a callback into the General view model, so a model change brings the
    // stored language in line.
    m_modelTab = std::make_unique<ModelTabViewModel>(
        appState, settings, options.operations,
        [general = m_general.get()] { general->normalizeLanguageForSelectedModel(); });
    m_shortcutTab = std::make_unique<ShortcutTabViewModel>(appState, settings, options.operations,
                                                           options.hotkeyRecorder);
    m_cloudPolish =
        std::make_unique<CloudPolishViewModel>(appState, &settings, options.accountKeys);

    // The keyboard is held for a capture only while the window has the focus.
    connect(m_shortcutTab.get(), &ShortcutTabViewModel::captureChanged, this,
            &SettingsWindow::watchFocusDuringCapture);
}

SettingsWindow::~SettingsWindow() {
    // Cancelled first, so a focus watch that wakes after this point ends without touching members.
    m_alive.cancel();
    if (m_focusWatch)
        m_focusWatch->cancel();
    // The window goes before the engine that built its items and the models it binds to; its
    // last visibility change must not reach this half-destroyed object.
    if (m_view)
        disconnect(m_view.get(), nullptr, this, nullptr);
    m_view.reset();
}

bool SettingsWindow::ensureView() {
    // On later calls this reports whether the first load produced a root object; a failed load
    // keeps its view and is not tried again.
    if (m_view)
        return m_view->rootObject() != nullptr;
    m_view = std::make_unique<QQuickView>(m_engine.get(), nullptr);
    QQuickView& view = *m_view;
    view.setTitle(settings::text::windowTitle());
    view.setColor(QColor(0x0d, 0x11, 0x17));
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    // Set before setSource so the root object receives them when it is created.
    view.setInitialProperties({
        {QStringLiteral("general"), QVariant::fromValue(m_general.get())},
        {QStringLiteral("modelTab"), QVariant::fromValue(m_modelTab.get())},
        {QStringLiteral("shortcutTab"), QVariant::fromValue(m_shortcutTab.get())},
        {QStringLiteral("cloudPolish"), QVariant::fromValue(m_cloudPolish.get())},
        {QStringLiteral("settings"), QVariant::fromValue(m_settings.get())},
        {QStringLiteral("updateChecker"), QVariant::fromValue(m_updateChecker.get())},
    });
    view.setSource(uiQmlUrl(QStringLiteral("SettingsView.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const auto& error : view.errors())
            qCWarning(lcApp) << "Settings window:" << error.toString();
        return false;
    }
    // The content has a fixed size: so has the window.
    const QSize size(settings::contentWidth, settings::contentHeight);
    // Equal minimum and maximum sizes keep the window from being resized.
    view.setMinimumSize(size);
    view.setMaximumSize(size);
    view.resize(size);

    logFirstFrameAfterShow(view, QStringLiteral("Settings window"));
    // Connected only after a successful load, so the handlers can rely on the root object.
    connect(&view, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible) {
            m_general->windowShown();
            return;
        }
        // A capture never outlives the window.
        m_shortcutTab->stopCapture();
        m_general->windowHidden();
        // The QML root's reset runs on every hide.
        QMetaObject::invokeMethod(m_view->rootObject(), "reset");
    });
    return true;
}

void SettingsWindow::open() {
    if (!ensureView())
        return;
    // Only a hidden window is centred; a visible one keeps its position.
    if (!m_view->isVisible())
        centre();
    bringWindowBack(*m_view, m_bringToCurrentWorkspace, Activation::activate);
}

void SettingsWindow::openShortcutTab() {
    open();
    if (m_view)
        QMetaObject::invokeMethod(m_view->rootObject(), "showShortcutTab");
}

void SettingsWindow::close() {
    if (m_view)
        m_view->hide();
}

bool SettingsWindow::isOpen() const {
    return m_view && m_view->isVisible();
}

void SettingsWindow::watchFocusDuringCapture() {
    if (!m_holdsInputFocus)
        return;
    // Runs on every capture change: an ending capture cancels and clears the watch, and a capture
    // starting while a watch runs adds none, so at most one watch exists.
    if (!m_shortcutTab->isCapturing()) {
        if (m_focusWatch)
            std::exchange(m_focusWatch, std::nullopt)->cancel();
        return;
    }
    if (m_focusWatch)
        return;
    m_focusWatch.emplace();
    // Runs until the capture ends or this object goes.
    runFocusWatch(m_focusWatch->token());
}

QCoro::Task<> SettingsWindow::runFocusWatch(CancellationToken token) {
    const CancellationToken alive = m_alive.token();
    // The loop goes on as long as the sleep yields true; after each sleep both the object's and
    // the capture's tokens are checked before any member is used.
    while (co_await m_clock->sleep(focusPollInterval, token)) {
        if (alive.isCancelled() || token.isCancelled())
            co_return;
        // A view that is gone counts as lost focus.
        if (!m_view || !m_holdsInputFocus(m_view->winId())) {
            qCInfo(lcHotkey) << "Settings: the window lost the focus; the capture ends";
            m_shortcutTab->stopCapture();
            co_return;
        }
    }
}

void SettingsWindow::centre() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(0, 0), m_view->size());
    // Centred within the primary screen's available geometry; with no primary screen the window
    // keeps its position.
    frame.moveCenter(screen->availableGeometry().center());
    m_view->setPosition(frame.topLeft());
}

} // namespace parlino
