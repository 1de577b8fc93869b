import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Parlino

// The tray panel: header, status card, the cards that ask the user to act, the recording card,
// the cloud polish notice, the recent transcripts, the shortcut hint and the footer. Everything it
// shows comes from `panel` (a MenuBarViewModel); it only lays out.
Item {
    id: root

    required property QtObject panel
    // The update card's state and actions (an UpdateCardViewModel); null: no card.
    property QtObject updateCard: null
    // The processing-mode control's model (a CloudPolishViewModel); null hides the control.
    property QtObject processingMode: null
    // Room around the surface for its shadow (none when the panel is an ordinary window).
    property real shadowMargin: 0

    readonly property color primaryText: Qt.rgba(1, 1, 1, 0.92)
    readonly property color secondaryText: Qt.rgba(1, 1, 1, 0.56)

    implicitWidth: 350 + 2 * shadowMargin
    implicitHeight: content.implicitHeight + 28 + 2 * shadowMargin

    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: root.panel.quit()
    }

    Item {
        id: surface
        objectName: "surface"
        anchors.fill: parent
        anchors.margins: root.shadowMargin

        SoftShadow {
            visible: root.shadowMargin > 0
            anchors.fill: parent
            radius: 14
            color: "black"
            strength: 0.35
            reach: root.shadowMargin
        }

        // The background: ink through a sky tint to a mint tint, diagonally, with a sky glow in
        // the top right corner. It neither fades nor moves.
        RoundedRectShape {
            anchors.fill: parent
            radius: root.shadowMargin > 0 ? 14 : 0
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: surface.width; y2: surface.height
                GradientStop { position: 0; color: Brand.ink }
                GradientStop { position: 0.55; color: Qt.tint(Brand.ink, Qt.rgba(Brand.sky.r, Brand.sky.g, Brand.sky.b, 0.13)) }
                GradientStop { position: 1; color: Qt.tint(Brand.ink, Qt.rgba(Brand.mint.r, Brand.mint.g, Brand.mint.b, 0.08)) }
            }
        }
        RoundedRectShape {
            anchors.fill: parent
            radius: root.shadowMargin > 0 ? 14 : 0
            fillGradient: RadialGradient {
                centerX: surface.width; centerY: 0
                focalX: surface.width; focalY: 0
                centerRadius: 220; focalRadius: 0
                GradientStop { position: 0; color: Qt.rgba(Brand.sky.r, Brand.sky.g, Brand.sky.b, 0.16) }
                GradientStop { position: 1; color: "transparent" }
            }
        }
        RoundedRectShape {
            visible: root.shadowMargin > 0
            anchors.fill: parent
            radius: 14
            fillColor: "transparent"
            strokeColor: Qt.rgba(1, 1, 1, 0.14)
            strokeWidth: 1
        }

        ColumnLayout {
            id: content
            objectName: "content"
            x: 14
            width: surface.width - 28
            y: 14 + offset
            spacing: 12

            // Fades in and slides down into place each time the panel is shown; hides at once.
            property real offset: 0
            states: State {
                name: "hidden"
                when: !root.panel.hasAppeared
                PropertyChanges { target: content; opacity: 0; offset: -6 }
            }
            transitions: Transition {
                from: "hidden"
                to: ""
                NumberAnimation { properties: "opacity,offset"; duration: 240; easing.type: Easing.OutQuad }
            }

            // Header.
            RowLayout {
                objectName: "header"
                Layout.fillWidth: true
                Layout.leftMargin: 2
                Layout.rightMargin: 2
                spacing: 10

                LogoMark {
                    objectName: "logoMark"
                    size: 38
                    isActive: root.panel.isRecording
                }
                ColumnLayout {
                    spacing: 2
                    Text {
                        text: "Parlino"
                        textFormat: Text.PlainText
                        color: root.primaryText
                        font.pixelSize: 17
                        font.bold: true
                    }
                    Text {
                        id: subtitle
                        objectName: "headerSubtitle"
                        text: root.panel.headerSubtitle
                        textFormat: Text.PlainText
                        color: root.panel.isRecording ? Brand.mint : root.secondaryText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        Behavior on text {
                            SequentialAnimation {
                                NumberAnimation { target: subtitle; property: "opacity"; to: 0; duration: 90 }
                                PropertyAction {}
                                NumberAnimation { target: subtitle; property: "opacity"; to: 1; duration: 150 }
                            }
                        }
                    }
                }
                Item { Layout.fillWidth: true }
                Rectangle {
                    implicitWidth: versionText.implicitWidth + 14
                    implicitHeight: versionText.implicitHeight + 8
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, 0.06)
                    Text {
                        id: versionText
                        objectName: "versionLabel"
                        anchors.centerIn: parent
                        text: root.panel.versionLabel
                        textFormat: Text.PlainText
                        color: root.secondaryText
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        font.family: "monospace"
                    }
                }
            }

            Loader {
                objectName: "processingModeSection"
                Layout.fillWidth: true
                active: root.processingMode !== null
                visible: active
                sourceComponent: ProcessingModeControl { model: root.processingMode }
            }

            // Status card.
            PanelCard {
                objectName: "statusCard"
                animated: false
                spacing: 9

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    // The dot and the spinner stay beside the first line of a wrapped status.
                    Item {
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: (statusText.font.pixelSize * 1.3 - 8) / 2
                        implicitWidth: 8
                        implicitHeight: 8
                        SoftShadow {
                            anchors.fill: parent
                            radius: 4
                            color: dot.color
                            strength: 0.65
                            reach: 4
                        }
                        Rectangle {
                            id: dot
                            objectName: "statusDot"
                            anchors.fill: parent
                            radius: 4
                            color: root.panel.statusColor
                            Behavior on color { ColorAnimation { duration: 320 } }
                        }
                    }
                    Text {
                        id: statusText
                        objectName: "statusText"
                        Layout.fillWidth: true
                        text: root.panel.statusText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: root.primaryText
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    Spinner {
                        objectName: "statusSpinner"
                        visible: root.panel.showsSpinner
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: (statusText.font.pixelSize * 1.3 - 14) / 2
                        color: root.primaryText
                        implicitWidth: 14
                        implicitHeight: 14
                    }
                }

                ProgressBar {
                    id: progress
                    objectName: "downloadProgress"
                    visible: root.panel.showsProgress
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    value: root.panel.progressValue
                    indeterminate: root.panel.progressIndeterminate
                    background: Rectangle {
                        implicitHeight: 4
                        radius: 2
                        color: Qt.rgba(1, 1, 1, 0.12)
                    }
                    contentItem: Item {
                        implicitHeight: 4
                        clip: true
                        Rectangle {
                            visible: !progress.indeterminate
                            width: progress.visualPosition * parent.width
                            height: parent.height
                            radius: 2
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0; color: Brand.sky }
                                GradientStop { position: 1; color: Brand.mint }
                            }
                            Behavior on width { NumberAnimation { duration: 200 } }
                        }
                        Rectangle {
                            id: sweep
                            visible: progress.indeterminate
                            width: parent.width * 0.3
                            height: parent.height
                            radius: 2
                            color: Brand.sky
                            XAnimator on x {
                                running: progress.indeterminate && progress.visible
                                loops: Animation.Infinite
                                from: -sweep.width
                                to: progress.width
                                duration: 1100
                                easing.type: Easing.InOutQuad
                            }
                        }
                    }
                }

                PanelButton {
                    objectName: "modelButton"
                    visible: root.panel.modelButtonTitle !== ""
                    text: root.panel.modelButtonTitle
                    look: "prominent"
                    tint: root.panel.modelButtonIsDownload ? "#ffd60a" : "#0a84ff"
                    labelColor: root.panel.modelButtonIsDownload ? "black" : "white"
                    onClicked: root.panel.runModelButton()
                }
            }

            // Keyboard access.
            PanelCard {
                objectName: "keyboardCard"
                shown: root.panel.showsKeyboardCard
                Text {
                    text: root.panel.texts.keyboardCardTitle
                    textFormat: Text.PlainText
                    color: root.primaryText
                    font.pixelSize: 12
                    font.bold: true
                }
                Text {
                    objectName: "keyboardCardMessage"
                    Layout.fillWidth: true
                    text: root.panel.keyboardCardMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: root.secondaryText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
                PanelButton {
                    objectName: "keyboardAccessButton"
                    visible: root.panel.showsKeyboardButton
                    Layout.topMargin: 2
                    text: root.panel.texts.keyboardCardButton
                    look: "prominent"
                    onClicked: root.panel.requestKeyboardAccess()
                }
            }

            // Microphone access.
            PanelCard {
                objectName: "microphoneCard"
                shown: root.panel.showsMicrophoneCard
                Text {
                    text: root.panel.texts.microphoneCardTitle
                    textFormat: Text.PlainText
                    color: root.primaryText
                    font.pixelSize: 12
                    font.bold: true
                }
                Text {
                    Layout.fillWidth: true
                    text: root.panel.texts.microphoneCardMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: root.secondaryText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
                PanelButton {
                    objectName: "microphoneSettingsButton"
                    visible: root.panel.showsSoundSettingsLink
                    Layout.topMargin: 2
                    text: root.panel.texts.soundSettingsButton
                    onClicked: root.panel.openSoundSettings()
                }
            }

            // No microphone.
            PanelCard {
                objectName: "noInputCard"
                shown: root.panel.showsNoInputCard
                Text {
                    text: root.panel.texts.noInputCardTitle
                    textFormat: Text.PlainText
                    color: root.primaryText
                    font.pixelSize: 12
                    font.bold: true
                }
                Text {
                    Layout.fillWidth: true
                    text: root.panel.texts.noInputCardMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: root.secondaryText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
                RowLayout {
                    Layout.topMargin: 2
                    spacing: 8
                    PanelButton {
                        objectName: "noInputSettingsButton"
                        visible: root.panel.showsSoundSettingsLink
                        text: root.panel.texts.soundSettingsButton
                        onClicked: root.panel.openSoundSettings()
                    }
                    PanelButton {
                        objectName: "retryMicrophoneButton"
                        text: root.panel.texts.retryButton
                        look: "prominent"
                        onClicked: root.panel.retryMicrophone()
                    }
                }
            }

            // Recording.
            PanelCard {
                objectName: "recordingCard"
                shown: root.panel.isRecording
                spacing: 7
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 7
                    PanelSymbol {
                        name: "microphone"
                        color: Brand.sky
                        size: 15
                    }
                    Text {
                        text: root.panel.texts.recordingCardTitle
                        textFormat: Text.PlainText
                        color: root.primaryText
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    Item { Layout.fillWidth: true }
                    PanelButton {
                        objectName: "forceStopButton"
                        text: root.panel.texts.forceStopButton
                        symbol: "xmarkCircle"
                        look: "prominent"
                        tint: Qt.rgba(1, 0.27, 0.23, 0.85)
                        fontSize: 11
                        fontWeight: Font.DemiBold
                        onClicked: root.panel.forceStop()
                    }
                }
            }

            // Cloud polish notice.
            PanelCard {
                objectName: "cloudNotice"
                shown: root.panel.showsCloudNotice
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    PanelSymbol {
                        Layout.alignment: Qt.AlignTop
                        name: "warning"
                        color: Brand.coral
                        cutoutColor: Brand.ink
                        size: 14
                    }
                    Text {
                        objectName: "cloudNoticeText"
                        Layout.fillWidth: true
                        text: root.panel.cloudNoticeText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: root.primaryText
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                    }
                    PanelButton {
                        objectName: "dismissCloudNoticeButton"
                        Layout.alignment: Qt.AlignTop
                        look: "borderless"
                        symbol: "xmark"
                        onClicked: root.panel.dismissCloudNotice()
                    }
                }
            }

            // Recent transcripts.
            PanelCard {
                objectName: "historyCard"
                shown: root.panel.history.length > 0
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        text: root.panel.texts.historyHeading
                        textFormat: Text.PlainText
                        color: root.secondaryText
                        font.pixelSize: 11
                        font.bold: true
                    }
                    Item { Layout.fillWidth: true }
                    PanelButton {
                        objectName: "clearHistoryButton"
                        look: "borderless"
                        text: root.panel.texts.clearButton
                        fontSize: 11
                        onClicked: root.panel.clearHistory()
                    }
                }
                Repeater {
                    model: root.panel.history
                    delegate: ColumnLayout {
                        id: entry
                        required property int index
                        required property string modelData
                        readonly property bool copied: root.panel.historyRowCopied(index, root.panel.copiedIndex)
                        Layout.fillWidth: true
                        spacing: 6

                        Item {
                            objectName: "historyRow"
                            property alias text: rowText.text
                            property alias copied: entry.copied
                            Layout.fillWidth: true
                            implicitHeight: Math.max(rowText.implicitHeight, 16) + 2

                            Rectangle {
                                anchors.fill: parent
                                anchors.margins: -3
                                radius: 5
                                color: Qt.rgba(1, 1, 1, rowArea.containsMouse ? 0.06 : 0)
                                Behavior on color { ColorAnimation { duration: 110 } }
                            }
                            Text {
                                id: rowText
                                anchors.left: parent.left
                                anchors.right: marks.left
                                anchors.rightMargin: 6
                                anchors.verticalCenter: parent.verticalCenter
                                text: entry.modelData
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: root.primaryText
                                font.pixelSize: 12
                                font.weight: Font.Medium
                            }
                            Item {
                                id: marks
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: 11
                                height: 11
                                PanelSymbol {
                                    objectName: "copySymbol"
                                    anchors.centerIn: parent
                                    name: "copy"
                                    size: 11
                                    color: root.secondaryText
                                    opacity: entry.copied ? 0 : 1
                                    scale: entry.copied ? 0.6 : 1
                                    Behavior on opacity { NumberAnimation { duration: 160 } }
                                    Behavior on scale { NumberAnimation { duration: 160; easing.type: Easing.OutBack } }
                                }
                                PanelSymbol {
                                    objectName: "checkmarkSymbol"
                                    anchors.centerIn: parent
                                    name: "checkmark"
                                    size: 11
                                    color: "#30d158"
                                    opacity: entry.copied ? 1 : 0
                                    scale: entry.copied ? 1 : 0.6
                                    Behavior on opacity { NumberAnimation { duration: 160 } }
                                    Behavior on scale { NumberAnimation { duration: 160; easing.type: Easing.OutBack } }
                                }
                            }
                            MouseArea {
                                id: rowArea
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: root.panel.copyHistoryRow(entry.index)
                            }
                            Accessible.role: Accessible.Button
                            Accessible.name: entry.modelData
                        }
                        Rectangle {
                            objectName: "historyDivider"
                            visible: root.panel.showsDividerAfter(entry.index, root.panel.history.length)
                            Layout.fillWidth: true
                            implicitHeight: 1
                            color: Qt.rgba(1, 1, 1, 0.09)
                        }
                    }
                }
            }

            // A newer release.
            PanelCard {
                objectName: "updateCard"
                shown: root.updateCard !== null && root.updateCard.shown
                spacing: 7
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    PanelSymbol {
                        name: "arrowDownCircle"
                        size: 14
                        color: Brand.mint
                        cutoutColor: Brand.ink
                    }
                    Text {
                        objectName: "updateTitle"
                        text: root.updateCard ? root.updateCard.title : ""
                        textFormat: Text.PlainText
                        color: root.primaryText
                        font.pixelSize: 12
                        font.bold: true
                    }
                    Item { Layout.fillWidth: true }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    PanelButton {
                        objectName: "installUpdateButton"
                        look: "prominent"
                        tint: Brand.mint
                        text: root.updateCard ? root.updateCard.installButton : ""
                        onClicked: root.updateCard.install()
                    }
                    PanelButton {
                        objectName: "releaseNotesButton"
                        visible: root.updateCard !== null && root.updateCard.showsReleaseNotes
                        text: root.updateCard ? root.updateCard.releaseNotesButton : ""
                        onClicked: root.updateCard.openReleaseNotes()
                    }
                }
            }

            // Shortcut hint.
            RowLayout {
                objectName: "shortcutHint"
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                spacing: 7
                PanelSymbol {
                    name: "keyboard"
                    color: root.secondaryText
                    size: 13
                }
                Rectangle {
                    implicitWidth: hotkeyText.implicitWidth + 12
                    implicitHeight: hotkeyText.implicitHeight + 4
                    radius: 5
                    color: Qt.rgba(1, 1, 1, 0.07)
                    Text {
                        id: hotkeyText
                        objectName: "hotkeyName"
                        anchors.centerIn: parent
                        text: root.panel.hotkeyDisplayName
                        textFormat: Text.PlainText
                        color: root.primaryText
                        font.pixelSize: 11
                        font.bold: true
                        font.family: "monospace"
                    }
                }
                Text {
                    objectName: "shortcutHintAction"
                    Layout.fillWidth: root.panel.shortcutHintWarns
                    text: root.panel.shortcutHintAction
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: root.panel.shortcutHintWarns ? Brand.coral : root.secondaryText
                    font.pixelSize: 11
                    font.weight: root.panel.shortcutHintWarns ? Font.DemiBold : Font.Medium
                }
                Item { visible: !root.panel.shortcutHintWarns; Layout.fillWidth: true }
                Text {
                    objectName: "shortcutHintCancel"
                    visible: root.panel.showsShortcutHintCancel
                    text: root.panel.texts.shortcutHintCancel
                    textFormat: Text.PlainText
                    color: root.secondaryText
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
            }

            // Footer.
            RowLayout {
                objectName: "footer"
                Layout.fillWidth: true
                spacing: 8
                PanelButton {
                    objectName: "settingsButton"
                    visible: root.panel.showsSettingsButton
                    text: root.panel.texts.settingsButton
                    onClicked: root.panel.openSettings()
                }
                PanelButton {
                    objectName: "supportButton"
                    text: root.panel.texts.supportButton
                    onClicked: root.panel.openSupport()
                }
                Item { Layout.fillWidth: true }
                PanelButton {
                    objectName: "quitButton"
                    text: root.panel.texts.quitButton
                    onClicked: root.panel.quit()
                }
            }
        }
    }
}
