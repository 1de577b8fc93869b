import QtQuick
import QtQuick.Layouts
import Parlino

// The AI Polish card of the settings window's General tab: the switch with its description, the
// privacy note with the remaining allowance, the notice while the month's allowance is used up,
// what is missing when AI Polish cannot run, and the account key's field. Everything it shows
// comes from `model` (a CloudPolishViewModel); it only lays out. The key is never shown back:
// the field is cleared once the key is handed over, and the card says only that a key is stored.
// Each time it comes on screen it asks the model to read the allowance marker again.
Item {
    id: card

    required property QtObject model

    readonly property color secondaryText: Qt.rgba(1, 1, 1, 0.56)

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 26
    Layout.fillWidth: true

    // On screen: visible in a window that is shown. Each time this turns true the allowance
    // marker is read again.
    readonly property bool onScreen: visible && Window.visibility !== Window.Hidden
    onOnScreenChanged: if (onScreen) card.model.appeared()

    Rectangle {
        anchors.fill: parent
        radius: 14
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.085) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.055) }
        }
        border.width: 0.8
        border.color: Qt.rgba(1, 1, 1, 0.28)
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 13
        spacing: 10

        // Header: the tile, the title and description, the switch.
        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Rectangle {
                implicitWidth: 32
                implicitHeight: 32
                radius: 9
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Brand.sky }
                    GradientStop { position: 1; color: Brand.mint }
                }
                PanelSymbol {
                    anchors.centerIn: parent
                    name: "sparkles"
                    size: 16
                    color: "white"
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    text: "AI Polish"
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.92)
                    font.pixelSize: 15
                    font.bold: true
                }
                Text {
                    Layout.fillWidth: true
                    text: "Cleans false starts, repetition, grammar, and formatting."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: card.secondaryText
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
            }
            Item {
                id: toggle
                objectName: "cloudCleanupSwitch"
                readonly property bool checked: card.model.switchOn
                visible: card.model.showsSwitch
                enabled: card.model.switchEnabled
                implicitWidth: 38
                implicitHeight: 22
                opacity: enabled ? 1 : 0.5

                Accessible.role: Accessible.CheckBox
                Accessible.name: "AI Polish"
                Accessible.checkable: true
                Accessible.checked: toggle.checked
                Accessible.onToggleAction: if (toggle.enabled) card.model.setSwitch(!toggle.checked)
                Accessible.onPressAction: if (toggle.enabled) card.model.setSwitch(!toggle.checked)

                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: toggle.checked ? Brand.mint : Qt.rgba(1, 1, 1, 0.16)
                    Behavior on color { ColorAnimation { duration: 200 } }
                }
                Rectangle {
                    width: 18
                    height: 18
                    radius: 9
                    y: 2
                    x: toggle.checked ? toggle.width - width - 2 : 2
                    color: "white"
                    Behavior on x { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: toggle.enabled
                    cursorShape: Qt.PointingHandCursor
                    onClicked: card.model.setSwitch(!toggle.checked)
                }
            }
        }

        // Privacy note and the remaining allowance, the symbol beside the note's first line.
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            PanelSymbol {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: Math.max(0, (privacyNote.font.pixelSize * 1.3 - size) / 2)
                name: "lockShield"
                size: 11
                color: card.secondaryText
            }
            Text {
                id: privacyNote
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                text: "Only text is sent after local transcription. Audio stays on this computer."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: card.secondaryText
                font.pixelSize: 10
                font.weight: Font.Medium
            }
            Text {
                objectName: "allowanceText"
                Layout.alignment: Qt.AlignTop
                visible: text.length > 0
                text: card.model.allowanceText
                textFormat: Text.PlainText
                color: Brand.mint
                font.pixelSize: 10
                font.weight: Font.Medium
            }
        }

        // While the month's allowance is used up.
        RowLayout {
            objectName: "quotaNotice"
            visible: card.model.showsQuotaNotice
            spacing: 6
            PanelSymbol {
                name: "exclamationCircle"
                size: 12
                color: "#ff9f0a"
                cutoutColor: Qt.rgba(0.1, 0.12, 0.15, 1)
            }
            Text {
                text: "Quota reached. AI Polish resets next month."
                textFormat: Text.PlainText
                color: "#ff9f0a"
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
        }

        // What is missing when AI Polish cannot run.
        Text {
            objectName: "unavailableText"
            visible: text.length > 0
            Layout.fillWidth: true
            text: card.model.unavailableText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: card.model.unavailableWarns ? "#ff9f0a" : card.secondaryText
            font.pixelSize: 11
            font.weight: card.model.unavailableWarns ? Font.DemiBold : Font.Medium
        }

        // The account key.
        ColumnLayout {
            objectName: "accountKeySection"
            visible: card.model.canEditAccountKey
            Layout.fillWidth: true
            spacing: 6

            Text {
                objectName: "accountKeyText"
                Layout.fillWidth: true
                text: card.model.accountKeyText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: card.model.accountKeySessionOnly ? "#ff9f0a" : card.secondaryText
                font.pixelSize: 10
                font.weight: Font.Medium
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                Rectangle {
                    visible: !card.model.hasAccountKey
                    Layout.fillWidth: true
                    implicitHeight: 24
                    radius: 6
                    color: Qt.rgba(0, 0, 0, 0.22)
                    border.width: 1
                    border.color: keyField.activeFocus ? Qt.rgba(Brand.sky.r, Brand.sky.g, Brand.sky.b, 0.8)
                                                        : Qt.rgba(1, 1, 1, 0.12)
                    TextInput {
                        id: keyField
                        objectName: "accountKeyField"
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        verticalAlignment: TextInput.AlignVCenter
                        echoMode: TextInput.Password
                        passwordCharacter: "•"
                        color: "white"
                        selectionColor: Brand.sky
                        font.pixelSize: 11
                        clip: true
                        enabled: !card.model.keyBusy
                        Accessible.name: "Account key"
                        onAccepted: saveButton.clicked()
                    }
                    Text {
                        anchors.fill: keyField
                        verticalAlignment: Text.AlignVCenter
                        visible: keyField.length === 0
                        text: "Account key"
                        textFormat: Text.PlainText
                        color: Qt.rgba(1, 1, 1, 0.32)
                        font.pixelSize: 11
                    }
                }
                PanelButton {
                    id: saveButton
                    objectName: "saveAccountKeyButton"
                    visible: !card.model.hasAccountKey
                    text: "Save"
                    look: "prominent"
                    tint: Brand.sky
                    enabled: keyField.length > 0 && !card.model.keyBusy
                    opacity: enabled ? 1 : 0.5
                    onClicked: {
                        if (!enabled)
                            return;
                        card.model.saveAccountKey(keyField.text);
                        keyField.clear();
                    }
                }
                Item { visible: card.model.hasAccountKey; Layout.fillWidth: true }
                PanelButton {
                    objectName: "removeAccountKeyButton"
                    visible: card.model.hasAccountKey
                    text: "Remove Key"
                    enabled: !card.model.keyBusy
                    onClicked: card.model.removeAccountKey()
                }
            }
        }
    }
}
