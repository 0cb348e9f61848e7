#include "ui/splash_window.h"

#include <QGuiApplication>
#include <QScreen>

#include "ui/artwork.h"

namespace kopirel {

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      status(new QLabel(this)),
      progress(new QProgressBar(this)) {
    setFixedSize(460, 334);
    setObjectName(QStringLiteral("splash"));
    setStyleSheet(QStringLiteral("#splash { background: white; border: 1px solid #b34718; }"));
    auto* picture = new QLabel(this);
    picture->setGeometry(0, 0, 460, 280);
    picture->setPixmap(renderPicture(Picture::Splash, QSize(460, 280), devicePixelRatioF()));
    status->setGeometry(70, 283, 320, 18);
    status->setAlignment(Qt::AlignCenter);
    progress->setGeometry(16, 304, 427, 24);
    progress->setRange(0, 100);
    progress->setTextVisible(false);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

}  // namespace kopirel
