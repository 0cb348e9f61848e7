#pragma once
// The drawn menu bar at the top of the main window: seven pictures with captions on the program's
// orange-brown strip, painted with QPainter. Hover, press and the single selection come from
// MenuBarModel; the widget repaints only the items the model names.

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <vector>

#include "ui/menu_bar_model.h"

namespace kopirel {

class MenuBarWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kItemWidth = 65;
    static constexpr int kItemHeight = 58;
    static constexpr int kHostHeight = 64;
    static const QColor kBackground;  // red 179, green 71, blue 24
    static const QColor kCaption;     // white

    explicit MenuBarWidget(QWidget* parent = nullptr);

    void addItem(const QString& caption, const QPixmap& picture);
    void addSeparator(int column) { bar.addSeparator(column); }
    void setClickHandler(std::function<void(int)> handler) { onClick = std::move(handler); }
    // After the main window was activated or deactivated: everything is drawn again.
    void repaintAll() { update(); }
    // Shows `item` as the selected one.
    void select(int item) { redraw(bar.select(item)); }

    const MenuBarModel& model() const { return bar; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void redraw(const std::vector<int>& items);
    void paintItem(QPainter& painter, int item) const;

    MenuBarModel bar{kItemWidth, kItemHeight};
    std::vector<QPixmap> pictures;
    std::vector<QString> captions;
    std::function<void(int)> onClick;
};

}  // namespace kopirel
