#pragma once

#include "cloud/AccountKeyStore.h"
#include "cloud/CloudCleanupQuotaStore.h"
#include "cloud/CloudServiceConfig.h"
#include "common/SettingsFile.h"
#include "control/AppSettings.h"
#include "support/WaitFor.h"
#include "ui/CloudPolishViewModel.h"
#include "ui/UiQml.h"
#include "ui/panel/PanelTestSupport.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gmock/gmock.h>

namespace parlino::testing {

using namespace std::chrono_literals;

inline const QString accountKey = QStringLiteral("acct-91b2-view-secret");

// The controller on fakes, configured, with a clean-up service that answers only when the test
// moves the clock; the processing-mode control in a tray panel, or the AI Polish card in a window
// of its own as the settings window hosts it.
class CloudPolishViews : public PanelTest {
public:
    CloudPolishViews() {
        // A controller whose clean-up service answers only when the test moves the clock.
        state = std::make_unique<AppState>(AppState::Components{
            .transcriptionEngine = engine,
            .hotkeyManager = std::make_unique<HotkeyManager>(std::make_unique<FakeHotkeyBackend>()),
            .deliveryPlatform = std::make_unique<FakeDeliveryPlatform>(EngineTest::calls),
            .clock = &clock,
            .cloudCleanup = [this](QString text, QString, QString) { return answer(text); },
        });
        state->configure(settings);
        settle();
    }
    ~CloudPolishViews() override {
        panel.reset();
        host.reset();
        state.reset();
    }

    // A controller as a build without the clean-up service makes it, configured.
    void useBuildWithoutService() {
        state = std::make_unique<AppState>(AppState::Components{
            .transcriptionEngine = engine,
            .hotkeyManager = std::make_unique<HotkeyManager>(std::make_unique<FakeHotkeyBackend>()),
            .deliveryPlatform = std::make_unique<FakeDeliveryPlatform>(EngineTest::calls),
            .clock = &clock,
            .cloudServiceUnavailableReason =
                describeAvailability(CloudServiceConfig::Availability::noServiceAddress),
        });
        state->configure(settings);
        settle();
    }

    QCoro::Task<CloudCleanupResult> answer(QString text) {
        co_await clock.sleep(10s, {});
        co_return CloudCleanupResult{
            .text = text + QStringLiteral("!"), .remainingUSD = 4.5, .monthlyAllowanceUSD = 5.0};
    }

    void openPanel() {
        panel = std::make_unique<MenuBarPanel>(
            *state, MenuBarPanel::Options{.placement = MenuBarPanel::Placement::trayPanel,
                                          .settings = &settings,
                                          .operations = recordingOperations(),
                                          .clock = &clock,
                                          .cursorPosition = [] { return QPoint(640, 10); }});
        panel->open(QRect(600, 0, 24, 24));
        ASSERT_TRUE(waitUntil([&] { return panel->window()->isExposed(); }));
        waitUntil([] { return false; }, 300ms); // the fade-in ends
    }

    // The card in a window of its own, as the settings window hosts it.
    void openCard(AccountKeyStore* keyStore = nullptr) {
        registerUiQmlTypes();
        cardModel = std::make_unique<CloudPolishViewModel>(*state, &settings, keyStore);
        host = std::make_unique<QQuickView>();
        // Transparent around the card's rounded corners, as in the settings window's layout.
        QSurfaceFormat format = host->format();
        format.setAlphaBufferSize(8);
        host->setFormat(format);
        host->setColor(Qt::transparent);
        host->setResizeMode(QQuickView::SizeViewToRootObject);
        host->setInitialProperties(
            {{QStringLiteral("model"), QVariant::fromValue(cardModel.get())}});
        host->setSource(uiQmlUrl(QStringLiteral("CloudCleanupSettingsCard.qml")));
        ASSERT_EQ(host->status(), QQuickView::Ready)
            << host->errors().value(0).toString().toStdString();
        host->show();
        ASSERT_TRUE(waitUntil([&] { return host->isExposed(); }));
    }

    QQuickWindow* shownWindow() const {
        return host ? static_cast<QQuickWindow*>(host.get()) : panel->window();
    }
    QQuickItem* item(const char* name) const {
        QQuickItem* root = host ? host->rootObject() : panel->window()->rootObject();
        return findItem(root, QString::fromLatin1(name));
    }
    QVariant property(const char* name, const char* propertyName) const {
        QQuickItem* found = item(name);
        return found ? found->property(propertyName) : QVariant();
    }
    void click(const char* name) {
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name;
        ASSERT_TRUE(target->isVisible()) << name;
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(shownWindow(), Qt::LeftButton, {}, centre.toPoint());
        settle();
    }

    // Polishing with a key; the polish waits for the clock.
    void withKey() { state->setAccountKey(accountKey); }
    AppStateTestAccess::PendingPolish startPolish() {
        auto task = AppStateTestAccess::polish(*state, QStringLiteral("hello"), true);
        settle();
        return task;
    }
    void markQuotaReachedThisMonth() {
        CloudCleanupQuotaStore(*settingsfile::open())
            .markReached(accountKey, QDateTime::currentDateTimeUtc());
    }

    AppSettings settings{QStringLiteral("en")};
    std::unique_ptr<MenuBarPanel> panel;
    std::unique_ptr<CloudPolishViewModel> cardModel;
    std::unique_ptr<QQuickView> host;
};

} // namespace parlino::testing
