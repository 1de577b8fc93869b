#include "ui/OnboardingWindow.h"

#include "common/Logging.h"
#include "ui/FirstFrameLog.h"
#include "ui/UiQml.h"

#include <QColor>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QtMath>

namespace parlino {
namespace {

// Qt's window property for a window that must not be activated when it is mapped.
constexpr const char* showWithoutActivatingProperty = "_q_showWithoutActivating";

} // namespace

OnboardingWindow::OnboardingWindow(AppState& appState, AppSettings* settings,
                                   OnboardingOperations operations,
                                   BringToCurrentWorkspace bringToCurrentWorkspace, QObject* parent)
    : QObject(parent)
    , m_engine(std::make_unique<QQmlEngine>())
    , m_bringToCurrentWorkspace(std::move(bringToCurrentWorkspace)) {
    registerUiQmlTypes();
    m_model = std::make_unique<OnboardingViewModel>(appState, settings, std::move(operations));
    m_view = std::make_unique<QQuickView>(m_engine.get(), nullptr);
    QQuickView& view = *m_view;
    view.setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    view.setTitle(onboarding::text::windowTitle());
    view.setColor(QColor(0x0e, 0x11, 0x16));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setInitialProperties({{QStringLiteral("onboarding"), QVariant::fromValue(m_model.get())}});
    view.setSource(uiQmlUrl(QStringLiteral("OnboardingView.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const auto& error : view.errors())
            qCWarning(lcApp) << "Onboarding window:" << error.toString();
        return;
    }
    // The content's height is animated; the window follows it.
    connect(view.rootObject(), &QQuickItem::implicitHeightChanged, this,
            &OnboardingWindow::followContentSize);
    connect(m_model.get(), &OnboardingViewModel::finished, this, &OnboardingWindow::close);
    followContentSize();
    logFirstFrameAfterShow(view, QStringLiteral("Onboarding window"));
}

OnboardingWindow::~OnboardingWindow() {
    // The window goes before the engine that built its items and the model it binds to.
    m_view.reset();
}

void OnboardingWindow::open() {
    if (!m_view->rootObject())
        return;
    placeIfClosed();
    bringWindowBack(*m_view, m_bringToCurrentWorkspace, Activation::activate);
}

void OnboardingWindow::openWithoutFocus() {
    if (!m_view->rootObject())
        return;
    // A closed window is mapped with _NET_WM_USER_TIME 0, so that the window manager does not
    // activate it.
    m_view->setProperty(showWithoutActivatingProperty, !m_view->isVisible());
    placeIfClosed();
    bringWindowBack(*m_view, m_bringToCurrentWorkspace, Activation::keepFocus);
    m_view->setProperty(showWithoutActivatingProperty, false);
}

void OnboardingWindow::placeIfClosed() {
    if (m_view->isVisible())
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame(QPoint(), m_view->size());
        frame.moveCenter(screen->availableGeometry().center());
        m_view->setPosition(frame.topLeft());
    }
    qCInfo(lcApp) << "Onboarding window shown";
}

void OnboardingWindow::close() {
    m_view->hide();
}

bool OnboardingWindow::isOpen() const {
    return m_view->isVisible();
}

void OnboardingWindow::followContentSize() {
    const QQuickItem* root = m_view->rootObject();
    const QSize size(qCeil(root->implicitWidth()), qCeil(root->implicitHeight()));
    // The user does not resize it: its size is its content's.
    m_view->setMinimumSize(size);
    m_view->setMaximumSize(size);
    m_view->resize(size);
}

} // namespace parlino
