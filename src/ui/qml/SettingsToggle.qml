import QtQuick
import QtQuick.Layouts
import Parlino

// A labelled switch: the label on the leading side, the switch on the trailing side. `checked`
// shows the bound value; a click emits `toggled` with the new value and leaves storing it to the
// owner, whose property then comes back through the binding.
Item {
    id: toggle

    property string text
    property bool checked: false
    signal toggled(bool checked)

    Layout.fillWidth: true
    implicitHeight: Math.max(label.implicitHeight, track.height) + 2
    opacity: enabled ? 1 : 0.45

    Text {
        id: label
        anchors.left: parent.left
        anchors.right: track.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: toggle.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Qt.rgba(1, 1, 1, 0.92)
        font.pixelSize: 13
    }

    Rectangle {
        id: track
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 34
        height: 20
        radius: height / 2
        color: toggle.checked ? Brand.sky : Qt.rgba(1, 1, 1, 0.16)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, toggle.checked ? 0.0 : 0.10)
        Behavior on color { ColorAnimation { duration: 140 } }

        Rectangle {
            width: 16
            height: 16
            radius: 8
            y: 2
            x: toggle.checked ? track.width - width - 2 : 2
            color: "white"
            Behavior on x { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: toggle.toggled(!toggle.checked)
    }

    Accessible.role: Accessible.CheckBox
    Accessible.name: toggle.text
    Accessible.checked: toggle.checked
}
