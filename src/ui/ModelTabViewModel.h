#pragma once

#include "control/AppStatus.h"
#include "ui/SettingsOperations.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>

namespace parlino {

class AppSettings;
class AppState;

// What the settings window's Model tab binds to: the catalogue's models with their engine badges,
// the selected one, its mode caption, the controller's status with its dot, progress and button,
// and whether the attribution of the transducer models shows.
//
// A model is chosen through chooseModel: it is stored, the language is brought in line with it and
// the controller loads it from disk. While a recording or its stop runs a choice is refused (the
// recording keeps its model) and the refusal's message shows.
//
// Main thread only. Holds the controller and the settings weakly.
class ModelTabViewModel final : public QObject {
    Q_OBJECT

    // Each model as {id, name, badge}, in catalogue order.
    Q_PROPERTY(QVariantList modelOptions READ modelOptions CONSTANT)
    Q_PROPERTY(int modelIndex READ modelIndex NOTIFY selectedModelChanged)
    Q_PROPERTY(QString modeCaption READ modeCaption NOTIFY selectedModelChanged)
    Q_PROPERTY(bool showsAcknowledgments READ showsAcknowledgments NOTIFY selectedModelChanged)
    Q_PROPERTY(bool modelPickerEnabled READ modelPickerEnabled NOTIFY recordingChanged)
    // Why a model cannot be chosen now; empty when it can.
    Q_PROPERTY(QString choiceRefusal READ choiceRefusal NOTIFY recordingChanged)

    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY statusChanged)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY statusChanged)
    Q_PROPERTY(bool progressIndeterminate READ progressIndeterminate NOTIFY statusChanged)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY statusChanged)
    Q_PROPERTY(bool showsDownloadButton READ showsDownloadButton NOTIFY statusChanged)
    // The yellow form of the button (a model to download) rather than the plain one (an error).
    Q_PROPERTY(bool downloadButtonTinted READ downloadButtonTinted NOTIFY statusChanged)

    Q_PROPERTY(QString setupTip READ setupTip CONSTANT)
    Q_PROPERTY(QString acknowledgmentsText READ acknowledgmentsText CONSTANT)
    Q_PROPERTY(QString licenceURL READ licenceURL CONSTANT)
    Q_PROPERTY(QString modelCardURL READ modelCardURL CONSTANT)

public:
    // `normalizeLanguage` brings the stored language in line with the selected model (the General
    // tab's operation).
    ModelTabViewModel(AppState& appState, AppSettings& settings, SettingsOperations operations,
                      std::function<void()> normalizeLanguage, QObject* parent = nullptr);

    QVariantList modelOptions() const;
    int modelIndex() const;
    QString modeCaption() const;
    bool showsAcknowledgments() const;
    bool modelPickerEnabled() const;
    QString choiceRefusal() const;

    QString statusText() const;
    QColor statusColor() const;
    bool showsProgress() const;
    bool progressIndeterminate() const;
    double progressValue() const;
    bool showsDownloadButton() const;
    bool downloadButtonTinted() const;

    QString setupTip() const;
    QString acknowledgmentsText() const;
    QString licenceURL() const;
    QString modelCardURL() const;

    // Chooses the model at `index`; false when the choice is refused (or the index is outside
    // the catalogue). Choosing the model already selected changes nothing.
    Q_INVOKABLE bool chooseModel(int index);
    // "Download and Activate".
    Q_INVOKABLE void downloadAndActivate();

Q_SIGNALS:
    void selectedModelChanged();
    void recordingChanged();
    void statusChanged();

private:
    AppStatus status() const;

    QPointer<AppState> m_appState;
    QPointer<AppSettings> m_settings;
    SettingsOperations m_operations;
    std::function<void()> m_normalizeLanguage;
};

} // namespace parlino
