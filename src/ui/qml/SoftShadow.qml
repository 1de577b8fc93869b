import QtQuick

// A soft shadow around a rounded rectangle of this item's size: rings of falling opacity drawn
// outside the shape, so a translucent shape above it stays clean; `filled` also fills the shape
// itself, for a shadow offset from an opaque shape. Works on every scene graph backend (no
// shader effects).
Item {
    id: shadow

    property real radius: 0
    property color color: "black"
    // Opacity of the ring next to the shape, and how far the shadow reaches, in pixels.
    property real strength: 0.3
    property real reach: 16
    property bool filled: false
    readonly property int rings: 8

    Rectangle {
        anchors.fill: parent
        visible: shadow.filled
        radius: shadow.radius
        color: Qt.rgba(shadow.color.r, shadow.color.g, shadow.color.b, shadow.strength)
    }

    Repeater {
        model: shadow.rings
        Rectangle {
            readonly property real step: shadow.reach / shadow.rings
            readonly property real outset: (index + 1) * step
            x: -outset
            y: -outset
            width: shadow.width + 2 * outset
            height: shadow.height + 2 * outset
            radius: shadow.radius + outset
            color: "transparent"
            border.width: step
            border.color: Qt.rgba(shadow.color.r, shadow.color.g, shadow.color.b,
                                  shadow.strength * Math.pow(1 - (index + 0.5) / shadow.rings, 2))
        }
    }
}
