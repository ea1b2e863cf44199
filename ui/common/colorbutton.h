#pragma once
// A button that shows a gradebook colour (0x00BBGGRR, -1 for none) and lets
// the teacher choose another one.
#include <QPushButton>

#include <cstdint>

namespace notilo {

class TColorButton : public QPushButton {
  Q_OBJECT
public:
  explicit TColorButton(QWidget* parent = nullptr);

  int32_t ButtonColor() const { return color_; }
  // Shows the colour without telling anyone.
  void SetButtonColor(int32_t color);
  // Opens the colour choice; a chosen colour is stored and announced.
  void ChooseColor();

signals:
  void colorChanged();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int32_t color_ = -1;
};

}  // namespace notilo
