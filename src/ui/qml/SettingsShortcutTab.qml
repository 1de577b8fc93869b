import QtQuick
import QtQuick.Layouts
import Parlino

// The Shortcut tab: the stored shortcut on its plate with the capture hint and, while another
// application holds it, a notice under it; and the capture, reset and keyboard-access buttons.
SettingsScrollPage {
    id: tab

    required property QtObject shortcut

    readonly property color secondaryText: Qt.rgba(1, 1, 1, 0.56)

    SettingsCard {
        objectName: "shortcutCard"
        title: "Recording Shortcut"

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Rectangle {
                objectName: "shortcutPlate"
                implicitWidth: plateText.implicitWidth + 24
                implicitHeight: plateText.implicitHeight + 14
                radius: 10
                color: Qt.rgba(1, 1, 1, 0.10)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.14)
                Text {
                    id: plateText
                    objectName: "shortcutPlateText"
                    anchors.centerIn: parent
                    text: tab.shortcut.hotkeyDisplayName
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 20
                    font.bold: true
                }
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "captureHint"
                visible: tab.shortcut.isCapturing
                Layout.maximumWidth: 250
                horizontalAlignment: Text.AlignRight
                text: tab.shortcut.captureHint
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: tab.shortcut.captureHintEmphasised ? Brand.sky : "#ff6961"
                font.pixelSize: tab.shortcut.captureHintEmphasised ? 13 : 12
                font.weight: tab.shortcut.captureHintEmphasised ? Font.Bold : Font.DemiBold
            }
        }
        RowLayout {
            objectName: "takenNotice"
            visible: tab.shortcut.takenNotice !== ""
            Layout.fillWidth: true
            spacing: 6
            PanelSymbol {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 1
                name: "warning"
                color: "#ffd60a"
                size: 12
            }
            Text {
                objectName: "takenNoticeText"
                Layout.fillWidth: true
                text: tab.shortcut.takenNotice
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Qt.rgba(1, 1, 1, 0.82)
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
    }

    SettingsCard {
        objectName: "actionsCard"

        Text {
            Layout.fillWidth: true
            text: tab.shortcut.shortcutBehavior
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: tab.secondaryText
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        Row {
            spacing: 8
            PanelButton {
                objectName: "captureButton"
                text: tab.shortcut.captureButtonText
                look: "prominent"
                tint: tab.shortcut.isCapturing ? "#ff453a" : Brand.sky
                enabled: tab.shortcut.captureEnabled
                opacity: enabled ? 1 : 0.45
                fontSize: 12
                onClicked: tab.shortcut.toggleCapture()
            }
            PanelButton {
                objectName: "resetButton"
                text: "Reset to Default"
                fontSize: 12
                onClicked: tab.shortcut.resetToDefault()
            }
            PanelButton {
                objectName: "requestKeyboardAccessButton"
                visible: tab.shortcut.showsKeyboardAccessButton
                enabled: tab.shortcut.keyboardAccessEnabled
                opacity: enabled ? 1 : 0.45
                text: tab.shortcut.keyboardAccessButtonText
                fontSize: 12
                onClicked: tab.shortcut.requestKeyboardAccess()
            }
        }
        SettingsCaption {
            objectName: "shortcutNote"
            visible: text !== ""
            text: tab.shortcut.note
            color: tab.shortcut.noteIsError ? "#ff6961" : tab.secondaryText
        }
    }
}
