import QtQuick
import QtQuick.Shapes

// A rounded rectangle as a shape, for fills a Rectangle cannot draw (diagonal gradients).
Shape {
    id: shape

    property real radius: 0
    property alias fillGradient: path.fillGradient
    property alias fillColor: path.fillColor
    property alias strokeColor: path.strokeColor
    property alias strokeWidth: path.strokeWidth

    antialiasing: true

    ShapePath {
        id: path
        strokeWidth: 0
        strokeColor: "transparent"
        // Inset by half the stroke so that the stroke lies inside the edge.
        readonly property real i: Math.max(strokeWidth, 0) / 2
        readonly property real w: shape.width - i
        readonly property real h: shape.height - i
        readonly property real r: Math.max(0, Math.min(shape.radius - i, (w - i) / 2, (h - i) / 2))
        startX: i + r
        startY: i
        PathLine { x: path.w - path.r; y: path.i }
        PathArc { x: path.w; y: path.i + path.r; radiusX: path.r; radiusY: path.r }
        PathLine { x: path.w; y: path.h - path.r }
        PathArc { x: path.w - path.r; y: path.h; radiusX: path.r; radiusY: path.r }
        PathLine { x: path.i + path.r; y: path.h }
        PathArc { x: path.i; y: path.h - path.r; radiusX: path.r; radiusY: path.r }
        PathLine { x: path.i; y: path.i + path.r }
        PathArc { x: path.i + path.r; y: path.i; radiusX: path.r; radiusY: path.r }
    }
}
