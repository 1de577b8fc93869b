#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

namespace parlino {

// The controller's status: what the status line shows and which operations may start. A value
// type; two values are equal when they are the same case with equal payloads.
class AppStatus {
    Q_GADGET
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(double progress READ progress CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString displayText READ displayText CONSTANT)

public:
    // In declared order. The first five carry a payload: a model name (needsModelDownload,
    // loadingModel, ready), a model name and a progress (downloading), or a message (error).
    enum class Kind {
        needsModelDownload,
        loadingModel,
        downloading,
        ready,
        error,
        starting,
        needsAccessibility,
        needsMicrophone,
        noInputDevice,
        recording,
        finishing,
        refining,
        cancelled,
        noSpeech,
        recovered,
    };
    Q_ENUM(Kind)

    // `starting`: the value before the first model load decides.
    AppStatus() = default;

    static AppStatus needsModelDownload(QString modelName);
    static AppStatus loadingModel(QString modelName);
    // `progress` is the completed fraction, 0...1. A non-finite value is taken as 0 (no percent).
    static AppStatus downloading(QString modelName, double progress);
    static AppStatus ready(QString modelName);
    static AppStatus error(QString message);
    static AppStatus plain(Kind kind); // one of the cases without payload

    Kind kind() const { return m_kind; }
    // The model name of needsModelDownload, loadingModel, downloading and ready; else empty.
    QString name() const;
    // The fraction of downloading; else 0.
    double progress() const { return m_progress; }
    // The message of error; else empty.
    QString message() const;
    // The user-visible status line.
    QString displayText() const;

    friend bool operator==(const AppStatus& a, const AppStatus& b) {
        return a.m_kind == b.m_kind && a.m_text == b.m_text && a.m_progress == b.m_progress;
    }

    // The enumerator's name, e.g. "noSpeech".
    static QString kindName(Kind kind);

private:
    AppStatus(Kind kind, QString text, double progress = 0.0);

    Kind m_kind = Kind::starting;
    QString m_text; // the name or the message, by case
    double m_progress = 0.0;
};

// The percent shown for a download progress: the integer part of progress × 100, taken from the
// progress's shortest decimal form so that 0.29 gives 29 (the binary product is 28.999…).
// Progress at or above 1 gives 100; at or below 0, and non-finite, gives 0.
int downloadPercent(double progress);

} // namespace parlino

Q_DECLARE_METATYPE(parlino::AppStatus)
