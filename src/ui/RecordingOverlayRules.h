#pragma once

#include "control/AppStatus.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// What the recording overlay shows, decided here so that the views only bind and lay out.
namespace parlino::overlay {

// The level meter always has this many bars; the newest level is the rightmost.
inline constexpr int levelBarCount = 30;
inline constexpr double levelBarMaxHeight = 48.0; // for a level of 1
inline constexpr double levelBarMinHeight = 4.0;

// The card's size while it shows no live text, and the extra height of the live-text line.
inline constexpr int cardWidth = 380;
inline constexpr int cardHeight = 112;
inline constexpr int liveTextLineHeight = 22;
// Room around the card inside its window for the shadow and the rise and sink of the fades.
inline constexpr QMargins cardShadowMargins{28, 22, 28, 40};
// The card's bottom edge rests this far above the bottom of the screen's available area.
inline constexpr int restingDistanceFromBottom = 60;

// The card rises this far while it fades in, and sinks this far while it fades out.
inline constexpr double fadeInRise = 10.0;
inline constexpr double fadeOutSink = 8.0;
inline constexpr std::chrono::milliseconds fadeInDuration{220};
inline constexpr std::chrono::milliseconds fadeOutDuration{160};

// Exactly levelBarCount values: the last levelBarCount of `levels`, or, when there are fewer, as
// many zeros as are missing followed by all of them.
QList<float> normalizedLevels(const QList<float>& levels);

// The height in pixels of a bar showing `level`: the larger of level × 48 and 4. Levels are taken
// as 0...1; a level outside that range is clamped and a non-finite one is taken as 0, so that a
// bar never leaves the meter's row.
double levelBarHeight(float level);

// The heights of the levelBarCount bars for the controller's `audioLevels`, leftmost first.
QList<double> levelBarHeights(const QList<float>& audioLevels);

// The elapsed-time text "%d:%02d": whole minutes unpadded, seconds two digits. Whole seconds are
// truncated toward zero; a negative duration shows 0:00.
QString elapsedTimeText(std::chrono::milliseconds elapsed);

enum class StatusIcon { microphone, magnifier, sparkles };
enum class HeaderAccessory { timerAndCancel, useLocal, none };

// The card's content for one controller status.
struct Presentation {
    StatusIcon icon;
    QColor accent; // the icon's and the spinner's colour
    QString title;
    HeaderAccessory accessory;
    // The lower row: the level meter, or a spinner with `lowerText`.
    bool showsLevelMeter;
    QString lowerText;
    bool iconPulses;

    friend bool operator==(const Presentation&, const Presentation&) = default;
};

Presentation presentationFor(AppStatus::Kind status);

// The live-path transcript line shows while recording and there is text to show.
bool showsLiveText(AppStatus::Kind status, const QString& liveText);

// The live-text line's room: the card's width less its margins of 16 on each side, in pixels.
inline constexpr int liveTextWidth = cardWidth - 2 * 16;
// The newest words of `text` that fit in `width` as one line (`widthOf` measures a text in the
// line's font): the whole text when it fits, else "…" and the longest run of whole words from its
// end that fits after it. A last word that fits on its own nowhere is cut inside, from its start.
QString liveTextTail(const QString& text, const std::function<double(const QString&)>& widthOf,
                     double width);

// The card's rectangle inside a window of the given card height (window = card + margins).
QRect cardRect(int cardHeightPx);
// The window's resting geometry: the card centred horizontally in `availableGeometry`, its bottom
// edge restingDistanceFromBottom above the area's bottom. The window always has room for the card
// with its live-text line; the card is anchored to the bottom of the window. Without a screen
// (no available geometry) the window sits at the origin.
QRect restingWindowGeometry(const std::optional<QRect>& availableGeometry);

// Where the window goes on a screen whose available area is `availableGeometry` when the user
// has dragged the card `displacement` away from its resting place (no drag: 0, 0): the resting
// geometry moved by it, then moved back as little as needed for the card, with its live-text
// line, to lie inside the area (a smaller screen than the one of the drag pulls it in).
QRect placedWindowGeometry(const QRect& availableGeometry, QPoint displacement);
// How far a window at `windowPosition` lies from its resting place in `availableGeometry`.
QPoint displacementFromRest(const QRect& availableGeometry, QPoint windowPosition);

// The screen the user works on, as an index into `screens` (their geometries): the one the
// focused window overlaps most; without a focused window, or one on no screen, the one holding
// the pointer; else `primary`.
int workScreen(const QList<QRect>& screens, const std::optional<QRect>& focusedWindow,
               const std::optional<QPoint>& pointer, int primary);

// The part of the window that takes the mouse: the card where it is drawn now, its rectangle
// moved down by `cardOffset` (the fades' rise and sink) to the nearest whole pixel. The rest of
// the window is the card's clear surroundings, which let clicks through to the windows beneath.
QRect cardInputRect(const QRect& cardRect, double cardOffset);

// Texts of the card's controls.
QString cancelToolTip();
QString useLocalTitle();
QString useLocalToolTip();

} // namespace parlino::overlay
