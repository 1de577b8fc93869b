import QtQuick
import QtQuick.Shapes

// The panel's small symbols, drawn as shapes on a 16-unit grid so they look the same on every
// desktop and icon theme: "microphone", "xmarkCircle" (a filled disc with the cross cut out in
// `cutoutColor`), "xmark", "warning", "checkmark", "copy", "keyboard", "arrowDownCircle" (a
// filled disc with a downward arrow cut out in `cutoutColor`), "laptop", "sparkles" (three
// twinkling stars), "exclamationCircle" (a filled disc with the mark cut out), "lockShield".
Item {
    id: symbol

    property string name
    property color color: "white"
    property color cutoutColor: "black"
    property real size: 12

    implicitWidth: size
    implicitHeight: size

    Shape {
        width: 16
        height: 16
        antialiasing: true
        transform: Scale { xScale: symbol.size / 16; yScale: symbol.size / 16 }

        // Filled parts.
        ShapePath {
            strokeWidth: 0
            strokeColor: "transparent"
            fillColor: symbol.color
            PathSvg {
                path: {
                    switch (symbol.name) {
                    case "microphone": return "M6 3.5 A2 2 0 0 1 10 3.5 V7.5 A2 2 0 0 1 6 7.5 Z";
                    case "xmarkCircle": return "M1 8 A7 7 0 1 1 15 8 A7 7 0 1 1 1 8 Z";
                    case "arrowDownCircle": return "M1 8 A7 7 0 1 1 15 8 A7 7 0 1 1 1 8 Z";
                    case "warning": return "M8 1.6 Q8.7 1.6 9.1 2.3 L15 13 Q15.4 14 14.3 14 H1.7 Q0.6 14 1 13 L6.9 2.3 Q7.3 1.6 8 1.6 Z";
                    case "exclamationCircle": return "M1 8 A7 7 0 1 1 15 8 A7 7 0 1 1 1 8 Z";
                    case "sparkles": return "M6.5 2.5 Q7.2 6.8 11.5 7.5 Q7.2 8.2 6.5 12.5 Q5.8 8.2 1.5 7.5 Q5.8 6.8 6.5 2.5 Z M12.5 0.8 Q12.8 2.7 14.7 3 Q12.8 3.3 12.5 5.2 Q12.2 3.3 10.3 3 Q12.2 2.7 12.5 0.8 Z M12 10.2 Q12.3 12 14 12.3 Q12.3 12.6 12 14.4 Q11.7 12.6 10 12.3 Q11.7 12 12 10.2 Z";
                    default: return "";
                    }
                }
            }
        }
        // Strokes in the symbol's colour.
        ShapePath {
            strokeWidth: symbol.name === "checkmark" ? 1.9 : 1.4
            strokeColor: symbol.color
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg {
                path: {
                    switch (symbol.name) {
                    case "microphone": return "M3.6 7.8 Q3.6 12.1 8 12.1 Q12.4 12.1 12.4 7.8 M8 12.1 V14.6 M5.6 14.6 H10.4";
                    case "xmark": return "M4.5 4.5 L11.5 11.5 M11.5 4.5 L4.5 11.5";
                    case "checkmark": return "M3.2 8.6 L6.4 11.8 L12.8 4.4";
                    case "copy": return "M6.2 3.4 V3.2 Q6.2 2 7.4 2 H12.2 Q13.4 2 13.4 3.2 V9.6 Q13.4 10.8 12.2 10.8 H11.6 M3.8 5.2 H8.6 Q9.8 5.2 9.8 6.4 V12.8 Q9.8 14 8.6 14 H3.8 Q2.6 14 2.6 12.8 V6.4 Q2.6 5.2 3.8 5.2 Z";
                    case "keyboard": return "M2.5 3.8 H13.5 Q15 3.8 15 5.3 V10.7 Q15 12.2 13.5 12.2 H2.5 Q1 12.2 1 10.7 V5.3 Q1 3.8 2.5 3.8 Z M5.2 9.6 H10.8";
                    case "laptop": return "M3.4 3.4 H12.6 Q13.4 3.4 13.4 4.2 V10.4 H2.6 V4.2 Q2.6 3.4 3.4 3.4 Z M0.8 12.4 H15.2";
                    case "lockShield": return "M8 1.2 L13.6 3.2 V7.6 Q13.6 12.2 8 14.8 Q2.4 12.2 2.4 7.6 V3.2 Z M6.2 8 H9.8 V10.8 H6.2 Z M6.9 8 V6.9 A1.1 1.1 0 0 1 9.1 6.9 V8";
                    default: return "";
                    }
                }
            }
        }
        // Marks drawn over the filled parts: the cut-out cross, the exclamation mark, the keys.
        ShapePath {
            strokeWidth: symbol.name === "keyboard" ? 1.3 : 1.6
            joinStyle: ShapePath.RoundJoin
            strokeColor: symbol.name === "keyboard" ? symbol.color : symbol.cutoutColor
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathSvg {
                path: {
                    switch (symbol.name) {
                    case "xmarkCircle": return "M5.6 5.6 L10.4 10.4 M10.4 5.6 L5.6 10.4";
                    case "arrowDownCircle": return "M8 4.4 V11 M5.2 8.4 L8 11.2 L10.8 8.4";
                    case "warning": return "M8 5.6 V9.2 M8 11.6 V11.7";
                    case "exclamationCircle": return "M8 4.4 V8.8 M8 11.3 V11.4";
                    case "keyboard": return "M4 6.6 H4.1 M6.7 6.6 H6.8 M9.3 6.6 H9.4 M12 6.6 H12.1";
                    default: return "";
                    }
                }
            }
        }
    }
}
