#pragma once
// The program's own pictures (SVG resources under :/kopirel/pictures): the drawn menu bar's seven
// icons, the six banners, the splash, the exit dialog's picture and the program icon. Rendered at
// the size asked for, so they stay sharp on any screen.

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

// The picture rendered into `size` logical pixels; a null pixmap when it cannot be read.
QPixmap renderPicture(Picture picture, QSize size, qreal devicePixelRatio = 1.0);
Picture bannerPicture(BannerPicture banner);
// The menu bar's icon of item n (1 to 7).
Picture menuBarPicture(int item);
// The program icon at the sizes desktops ask for.
QIcon programIcon();

}  // namespace kopirel
