import QtQuick
import QtQuick.Layouts
import Parlino

// The General tab: the AI Polish card, App Behavior, Updates, Microphone, Permissions.
SettingsScrollPage {
    id: tab

    required property QtObject general
    required property QtObject cloudPolish
    required property QtObject settings
    property QtObject updateChecker: null

    readonly property color secondaryText: Qt.rgba(1, 1, 1, 0.56)

    CloudCleanupSettingsCard {
        objectName: "cloudCleanupCard"
        model: tab.cloudPolish
    }

    SettingsCard {
        objectName: "appBehaviorCard"
        title: "App Behavior"

        SettingsToggle {
            objectName: "launchAtLoginToggle"
            text: "Launch at login"
            checked: tab.settings.launchAtLogin
            onToggled: (value) => tab.settings.launchAtLogin = value
        }
        RowLayout {
            objectName: "launchAtLoginError"
            visible: tab.settings.launchAtLoginError !== ""
            Layout.fillWidth: true
            spacing: 6
            PanelSymbol { name: "warning"; color: "#ffd60a"; size: 12; Layout.alignment: Qt.AlignTop }
            TextEdit {
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: tab.settings.launchAtLoginError
                color: tab.secondaryText
                font.pixelSize: 11
                font.weight: Font.Medium
            }
        }
        SettingsToggle {
            objectName: "skipSilenceToggle"
            text: "Skip silence in recordings"
            checked: tab.settings.skipSilence
            onToggled: (value) => tab.settings.skipSilence = value
        }
        SettingsCaption { text: "Strips silent segments so only speech is transcribed. Applies to batch models." }
        SettingsToggle {
            objectName: "foregroundVoiceToggle"
            text: "Focus on foreground voice"
            checked: tab.settings.foregroundVoiceIsolation
            onToggled: (value) => tab.settings.foregroundVoiceIsolation = value
        }
        SettingsCaption { text: "Retries an empty transcription with nearby-speech isolation. Untouched audio is always used first so quiet words are preserved." }
        SettingsToggle {
            objectName: "removeFillerWordsToggle"
            text: "Remove filler words"
            checked: tab.settings.removeFillerWords
            onToggled: (value) => tab.settings.removeFillerWords = value
        }
        SettingsCaption { text: "Removes common hesitation sounds like um, uh, em, and am before pasting." }
        SettingsToggle {
            objectName: "pauseSystemAudioToggle"
            text: "Pause system audio while recording"
            checked: tab.settings.pauseSystemAudio
            onToggled: (value) => tab.settings.pauseSystemAudio = value
        }
        SettingsCaption {
            objectName: "pauseMediaCaption"
            text: tab.general.texts.pauseMediaCaption
        }
        SettingsPicker {
            objectName: "pasteModePicker"
            text: "Paste method"
            options: tab.general.pasteModeTitles
            currentIndex: tab.general.pasteModeIndex
            onChosen: (index) => tab.general.choosePasteMode(index)
        }
        SettingsCaption {
            objectName: "pasteModeCaption"
            text: tab.general.pasteModeCaption
        }
        SettingsPicker {
            objectName: "languagePicker"
            text: "Transcription language"
            enabled: tab.general.languagePickerEnabled
            options: tab.general.languageOptions.map(option => option.name)
            currentIndex: tab.general.languageIndex
            onChosen: (index) => tab.general.chooseLanguage(index)
        }
        SettingsCaption {
            objectName: "languageCaption"
            text: tab.general.languageDescription
        }
    }

    SettingsCard {
        objectName: "updatesCard"
        visible: tab.updateChecker !== null
        title: "Updates"


        SettingsToggle {
            objectName: "automaticUpdatesToggle"
            text: "Check for updates automatically"
            enabled: tab.updateChecker !== null && tab.general.isUpdateToggleEnabled(tab.updateChecker.canCheck)
            checked: tab.updateChecker !== null
                     && tab.general.showsUpdateToggleOn(tab.updateChecker.automaticallyChecksForUpdates,
                                                        tab.updateChecker.canCheck)
            onToggled: (value) => tab.updateChecker.automaticallyChecksForUpdates = value
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Spinner {
                objectName: "updateSpinner"
                visible: tab.updateChecker !== null && tab.general.showsUpdateSpinner(tab.updateChecker.stateName)
                implicitWidth: 12
                implicitHeight: 12
                color: tab.secondaryText
            }
            TextEdit {
                objectName: "updateStatusLine"
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: tab.updateChecker
                      ? tab.general.updateStatusLine(tab.updateChecker.stateName,
                                                     tab.updateChecker.availableVersion,
                                                     tab.updateChecker.failureMessage,
                                                     tab.updateChecker.canCheck)
                      : ""
                color: tab.secondaryText
                font.pixelSize: 11
                font.weight: Font.Medium
            }
        }
        Row {
            spacing: 8
            PanelButton {
                objectName: "checkNowButton"
                text: "Check Now"
                enabled: tab.updateChecker !== null
                         && tab.general.isCheckNowEnabled(tab.updateChecker.stateName, tab.updateChecker.canCheck)
                opacity: enabled ? 1 : 0.45
                fontSize: 12
                onClicked: tab.updateChecker.checkNow()
            }
            PanelButton {
                objectName: "installUpdateButton"
                visible: tab.updateChecker !== null && tab.general.showsInstallUpdate(tab.updateChecker.stateName)
                text: "Install Update"
                look: "prominent"
                tint: Brand.mint
                labelColor: Brand.ink
                fontSize: 12
                onClicked: tab.updateChecker.openDownload()
            }
        }
    }

    SettingsCard {
        objectName: "microphoneCard"
        title: "Microphone"

        SettingsPicker {
            objectName: "microphonePicker"
            text: "Input Device"
            options: tab.general.microphoneOptions.map(option => option.name)
            currentIndex: tab.general.microphoneIndex
            onChosen: (index) => tab.general.chooseMicrophone(index)
            onPopupOpenChanged: if (popupOpen) tab.general.microphonePickerShown()
        }
        RowLayout {
            objectName: "noMicrophoneWarning"
            visible: tab.general.showsNoMicrophoneWarning
            Layout.fillWidth: true
            spacing: 6
            PanelSymbol { name: "warning"; color: "#ffd60a"; size: 12 }
            Text {
                Layout.fillWidth: true
                text: tab.general.texts.noMicrophoneWarning
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: tab.secondaryText
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
    }

    SettingsCard {
        objectName: "permissionsCard"
        title: "Permissions"

        Text {
            Layout.fillWidth: true
            text: tab.general.texts.permissionsIntro
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: tab.secondaryText
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        Row {
            spacing: 8
            PanelButton {
                objectName: "keyboardAccessButton"
                visible: tab.general.showsKeyboardAccessButton
                text: tab.general.texts.keyboardAccessButton
                symbol: "keyboard"
                look: "prominent"
                tint: Brand.sky
                fontSize: 12
                onClicked: tab.general.requestKeyboardAccess()
            }
            PanelButton {
                objectName: "soundSettingsButton"
                visible: tab.general.showsSoundSettingsButton
                text: tab.general.texts.soundSettingsButton
                fontSize: 12
                onClicked: tab.general.openSoundSettings()
            }
        }
        SettingsCaption {
            objectName: "keyboardAccessMessage"
            visible: text !== ""
            text: tab.general.keyboardAccessMessage
            color: tab.general.keyboardAccessFailed ? "#ff6961" : Brand.mint
        }
    }
}
