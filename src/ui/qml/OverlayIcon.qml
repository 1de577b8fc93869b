import QtQuick
import QtQuick.Shapes

// The overlay's status and control symbols, drawn on a 24-unit grid: "microphone",
// "magnifier" (lines of text under a magnifying glass) and "sparkles".
Item {
    id: icon

    property string name: "microphone"
    property color color: "white"

    implicitWidth: 22
    implicitHeight: 22

    Shape {
        width: 24
        height: 24
        scale: Math.min(icon.width, icon.height) / 24
        transformOrigin: Item.TopLeft
        antialiasing: true

        // Filled parts.
        ShapePath {
            strokeWidth: 0
            strokeColor: "transparent"
            fillColor: icon.color
            PathSvg {
                path: icon.name === "microphone"
                      ? "M12 2.5 C13.9 2.5 15.2 3.9 15.2 5.8 L15.2 11 C15.2 12.9 13.9 14.3 12 14.3 "
                        + "C10.1 14.3 8.8 12.9 8.8 11 L8.8 5.8 C8.8 3.9 10.1 2.5 12 2.5 Z"
                      : icon.name === "sparkles"
                        ? "M9.5 5 Q10.4 12.6 17.5 13.5 Q10.4 14.4 9.5 22 Q8.6 14.4 1.5 13.5 "
                          + "Q8.6 12.6 9.5 5 Z "
                          + "M18.5 1.5 Q18.9 5.1 22.5 5.5 Q18.9 5.9 18.5 9.5 Q18.1 5.9 14.5 5.5 "
                          + "Q18.1 5.1 18.5 1.5 Z "
                          + "M19 14.5 Q19.3 17.2 22 17.5 Q19.3 17.8 19 20.5 Q18.7 17.8 16 17.5 "
                          + "Q18.7 17.2 19 14.5 Z"
                        : ""
            }
        }
        // Stroked parts.
        ShapePath {
            strokeWidth: 1.9
            strokeColor: icon.color
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg {
                path: icon.name === "microphone"
                      ? "M6 11 C6 14.6 8.7 17.2 12 17.2 C15.3 17.2 18 14.6 18 11 "
                        + "M12 17.2 L12 21 M8.8 21 L15.2 21"
                      : icon.name === "magnifier"
                        ? "M3 5 L14 5 M3 9.5 L9 9.5 M3 14 L7.5 14 "
                          + "M15 8.5 C17.5 8.5 19.5 10.5 19.5 13 C19.5 15.5 17.5 17.5 15 17.5 "
                          + "C12.5 17.5 10.5 15.5 10.5 13 C10.5 10.5 12.5 8.5 15 8.5 Z "
                          + "M18.3 16.3 L21.5 19.5"
                        : ""
            }
        }
    }
}
