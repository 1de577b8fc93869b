/*
 * Pure functions that turn the controller's status, audio levels, live text and elapsed time into
 * what the overlay card shows, and that place the card's window on a screen. Bar heights come from
 * normalizedLevels and then levelBarHeight for each level. Window placement starts from
 * restingWindowGeometry: placedWindowGeometry moves it by a drag and pulls it back inside the
 * area, and displacementFromRest measures a window position against it. None of these functions
 * keep state, so callers may call them in any order.
 */
#include "ui/RecordingOverlayRules.h"

#include "ui/BrandPalette.h"

#include <algorithm>
#include <cmath>

namespace parlino::overlay {

QList<float> normalizedLevels(const QList<float>& levels) {
    // With 45 levels, mid(15) keeps the newest 30. With exactly 30 levels, the whole list comes
    // back unchanged.
    if (levels.size() >= levelBarCount)
        return levels.mid(levels.size() - levelBarCount);
    // With 10 levels, 20 zeros go first so the existing levels end at the right edge, newest
    // rightmost.
    QList<float> normalized(levelBarCount - levels.size(), 0.0f);
    normalized.append(levels);
    return normalized;
}

double levelBarHeight(float level) {
    // isfinite comes first because std::clamp would pass a NaN through: every comparison with NaN
    // is false. Examples: 0.5 gives 24, and 0.02 gives 0.96, which is raised to the 4-pixel floor.
    const double clamped = std::isfinite(level) ? std::clamp(double(level), 0.0, 1.0) : 0.0;
    return std::max(clamped * levelBarMaxHeight, levelBarMinHeight);
}

QList<double> levelBarHeights(const QList<float>& audioLevels) {
    QList<double> heights;
    heights.reserve(levelBarCount);
    for (const float level : normalizedLevels(audioLevels))
        heights.append(levelBarHeight(level));
    return heights;
}

QString elapsedTimeText(std::chrono::milliseconds elapsed) {
    // duration_cast truncates toward zero, so 1999 ms becomes 1 s and -500 ms becomes 0. The max
    // turns any negative count into 0.
    const auto seconds =
        std::max<long long>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 0);
    // 125 s gives 2:05, and 3725 s gives 62:05: minutes are never split into hours.
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}

// Each status maps to a fixed value. The fields are in Presentation's order: icon, accent, title,
// accessory, level meter, lower text and icon pulse.
Presentation presentationFor(AppStatus::Kind status) {
    // Linux wording: the recognition runs on "this computer", not "this Mac".
    const QString transcribingLocally = QStringLiteral("Transcribing securely on this computer");
    switch (status) {
    // Only recording shows the level meter, the timer with cancel, and a pulsing icon, and it has
    // no lower text.
    case AppStatus::Kind::recording:
        return {StatusIcon::microphone,
                BrandPalette::sky(),
                QStringLiteral("Listening"),
                HeaderAccessory::timerAndCancel,
                true,
                QString(),
                true};
    case AppStatus::Kind::finishing:
        return {StatusIcon::magnifier,
                BrandPalette::mint(),
                QStringLiteral("Finalizing"),
                HeaderAccessory::none,
                false,
                transcribingLocally,
                false};
    // Refining puts Use Local in the header and says the local transcript is already on the
    // clipboard.
    case AppStatus::Kind::refining:
        return {StatusIcon::sparkles,
                BrandPalette::sky(),
                QStringLiteral("Polishing"),
                HeaderAccessory::useLocal,
                false,
                QStringLiteral("Local text is safe in your clipboard \u00b7 Return skips AI"),
                false};
    // Every other status gets the microphone and the Listening title, but with the spinner row and
    // the local-transcription text and no accessory.
    default:
        return {StatusIcon::microphone,
                BrandPalette::sky(),
                QStringLiteral("Listening"),
                HeaderAccessory::none,
                false,
                transcribingLocally,
                false};
    }
}

bool showsLiveText(AppStatus::Kind status, const QString& liveText) {
    // Text made only of whitespace counts as empty, so it never adds the live line to the card.
    return status == AppStatus::Kind::recording && !liveText.trimmed().isEmpty();
}

QString liveTextTail(const QString& text, const std::function<double(const QString&)>& widthOf,
                     double width) {
    // simplified collapses each run of whitespace, newlines included, to one space, so the split
    // on a single space below yields the words.
    const QString simplified = text.simplified();
    if (widthOf(simplified) <= width)
        return simplified;
    const QString ellipsis = QStringLiteral("\u2026");
    const QStringList words = simplified.split(QLatin1Char(' '));
    QString tail;
    // Words are added from the last one backwards while the ellipsis plus the growing tail still
    // fits. The first word that overflows stops the loop, so the tail is always a run of words
    // that ends at the last word.
    for (qsizetype index = words.size() - 1; index >= 0; --index) {
        const QString longer =
            tail.isEmpty() ? words[index] : words[index] + QLatin1Char(' ') + tail;
        if (widthOf(ellipsis + longer) > width)
            break;
        tail = longer;
    }
    if (!tail.isEmpty())
        return ellipsis + tail;
    // One long word: as many of its last characters as fit.
    QString last = words.last();
    // Leading characters are dropped one at a time. If not even one character fits, only the
    // ellipsis is returned.
    while (!last.isEmpty() && widthOf(ellipsis + last) > width)
        last.remove(0, 1);
    return ellipsis + last;
}

QRect cardRect(int cardHeightPx) {
    // The window's height always includes the live-text line: 22 + 112 + 22 + 40 = 196, with its
    // bottom at 156. A card without the line therefore sits lower inside the same window.
    const int windowHeight =
        cardShadowMargins.top() + cardHeight + liveTextLineHeight + cardShadowMargins.bottom();
    const int bottom = windowHeight - cardShadowMargins.bottom();
    // cardRect(112) is 380×112 at (28, 44). With the live line, cardRect(134) starts at y 22,
    // directly under the top margin.
    return QRect(cardShadowMargins.left(), bottom - cardHeightPx, cardWidth, cardHeightPx);
}

QRect restingWindowGeometry(const std::optional<QRect>& availableGeometry) {
    // 436 × 196 pixels with the header's margins.
    const QSize windowSize(cardWidth + cardShadowMargins.left() + cardShadowMargins.right(),
                           cardShadowMargins.top() + cardHeight + liveTextLineHeight +
                               cardShadowMargins.bottom());
    if (!availableGeometry)
        return QRect(QPoint(0, 0), windowSize);
    const QRect& area = *availableGeometry;
    // The card's bottom edge is the last row of the card; the area's bottom() is its last row.
    const int cardBottom = area.bottom() - restingDistanceFromBottom;
    const int windowBottom = cardBottom + cardShadowMargins.bottom();
    // For an area of 1920×1080 at the origin: the card's left edge is 770 and its bottom row 1019,
    // the window's bottom row is 1059, and the window's top-left corner is (742, 864).
    const int cardLeft = area.left() + (area.width() - cardWidth) / 2;
    return QRect(
        QPoint(cardLeft - cardShadowMargins.left(), windowBottom - windowSize.height() + 1),
        windowSize);
}

QRect placedWindowGeometry(const QRect& availableGeometry, QPoint displacement) {
    const QRect window = restingWindowGeometry(availableGeometry).translated(displacement);
    // The card is measured at its tallest, with the live-text line, so it stays inside the area
    // whichever height it shows later.
    const QRect card = cardRect(cardHeight + liveTextLineHeight).translated(window.topLeft());
    // Right and bottom first, so that an area smaller than the card keeps its top left corner.
    QPoint shift;
    // The card is first pulled left by however far it passes the right edge, then pushed right if
    // that leaves it past the left edge. When the area is narrower than the card, the second step
    // wins and the card's left edge meets the area's. The vertical axis works the same way.
    shift.rx() = std::min(0, availableGeometry.right() - card.right());
    shift.rx() += std::max(0, availableGeometry.left() - (card.left() + shift.x()));
    shift.ry() = std::min(0, availableGeometry.bottom() - card.bottom());
    shift.ry() += std::max(0, availableGeometry.top() - (card.top() + shift.y()));
    return window.translated(shift);
}

QPoint displacementFromRest(const QRect& availableGeometry, QPoint windowPosition) {
    return windowPosition - restingWindowGeometry(availableGeometry).topLeft();
}

int workScreen(const QList<QRect>& screens, const std::optional<QRect>& focusedWindow,
               const std::optional<QPoint>& pointer, int primary) {
    // The largest overlap wins. Ties keep the lower index, because only a strictly larger area
    // replaces the best. A focused window that overlaps no screen leaves best at -1 and falls
    // through to the pointer.
    if (focusedWindow) {
        int best = -1;
        long long bestArea = 0;
        for (int i = 0; i < screens.size(); ++i) {
            const QRect overlap = screens[i].intersected(*focusedWindow);
            // The area is computed in long long so that large rectangles cannot overflow int.
            const long long area = overlap.isEmpty() ? 0 : 1LL * overlap.width() * overlap.height();
            if (area > bestArea) {
                best = i;
                bestArea = area;
            }
        }
        if (best >= 0)
            return best;
    }
    if (pointer)
        for (int i = 0; i < screens.size(); ++i)
            if (screens[i].contains(*pointer))
                return i;
    // Also the result for an empty screens list.
    return primary;
}

QRect cardInputRect(const QRect& cardRect, double cardOffset) {
    // lround rounds halves away from zero: an offset of 4.5 moves the rectangle 5 pixels down, and
    // -4.5 moves it 5 pixels up.
    return cardRect.translated(0, int(std::lround(cardOffset)));
}

QString cancelToolTip() {
    return QStringLiteral("Cancel recording (Esc)");
}

QString useLocalTitle() {
    return QStringLiteral("Use Local  \u21b5");
}

QString useLocalToolTip() {
    return QStringLiteral("Skip AI polish and paste the local transcript");
}

} // namespace parlino::overlay
