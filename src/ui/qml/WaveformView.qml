import QtQuick
import Parlino

// The level meter: one capsule per height in `barHeights`, the newest at the right, centred
// vertically in a row of fixed height. The heights come from the controller's levels, already
// turned into pixels.
Item {
    id: waveform

    property var barHeights: []
    readonly property int barCount: barHeights.length
    readonly property real spacing: 2

    implicitHeight: 52

    Row {
        anchors.fill: parent
        spacing: waveform.spacing
        Repeater {
            model: waveform.barCount
            Rectangle {
                objectName: "levelBar"
                anchors.verticalCenter: parent.verticalCenter
                width: (waveform.width - waveform.spacing * (waveform.barCount - 1))
                       / waveform.barCount
                height: waveform.barHeights[index]
                radius: Math.min(width, height) / 2
                Behavior on height { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
                gradient: Gradient {
                    GradientStop { position: 0.0; color: Qt.rgba(Brand.coral.r, Brand.coral.g, Brand.coral.b, 0.9) }
                    GradientStop { position: 0.5; color: Brand.mint }
                    GradientStop { position: 1.0; color: Brand.sky }
                }
            }
        }
    }
}
