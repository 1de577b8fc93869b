#include "ui/RecordingOverlayPanel.h"

#include "common/Logging.h"
#include "ui/RecordingOverlayRules.h"
#include "ui/RecordingOverlayViewModel.h"
#include "ui/UiQml.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QQmlEngine>
#include <QQuickView>
#include <QRegion>
#include <QScreen>

namespace parlino {
namespace {

// Qt's xcb backend reads these dynamic properties when it creates and shows the native window.
// The window type value is the backend's bit for _NET_WM_WINDOW_TYPE_NOTIFICATION.
constexpr const char* xcbWindowTypeProperty = "_q_xcb_wm_window_type";
constexpr int xcbNotificationWindowType = 0x000800;
// Maps the window with _NET_WM_USER_TIME 0: the window manager must not activate it.
constexpr const char* showWithoutActivatingProperty = "_q_showWithoutActivating";

QPropertyAnimation* animate(QObject* target, const char* property, QVariant to,
                            std::chrono::milliseconds duration, QEasingCurve::Type easing) {
    auto* animation = new QPropertyAnimation(target, property);
    animation->setEndValue(std::move(to));
    animation->setDuration(int(duration.count()));
    animation->setEasingCurve(easing);
    return animation;
}

} // namespace

// One card and its window. Members are destroyed bottom-up: the animation, then the window,
// then the view model the window binds to.
struct RecordingOverlayPanel::CardWindow {
    std::unique_ptr<RecordingOverlayViewModel> model;
    std::unique_ptr<QQuickView> view;
    std::unique_ptr<QParallelAnimationGroup> animation;
};

RecordingOverlayPanel::RecordingOverlayPanel(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_engine(std::make_unique<QQmlEngine>()) {
    registerUiQmlTypes();
}

RecordingOverlayPanel::~RecordingOverlayPanel() {
    // The windows go before the engine that built their items.
    m_shown.reset();
    m_fading.clear();
}

Qt::WindowFlags RecordingOverlayPanel::windowFlags() {
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
           Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint;
}

void RecordingOverlayPanel::show(AppState& appState) {
    if (m_shown)
        return;
    auto card = std::make_unique<CardWindow>();
    card->model = std::make_unique<RecordingOverlayViewModel>(
        appState, *m_options.clock, RecordingOverlayViewModel::liveLineFontWidth());
    card->view = std::make_unique<QQuickView>(m_engine.get(), nullptr);
    QQuickView& view = *card->view;
    view.setProperty(xcbWindowTypeProperty, xcbNotificationWindowType);
    view.setProperty(showWithoutActivatingProperty, true);
    view.setFlags(windowFlags());
    view.setTitle(QStringLiteral("Parlino"));
    // A transparent surface: the card has rounded corners and a soft shadow.
    QSurfaceFormat format = view.format();
    format.setAlphaBufferSize(8);
    view.setFormat(format);
    view.setColor(Qt::transparent);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setInitialProperties({{QStringLiteral("card"), QVariant::fromValue(card->model.get())}});
    view.setSource(uiQmlUrl(QStringLiteral("RecordingOverlayView.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const auto& error : view.errors())
            qCWarning(lcApp) << "Recording overlay:" << error.toString();
        return;
    }

    const QScreen* screen = workScreen();
    const std::optional<QRect> area =
        screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt;
    view.setGeometry(area ? overlay::placedWindowGeometry(*area, m_displacement)
                          : overlay::restingWindowGeometry(std::nullopt));

    RecordingOverlayViewModel& model = *card->model;
    const bool reduceMotion = m_options.reduceMotion();
    if (reduceMotion) {
        model.setCardOpacity(1.0);
        model.setCardOffset(0.0);
    } else {
        // Without a screen there is no resting place to rise to: the card only fades.
        model.setCardOpacity(0.0);
        model.setCardOffset(area ? overlay::fadeInRise : 0.0);
        card->animation = std::make_unique<QParallelAnimationGroup>();
        card->animation->addAnimation(
            animate(&model, "cardOpacity", 1.0, overlay::fadeInDuration, QEasingCurve::OutCubic));
        card->animation->addAnimation(
            animate(&model, "cardOffset", 0.0, overlay::fadeInDuration, QEasingCurve::OutCubic));
    }
    CardWindow* shown = card.get();
    connect(&model, &RecordingOverlayViewModel::cardOffsetChanged, this,
            [this, shown] { applyInputRegion(*shown); });
    connect(&model, &RecordingOverlayViewModel::liveTextChanged, this,
            [this, shown] { applyInputRegion(*shown); });
    followDrags(*shown);
    view.installEventFilter(this);
    if (m_options.showOnEveryWorkspace)
        m_options.showOnEveryWorkspace(view);
    view.show();
    applyInputRegion(*shown);
    if (card->animation)
        card->animation->start();
    m_shown = std::move(card);
}

void RecordingOverlayPanel::hide() {
    if (!m_shown)
        return;
    endDrag();
    std::unique_ptr<CardWindow> card = std::move(m_shown);
    if (m_options.reduceMotion()) {
        card->view->hide();
        return; // the window goes with `card`
    }
    RecordingOverlayViewModel& model = *card->model;
    card->animation = std::make_unique<QParallelAnimationGroup>(); // replaces a running fade-in
    card->animation->addAnimation(
        animate(&model, "cardOpacity", 0.0, overlay::fadeOutDuration, QEasingCurve::InCubic));
    card->animation->addAnimation(animate(&model, "cardOffset",
                                          model.cardOffset() + overlay::fadeOutSink,
                                          overlay::fadeOutDuration, QEasingCurve::InCubic));
    CardWindow* fading = card.get();
    connect(card->animation.get(), &QAbstractAnimation::finished, this, [this, fading] {
        fading->view->hide();
        // Not inside the animation's own signal: it is destroyed with the card.
        QMetaObject::invokeMethod(
            this, [this, fading] { release(fading); }, Qt::QueuedConnection);
    });
    card->animation->start();
    m_fading.push_back(std::move(card));
}

QScreen* RecordingOverlayPanel::workScreen() const {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRect> geometries;
    for (const QScreen* screen : screens)
        geometries.append(screen->geometry());
    const std::optional<QRect> focused =
        m_options.focusedWindowFrame ? m_options.focusedWindowFrame() : std::nullopt;
    const int index = overlay::workScreen(geometries, focused, QCursor::pos(),
                                          int(screens.indexOf(QGuiApplication::primaryScreen())));
    return index >= 0 && index < screens.size() ? screens[index] : nullptr;
}

void RecordingOverlayPanel::applyInputRegion(CardWindow& card) {
    if (m_options.setInputRegion)
        m_options.setInputRegion(
            *card.view,
            QRegion(overlay::cardInputRect(card.model->cardRect(), card.model->cardOffset())));
}

// The drag follows the pointer's positions as the events carry them (from the X server's
// events, in screen coordinates): the window moves under the pointer meanwhile, so neither the
// pointer's position asked later nor the events' window coordinates would do.
bool RecordingOverlayPanel::eventFilter(QObject* watched, QEvent* event) {
    const bool onShown = m_shown && m_shown->view.get() == watched;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Seen before the view takes it: the view then says whether it hit the background.
        if (onShown)
            m_lastPress = Press{static_cast<QMouseEvent*>(event)->globalPosition().toPoint(),
                                m_shown->view->position()};
        break;
    case QEvent::MouseMove:
        if (onShown && m_drag) {
            const QPoint pointer = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            m_drag->window = m_drag->start.window + (pointer - m_drag->start.pointer);
            m_shown->view->setPosition(m_drag->window);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void RecordingOverlayPanel::followDrags(CardWindow& card) {
    const QQuickView* view = card.view.get();
    connect(card.model.get(), &RecordingOverlayViewModel::backgroundPressed, this, [this, view] {
        if (m_shown && m_shown->view.get() == view && m_lastPress)
            m_drag = Drag{*m_lastPress, m_lastPress->window};
    });
    connect(card.model.get(), &RecordingOverlayViewModel::backgroundReleased, this, [this, view] {
        if (m_shown && m_shown->view.get() == view)
            endDrag();
    });
}

// Keeps the place the drag left the card at, as a displacement from its resting place on the
// screen that now holds the card (or the pointer).
void RecordingOverlayPanel::endDrag() {
    if (!m_drag)
        return;
    const QRect card = overlay::cardRect(overlay::cardHeight).translated(m_drag->window);
    const QScreen* screen = QGuiApplication::screenAt(card.center());
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen)
        m_displacement = overlay::displacementFromRest(screen->availableGeometry(), m_drag->window);
    m_drag.reset();
}

void RecordingOverlayPanel::release(CardWindow* card) {
    std::erase_if(m_fading, [card](const auto& candidate) { return candidate.get() == card; });
}

QQuickView* RecordingOverlayPanel::window() const {
    return m_shown ? m_shown->view.get() : nullptr;
}

int RecordingOverlayPanel::windowCount() const {
    int count = 0;
    if (m_shown && m_shown->view->isVisible())
        ++count;
    for (const auto& card : m_fading)
        count += card->view->isVisible() ? 1 : 0;
    return count;
}

} // namespace parlino
