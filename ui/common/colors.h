#pragma once
// Colours of the gradebook are stored as 0x00BBGGRR (red in the lowest byte);
// -1 means no colour and paints the window's base colour.
#include <QColor>

#include <cstdint>

class QWidget;

namespace notilo {

inline constexpr int32_t clNone = -1;

// -1 gives the base colour of `window` (of the application without one).
QColor fromTColor(int32_t color, const QWidget* window = nullptr);
int32_t toTColor(const QColor& color);

}  // namespace notilo
