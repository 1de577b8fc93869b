import QtQuick
import QtQuick.Layouts

// A caption of the settings window: 11 medium in the secondary colour, wrapping; plain text.
Text {
    Layout.fillWidth: true
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    color: Qt.rgba(1, 1, 1, 0.56)
    font.pixelSize: 11
    font.weight: Font.Medium
}
