import QtQuick
import QtQuick.Layouts

// A card of the tray panel: its content inset by 12 on a translucent plate with rounded corners
// and a thin light inner border. A card that comes and goes (`animated`) moves in from above while
// it fades in when `shown` turns true, and shrinks slightly about its top centre while it fades
// out when `shown` turns false; a hidden card takes no space.
Item {
    id: card

    property bool shown: true
    property bool animated: true
    property real spacing: 6
    default property alias content: column.data

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 24
    visible: false
    Component.onCompleted: visible = shown

    onShownChanged: {
        if (!animated) {
            visible = shown;
            return;
        }
        if (shown) {
            removal.stop();
            visible = true;
            insertion.restart();
        } else {
            insertion.stop();
            removal.restart();
        }
    }

    transform: [
        Scale { id: shrink; origin.x: card.width / 2; origin.y: 0 },
        Translate { id: shift }
    ]

    ParallelAnimation {
        id: insertion
        NumberAnimation { target: card; property: "opacity"; from: 0; to: 1; duration: 320; easing.type: Easing.OutCubic }
        NumberAnimation { target: shift; property: "y"; from: -10; to: 0; duration: 320; easing.type: Easing.OutBack; easing.overshoot: 0.8 }
        NumberAnimation { target: shrink; properties: "xScale,yScale"; to: 1; duration: 1 }
    }
    ParallelAnimation {
        id: removal
        NumberAnimation { target: card; property: "opacity"; to: 0; duration: 220; easing.type: Easing.InCubic }
        NumberAnimation { target: shrink; properties: "xScale,yScale"; to: 0.97; duration: 220; easing.type: Easing.OutCubic }
        onFinished: if (!card.shown) card.visible = false
    }

    Rectangle {
        anchors.fill: parent
        radius: 13
        // A light, slightly cool veil over the panel's background stands for the desktop's
        // thin translucent material.
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.085) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.055) }
        }
        border.width: 0.8
        border.color: Qt.rgba(1, 1, 1, 0.28)
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: card.spacing
    }
}
