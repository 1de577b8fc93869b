// Renders the processing-mode control (in the tray panel) and the AI Polish card in their states
// to PNG files over a dark desktop-like backdrop, for people to look at (scripts/screenshots.sh
// collects them). The object-tree tests are the assertions about content.
#include "ui/cloud/CloudPolishViewsFixture.h"

#include "ui/ScreenshotSupport.h"

using namespace parlino;
using namespace parlino::testing;

namespace {

class CloudPolishScreenshots : public CloudPolishViews {
protected:
    void shootPanel(const QString& name) {
        SCOPED_TRACE(name.toStdString());
        openPanel();
        waitUntil([] { return false; }, 400ms); // the transitions end
        save(panel->window()->grabWindow(), name);
        panel.reset();
    }
    void shootCard(const QString& name, AccountKeyStore* keyStore = nullptr) {
        SCOPED_TRACE(name.toStdString());
        openCard(keyStore);
        waitUntil([] { return false; }, 400ms);
        save(host->grabWindow(), name);
        host.reset();
        cardModel.reset();
    }
    static void save(const QImage& image, const QString& name) {
        ASSERT_TRUE(hasContent(image));
        saveScreenshot(onBackdrop(image), screenshotDir(QStringLiteral("cloud")), name);
    }
};

TEST_F(CloudPolishScreenshots, ModeControlAndCard) {
    ASSERT_TRUE(state->hotkeyManager().registerHotkey());
    AppStateTestAccess::setStatus(*state, AppStatus::ready("Parakeet TDT v3"));
    AccountKeyStore keyStore;

    // No key yet: the control and the card say what is missing; the card offers the field.
    shootPanel(QStringLiteral("cloud-panel-polish-unavailable.png"));
    shootCard(QStringLiteral("cloud-card-no-key.png"), &keyStore);

    withKey();
    shootPanel(QStringLiteral("cloud-panel-polish-local.png"));
    settings.setCloudCleanupEnabled(true);
    shootPanel(QStringLiteral("cloud-panel-polish-on.png"));

    auto polish = startPolish();
    shootPanel(QStringLiteral("cloud-panel-polishing.png"));
    clock.advance(std::chrono::seconds(10));
    settle();
    // The stop that awaited the polish would show the ready status now.
    AppStateTestAccess::setStatus(*state, AppStatus::ready("Parakeet TDT v3"));
    shootCard(QStringLiteral("cloud-card-on-with-allowance.png"), &keyStore);

    markQuotaReachedThisMonth();
    state->refreshCloudCleanupQuotaState();
    shootPanel(QStringLiteral("cloud-panel-quota-reached.png"));
    shootCard(QStringLiteral("cloud-card-quota-reached.png"), &keyStore);
}

// A build without the clean-up service: the card says that AI Polish is not included.
TEST_F(CloudPolishScreenshots, CardWithoutAService) {
    useBuildWithoutService();
    AccountKeyStore keyStore;
    shootPanel(QStringLiteral("cloud-panel-no-service.png"));
    shootCard(QStringLiteral("cloud-card-no-service.png"), &keyStore);
}

} // namespace
