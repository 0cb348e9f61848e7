#pragma once
// The program's own pictures (SVG resources under :/kopirel/pictures): the drawn menu bar's seven
// icons, the six banners, the splash, the exit dialog's picture and the program icon. Rendered at
// the size asked for, so they stay sharp on any screen.

#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QSize>

#include "core/display.h"

namespace kopirel {

// Registers the program's resources (pictures and pages); call once after the application object
// exists (they live in a static library, whose resource registration the linker may drop).
void initResources();

enum class Picture {
    MenuStart,
    MenuSingle,
    MenuCategory,
    MenuStore,
    MenuSettings,
    MenuHelp,
    MenuExit,
    BannerStart,
    BannerSingle,
    BannerCategory,
    BannerStore,
    BannerSettings,
    BannerHelp,
    Splash,
    ExitQuestion,
    ProgramIcon,
};

// The picture's SVG document, "@KOPIREL_VERSION@" replaced by the program's version (the splash
// draws it), as the built-in pages have it; empty when it cannot be read.
QByteArray pictureDocument(Picture picture);
// The picture rendered into `size` logical pixels; a null pixmap when it cannot be read.
QPixmap renderPicture(Picture picture, QSize size, qreal devicePixelRatio = 1.0);
Picture bannerPicture(BannerPicture banner);
// The program icon at the sizes desktops ask for.
QIcon programIcon();

}  // namespace kopirel
