import QtQuick
import QtQuick.Controls

// A tooltip in the overlay's dark style.
ToolTip {
    id: tip

    delay: 600
    padding: 6
    leftPadding: 9
    rightPadding: 9

    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.92)
        font.pixelSize: 11
    }
    background: Rectangle {
        radius: 6
        color: Qt.rgba(0.08, 0.09, 0.11, 0.96)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.18)
    }
}
