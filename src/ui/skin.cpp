#include "ui/skin.h"

#include <algorithm>

namespace kopirel {
namespace {

// The base colours, before any adjustment: a calm blue-grey theme. Start-up turns the hue half
// way round the colour wheel, which makes them the warm orange-brown family of the menu bar.
const QColor kWindow = QColor::fromHsv(200, 14, 246);
const QColor kBase = QColor::fromHsv(200, 4, 255);
const QColor kButton = QColor::fromHsv(200, 26, 240);
const QColor kButtonLow = QColor::fromHsv(200, 40, 222);
const QColor kAccent = QColor::fromHsv(200, 190, 196);
const QColor kAccentSoft = QColor::fromHsv(200, 60, 250);
const QColor kBorder = QColor::fromHsv(200, 45, 185);
const QColor kText = QColor::fromHsv(200, 60, 40);
const QColor kDisabledText = QColor::fromHsv(200, 20, 150);

int clampPercentStep(int value) {
    return std::clamp(value, 0, 255);
}

QString css(const QColor& c) {
    return c.name(QColor::HexRgb);
}

}  // namespace

QColor adjustColour(const QColor& colour, const SkinAdjustment& a) {
    int h = 0, s = 0, v = 0, alpha = 0;
    colour.getHsv(&h, &s, &v, &alpha);
    if (h >= 0) h = ((h + a.hue) % 360 + 360) % 360;  // grey has no hue to turn
    const int saturation = std::clamp(a.saturation, -100, 100);
    const int brightness = std::clamp(a.brightness, -100, 100);
    s = clampPercentStep(s + s * saturation / 100);
    v = brightness >= 0 ? clampPercentStep(v + (255 - v) * brightness / 100)
                        : clampPercentStep(v + v * brightness / 100);
    return QColor::fromHsv(h, s, v, alpha);
}

QPalette skinPalette(const SkinAdjustment& a) {
    QPalette p;
    const QColor window = adjustColour(kWindow, a);
    const QColor base = adjustColour(kBase, a);
    const QColor button = adjustColour(kButton, a);
    const QColor text = adjustColour(kText, a);
    const QColor accent = adjustColour(kAccent, a);
    const QColor disabled = adjustColour(kDisabledText, a);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabled);
    }
    return p;
}

QString skinStyleSheet(const SkinAdjustment& a) {
    const QString window = css(adjustColour(kWindow, a));
    const QString base = css(adjustColour(kBase, a));
    const QString button = css(adjustColour(kButton, a));
    const QString buttonLow = css(adjustColour(kButtonLow, a));
    const QString accent = css(adjustColour(kAccent, a));
    const QString accentSoft = css(adjustColour(kAccentSoft, a));
    const QString border = css(adjustColour(kBorder, a));
    const QString text = css(adjustColour(kText, a));
    const QString disabled = css(adjustColour(kDisabledText, a));
    return QStringLiteral(
               "QMainWindow, QDialog { background: %1; }"
               "QPushButton { color: %8; border: 1px solid %7; border-radius: 4px; padding: 3px 10px;"
               " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %3, stop:1 %4); }"
               "QPushButton:hover { border-color: %5; }"
               "QPushButton:pressed { background: %4; }"
               "QPushButton:disabled { color: %9; border-color: %3; background: %1; }"
               "QPushButton:default { border: 2px solid %5; }"
               "QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QTreeView {"
               " background: %2; border: 1px solid %7; border-radius: 3px; selection-background-color: %5; }"
               "QLineEdit:focus, QComboBox:focus { border-color: %5; }"
               // Room on the right for the drop-down arrow: without it a box is sized for its
               // text alone and the arrow covers the end of the longest item.
               "QComboBox { padding: 1px 22px 1px 4px; }"
               "QTreeView { alternate-background-color: %6; }"
               "QTreeView:disabled { color: %9; }"
               "QHeaderView::section { background: %3; color: %8; border: none;"
               " border-right: 1px solid %7; border-bottom: 1px solid %7; padding: 3px 6px; }"
               "QTabWidget::pane { border: 1px solid %7; background: %1; top: -1px; }"
               "QTabBar::tab { background: %3; color: %8; border: 1px solid %7; padding: 4px 14px; }"
               "QTabBar::tab:selected { background: %1; border-bottom-color: %1; }"
               "QGroupBox { border: 1px solid %7; border-radius: 4px; margin-top: 14px; padding-top: 6px; }"
               "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; color: %5; }"
               "QProgressBar { border: 1px solid %7; border-radius: 3px; background: %2; text-align: center; "
               "}"
               "QProgressBar::chunk { background: %5; border-radius: 2px; }"
               "QStatusBar { background: %3; color: %8; }"
               "QMenu { background: %2; border: 1px solid %7; }"
               "QMenu::item:selected { background: %6; color: %8; }"
               "QMenuBar { background: %1; }"
               "QMenuBar::item:selected { background: %6; }")
        .arg(window, base, button, buttonLow, accent, accentSoft, border, text, disabled);
}

}  // namespace kopirel
