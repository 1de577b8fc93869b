import QtQuick
import QtQuick.Shapes
import Parlino

// Parlino's logo: a rounded tile in the sky-to-mint gradient with three white bars (lines of
// text) and a coral dot in its lower right corner. `isActive` raises it: it grows to 1.04 and
// both of its glows strengthen.
Item {
    id: mark

    property real size: 60
    property bool isActive: false

    width: size
    height: size
    scale: isActive ? 1.04 : 1.0
    Behavior on scale { NumberAnimation { duration: 350; easing.type: Easing.OutCubic } }

    SoftShadow {
        objectName: "logoGlow"
        anchors.fill: tile
        anchors.topMargin: 6
        anchors.bottomMargin: -6
        radius: tile.radius
        filled: true
        color: Brand.sky
        strength: mark.isActive ? 0.45 : 0.22
        reach: 0.14 * mark.size
        Behavior on strength { NumberAnimation { duration: 350 } }
    }

    RoundedRectShape {
        id: tile
        objectName: "logoTile"
        anchors.fill: parent
        radius: 0.28 * mark.size
        fillGradient: LinearGradient {
            x1: 0; y1: 0
            x2: mark.size; y2: mark.size
            GradientStop { position: 0; color: Brand.sky }
            GradientStop { position: 1; color: Brand.mint }
        }
    }

    Item {
        width: 0.72 * mark.size
        height: bars.height
        anchors.centerIn: parent
        Column {
            id: bars
            spacing: 0.09 * mark.size
            Repeater {
                model: [0.42, 0.62, 0.34]
                Rectangle {
                    objectName: "logoBar"
                    width: modelData * mark.size
                    height: 0.1 * mark.size
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, 0.95)
                }
            }
        }
    }

    Item {
        id: dot
        width: 0.18 * mark.size
        height: width
        x: mark.size / 2 + 0.29 * mark.size - width / 2
        y: mark.size / 2 + 0.29 * mark.size - height / 2
        SoftShadow {
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            radius: width / 2
            filled: true
            color: Brand.coral
            strength: mark.isActive ? 0.7 : 0.35
            reach: 0.1 * mark.size
        }
        Rectangle {
            objectName: "logoDot"
            anchors.fill: parent
            radius: width / 2
            color: Brand.coral
        }
    }
}
