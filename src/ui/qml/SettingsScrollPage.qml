import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A tab's page: a vertical scroll view with a visible scroll bar around one column, 14 apart.
Flickable {
    id: page

    default property alias content: column.data

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 2
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        objectName: "scrollBar"
        // Shown whenever there is more than fits, hidden otherwise.
        policy: size < 1.0 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        contentItem: Rectangle {
            implicitWidth: 5
            radius: 3
            color: Qt.rgba(1, 1, 1, 0.28)
        }
    }

    ColumnLayout {
        id: column
        width: page.width - 12
        spacing: 14
    }
}
