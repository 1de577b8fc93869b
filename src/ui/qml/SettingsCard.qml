import QtQuick
import QtQuick.Layouts

// A card of the settings window: an optional title (15 bold) over a column of its content, inset
// by 13 on a translucent plate with corners of radius 14 and a thin light inner border.
Item {
    id: card

    property string title: ""
    property real spacing: 10
    default property alias content: column.data

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 26

    Rectangle {
        anchors.fill: parent
        radius: 14
        // A light veil over the window's background stands for the desktop's translucent material.
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.075) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.05) }
        }
        border.width: 0.8
        border.color: Qt.rgba(1, 1, 1, 0.28)
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 13
        spacing: card.spacing

        Text {
            visible: card.title !== ""
            text: card.title
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.92)
            font.pixelSize: 15
            font.bold: true
        }
    }
}
