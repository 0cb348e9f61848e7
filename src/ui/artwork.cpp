#include "ui/artwork.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include "kopirel_version.h"

// Stays outside the namespace because Q_INIT_RESOURCE declares the resource initializer where it
// is used; inside kopirel it would name a function that does not exist and fail to link.
static void registerKopirelResources() {
    Q_INIT_RESOURCE(kopirel);
}

namespace kopirel {

void initResources() {
    registerKopirelResources();
}

namespace {

const char* resourceName(Picture picture) {
    // Without a default case, a compiler that checks enum switches can point out a Picture value
    // that has no path.
    switch (picture) {
        case Picture::MenuStart:
            return ":/kopirel/pictures/menubar-start.svg";
        case Picture::MenuSingle:
            return ":/kopirel/pictures/menubar-single.svg";
        case Picture::MenuCategory:
            return ":/kopirel/pictures/menubar-category.svg";
        case Picture::MenuStore:
            return ":/kopirel/pictures/menubar-store.svg";
        case Picture::MenuSettings:
            return ":/kopirel/pictures/menubar-settings.svg";
        case Picture::MenuHelp:
            return ":/kopirel/pictures/menubar-help.svg";
        case Picture::MenuExit:
            return ":/kopirel/pictures/menubar-exit.svg";
        case Picture::BannerStart:
            return ":/kopirel/pictures/banner-start.svg";
        case Picture::BannerSingle:
            return ":/kopirel/pictures/banner-single.svg";
        case Picture::BannerCategory:
            return ":/kopirel/pictures/banner-category.svg";
        case Picture::BannerStore:
            return ":/kopirel/pictures/banner-store.svg";
        case Picture::BannerSettings:
            return ":/kopirel/pictures/banner-settings.svg";
        case Picture::BannerHelp:
            return ":/kopirel/pictures/banner-help.svg";
        case Picture::Splash:
            return ":/kopirel/pictures/splash.svg";
        case Picture::ExitQuestion:
            return ":/kopirel/pictures/exit.svg";
        case Picture::ProgramIcon:
            return ":/kopirel/pictures/app-icon.svg";
    }
    return "";
}

}  // namespace

QByteArray pictureDocument(Picture picture) {
    QFile file(QString::fromLatin1(resourceName(picture)));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().replace("@KOPIREL_VERSION@", kKopirelVersion);
}

QPixmap renderPicture(Picture picture, QSize size, qreal devicePixelRatio) {
    QSvgRenderer renderer{pictureDocument(picture)};
    if (!renderer.isValid() || size.isEmpty()) return {};
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

Picture bannerPicture(BannerPicture banner) {
    switch (banner) {
        case BannerPicture::Start:
            return Picture::BannerStart;
        case BannerPicture::SingleItem:
            return Picture::BannerSingle;
        case BannerPicture::Category:
            return Picture::BannerCategory;
        case BannerPicture::Store:
            return Picture::BannerStore;
        case BannerPicture::Settings:
            return Picture::BannerSettings;
        case BannerPicture::Help:
            return Picture::BannerHelp;
    }
    // Reached only by a value outside the enumerators, which gets the start banner.
    return Picture::BannerStart;
}

QIcon programIcon() {
    QIcon icon;
    // Each size is drawn from the vector source, so small icons are not scaled down from a large
    // one.
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QPixmap pixmap = renderPicture(Picture::ProgramIcon, QSize(side, side));
        if (!pixmap.isNull()) icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace kopirel
