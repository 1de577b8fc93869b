/*
 * Checks how BrandInfo builds version labels and its support URL, and that the four BrandPalette
 * colours have the expected components.
 */
#include "ui/BrandInfo.h"
#include "ui/BrandPalette.h"

#include <QCoreApplication>

#include <gmock/gmock.h>

namespace BrandInfo = parlino::BrandInfo;
namespace BrandPalette = parlino::BrandPalette;

namespace {

// The given string gets a "v" in front, untrimmed (" 2.0 " becomes "v 2.0 "). nullopt falls back
// to "v1.0.0", but an empty string gives a bare "v".
TEST(BrandInfo, TheVersionLabelIsVFollowedByTheShortVersion) {
    EXPECT_EQ(BrandInfo::versionLabel(QStringLiteral("2.3.1")), QStringLiteral("v2.3.1"));
    EXPECT_EQ(BrandInfo::versionLabel(std::nullopt), QStringLiteral("v1.0.0"));
    EXPECT_EQ(BrandInfo::versionLabel(QString()), QStringLiteral("v"));
    EXPECT_EQ(BrandInfo::versionLabel(QStringLiteral(" 2.0 ")), QStringLiteral("v 2.0 "));
}

// The no-argument form reads the application version on each call and treats an empty one as
// absent, giving the "v1.0.0" fallback.
TEST(BrandInfo, TheApplicationsLabelComesFromTheVersionItReportsEachTime) {
    const QString before = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(BrandInfo::versionLabel(), QStringLiteral("v1.0.0"));
    QCoreApplication::setApplicationVersion(BrandInfo::projectVersion());
    EXPECT_EQ(BrandInfo::versionLabel(), QStringLiteral("v" PARLINO_TEST_PROJECT_VERSION));
    // Restoring the saved version keeps this global change from reaching other tests.
    QCoreApplication::setApplicationVersion(before);
}

// Calling supportURL twice must give equal results.
TEST(BrandInfo, TheSupportAddressIsAnHttpsPage) {
    const QUrl url = BrandInfo::supportURL();
    EXPECT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(BrandInfo::supportURL(), url);
}

// Each component is compared within 1e-3, and alpha must be exactly 1.
TEST(BrandPalette, TheFourColoursAreOpaqueWithTheirComponents) {
    struct Case {
        QColor colour;
        float red, green, blue;
    };
    for (const Case& c : {Case{BrandPalette::ink(), 0.055f, 0.065f, 0.085f},
                          Case{BrandPalette::sky(), 0.07f, 0.48f, 0.96f},
                          Case{BrandPalette::mint(), 0.05f, 0.80f, 0.70f},
                          Case{BrandPalette::coral(), 0.99f, 0.48f, 0.29f}}) {
        EXPECT_NEAR(c.colour.redF(), c.red, 1e-3);
        EXPECT_NEAR(c.colour.greenF(), c.green, 1e-3);
        EXPECT_NEAR(c.colour.blueF(), c.blue, 1e-3);
        EXPECT_EQ(c.colour.alphaF(), 1.0f);
    }
}

} // namespace
