import QtQuick

// The about panel's composition: a file at the centre with the libraries it loads circling
// it, the name beside it and, beneath, the version that the panel sets as "version".
Rectangle {
    id: root
    property string version: ""

    width: 440
    height: 230
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#0f1c2e" }
        GradientStop { position: 1.0; color: "#1d3b53" }
    }

    NumberAnimation on opacity { from: 0; to: 1; duration: 900; easing.type: Easing.OutCubic }

    Item {
        id: mark
        width: 170
        height: 170
        x: 34
        anchors.verticalCenter: parent.verticalCenter

        // A slow breath of light behind the mark.
        Rectangle {
            anchors.centerIn: parent
            width: 160; height: 160; radius: 80
            color: "#2a6f97"
            opacity: 0.2
            SequentialAnimation on opacity {
                loops: Animation.Infinite
                NumberAnimation { to: 0.38; duration: 2600; easing.type: Easing.InOutSine }
                NumberAnimation { to: 0.16; duration: 2600; easing.type: Easing.InOutSine }
            }
        }

        // The orbits: one ring per depth of the dependency tree.
        Repeater {
            model: 3
            Rectangle {
                anchors.centerIn: parent
                width: 64 + index * 44; height: width; radius: width / 2
                color: "transparent"
                border.color: "#5fa8d3"
                border.width: 1
                opacity: 0.45 - index * 0.1
            }
        }

        // The libraries, each on its orbit, the inner ones quicker.
        Repeater {
            model: 3
            Item {
                readonly property real startAngle: index * 137
                anchors.fill: parent
                rotation: startAngle
                RotationAnimation on rotation {
                    from: startAngle
                    to: index % 2 === 0 ? startAngle + 360 : startAngle - 360
                    duration: 7000 + index * 4500
                    loops: Animation.Infinite
                }
                Rectangle {
                    width: 12 - index * 2; height: width; radius: width / 2
                    color: ["#f4a259", "#8cb369", "#e07a5f"][index]
                    x: parent.width / 2 + (32 + index * 22) - width / 2
                    y: parent.height / 2 - height / 2
                }
            }
        }

        // The executable: a page of code.
        Rectangle {
            anchors.centerIn: parent
            width: 34; height: 42; radius: 6
            color: "#eef4f8"
            Column {
                anchors.centerIn: parent
                spacing: 5
                Repeater {
                    model: [20, 14, 18, 10]
                    Rectangle { width: modelData; height: 3; radius: 1.5; color: "#1d3b53" }
                }
            }
        }
    }

    Column {
        anchors.left: mark.right
        anchors.leftMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Text {
            text: "Obrelle"
            color: "#f4f7fb"
            font.pixelSize: 46
            font.weight: Font.Light
            font.letterSpacing: 1.5
        }
        Text {
            text: "what an executable really loads"
            color: "#9fc3dd"
            font.pixelSize: 13
        }
        Text {
            text: root.version
            visible: text.length > 0
            color: "#f4a259"
            font.pixelSize: 14
            font.family: "monospace"
            font.letterSpacing: 1
        }
    }
}
