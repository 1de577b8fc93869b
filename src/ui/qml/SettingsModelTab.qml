import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Parlino

// The Model tab: the model picker with its mode caption, the controller's status with its
// download button and progress, the set-up tip and, for the transducer models, their attribution.
SettingsScrollPage {
    id: tab

    required property QtObject model

    readonly property color secondaryText: Qt.rgba(1, 1, 1, 0.56)

    SettingsCard {
        objectName: "modelCard"
        title: "Transcription Model"

        SettingsPicker {
            objectName: "modelPicker"
            text: "Model"
            enabled: tab.model.modelPickerEnabled
            options: tab.model.modelOptions.map(option => option.name)
            badges: tab.model.modelOptions.map(option => option.badge)
            currentIndex: tab.model.modelIndex
            onChosen: (index) => tab.model.chooseModel(index)
        }
        Text {
            objectName: "modeCaption"
            visible: text !== ""
            Layout.fillWidth: true
            text: tab.model.modeCaption
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: tab.secondaryText
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        RowLayout {
            objectName: "choiceRefusal"
            visible: tab.model.choiceRefusal !== ""
            Layout.fillWidth: true
            spacing: 6
            PanelSymbol { name: "warning"; color: "#ffd60a"; size: 12 }
            Text {
                Layout.fillWidth: true
                text: tab.model.choiceRefusal
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: tab.secondaryText
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
    }

    SettingsCard {
        objectName: "statusCard"

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Rectangle {
                objectName: "statusDot"
                Layout.preferredWidth: 9
                Layout.preferredHeight: 9
                radius: 4.5
                color: tab.model.statusColor
            }
            Text {
                objectName: "statusText"
                Layout.fillWidth: true
                text: tab.model.statusText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Qt.rgba(1, 1, 1, 0.92)
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
        }
        ProgressBar {
            id: bar
            objectName: "downloadProgress"
            visible: tab.model.showsProgress
            Layout.fillWidth: true
            from: 0
            to: 1
            value: tab.model.progressValue
            indeterminate: tab.model.progressIndeterminate
            background: Rectangle {
                implicitHeight: 5
                radius: 3
                color: Qt.rgba(1, 1, 1, 0.12)
            }
            contentItem: Item {
                implicitHeight: 5
                clip: true
                Rectangle {
                    visible: !bar.indeterminate
                    width: bar.visualPosition * parent.width
                    height: parent.height
                    radius: 3
                    color: Brand.sky
                }
                Rectangle {
                    id: sweep
                    visible: bar.indeterminate
                    width: parent.width * 0.3
                    height: parent.height
                    radius: 3
                    color: Brand.sky
                    NumberAnimation on x {
                        running: bar.indeterminate && bar.visible
                        loops: Animation.Infinite
                        from: -sweep.width
                        to: bar.width
                        duration: 1200
                    }
                }
            }
        }
        PanelButton {
            objectName: "downloadButton"
            visible: tab.model.showsDownloadButton
            text: "Download and Activate"
            look: "prominent"
            tint: tab.model.downloadButtonTinted ? "#ffd60a" : "#0a84ff"
            labelColor: tab.model.downloadButtonTinted ? "black" : "white"
            fontSize: 12
            onClicked: tab.model.downloadAndActivate()
        }
    }

    Text {
        objectName: "setupTip"
        Layout.fillWidth: true
        Layout.leftMargin: 2
        Layout.rightMargin: 2
        text: tab.model.setupTip
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: tab.secondaryText
        font.pixelSize: 12
        font.weight: Font.Medium
    }

    SettingsCard {
        objectName: "acknowledgmentsCard"
        visible: tab.model.showsAcknowledgments
        spacing: 6

        Text {
            text: "Acknowledgments"
            textFormat: Text.PlainText
            color: tab.secondaryText
            font.pixelSize: 12
            font.bold: true
        }
        Text {
            Layout.fillWidth: true
            text: tab.model.acknowledgmentsText
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: tab.secondaryText
            font.pixelSize: 11
            font.weight: Font.Medium
        }
        Row {
            spacing: 10
            Repeater {
                model: [
                    { name: "licenceLink", title: "CC-BY-4.0", url: tab.model.licenceURL },
                    { name: "modelCardLink", title: "Model card", url: tab.model.modelCardURL }
                ]
                delegate: Text {
                    required property var modelData
                    objectName: modelData.name
                    property string url: modelData.url
                    text: modelData.title
                    textFormat: Text.PlainText
                    color: Brand.sky
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    font.underline: linkArea.containsMouse
                    MouseArea {
                        id: linkArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: Qt.openUrlExternally(parent.url)
                    }
                }
            }
        }
    }
}
