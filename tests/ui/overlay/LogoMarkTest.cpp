// The logo mark's geometry at a size, and its raised state.
#include "support/WaitFor.h"
#include "ui/BrandPalette.h"
#include "ui/UiQml.h"
#include "ui/overlay/OverlayTestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gmock/gmock.h>

#include <memory>

using parlino::testing::findItem;
using parlino::testing::findItems;

namespace {

// Registers the UI's QML types, then builds LogoMark.qml with `size` set at creation. On failure
// it returns null and records the component's errors; the caller owns the item. It uses EXPECT
// because gtest's ASSERT cannot return a value, so callers ASSERT on the result.
std::unique_ptr<QQuickItem> createMark(QQmlEngine& engine, double size) {
    parlino::registerUiQmlTypes();
    QQmlComponent component(&engine, parlino::uiQmlUrl(QStringLiteral("LogoMark.qml")));
    std::unique_ptr<QQuickItem> mark(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties({{"size", size}})));
    EXPECT_TRUE(mark) << component.errorString().toStdString();
    return mark;
}

TEST(LogoMark, ItsTileBarsAndDotScaleWithItsSize) {
    // Declared before the mark, so the engine is destroyed after the item it created.
    QQmlEngine engine;
    const auto mark = createMark(engine, 60);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->width(), 60);
    // All geometry scales with size: 0.28 × 60 = 16.8.
    EXPECT_DOUBLE_EQ(
        findItem(mark.get(), QStringLiteral("logoTile"))->property("radius").toDouble(), 16.8);
    const QList<QQuickItem*> bars = findItems(mark.get(), QStringLiteral("logoBar"));
    ASSERT_EQ(bars.size(), 3);
    // Bar widths are 0.42, 0.62 and 0.34 of 60; the height is 0.1 × 60 = 6.
    EXPECT_NEAR(bars[0]->width(), 25.2, 1e-9);
    EXPECT_NEAR(bars[1]->width(), 37.2, 1e-9);
    EXPECT_NEAR(bars[2]->width(), 20.4, 1e-9);
    EXPECT_NEAR(bars[0]->height(), 6.0, 1e-9);
    QQuickItem* dot = findItem(mark.get(), QStringLiteral("logoDot"));
    // 0.18 × 60 = 10.8.
    EXPECT_NEAR(dot->width(), 10.8, 1e-9);
    EXPECT_EQ(dot->property("color").value<QColor>(), parlino::BrandPalette::coral());
    // The dot's centre: 0.29 of the size right of and below the mark's centre.
    const QPointF dotCentre =
        dot->mapToItem(mark.get(), QPointF(dot->width() / 2, dot->height() / 2));
    // 30 is half of 60, and 0.29 × 60 = 17.4.
    EXPECT_NEAR(dotCentre.x(), 30 + 17.4, 1e-9);
    EXPECT_NEAR(dotCentre.y(), 30 + 17.4, 1e-9);
}

TEST(LogoMark, ActiveItGrowsAndItsGlowStrengthens) {
    QQmlEngine engine;
    const auto mark = createMark(engine, 60);
    ASSERT_TRUE(mark);
    QQuickItem* glow = findItem(mark.get(), QStringLiteral("logoGlow"));
    EXPECT_EQ(mark->scale(), 1.0);
    EXPECT_NEAR(glow->property("strength").toDouble(), 0.22, 1e-9);
    mark->setProperty("isActive", true);
    // The raise animates, so the test polls until scale and glow reach their end values rather
    // than reading them at once.
    EXPECT_TRUE(parlino::testing::waitUntil([&] { return mark->scale() == 1.04; }));
    EXPECT_TRUE(parlino::testing::waitUntil(
        [&] { return std::abs(glow->property("strength").toDouble() - 0.45) < 1e-9; }));
}

} // namespace
