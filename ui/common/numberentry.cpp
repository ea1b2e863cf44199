#include "ui/common/numberentry.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>

#include "ui/common/guard.h"

namespace notilo {

namespace {

const QString kFilterName = QStringLiteral("NumberEntry");

// The decimal spin box a key event is meant for: the box or its own edit field.
QDoubleSpinBox* DecimalEntry(QObject* watched) {
  if (auto* box = qobject_cast<QDoubleSpinBox*>(watched)) return box;
  if (qobject_cast<QLineEdit*>(watched) != nullptr) return qobject_cast<QDoubleSpinBox*>(watched->parent());
  return nullptr;
}

class TDecimalKeyFilter : public QObject {
public:
  explicit TDecimalKeyFilter(QObject* parent) : QObject(parent) { setObjectName(kFilterName); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    bool handled = false;
    Guard([&] {
      auto* key = static_cast<QKeyEvent*>(event);
      const QString typed = key->text();
      if (typed != QLatin1String(".") && typed != QLatin1String(",")) return;
      QDoubleSpinBox* box = DecimalEntry(watched);
      if (box == nullptr) return;
      const QString decimal = box->locale().decimalPoint();
      if (typed == decimal) return;
      QKeyEvent separator(QEvent::KeyPress, decimal == QLatin1String(",") ? Qt::Key_Comma : Qt::Key_Period,
                          key->modifiers(), decimal, key->isAutoRepeat(), static_cast<ushort>(key->count()));
      QCoreApplication::sendEvent(watched, &separator);
      handled = true;
    });
    return handled;
  }
};

}  // namespace

void InstallNumberEntry(QApplication& app) {
  if (app.findChild<QObject*>(kFilterName, Qt::FindDirectChildrenOnly) != nullptr) return;
  // The application object owns the filter.
  app.installEventFilter(new TDecimalKeyFilter(&app));
}

}  // namespace notilo
