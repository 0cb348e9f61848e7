#pragma once
// The program's skin: a palette and a style sheet of our own design, tinted by a hue, saturation
// and brightness adjustment. Start-up applies 180, -14 and 10, which turns the cool base colours
// into the warm look that matches the drawn menu bar.

#include <QColor>
#include <QPalette>
#include <QString>

namespace kopirel {

struct SkinAdjustment {
    int hue = 0;         // degrees added to every hue
    int saturation = 0;  // percent, -100 to 100
    int brightness = 0;  // percent, -100 to 100
    bool operator==(const SkinAdjustment&) const = default;
};

inline constexpr SkinAdjustment kStartUpSkinAdjustment{180, -14, 10};

// One colour under the adjustment.
QColor adjustColour(const QColor& colour, const SkinAdjustment& adjustment);
// The whole window's palette and style sheet under the adjustment.
QPalette skinPalette(const SkinAdjustment& adjustment);
QString skinStyleSheet(const SkinAdjustment& adjustment);

}  // namespace kopirel
