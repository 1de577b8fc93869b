import QtQuick
import QtQuick.Layouts
import Parlino

// The processing-mode choice of the tray panel: "Finish" and the two choices, Local and AI
// Polish, in one row; under it, when AI Polish cannot run, the reason. Everything it shows comes
// from `model` (a CloudPolishViewModel); it only lays out. Each time it comes on screen it asks
// the model to read the allowance marker again.
ColumnLayout {
    id: control

    required property QtObject model

    spacing: 5
    Layout.fillWidth: true

    // On screen: visible in a window that is shown. Each time this turns true the allowance
    // marker is read again.
    readonly property bool onScreen: visible && Window.visibility !== Window.Hidden
    onOnScreenChanged: if (onScreen) control.model.appeared()

    Item {
        objectName: "processingModeRow"
        Layout.fillWidth: true
        implicitHeight: row.implicitHeight + 10

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Qt.rgba(0, 0, 0, 0.14)
            border.width: 0.7
            border.color: Qt.rgba(1, 1, 1, 0.08)
        }

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.margins: 5
            spacing: 4

            Text {
                Layout.leftMargin: 4
                text: "FINISH"
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.56)
                font.pixelSize: 10
                font.bold: true
                font.letterSpacing: 0.8
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }

            ModeButton {
                objectName: "localChoice"
                title: "Local"
                symbol: "laptop"
                selected: control.model.localSelected
                accessibleValue: control.model.localAccessibilityValue
                onActivated: control.model.chooseLocal()
            }
            ModeButton {
                objectName: "aiPolishChoice"
                title: control.model.aiPolishTitle
                symbol: control.model.aiPolishSymbol
                selected: control.model.aiPolishSelected
                busy: control.model.aiPolishBusy
                enabled: !control.model.aiPolishDisabled
                accessibleValue: control.model.aiPolishAccessibilityValue
                onActivated: control.model.chooseAiPolish()
            }
        }
    }

    Text {
        objectName: "processingModeUnavailable"
        visible: text.length > 0
        Layout.fillWidth: true
        Layout.leftMargin: 6
        Layout.rightMargin: 6
        text: control.model.unavailableText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Qt.rgba(1, 1, 1, 0.56)
        font.pixelSize: 10
        font.weight: Font.Medium
    }

    // One choice: a symbol (a spinner while busy) and a title on the sky-to-mint gradient when
    // selected, bare otherwise; drawn faded while disabled.
    component ModeButton: Item {
        id: button

        property string title
        property string symbol
        property bool selected: false
        property bool busy: false
        property string accessibleValue
        signal activated()

        implicitWidth: label.implicitWidth + 18
        implicitHeight: label.implicitHeight + 12
        opacity: enabled ? 1 : 0.58

        // The choice's value, "Selected" or "Not selected", is read out as its description.
        Accessible.role: Accessible.Button
        Accessible.name: button.title
        Accessible.description: button.accessibleValue
        Accessible.checkable: true
        Accessible.checked: button.selected
        Accessible.onPressAction: if (button.enabled) button.activated()

        Rectangle {
            anchors.fill: parent
            radius: 8
            color: area.containsMouse && !button.selected && button.enabled
                   ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
        }
        // The selection fades in and out with a short, slightly damped ease (the mode change's
        // spring: response 0.25 s, damping 0.85).
        Rectangle {
            objectName: "selectionFill"
            anchors.fill: parent
            radius: 8
            opacity: button.selected ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(Brand.sky.r, Brand.sky.g, Brand.sky.b, 0.9) }
                GradientStop { position: 1; color: Qt.rgba(Brand.mint.r, Brand.mint.g, Brand.mint.b, 0.72) }
            }
        }

        Row {
            id: label
            anchors.centerIn: parent
            spacing: 5
            readonly property color tint: button.selected ? "white" : Qt.rgba(1, 1, 1, 0.56)

            Spinner {
                visible: button.busy
                width: 11
                height: 11
                anchors.verticalCenter: parent.verticalCenter
                color: label.tint
            }
            PanelSymbol {
                visible: !button.busy
                anchors.verticalCenter: parent.verticalCenter
                name: button.symbol
                size: 11
                color: label.tint
                cutoutColor: Qt.rgba(0.08, 0.1, 0.13, 1)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.title
                textFormat: Text.PlainText
                color: label.tint
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
        }

        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            enabled: button.enabled
            cursorShape: Qt.PointingHandCursor
            onClicked: button.activated()
        }
    }
}
