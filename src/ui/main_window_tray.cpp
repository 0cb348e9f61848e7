// The main window's tray icon and its window events: closing hides the window in the tray while
// there is one, and a window hidden there comes back when the tray goes away.

#include <QCloseEvent>
#include <QSystemTrayIcon>

#include "app/kopirel_app.h"
#include "ui/artwork.h"
#include "ui/main_window.h"
#include "ui/menu_bar_widget.h"

namespace kopirel {

void MainWindow::createTrayIcon() {
    if (tray || !options.trayAvailable()) {
        trayWatch.start();
        return;
    }
    tray = new QSystemTrayIcon(programIcon(), this);
    tray->setToolTip(windowTitle());
    tray->setContextMenu(trayCommands);
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A click brings the window forward as a double click does; the right button opens the menu.
        if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && app)
            app->controller().restoreMainWindow();
    });
    tray->show();
    trayWatch.start();
}

void MainWindow::checkTray() {
    const bool available = options.trayAvailable();
    if (tray && !available) {
        // The panel that held the icon went (or restarts): nothing else could bring back a hidden
        // window, and closing minimises until the icon is back.
        delete tray;
        tray = nullptr;
        if (!isVisible() && app) app->controller().restoreMainWindow();
    } else if (!tray && available) {
        createTrayIcon();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (!app) return;
    if (tray) {
        app->controller().closeMainWindow();
    } else {
        // Without a notification area a hidden window could never come back.
        showMinimized();
    }
}

void MainWindow::changeEvent(QEvent* event) {
    // The drawn menu bar paints itself differently in an active and an inactive window.
    if (event->type() == QEvent::ActivationChange) drawnBar->repaintAll();
    QMainWindow::changeEvent(event);
}

}  // namespace kopirel
