#pragma once
// The engine's message boxes as Qt message boxes with Chinese buttons.

#include <QString>

#include "core/display.h"

class QWidget;

namespace kopirel {

// Shows the box modally and returns the button pressed; closing it answers Cancel (Ok for a box
// with only OK).
MessageAnswer runMessageBox(QWidget* parent, const QString& title, const QString& text,
                            MessageButtons buttons, MessageIcon icon);

}  // namespace kopirel
