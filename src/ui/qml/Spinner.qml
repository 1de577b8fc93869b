import QtQuick
import QtQuick.Shapes

// A small spinning arc in `color`.
Item {
    id: spinner

    property color color: "white"

    implicitWidth: 16
    implicitHeight: 16

    Shape {
        anchors.fill: parent
        antialiasing: true
        ShapePath {
            strokeWidth: 2
            strokeColor: Qt.rgba(spinner.color.r, spinner.color.g, spinner.color.b, 0.25)
            fillColor: "transparent"
            PathAngleArc {
                centerX: spinner.width / 2; centerY: spinner.height / 2
                radiusX: spinner.width / 2 - 1.5; radiusY: spinner.height / 2 - 1.5
                startAngle: 0; sweepAngle: 360
            }
        }
        ShapePath {
            strokeWidth: 2
            strokeColor: spinner.color
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: spinner.width / 2; centerY: spinner.height / 2
                radiusX: spinner.width / 2 - 1.5; radiusY: spinner.height / 2 - 1.5
                startAngle: -90; sweepAngle: 100
            }
        }
        RotationAnimator on rotation {
            from: 0; to: 360; duration: 900
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
}
