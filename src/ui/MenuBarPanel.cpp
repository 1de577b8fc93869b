#include "ui/MenuBarPanel.h"

#include "common/Logging.h"
#include "ui/CloudPolishViewModel.h"
#include "ui/FirstFrameLog.h"
#include "ui/MenuBarPanelRules.h"
#include "ui/MenuBarViewModel.h"
#include "ui/UiQml.h"
#include "ui/UpdateCardViewModel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

namespace parlino {
namespace {

// Room around the tray panel's surface for its shadow.
constexpr int shadowMargin = 16;
// A tray click this soon after the panel closed on losing the focus is the click that took it.
constexpr std::chrono::milliseconds toggleAfterFocusLoss{250};

} // namespace

MenuBarPanel::MenuBarPanel(AppState& appState, Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_engine(std::make_unique<QQmlEngine>()) {
    registerUiQmlTypes();
    if (!m_options.cursorPosition)
        m_options.cursorPosition = [] { return QCursor::pos(); };
    m_model = std::make_unique<MenuBarViewModel>(appState, m_options.settings, m_options.operations,
                                                 *m_options.clock);
    m_processingMode =
        std::make_unique<CloudPolishViewModel>(appState, m_options.settings, nullptr);

    const bool trayPanel = m_options.placement == Placement::trayPanel;
    m_view = std::make_unique<QQuickView>(m_engine.get(), nullptr);
    QQuickView& view = *m_view;
    view.setFlags(windowFlags(m_options.placement));
    view.setTitle(QStringLiteral("Parlino"));
    if (trayPanel) {
        // A transparent surface: the panel has rounded corners and a soft shadow.
        QSurfaceFormat format = view.format();
        format.setAlphaBufferSize(8);
        view.setFormat(format);
        view.setColor(Qt::transparent);
    } else {
        view.setColor(QColor(0x0d, 0x11, 0x17));
    }
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setInitialProperties(
        {{QStringLiteral("panel"), QVariant::fromValue(m_model.get())},
         {QStringLiteral("updateCard"), QVariant::fromValue<QObject*>(m_options.updateCard)},
         {QStringLiteral("processingMode"), QVariant::fromValue(m_processingMode.get())},
         {QStringLiteral("shadowMargin"), trayPanel ? shadowMargin : 0}});
    view.setSource(uiQmlUrl(QStringLiteral("MenuBarView.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const auto& error : view.errors())
            qCWarning(lcApp) << "Tray panel:" << error.toString();
        return;
    }
    // The height follows the content.
    connect(view.rootObject(), &QQuickItem::implicitHeightChanged, this, [this] {
        if (isOpen())
            place();
    });
    if (trayPanel) {
        view.installEventFilter(this);
        connect(&view, &QWindow::activeChanged, this, [this] {
            if (!m_view->isActive() && m_view->isVisible()) {
                m_closedOnFocusLossAt = m_options.clock->now();
                close();
            }
        });
    }
    logFirstFrameAfterShow(view, QStringLiteral("Tray panel"));
    connect(&view, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible)
            m_model->panelShown();
        else
            m_model->panelHidden();
    });
}

MenuBarPanel::~MenuBarPanel() {
    // The window goes before the engine that built its items and the model it binds to.
    m_view.reset();
}

Qt::WindowFlags MenuBarPanel::windowFlags(Placement placement) {
    if (placement == Placement::window)
        return Qt::Window;
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}

bool MenuBarPanel::eventFilter(QObject* watched, QEvent* event) {
    // Escape closes the tray panel, whichever of its items has the focus: no control in it uses
    // the key.
    if (watched == m_view.get() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            close();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void MenuBarPanel::toggle(const QRect& trayIconGeometry) {
    // A click on the tray icon of an open panel may first take the focus from it, which closes
    // it; that click means "close", not "open again".
    const bool justClosedByThisClick =
        m_closedOnFocusLossAt &&
        m_options.clock->now() - *m_closedOnFocusLossAt < toggleAfterFocusLoss;
    if (isOpen())
        close();
    else if (!justClosedByThisClick)
        open(trayIconGeometry);
}

void MenuBarPanel::open(const QRect& trayIconGeometry) {
    if (!m_view->rootObject())
        return;
    m_anchor = trayIconGeometry;
    m_cursor = m_options.cursorPosition();
    place();
    m_view->show();
    m_view->raise();
    m_view->requestActivate();
}

void MenuBarPanel::close() {
    m_view->hide();
}

bool MenuBarPanel::isOpen() const {
    return m_view->isVisible();
}

void MenuBarPanel::place() {
    QQuickItem* root = m_view->rootObject();
    const QSize size(qCeil(root->implicitWidth()), qCeil(root->implicitHeight()));
    if (m_options.placement == Placement::window) {
        m_view->resize(size);
        return;
    }
    const QPoint near = m_anchor.isEmpty() ? m_cursor : m_anchor.center();
    const QScreen* screen = QGuiApplication::screenAt(near);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
    const QMargins margins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);
    const QRect surface = panel::panelGeometry(m_anchor, m_cursor, size.shrunkBy(margins), area);
    m_view->setGeometry(surface.marginsAdded(margins));
}

} // namespace parlino
