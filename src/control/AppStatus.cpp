/*
 * Builds and renders the controller's status values. The factory functions pair a Kind with a
 * model name, an error message or no text, and the accessors return that text only for the kinds
 * that carry it. displayText turns a status into its user-facing line, using downloadPercent for a
 * download's truncated percentage. kindName gives the enum's key name through Qt's meta-enum.
 */
#include "control/AppStatus.h"

#include <QMetaEnum>

#include <array>
#include <charconv>
#include <cmath>

namespace parlino {

// Reads the percent from decimal digits rather than multiplying. For example, 0.29 prints as
// "0.29" and gives 29, while 0.29 * 100.0 is 28.999999999999996 and would truncate to 28. NaN,
// zero and negative values give 0, and 1.0 or more gives 100.
int downloadPercent(double progress) {
    if (!std::isfinite(progress) || progress <= 0.0)
        return 0;
    if (progress >= 1.0)
        return 100;
    // The shortest fixed-point form that reads back as `progress` ("0.29", "0.0484"). Its first
    // two decimals are the percent, truncated as a person reading the value would truncate it.
    // The smallest double needs about 330 characters in fixed form.
    std::array<char, 400> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), progress,
                                      std::chars_format::fixed);
    // If the formatting fails, it falls back to the multiply-and-truncate result.
    if (result.ec != std::errc())
        return static_cast<int>(progress * 100.0);
    const std::string_view text(digits.data(), result.ptr);
    // 0 < progress < 1, so the form is "0." followed by at least one digit.
    const auto digitAt = [&](std::size_t index) {
        // Missing digits count as zero, so "0.5" gives 5 * 10 + 0 = 50.
        return index < text.size() ? text[index] - '0' : 0;
    };
    return digitAt(2) * 10 + digitAt(3);
}

AppStatus::AppStatus(Kind kind, QString text, double progress)
    : m_kind(kind)
    , m_text(std::move(text))
    , m_progress(progress) {}

AppStatus AppStatus::needsModelDownload(QString modelName) {
    return {Kind::needsModelDownload, std::move(modelName)};
}

AppStatus AppStatus::loadingModel(QString modelName) {
    return {Kind::loadingModel, std::move(modelName)};
}

AppStatus AppStatus::downloading(QString modelName, double progress) {
    // A non-finite progress is stored as 0, which displayText shows without a percent.
    return {Kind::downloading, std::move(modelName), std::isfinite(progress) ? progress : 0.0};
}

AppStatus AppStatus::ready(QString modelName) {
    return {Kind::ready, std::move(modelName)};
}

AppStatus AppStatus::error(QString message) {
    return {Kind::error, std::move(message)};
}

AppStatus AppStatus::plain(Kind kind) {
    // Only kinds after error in the enum order are built without text; the assert checks this in
    // debug builds alone.
    Q_ASSERT(kind > Kind::error);
    return {kind, {}};
}

// Returns the model name for the four model kinds, and an empty string for errors and plain kinds.
QString AppStatus::name() const {
    switch (m_kind) {
    case Kind::needsModelDownload:
    case Kind::loadingModel:
    case Kind::downloading:
    case Kind::ready:
        return m_text;
    default:
        return {};
    }
}

QString AppStatus::message() const {
    return m_kind == Kind::error ? m_text : QString();
}

QString AppStatus::displayText() const {
    switch (m_kind) {
    case Kind::needsModelDownload:
        return QStringLiteral("Ready to download ") + m_text;
    case Kind::loadingModel:
        return QStringLiteral("Finalizing ") + m_text + QStringLiteral("...");
    case Kind::downloading:
        // A progress of zero shows no "0%"; the text just ends in "...".
        if (m_progress > 0.0)
            return QStringLiteral("Downloading ") + m_text + QStringLiteral("... ") +
                   QString::number(downloadPercent(m_progress)) + QLatin1Char('%');
        return QStringLiteral("Downloading ") + m_text + QStringLiteral("...");
    case Kind::ready:
        return QStringLiteral("Ready to transcribe");
    case Kind::error:
        return QStringLiteral("Error: ") + m_text;
    case Kind::starting:
        return QStringLiteral("Preparing Parlino...");
    case Kind::needsAccessibility:
        return QStringLiteral("Keyboard access is required");
    case Kind::needsMicrophone:
        return QStringLiteral("Microphone access is denied");
    case Kind::noInputDevice:
        return QStringLiteral("No microphone found");
    case Kind::recording:
        return QStringLiteral("Listening...");
    case Kind::finishing:
        return QStringLiteral("Finalizing...");
    case Kind::refining:
        return QStringLiteral("Polishing...");
    case Kind::cancelled:
        return QStringLiteral("Recording cancelled");
    case Kind::noSpeech:
        return QStringLiteral("No speech was detected");
    case Kind::recovered:
        return QStringLiteral("Recovered your last recording \u2014 copied to clipboard");
    }
    return {};
}

QString AppStatus::kindName(Kind kind) {
    return QString::fromLatin1(QMetaEnum::fromType<Kind>().valueToKey(static_cast<int>(kind)));
}

} // namespace parlino
