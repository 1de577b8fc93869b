// Whether the desktop asks for no animations: GTK's switch as XSETTINGS publishes it, KDE's
// animation speed in kdeglobals, read anew at each question.
#include "app/DesktopMotion.h"

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

using parlino::DesktopAnimationSettings;

namespace {

TEST(DesktopMotionTest, EitherDesktopTurningAnimationsOffReducesMotion) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<std::int32_t> gtk;
        std::optional<double> kde;
        bool reduce;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false}, // no desktop says anything
        {1, std::nullopt, false},
        {0, std::nullopt, true},
        {std::nullopt, 1.0, false},
        {std::nullopt, 0.0, true},
        {std::nullopt, 0.25, false}, // faster, still animated
        {std::nullopt, 4.0, false},
        {1, 0.0, true},
        {0, 1.0, true},
        {0, 0.0, true},
        {2, std::nullopt, false},    // any value but 0 is GTK's true
        {std::nullopt, -1.0, false}, // no desktop writes these
        {std::nullopt, nan, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parlino::reducesMotion({c.gtk, c.kde}), c.reduce)
            << "gtk " << c.gtk.value_or(-99) << " kde " << c.kde.value_or(-99);
}

TEST(DesktopMotionTest, KdeGlobalsAnimationDurationFactor) {
    struct Case {
        const char* text;
        std::optional<double> factor;
    };
    const Case cases[] = {
        {"[KDE]\nAnimationDurationFactor=0\n", 0.0},
        {"[General]\nColorScheme=Breeze\n\n[KDE]\nLookAndFeelPackage=org.kde.breeze\n"
         "AnimationDurationFactor=0.5\nSingleClick=false\n",
         0.5},
        {"[KDE]\r\n  AnimationDurationFactor = 0.125  \r\n", 0.125},
        {"[KDE][$i]\nAnimationDurationFactor[$i]=0\n", 0.0}, // locked by the administrator
        {"[$i]\n[KDE]\nAnimationDurationFactor=0\n", 0.0},
        {"[KDE]\nAnimationDurationFactor=1\nAnimationDurationFactor=0\n", 0.0}, // the last wins
        {"[KDE]\nAnimationDurationFactor=0\n[KDE]\nAnimationDurationFactor=2\n", 2.0},
        // Not in the [KDE] group itself.
        {"[General]\nAnimationDurationFactor=0\n", std::nullopt},
        {"AnimationDurationFactor=0\n[KDE]\n", std::nullopt},
        {"[KDE][Sub]\nAnimationDurationFactor=0\n", std::nullopt},
        {"[KDE]\n[General]\nAnimationDurationFactor=0\n", std::nullopt},
        {"[KDEX]\nAnimationDurationFactor=0\n", std::nullopt},
        // Not the key, or not a value of it.
        {"[KDE]\n#AnimationDurationFactor=0\n", std::nullopt},
        {"[KDE]\nAnimationDurationFactor[de]=0\n", std::nullopt},
        {"[KDE]\nAnimationDurationFactorX=0\n", std::nullopt},
        {"[KDE]\nAnimationDurationFactor\n", std::nullopt},
        {"[KDE]\nAnimationDurationFactor=0\nAnimationDurationFactor=slow\n", std::nullopt},
        {"[KDE]\nAnimationDurationFactor=\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parlino::kdeAnimationDurationFactor(c.text), c.factor) << c.text;
}

TEST(DesktopMotionTest, KdeGlobalsIsReadAnewAtEachCall) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kdeglobals"));
    const auto write = [&](const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    EXPECT_EQ(parlino::readKdeAnimationDurationFactor(path), std::nullopt); // no file
    write("[KDE]\nAnimationDurationFactor=0\n");
    EXPECT_EQ(parlino::readKdeAnimationDurationFactor(path), 0.0);
    // Same size, same second: a cache keyed on either would miss the change.
    write("[KDE]\nAnimationDurationFactor=1\n");
    EXPECT_EQ(parlino::readKdeAnimationDurationFactor(path), 1.0);
    // A file past the bound is not read at all.
    write("[KDE]\nAnimationDurationFactor=0\n" + QByteArray(1 << 20, '#'));
    EXPECT_EQ(parlino::readKdeAnimationDurationFactor(path), std::nullopt);
}

} // namespace
