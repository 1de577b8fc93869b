import QtQuick
import Parlino

// A small push button in one of three looks: "bordered" (a light plate), "prominent" (filled
// with `tint`) and "borderless" (only its label). Its label is plain text, optionally led by a
// PanelSymbol.
Rectangle {
    id: button

    property string text
    property string look: "bordered"
    property color tint: "#0a84ff"
    property color labelColor: look === "borderless" ? Qt.rgba(1, 1, 1, 0.55) : "white"
    property string symbol: ""
    property real fontSize: 11.5
    property int fontWeight: Font.Medium
    readonly property bool hovered: area.containsMouse
    readonly property bool pressed: area.pressed

    signal clicked()

    implicitHeight: look === "borderless" ? label.implicitHeight + 4 : 23
    implicitWidth: content.implicitWidth + (look === "borderless" ? 2 : 20)
    radius: 6
    color: {
        if (look === "prominent")
            return pressed ? Qt.darker(tint, 1.18) : hovered ? Qt.lighter(tint, 1.08) : tint;
        if (look === "bordered")
            return Qt.rgba(1, 1, 1, pressed ? 0.22 : hovered ? 0.17 : 0.11);
        return "transparent";
    }
    border.width: look === "bordered" ? 1 : 0
    border.color: Qt.rgba(1, 1, 1, 0.07)
    Behavior on color { ColorAnimation { duration: 110 } }

    // A faint top highlight, as bordered controls have on dark desktops.
    Rectangle {
        visible: button.look !== "borderless"
        anchors.fill: parent
        radius: parent.radius
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.10) }
            GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.0) }
        }
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 5

        PanelSymbol {
            visible: button.symbol !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: button.symbol
            size: button.fontSize + 1
            color: button.labelColor
            cutoutColor: button.tint
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            textFormat: Text.PlainText
            color: button.labelColor
            opacity: button.look === "borderless" && button.hovered ? 0.8 : 1
            font.pixelSize: button.fontSize
            font.weight: button.fontWeight
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }

    Accessible.role: Accessible.Button
    Accessible.name: button.text
    Accessible.onPressAction: button.clicked()
}
