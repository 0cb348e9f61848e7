#pragma once
// The engine's message boxes as Qt message boxes with Chinese buttons, and the width a window
// needs for its title to show whole in a window manager's title bar.

#include <QPointer>
#include <QString>

#include "core/display.h"

class QMessageBox;
class QWidget;

namespace kopirel {

// Shows the box modally and returns the button pressed; closing it answers Cancel (Ok for a box
// with only OK). While it is open, *shown (when given) points at it, so that the caller can close
// it from an event that makes the question moot.
MessageAnswer runMessageBox(QWidget* parent, const QString& title, const QString& text,
                            MessageButtons buttons, MessageIcon icon, QPointer<QMessageBox>* shown = nullptr);

// The width of a title bar that shows `title` whole: the text in a bold title font, with room for
// the window manager's icon and buttons.
int wholeTitleWidth(const QString& title);
// Keeps `window` at least as wide as its present title needs (call after setting the title).
void keepTitleWhole(QWidget& window);

}  // namespace kopirel
