import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Shapes
import Parlino

// The settings window's content: the header with the logo, the product name and the version, a
// divider, and the General, Model and Shortcut tabs. Everything it shows comes from the view
// models, the settings store and the update checker; it only lays out.
Item {
    id: root

    required property QtObject general
    required property QtObject modelTab
    required property QtObject shortcutTab
    required property QtObject settings
    // Null: no update checker, and no Updates card.
    property QtObject updateChecker: null

    readonly property color primaryText: Qt.rgba(1, 1, 1, 0.92)
    readonly property color secondaryText: Qt.rgba(1, 1, 1, 0.56)

    width: 560
    height: 520

    // Back to the General tab for the next opening.
    function reset() {
        tabs.currentIndex = 0
    }

    // Ink through a faint sky tint to a fainter mint tint, from the top left to the bottom right.
    RoundedRectShape {
        anchors.fill: parent
        radius: 0
        fillGradient: LinearGradient {
            x1: 0; y1: 0
            x2: root.width; y2: root.height
            GradientStop { position: 0; color: Brand.ink }
            GradientStop { position: 0.55; color: Qt.tint(Brand.ink, Qt.rgba(Brand.sky.r, Brand.sky.g, Brand.sky.b, 0.12)) }
            GradientStop { position: 1; color: Qt.tint(Brand.ink, Qt.rgba(Brand.mint.r, Brand.mint.g, Brand.mint.b, 0.07)) }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header: fades in and slides down 8 into place when the window appears.
        RowLayout {
            id: header
            objectName: "header"
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            opacity: root.general.hasAppeared ? 1 : 0
            transform: Translate { y: root.general.hasAppeared ? 0 : -8; Behavior on y { NumberAnimation { duration: 280; easing.type: Easing.OutQuad } } }
            Behavior on opacity { NumberAnimation { duration: 280; easing.type: Easing.OutQuad } }

            LogoMark {
                objectName: "logoMark"
                size: 52
                isActive: root.general.isRecording
            }
            ColumnLayout {
                spacing: 2
                Text {
                    text: "Parlino"
                    textFormat: Text.PlainText
                    color: root.primaryText
                    font.pixelSize: 21
                    font.bold: true
                }
                Text {
                    text: root.general.texts.subtitle
                    textFormat: Text.PlainText
                    color: root.secondaryText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
                Text {
                    objectName: "versionLabel"
                    text: root.general.versionLabel
                    textFormat: Text.PlainText
                    color: root.secondaryText
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    font.family: "monospace"
                }
            }
            Item { Layout.fillWidth: true }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Qt.rgba(1, 1, 1, 0.10)
        }

        // The tabs: fade in and slide up 8 into place when the window appears.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 16
            spacing: 12
            opacity: root.general.hasAppeared ? 1 : 0
            transform: Translate { y: root.general.hasAppeared ? 0 : 8; Behavior on y { NumberAnimation { duration: 280; easing.type: Easing.OutQuad } } }
            Behavior on opacity { NumberAnimation { duration: 280; easing.type: Easing.OutQuad } }

            // The tab bar: a segmented control, centred.
            Rectangle {
                id: tabs
                objectName: "tabBar"
                property int currentIndex: 0
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: tabRow.implicitWidth + 6
                implicitHeight: 30
                radius: 8
                color: Qt.rgba(1, 1, 1, 0.07)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.10)

                Row {
                    id: tabRow
                    anchors.centerIn: parent
                    spacing: 2
                    Repeater {
                        model: [
                            { name: "generalTabButton", title: "General", symbol: "" },
                            { name: "modelTabButton", title: "Model", symbol: "microphone" },
                            { name: "shortcutTabButton", title: "Shortcut", symbol: "keyboard" }
                        ]
                        delegate: Rectangle {
                            id: tabButton
                            required property int index
                            required property var modelData
                            objectName: modelData.name
                            readonly property bool selected: tabs.currentIndex === index
                            width: 112
                            height: 24
                            radius: 6
                            color: selected ? Qt.rgba(1, 1, 1, 0.16) : tabArea.containsMouse ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
                            Row {
                                anchors.centerIn: parent
                                spacing: 6
                                Text {
                                    visible: tabButton.modelData.symbol === ""
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "\u2699"
                                    color: tabButton.selected ? "white" : root.secondaryText
                                    font.pixelSize: 13
                                }
                                PanelSymbol {
                                    visible: tabButton.modelData.symbol !== ""
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: tabButton.modelData.symbol
                                    size: 13
                                    color: tabButton.selected ? "white" : root.secondaryText
                                    cutoutColor: "transparent"
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: tabButton.modelData.title
                                    color: tabButton.selected ? "white" : root.secondaryText
                                    font.pixelSize: 13
                                    font.weight: tabButton.selected ? Font.DemiBold : Font.Medium
                                }
                            }
                            MouseArea {
                                id: tabArea
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: tabs.currentIndex = tabButton.index
                            }
                            Accessible.role: Accessible.PageTab
                            Accessible.name: modelData.title
                        }
                    }
                }
            }

            StackLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: tabs.currentIndex

                SettingsGeneralTab {
                    objectName: "generalTab"
                    general: root.general
                    settings: root.settings
                    updateChecker: root.updateChecker
                }
                SettingsModelTab {
                    objectName: "modelTab"
                    model: root.modelTab
                }
                SettingsShortcutTab {
                    objectName: "hotkeyTab"
                    shortcut: root.shortcutTab
                }
            }
        }
    }
}
