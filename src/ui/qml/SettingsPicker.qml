import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Parlino

// A labelled pop-up picker: the label on the leading side, a menu button on the trailing side
// that lists `options` (texts) and shows the one at `currentIndex` (none at -1). Choosing a row
// emits `chosen` with its index; the owner stores it and `currentIndex` comes back through the
// binding. A row may carry a badge (`badges`, same order, empty for none).
Item {
    id: picker

    property string text
    property var options: []
    property var badges: []
    property int currentIndex: -1
    readonly property bool popupOpen: box.popup.visible
    readonly property alias comboBox: box
    signal chosen(int index)

    // The width a menu row needs: the check column, the text and the badge. Measured with pure
    // functions of the rows' fonts: a binding that wrote a measuring item's text would depend on
    // what it writes.
    readonly property real widestRow: {
        let widest = 0
        for (let i = 0; i < options.length; ++i) {
            const badge = badges[i] || ""
            const badgeWidth = badge !== "" ? 8 + badgeMetrics.advanceWidth(badge) + 12 : 0
            widest = Math.max(widest, 22 + rowMetrics.advanceWidth(options[i]) + badgeWidth + 24)
        }
        return widest
    }
    FontMetrics {
        id: rowMetrics
        font.pixelSize: 13
    }
    FontMetrics {
        id: badgeMetrics
        font.pixelSize: 10
        font.weight: Font.DemiBold
    }

    Layout.fillWidth: true
    implicitHeight: Math.max(label.implicitHeight, box.implicitHeight)
    opacity: enabled ? 1 : 0.45

    Text {
        id: label
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: picker.text
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.92)
        font.pixelSize: 13
    }

    ComboBox {
        id: box
        objectName: "comboBox"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(Math.max(190, implicitContentWidth + 46), picker.width - label.implicitWidth - 16)
        implicitHeight: 26
        model: picker.options
        currentIndex: picker.currentIndex
        font.pixelSize: 13
        onActivated: (index) => {
            picker.chosen(index)
            // The owner decides: show its value again, also when it refused the choice.
            currentIndex = Qt.binding(() => picker.currentIndex)
        }

        background: Rectangle {
            radius: 6
            color: Qt.rgba(1, 1, 1, box.pressed ? 0.20 : box.hovered ? 0.15 : 0.10)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.10)
        }
        contentItem: Text {
            leftPadding: 10
            rightPadding: 4
            text: box.currentIndex >= 0 ? box.displayText : ""
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.92)
            font: box.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        indicator: Text {
            x: box.width - width - 9
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2304"
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 12
            font.bold: true
        }
        delegate: ItemDelegate {
            id: row
            required property int index
            required property var modelData
            width: box.popup.width - 8
            x: 4
            height: 26
            highlighted: box.highlightedIndex === index
            background: Rectangle {
                radius: 5
                color: row.highlighted ? Brand.sky : "transparent"
            }
            contentItem: Row {
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    text: row.index === box.currentIndex ? "\u2713" : ""
                    color: "white"
                    font.pixelSize: 11
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 13
                }
                Rectangle {
                    readonly property string badge: picker.badges[row.index] || ""
                    visible: badge !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    width: badgeText.implicitWidth + 12
                    height: badgeText.implicitHeight + 4
                    radius: height / 2
                    color: badge === "Batch" ? Qt.rgba(Brand.coral.r, Brand.coral.g, Brand.coral.b, 0.28)
                                             : Qt.rgba(Brand.mint.r, Brand.mint.g, Brand.mint.b, 0.30)
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: parent.badge
                        color: "white"
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
        popup: Popup {
            y: box.height + 3
            // As wide as its widest row, aligned with the button's trailing edge.
            width: Math.max(box.width, picker.widestRow + 16)
            x: box.width - width
            implicitHeight: Math.min(contentItem.implicitHeight + 8, 300)
            padding: 4
            contentItem: ListView {
                clip: true
                implicitHeight: contentHeight
                model: box.popup.visible ? box.delegateModel : null
                currentIndex: box.highlightedIndex
                ScrollBar.vertical: ScrollBar {}
            }
            background: Rectangle {
                radius: 8
                color: "#1e232c"
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.16)
            }
        }
    }
}
