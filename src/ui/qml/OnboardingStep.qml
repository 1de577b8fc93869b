import QtQuick
import QtQuick.Layouts
import Parlino

// One step of the welcome window: a card with the step's icon (its number in sky, or a green
// check mark once done), its title and "Enabled" when done; while not done, the instruction and
// the step's buttons (`content`) under it. A step that comes and goes (`shown`) fades in while
// rising from below, and fades out while sinking.
Item {
    id: step

    property int number: 1
    property string title
    property bool done: false
    property string doneText
    property string instruction
    property bool shown: true
    default property alias content: buttons.data

    readonly property color green: "#30d158"
    readonly property color secondaryText: Qt.rgba(1, 1, 1, 0.6)

    Layout.maximumWidth: 420
    Layout.fillWidth: true
    Layout.alignment: Qt.AlignHCenter
    implicitHeight: shown ? column.implicitHeight + 28 : 0
    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
    Behavior on implicitHeight { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
    transform: Translate {
        y: step.shown ? 0 : 16
        Behavior on y { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
    }

    Rectangle {
        anchors.fill: parent
        radius: 14
        // A light veil over the window's background stands for the desktop's thin material.
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.085) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.055) }
        }
        border.width: 0.8
        border.color: Qt.rgba(1, 1, 1, 0.28)
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 8

        RowLayout {
            spacing: 8
            Layout.fillWidth: true

            // The step's number, or a check mark once it is done.
            Rectangle {
                objectName: "stepIcon"
                property bool done: step.done
                implicitWidth: 18
                implicitHeight: 18
                radius: 9
                color: step.done ? step.green : Brand.sky
                Behavior on color { ColorAnimation { duration: 350 } }
                Text {
                    anchors.centerIn: parent
                    visible: !step.done
                    text: step.number
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 11
                    font.bold: true
                }
                PanelSymbol {
                    anchors.centerIn: parent
                    visible: step.done
                    name: "checkmark"
                    size: 12
                    color: "white"
                }
            }
            Text {
                objectName: "stepTitle"
                text: step.title
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.94)
                font.pixelSize: 15
                font.bold: true
            }
            // Always in the row, empty and clear while the step is not done. The row learns of a
            // child's `visible` only when the child's effective visibility changes: a label
            // that turned visible while its step was hidden (the microphone step on a first run)
            // was left out of the row and stayed at its start, over the check mark and the
            // title, once the step showed.
            Text {
                objectName: "stepDone"
                text: step.done ? step.doneText : ""
                opacity: step.done ? 1 : 0
                textFormat: Text.PlainText
                color: step.green
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
        }
        Text {
            objectName: "stepInstruction"
            visible: !step.done
            Layout.fillWidth: true
            text: step.instruction
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: step.secondaryText
            font.pixelSize: 13
            font.weight: Font.Medium
        }
        RowLayout {
            id: buttons
            visible: !step.done
            Layout.fillWidth: true
            spacing: 10
        }
    }
}
