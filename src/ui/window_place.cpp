#include "ui/window_place.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <QWindow>

namespace kopirel {
namespace {

// A guess at a window manager's frame before it has framed the window (a title bar and thin
// borders); fitFrame corrects it once the real frame is known.
constexpr QMargins kFrameGuess(6, 32, 6, 6);

QString settingsPath(const std::filesystem::path& file) {
    return QString::fromStdString(file.string());
}

QRect availableFor(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

QRect placeInside(const QRect& available, QSize wanted, const QMargins& frame) {
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    const QSize size = wanted.boundedTo(room).expandedTo(QSize(1, 1));
    const int frameWidth = size.width() + frame.left() + frame.right();
    const int frameHeight = size.height() + frame.top() + frame.bottom();
    const QPoint frameTopLeft(available.left() + std::max(0, (available.width() - frameWidth) / 2),
                              available.top() + std::max(0, (available.height() - frameHeight) / 2));
    return {frameTopLeft + QPoint(frame.left(), frame.top()), size};
}

WindowPlace::WindowPlace(QWidget& placed, std::filesystem::path kept)
    : window(placed), file(std::move(kept)) {
    keepTimer.setSingleShot(true);
    keepTimer.setInterval(500);
    connect(&keepTimer, &QTimer::timeout, this, &WindowPlace::keep);
    window.installEventFilter(this);
}

WindowPlace::~WindowPlace() {
    window.removeEventFilter(this);
    if (keepTimer.isActive()) keep();
}

void WindowPlace::apply() {
    applied = true;
    QSettings settings(settingsPath(file), QSettings::IniFormat);
    const QByteArray kept = settings.value(QStringLiteral("window/geometry")).toByteArray();
    // restoreGeometry brings a place kept on another screen layout back onto this one.
    if (!kept.isEmpty() && window.restoreGeometry(kept)) return;
    const QRect available = availableFor(window);
    if (available.isEmpty()) return;
    const QRect inner = placeInside(available, window.size(), kFrameGuess);
    // move() places the frame's corner; the frame is not there yet, so it goes by the guess.
    window.resize(inner.size());
    window.move(inner.topLeft() - QPoint(kFrameGuess.left(), kFrameGuess.top()));
}

void WindowPlace::keep() {
    keepTimer.stop();
    if (!applied) return;
    QSettings settings(settingsPath(file), QSettings::IniFormat);
    settings.setValue(QStringLiteral("window/geometry"), window.saveGeometry());
    settings.sync();
}

bool WindowPlace::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window && applied) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
                if (framePending && window.isVisible()) fitFrame();
                if (event->type() != QEvent::Show && window.isVisible()) keepTimer.start();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowPlace::fitFrame() {
    if (window.isMaximized() || window.isFullScreen()) return;
    const QWindow* handle = window.windowHandle();
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    // Framed now: what the seller does with the window from here on is theirs.
    if (!frame.isNull()) framePending = false;
    const QRect available = availableFor(window);
    if (available.isEmpty() || available.contains(window.frameGeometry())) return;
    const QRect inner = placeInside(available, window.size(), frame);
    QRect frameRect = inner.marginsAdded(frame);
    // Keep the window where it is as far as the free area allows, rather than centring it.
    const QRect now = window.frameGeometry();
    frameRect.moveTopLeft(
        QPoint(std::clamp(now.left(), available.left(), available.right() - frameRect.width() + 1),
               std::clamp(now.top(), available.top(), available.bottom() - frameRect.height() + 1)));
    if (inner.size() != window.size()) window.resize(inner.size());
    window.move(frameRect.topLeft());
}

}  // namespace kopirel
