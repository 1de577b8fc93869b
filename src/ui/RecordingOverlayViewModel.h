#pragma once

#include "common/Cancellation.h"
#include "common/Clock.h"
#include "control/AppStatus.h"

#include <QColor>
#include <QList>
#include <QObject>

#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>

namespace parlino {

class AppState;

// What one recording overlay card binds to: the controller's state turned into the card's texts,
// colours and bar heights by the rules of RecordingOverlayRules.h, the elapsed time since the card
// was built, the card's fade (driven by its panel), and the card's two actions.
//
// Main thread only. Holds the controller weakly: a card that outlives it shows its last state and
// its actions do nothing.
class RecordingOverlayViewModel final : public QObject {
    Q_OBJECT

    Q_PROPERTY(QString iconName READ iconName NOTIFY presentationChanged)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY presentationChanged)
    Q_PROPERTY(QString title READ title NOTIFY presentationChanged)
    Q_PROPERTY(bool showsTimerAndCancel READ showsTimerAndCancel NOTIFY presentationChanged)
    Q_PROPERTY(bool showsUseLocal READ showsUseLocal NOTIFY presentationChanged)
    Q_PROPERTY(bool showsLevelMeter READ showsLevelMeter NOTIFY presentationChanged)
    Q_PROPERTY(QString lowerText READ lowerText NOTIFY presentationChanged)
    Q_PROPERTY(bool iconPulses READ iconPulses NOTIFY presentationChanged)

    Q_PROPERTY(QList<double> levelBarHeights READ levelBarHeights NOTIFY levelBarHeightsChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged)
    Q_PROPERTY(QString liveText READ liveText NOTIFY liveTextChanged)
    Q_PROPERTY(bool showsLiveText READ showsLiveText NOTIFY liveTextChanged)
    Q_PROPERTY(int cardHeight READ cardHeight NOTIFY liveTextChanged)
    // Where the card sits in its window (the window leaves room for the shadow and the fades).
    Q_PROPERTY(QRect cardRect READ cardRect NOTIFY liveTextChanged)

    // The fade: opacity 0...1 and the card's downward offset in pixels.
    Q_PROPERTY(double cardOpacity READ cardOpacity WRITE setCardOpacity NOTIFY cardOpacityChanged)
    Q_PROPERTY(double cardOffset READ cardOffset WRITE setCardOffset NOTIFY cardOffsetChanged)

    Q_PROPERTY(QString cancelToolTip READ cancelToolTip CONSTANT)
    Q_PROPERTY(QString useLocalTitle READ useLocalTitle CONSTANT)
    Q_PROPERTY(QString useLocalToolTip READ useLocalToolTip CONSTANT)

public:
    // The elapsed time counts from now on `clock`, refreshed at each whole second.
    // Measures a text in the live line's font, in pixels.
    using TextWidth = std::function<double(const QString&)>;
    // The live line's font: the application font at 12 pixels. Needs a QGuiApplication.
    static TextWidth liveLineFontWidth();

    // `liveLineWidthOf` chooses the live text's words that fit on the card's line.
    RecordingOverlayViewModel(AppState& appState, Clock& clock, TextWidth liveLineWidthOf,
                              QObject* parent = nullptr);
    ~RecordingOverlayViewModel() override;

    QString iconName() const;
    QColor accentColor() const;
    QString title() const;
    bool showsTimerAndCancel() const;
    bool showsUseLocal() const;
    bool showsLevelMeter() const;
    QString lowerText() const;
    bool iconPulses() const;

    QList<double> levelBarHeights() const { return m_levelBarHeights; }
    QString elapsedText() const { return m_elapsedText; }
    QString liveText() const { return m_liveText; }
    bool showsLiveText() const;
    int cardHeight() const;
    QRect cardRect() const;

    double cardOpacity() const { return m_cardOpacity; }
    void setCardOpacity(double value);
    double cardOffset() const { return m_cardOffset; }
    void setCardOffset(double value);

    QString cancelToolTip() const;
    QString useLocalTitle() const;
    QString useLocalToolTip() const;

    // The cancel button: the controller's forceStop, in a main-thread task.
    Q_INVOKABLE void cancelRecording();
    // The Use Local button: the controller's skipCurrentCloudPolish.
    Q_INVOKABLE void useLocalText();

Q_SIGNALS:
    void presentationChanged();
    void levelBarHeightsChanged();
    void elapsedTextChanged();
    void liveTextChanged();
    void cardOpacityChanged();
    void cardOffsetChanged();

    // The card's background (not one of its controls) was pressed, and that press ended (released
    // or cancelled). Emitted by the view; the panel moves the window with the pointer meanwhile.
    void backgroundPressed();
    void backgroundReleased();

private:
    void readStatus();
    void readLevels();
    void readLiveText();
    // The newest words of `text` that fit on the card's live line.
    QString lineOfLiveText(const QString& text) const;
    void updateElapsedText();
    QCoro::Task<> tickEverySecond();

    TextWidth m_liveLineWidthOf;
    QPointer<AppState> m_appState;
    Clock& m_clock;
    Clock::TimePoint m_start;
    CancellationSource m_alive; // cancelled when this object goes

    AppStatus::Kind m_status = AppStatus::Kind::recording;
    QList<double> m_levelBarHeights;
    QString m_elapsedText;
    QString m_liveText;
    bool m_showsLiveText = false;
    double m_cardOpacity = 0.0;
    double m_cardOffset = 0.0;
};

} // namespace parlino
