/*
 * Implements the Model tab's bindings by reading the settings and the controller afresh on each
 * getter call and mapping the values through the settings:: and panel:: rules, so the three
 * forwarded signals are enough for QML to refresh. When a weak pointer has gone, getters fall back
 * to -1, empty text, false or a default AppStatus. chooseModel and downloadAndActivate are the
 * only writers; each first checks the same refusal or button rule the view shows, then hands the
 * load to postToMainThread.
 */
#include "ui/ModelTabViewModel.h"

#include "common/Logging.h"
#include "common/MainThread.h"
#include "control/AppSettings.h"
#include "control/AppState.h"
#include "ui/MenuBarPanelRules.h"
#include "ui/SettingsRules.h"

#include <algorithm>

namespace parlino {

ModelTabViewModel::ModelTabViewModel(AppState& appState, AppSettings& settings,
                                     SettingsOperations operations,
                                     std::function<void()> normalizeLanguage, QObject* parent)
    : QObject(parent)
    , m_appState(&appState)
    , m_settings(&settings)
    , m_operations(std::move(operations))
    , m_normalizeLanguage(std::move(normalizeLanguage)) {
    // The forwarded signals carry no values: each one only makes QML call the getters again.
    // recordingChanged covers both modelPickerEnabled and choiceRefusal, since both derive from
    // isRecording.
    connect(&settings, &AppSettings::selectedModelChanged, this,
            &ModelTabViewModel::selectedModelChanged);
    connect(&appState, &AppState::statusChanged, this, &ModelTabViewModel::statusChanged);
    connect(&appState, &AppState::isRecordingChanged, this, &ModelTabViewModel::recordingChanged);
}

QVariantList ModelTabViewModel::modelOptions() const {
    QVariantList options;
    // Catalogue order is the index space shared with modelIndex and chooseModel: row i of this
    // list is the model that chooseModel(i) stores.
    for (const ModelInfo& info : AppSettings::availableModels())
        options.append(QVariantMap{{QStringLiteral("id"), info.id},
                                   {QStringLiteral("name"), info.name},
                                   {QStringLiteral("badge"), settings::engineBadge(info.id)}});
    return options;
}

int ModelTabViewModel::modelIndex() const {
    if (!m_settings)
        return -1;
    const auto& models = AppSettings::availableModels();
    // Gives -1 both when the settings are gone and when the stored id is not in the catalogue, so
    // the picker shows no selection; with catalogue [a, b, c] and b stored, the result is 1.
    const auto found = std::find_if(models.begin(), models.end(), [&](const ModelInfo& info) {
        return info.id == m_settings->selectedModel();
    });
    return found == models.end() ? -1 : int(found - models.begin());
}

QString ModelTabViewModel::modeCaption() const {
    return m_settings ? settings::modelModeCaption(m_settings->selectedModel()) : QString();
}

bool ModelTabViewModel::showsAcknowledgments() const {
    return m_settings && settings::showsAcknowledgments(m_settings->selectedModel());
}

bool ModelTabViewModel::modelPickerEnabled() const {
    // Enabled exactly when the refusal text is empty, so the flag and the shown message cannot
    // disagree.
    return choiceRefusal().isEmpty();
}

QString ModelTabViewModel::choiceRefusal() const {
    // A missing controller counts as not recording, so a choice is then allowed.
    return settings::modelChoiceRefusal(m_appState && m_appState->isRecording())
        .value_or(QString());
}

AppStatus ModelTabViewModel::status() const {
    return m_appState ? m_appState->status() : AppStatus();
}

QString ModelTabViewModel::statusText() const {
    return status().displayText();
}

QColor ModelTabViewModel::statusColor() const {
    return panel::colorOf(panel::statusColorFor(status().kind()));
}

bool ModelTabViewModel::showsProgress() const {
    return panel::progressLineFor(status()) != panel::ProgressLine::none;
}

bool ModelTabViewModel::progressIndeterminate() const {
    return panel::progressLineFor(status()) == panel::ProgressLine::indeterminate;
}

double ModelTabViewModel::progressValue() const {
    // One copy of the status is taken, so the line kind and the progress checked come from the
    // same status.
    const AppStatus current = status();
    // Clamped so a reported progress above 1 cannot overfill the bar: 1.03 gives 1.0, 0.4 stays
    // 0.4; any line other than determinate gives 0.
    return panel::progressLineFor(current) == panel::ProgressLine::determinate
               ? std::min(current.progress(), 1.0)
               : 0.0;
}

bool ModelTabViewModel::showsDownloadButton() const {
    // Hidden when no loadSelectedModel operation was supplied, so the button never shows with
    // nothing behind it.
    return m_operations.loadSelectedModel &&
           settings::modelStatusButtonFor(status().kind()) != settings::ModelStatusButton::none;
}

bool ModelTabViewModel::downloadButtonTinted() const {
    return settings::modelStatusButtonFor(status().kind()) ==
           settings::ModelStatusButton::downloadTinted;
}

QString ModelTabViewModel::setupTip() const {
    return settings::text::setupTip();
}

QString ModelTabViewModel::acknowledgmentsText() const {
    return settings::text::acknowledgmentsText();
}

QString ModelTabViewModel::licenceURL() const {
    return QStringLiteral("https://creativecommons.org/licenses/by/4.0/");
}

QString ModelTabViewModel::modelCardURL() const {
    return QStringLiteral("https://huggingface.co/nvidia/parakeet-tdt-0.6b-v3");
}

bool ModelTabViewModel::chooseModel(int index) {
    const auto& models = AppSettings::availableModels();
    // A bad index or missing settings is rejected before the refusal check, so only real choices
    // are logged as refused.
    if (!m_settings || index < 0 || index >= int(models.size()))
        return false;
    if (!modelPickerEnabled()) {
        qCInfo(lcAppState) << "Settings: model choice refused during a recording";
        return false;
    }
    const QString id = models.at(std::size_t(index)).id;
    // Re-choosing the current model reports success without storing, normalizing the language or
    // reloading.
    if (id == m_settings->selectedModel())
        return true;
    qCInfo(lcAppState) << "Settings: model" << id << "chosen";
    // The model is stored before normalizeLanguage runs so the language is matched to the new
    // model, and the load is posted last; both hooks are optional.
    m_settings->setSelectedModel(id);
    if (m_normalizeLanguage)
        m_normalizeLanguage();
    if (m_operations.loadModel)
        postToMainThread(m_operations.loadModel);
    return true;
}

void ModelTabViewModel::downloadAndActivate() {
    // Repeats the button's visibility test, so a press while no button should show, or with no
    // operation, does nothing.
    if (!showsDownloadButton())
        return;
    qCInfo(lcAppState) << "Settings: Download and Activate pressed";
    postToMainThread(m_operations.loadSelectedModel);
}

} // namespace parlino
