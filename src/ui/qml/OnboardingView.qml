import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Parlino

// The welcome window: the logo, where Parlino lives, the keyboard and microphone steps, Continue
// and the version. Everything it shows comes from `onboarding` (an OnboardingViewModel); it only
// lays out.
Item {
    id: root

    required property QtObject onboarding

    readonly property color primaryText: Qt.rgba(1, 1, 1, 0.94)
    readonly property color secondaryText: Qt.rgba(1, 1, 1, 0.6)
    // Set when the window is shown: the content fades in while rising into place.
    property bool hasAppeared: false

    // Return presses Continue, the window's default button, once it is offered.
    focus: true
    Keys.onReturnPressed: root.onboarding.continueOnboarding()
    Keys.onEnterPressed: root.onboarding.continueOnboarding()

    implicitWidth: onboarding.windowWidth
    implicitHeight: Math.max(onboarding.windowHeight, content.implicitHeight + 72)
    Behavior on implicitHeight { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }

    Connections {
        target: root.Window.window
        function onVisibleChanged() { root.hasAppeared = root.Window.window.visible; }
    }

    // Sky, then mint, fading out towards the bottom right, over the window's dark base.
    Rectangle {
        anchors.fill: parent
        color: Brand.ink
    }
    RoundedRectShape {
        anchors.fill: parent
        radius: 0
        fillGradient: LinearGradient {
            x1: 0; y1: 0
            x2: root.width; y2: root.height
            GradientStop { position: 0; color: Qt.rgba(Brand.sky.r, Brand.sky.g, Brand.sky.b, 0.22) }
            GradientStop { position: 0.5; color: Qt.rgba(Brand.mint.r, Brand.mint.g, Brand.mint.b, 0.17) }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    ColumnLayout {
        id: content
        objectName: "content"
        anchors.horizontalCenter: parent.horizontalCenter
        // Centred in the window, which is at least 36 taller than the content on each side.
        y: Math.round((root.height - implicitHeight) / 2) + offset
        width: parent.width - 72
        spacing: 18

        property real offset: root.hasAppeared ? 0 : 10
        opacity: root.hasAppeared ? 1 : 0
        Behavior on offset { NumberAnimation { duration: 300; easing.type: Easing.OutQuad } }
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.OutQuad } }

        LogoMark {
            objectName: "logoMark"
            Layout.alignment: Qt.AlignHCenter
            size: 60
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 4
            Text {
                objectName: "title"
                Layout.alignment: Qt.AlignHCenter
                text: root.onboarding.texts.title
                textFormat: Text.PlainText
                color: root.primaryText
                font.pixelSize: 28
                font.bold: true
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: root.onboarding.texts.subtitle
                textFormat: Text.PlainText
                color: root.secondaryText
                font.pixelSize: 14
                font.weight: Font.Medium
            }
        }
        // Where Parlino lives: plain text on the background, not a card.
        RowLayout {
            objectName: "trayHint"
            Layout.maximumWidth: 420
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Rectangle {
                implicitWidth: 16
                implicitHeight: 16
                radius: 8
                color: Brand.sky
                Text {
                    anchors.centerIn: parent
                    text: "\u2191"
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 11
                    font.bold: true
                }
            }
            Text {
                objectName: "trayHintText"
                Layout.fillWidth: true
                text: root.onboarding.texts.trayHint
                // A fixed text of this window with its emphasis; nothing from outside.
                textFormat: Text.StyledText
                wrapMode: Text.WordWrap
                color: root.secondaryText
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }

        OnboardingStep {
            objectName: "keyboardStep"
            number: 1
            title: root.onboarding.texts.keyboardStepTitle
            doneText: root.onboarding.texts.enabled
            done: root.onboarding.keyboardDone
            instruction: root.onboarding.keyboardInstruction

            PanelButton {
                objectName: "keyboardButton"
                Layout.fillWidth: true
                implicitHeight: 28
                look: "prominent"
                tint: Brand.sky
                symbol: "keyboard"
                text: root.onboarding.keyboardButtonTitle
                fontSize: 12.5
                property bool choosesShortcut: root.onboarding.keyboardButtonChoosesShortcut
                onClicked: root.onboarding.runKeyboardButton()
            }
            PanelButton {
                objectName: "keyboardRetryButton"
                visible: root.onboarding.showsKeyboardRetry
                implicitHeight: 28
                text: root.onboarding.texts.retryKeyboardButton
                fontSize: 12.5
                onClicked: root.onboarding.retryKeyboard()
            }
        }

        OnboardingStep {
            objectName: "microphoneStep"
            number: 2
            shown: root.onboarding.showsMicrophoneStep
            title: root.onboarding.texts.microphoneStepTitle
            doneText: root.onboarding.texts.enabled
            done: root.onboarding.microphoneDone
            instruction: root.onboarding.microphoneInstruction

            PanelButton {
                objectName: "microphoneButton"
                visible: root.onboarding.microphoneButtonTitle !== ""
                Layout.fillWidth: true
                implicitHeight: 28
                look: "prominent"
                tint: Brand.sky
                symbol: "microphone"
                text: root.onboarding.microphoneButtonTitle
                fontSize: 12.5
                property bool opensSettings: root.onboarding.microphoneButtonOpensSettings
                onClicked: root.onboarding.runMicrophoneButton()
            }
        }

        PanelButton {
            objectName: "continueButton"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 300
            implicitHeight: 32
            enabled: root.onboarding.canContinue
            opacity: enabled ? 1 : 0.42
            Behavior on opacity { NumberAnimation { duration: 350 } }
            text: root.onboarding.texts.continueButton
            fontSize: 14
            onClicked: root.onboarding.continueOnboarding()
        }
        Text {
            objectName: "versionLabel"
            Layout.alignment: Qt.AlignHCenter
            text: root.onboarding.versionLabel
            textFormat: Text.PlainText
            color: root.secondaryText
            font.pixelSize: 11
            font.weight: Font.Medium
            font.family: "monospace"
        }
    }
}
