/*
 * Draws a gradebook-colour swatch inside a push button and replaces the colour through the colour
 * choice. Every click and every paint runs inside the guard.
 */
#include "ui/common/colorbutton.h"

#include <QPainter>
#include <QStyleOptionButton>

#include "ui/common/colors.h"
#include "ui/common/guard.h"
#include "ui/common/prompts.h"

namespace notilo {

TColorButton::TColorButton(QWidget* parent) : QPushButton(parent) {
  connect(this, &QPushButton::clicked, this, [this] { Guard([this] { ChooseColor(); }); });
}

void TColorButton::SetButtonColor(int32_t color) {
  // The same colour causes no repaint.
  if (color_ == color) return;
  color_ = color;
  update();
}

void TColorButton::ChooseColor() {
  int32_t color = color_;
  // Works on a copy: a cancelled choice or the same colour leaves the button unchanged and emits
  // nothing.
  if (!SelectColor(color) || color == color_) return;
  SetButtonColor(color);
  emit colorChanged();
}

void TColorButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  Guard([this] {
    QPainter painter(this);
    // Inset 6 pixels on each side. The frame is drawn one pixel smaller, so it stays inside the
    // swatch.
    const QRect swatch = rect().adjusted(6, 6, -6, -6);
    painter.fillRect(swatch, fromTColor(color_, this));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
  });
}

}  // namespace notilo
