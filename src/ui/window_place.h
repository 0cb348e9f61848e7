#pragma once
// Where the main window opens: where the seller last left it, kept in options/window.ini under the
// program's home (the program keeps everything of its own there), else centred in the screen's
// free area (the screen less the desktop's panels), frame included. A frame that does not fit the
// free area once the window manager has framed the window is moved and shrunk into it, so neither
// the title bar nor the status bar starts under a panel.

#include <QObject>
#include <QRect>
#include <QTimer>
#include <filesystem>

class QWidget;

namespace kopirel {

// The window's inner geometry for an inner size `wanted` and a frame of `frame` in the free
// area `available`: the frame lies inside it, the size shrunk only as far as that needs.
QRect placeInside(const QRect& available, QSize wanted, const QMargins& frame);

class WindowPlace : public QObject {
    Q_OBJECT
public:
    // `file`: where the place is kept. It is kept shortly after every move or resize.
    WindowPlace(QWidget& window, std::filesystem::path file);
    ~WindowPlace() override;

    // Before the window first shows: the kept place, else the first place for its present size.
    void apply();
    // Writes the place now.
    void keep();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Moves and shrinks the frame into the free area of the window's screen when it is outside.
    void fitFrame();

    QWidget& window;
    std::filesystem::path file;
    QTimer keepTimer;
    bool applied = false;
    // Until the window manager has given the window its frame, each move or resize fits it again.
    bool framePending = true;
};

}  // namespace kopirel
