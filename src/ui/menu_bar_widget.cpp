/*
 * Paints a strip of picture buttons and leaves all decisions about their state to the model it
 * owns. The mouse handlers pass x positions to the model, and redraw schedules a repaint of the
 * items it returns; paintEvent later asks the model for the look of each exposed item. A release
 * that changes the selection also calls the click handler. Item numbers start at 1, while pictures
 * and captions are vectors indexed from 0, so addItem must extend both together with the model.
 */
#include "ui/menu_bar_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kopirel {
namespace {

constexpr qreal kCornerRadius = 5;

QColor white(int alpha) {
    return QColor(255, 255, 255, alpha);
}

// The gradient runs from the top of the area to bottomY, and its last colour continues beyond
// that. For an item 58 high the hover area spans y 1 to 29 and bottomY is 29, so the fade fills it
// exactly.
void fillVertical(QPainter& painter, const QRectF& area, int alphaTop, int alphaBottom, qreal bottomY) {
    QLinearGradient gradient(area.topLeft(), QPointF(area.left(), bottomY));
    gradient.setColorAt(0, white(alphaTop));
    gradient.setColorAt(1, white(alphaBottom));
    QPainterPath path;
    path.addRoundedRect(area, kCornerRadius, kCornerRadius);
    painter.fillPath(path, gradient);
}

// The half-pixel offsets centre the one-pixel strokes on whole pixels: for width 65 the outer line
// runs from x + 0.5 to x + 64.5, the inner one from x + 1.5 to x + 63.5.
void drawBorders(QPainter& painter, qreal x, qreal w, qreal h, int innerAlpha) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    painter.drawRoundedRect(QRectF(x + 0.5, 0.5, w - 1, h - 1), kCornerRadius, kCornerRadius);
    painter.setPen(QPen(white(innerAlpha), 1));
    painter.drawRoundedRect(QRectF(x + 1.5, 1.5, w - 3, h - 3), kCornerRadius, kCornerRadius);
}

}  // namespace

const QColor MenuBarWidget::kBackground(179, 71, 24);
const QColor MenuBarWidget::kCaption(255, 255, 255);

MenuBarWidget::MenuBarWidget(QWidget* parent) : QWidget(parent) {
    // Without tracking, move events arrive only while a button is held, and hovering would not
    // show.
    setMouseTracking(true);
    // Qt does not clear the background first, so paintEvent has to fill the whole exposed area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedHeight(kHostHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MenuBarWidget::addItem(const QString& caption, const QPixmap& picture) {
    bar.addItem();
    captions.push_back(caption);
    pictures.push_back(picture);
    update();
}

QSize MenuBarWidget::sizeHint() const {
    const int items = bar.itemCount();
    // Seven items give 7 * 65 + 8 * 5 = 495, which leaves a gap at both ends.
    return {items * kItemWidth + (items + 1) * MenuBarModel::kGap, kHostHeight};
}

void MenuBarWidget::redraw(const std::vector<int>& items) {
    for (int item : items) {
        const BarRect r = bar.itemRect(item);
        update(QRect(r.x, r.y, r.width, r.height));
    }
}

void MenuBarWidget::mouseMoveEvent(QMouseEvent* event) {
    redraw(bar.mouseMove(event->position().toPoint().x()));
}

void MenuBarWidget::leaveEvent(QEvent*) {
    redraw(bar.mouseLeave());
}

void MenuBarWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) redraw(bar.mousePress(event->position().toPoint().x()));
}

void MenuBarWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const MenuBarModel::Release release = bar.mouseRelease(event->position().toPoint().x());
    redraw(release.redraw);
    // The model already holds the new selection here, so a handler that calls select with the same
    // item causes no further redraw.
    if (release.clicked != 0 && onClick) onClick(release.clicked);
}

void MenuBarWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), kBackground);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int column : bar.separators()) {
        const qreal x = bar.separatorX(column) + 0.5;
        painter.setPen(QPen(QColor(0, 0, 0, 80), 1));
        painter.drawLine(QPointF(x, 4), QPointF(x, kItemHeight));
    }
    for (int item = 1; item <= bar.itemCount(); ++item) {
        const BarRect r = bar.itemRect(item);
        if (event->rect().intersects(QRect(r.x, r.y, r.width, r.height))) paintItem(painter, item);
    }
}

void MenuBarWidget::paintItem(QPainter& painter, int item) const {
    const BarRect r = bar.itemRect(item);
    const qreal x = r.x, w = r.width, h = r.height;
    painter.save();
    // Keeps the drawing inside this item, since its neighbours may not be repainted in this pass.
    painter.setClipRect(QRect(r.x, r.y, r.width, r.height));
    switch (bar.look(item)) {
        case BarItemLook::Hovered: {
            fillVertical(painter, QRectF(x + 1, 1, w - 3, (h - 2) / 2), 120, 40, h / 2);
            // A glow rising from the bottom edge: the upper half of an ellipse below the middle.
            const QRectF ellipse(x + 1, 0.65 * h, w - 3, 0.65 * h);
            QRadialGradient glow(QPointF(x + w / 2, h), ellipse.width() / 2);
            glow.setColorAt(0, white(150));
            glow.setColorAt(1, white(0));
            QPainterPath upperHalf;
            upperHalf.moveTo(ellipse.left(), ellipse.center().y());
            // Starts at the left end of the ellipse and sweeps clockwise over the top to the right
            // end.
            upperHalf.arcTo(ellipse, 180, -180);
            upperHalf.closeSubpath();
            painter.fillPath(upperHalf, glow);
            drawBorders(painter, x, w, h, 170);
            break;
        }
        case BarItemLook::Selected:
            fillVertical(painter, QRectF(x + 1, 1, w - 3, (h - 2) / 2), 100, 0, h / 2);
            drawBorders(painter, x, w, h, 80);
            break;
        case BarItemLook::Pressed:
            fillVertical(painter, QRectF(x + 1, 1, w - 3, h - 2), 0, 100, h - 1);
            drawBorders(painter, x, w, h, 80);
            break;
        case BarItemLook::Normal:
            break;
    }
    // Height 58 gives a side of 36: the picture spans y 2.9 to 38.9 and the caption area starts at
    // 40.9.
    const qreal side = (h - 13) * 0.8;
    const QRectF pictureArea(x + (w - side) / 2, h * 0.05, side, side);
    const QPixmap& picture = pictures[static_cast<std::size_t>(item - 1)];
    if (!picture.isNull()) painter.drawPixmap(pictureArea, picture, QRectF(QPointF(0, 0), picture.size()));
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(kCaption);
    const QRectF captionArea(x, pictureArea.bottom() + 2, w, h - pictureArea.bottom() - 2);
    painter.drawText(captionArea, Qt::AlignCenter, captions[static_cast<std::size_t>(item - 1)]);
    painter.restore();
}

}  // namespace kopirel
