import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Parlino

// The recording overlay's card: a header with the status icon, title and the status's controls,
// and below it the level meter while recording or a spinner with a short reassurance otherwise.
// Everything it shows comes from `card` (a RecordingOverlayViewModel); it only lays out.
Item {
    id: root

    required property QtObject card

    Item {
        id: cardItem
        objectName: "card"
        x: root.card.cardRect.x
        y: root.card.cardRect.y + root.card.cardOffset
        width: root.card.cardRect.width
        height: root.card.cardRect.height
        opacity: root.card.cardOpacity

        SoftShadow {
            anchors.fill: parent
            radius: 14
            color: "black"
            strength: 0.32
            reach: 18
        }

        RoundedRectShape {
            objectName: "cardBackground"
            anchors.fill: parent
            radius: 14
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: cardItem.width; y2: cardItem.height
                GradientStop {
                    position: 0
                    color: Qt.tint(Qt.rgba(0.12, 0.12, 0.12, 0.97),
                                   Qt.rgba(Brand.sky.r, Brand.sky.g, Brand.sky.b, 0.16))
                }
                GradientStop { position: 1; color: Qt.rgba(0.12, 0.12, 0.12, 0.97) }
            }
        }
        RoundedRectShape {
            anchors.fill: parent
            radius: 14
            fillColor: "transparent"
            strokeColor: Qt.rgba(1, 1, 1, 0.45)
            strokeWidth: 0.8
        }

        // Dragging the card's background moves the card; the controls above it take their own
        // presses.
        MouseArea {
            objectName: "dragArea"
            anchors.fill: parent
            onPressed: root.card.backgroundPressed()
            onReleased: root.card.backgroundReleased()
            onCanceled: root.card.backgroundReleased()
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            spacing: 8

            RowLayout {
                id: header
                Layout.fillWidth: true
                Layout.leftMargin: 6
                Layout.rightMargin: 4
                spacing: 8

                OverlayIcon {
                    id: statusIcon
                    objectName: "statusIcon"
                    name: root.card.iconName
                    color: root.card.accentColor
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 22
                    Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.InOutQuad } }

                    SequentialAnimation on scale {
                        running: root.card.iconPulses
                        loops: Animation.Infinite
                        NumberAnimation { from: 1.0; to: 1.15; duration: 600; easing.type: Easing.InOutQuad }
                        NumberAnimation { from: 1.15; to: 1.0; duration: 600; easing.type: Easing.InOutQuad }
                        onRunningChanged: if (!running) statusIcon.scale = 1.0
                    }
                }

                Text {
                    objectName: "titleText"
                    text: root.card.title
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }

                Item { Layout.fillWidth: true }

                Text {
                    objectName: "elapsedText"
                    visible: root.card.showsTimerAndCancel
                    text: root.card.elapsedText
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 16
                    font.family: "monospace"
                    font.weight: Font.DemiBold
                }

                Item {
                    id: cancelButton
                    objectName: "cancelButton"
                    visible: root.card.showsTimerAndCancel
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 22

                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: Qt.rgba(1, 1, 1, cancelArea.containsMouse ? 0.9 : 0.7)
                        Behavior on color { ColorAnimation { duration: 120 } }
                    }
                    Shape {
                        anchors.fill: parent
                        antialiasing: true
                        ShapePath {
                            strokeWidth: 2
                            strokeColor: Qt.rgba(0.12, 0.12, 0.12, 1)
                            capStyle: ShapePath.RoundCap
                            fillColor: "transparent"
                            PathSvg { path: "M7.5 7.5 L14.5 14.5 M14.5 7.5 L7.5 14.5" }
                        }
                    }
                    MouseArea {
                        id: cancelArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.card.cancelRecording()
                    }
                    OverlayToolTip {
                        visible: cancelArea.containsMouse
                        text: root.card.cancelToolTip
                    }
                }

                Rectangle {
                    id: useLocalButton
                    objectName: "useLocalButton"
                    visible: root.card.showsUseLocal
                    implicitWidth: useLocalLabel.implicitWidth + 18
                    implicitHeight: useLocalLabel.implicitHeight + 10
                    radius: height / 2
                    color: Qt.rgba(Brand.sky.r, Brand.sky.g, Brand.sky.b,
                                   useLocalArea.containsMouse ? 0.95 : 0.75)
                    Behavior on color { ColorAnimation { duration: 120 } }

                    Text {
                        id: useLocalLabel
                        anchors.centerIn: parent
                        text: root.card.useLocalTitle
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 11
                        font.bold: true
                    }
                    MouseArea {
                        id: useLocalArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.card.useLocalText()
                    }
                    OverlayToolTip {
                        visible: useLocalArea.containsMouse
                        text: root.card.useLocalToolTip
                    }
                }
            }

            Item {
                id: lowerRow
                Layout.fillWidth: true
                Layout.preferredHeight: 52

                WaveformView {
                    objectName: "levelMeter"
                    anchors.fill: parent
                    anchors.leftMargin: 24
                    anchors.rightMargin: 24
                    visible: opacity > 0
                    opacity: root.card.showsLevelMeter ? 1 : 0
                    scale: root.card.showsLevelMeter ? 1 : 0.98
                    barHeights: root.card.levelBarHeights
                    Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
                    Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
                }

                Row {
                    objectName: "progressRow"
                    anchors.centerIn: parent
                    spacing: 9
                    visible: opacity > 0
                    opacity: root.card.showsLevelMeter ? 0 : 1
                    scale: root.card.showsLevelMeter ? 0.98 : 1
                    Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
                    Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }

                    Spinner {
                        objectName: "spinner"
                        anchors.verticalCenter: parent.verticalCenter
                        color: root.card.accentColor
                        width: 14
                        height: 14
                    }
                    Text {
                        objectName: "lowerText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, lowerRow.width - 40)
                        text: root.card.lowerText
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Qt.rgba(1, 1, 1, 0.72)
                        font.pixelSize: 11
                        font.weight: Font.Medium
                    }
                }
            }

            Text {
                objectName: "liveText"
                visible: root.card.showsLiveText
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: root.card.liveText
                textFormat: Text.PlainText
                // The newest words matter most: the view model keeps those that fit; a font
                // that measures wider than the application's still loses the beginning.
                elide: Text.ElideLeft
                maximumLineCount: 1
                horizontalAlignment: Text.AlignHCenter
                color: Qt.rgba(1, 1, 1, 0.85)
                font.pixelSize: 12
            }
        }
    }
}
