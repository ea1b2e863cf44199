/*
 * Converts between the gradebook's 0x00BBGGRR integers and QColor.
 */
#include "ui/common/colors.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace notilo {

QColor fromTColor(int32_t color, const QWidget* window) {
  if (color == clNone) return (window != nullptr ? window->palette() : QApplication::palette()).color(QPalette::Base);
  const auto c = static_cast<uint32_t>(color);
  // Example: 0x000080FF gives red 255, green 128, blue 0.
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

int32_t toTColor(const QColor& color) {
  // The alpha channel is dropped, and the result is never -1.
  return static_cast<int32_t>(static_cast<uint32_t>(color.red()) | (static_cast<uint32_t>(color.green()) << 8) |
                              (static_cast<uint32_t>(color.blue()) << 16));
}

}  // namespace notilo
