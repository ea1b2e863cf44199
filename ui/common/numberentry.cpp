#include "ui/common/numberentry.h"

#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QValidator>

#include "ui/common/guard.h"
#include "ui/common/prompts.h"

namespace notilo {

namespace {

const QString kFilterName = QStringLiteral("NumberEntry");
// The value a box held when the teacher began typing in it.
const char kStartValue[] = "NumberEntryStart";

// The number box a key event is meant for: the box or its own edit field.
QAbstractSpinBox* NumberBox(QObject* watched) {
  QObject* box = watched;
  if (qobject_cast<QLineEdit*>(watched) != nullptr) box = watched->parent();
  if (qobject_cast<QSpinBox*>(box) != nullptr || qobject_cast<QDoubleSpinBox*>(box) != nullptr)
    return static_cast<QAbstractSpinBox*>(box);
  return nullptr;
}

double ValueOf(const QAbstractSpinBox* box) {
  if (const auto* whole = qobject_cast<const QSpinBox*>(box)) return whole->value();
  return static_cast<const QDoubleSpinBox*>(box)->value();
}

void SetValueOf(QAbstractSpinBox* box, double value) {
  if (auto* whole = qobject_cast<QSpinBox*>(box))
    whole->setValue(static_cast<int>(value));
  else
    static_cast<QDoubleSpinBox*>(box)->setValue(value);
}

// Every "." and "," of a pasted number becomes the box's decimal separator,
// as the points grid reads a number; a whole-number box takes the text as it is.
QString WithDecimalSeparator(const QAbstractSpinBox* box, QString text) {
  if (qobject_cast<const QDoubleSpinBox*>(box) == nullptr) return text;
  const QChar decimal = box->locale().decimalPoint().at(0);
  for (QChar& c : text)
    if (c == QLatin1Char('.') || c == QLatin1Char(',')) c = decimal;
  return text;
}

// The box's text with the typed or pasted text put in place of the selection
// or at the cursor, as the edit field would make it.
QString Candidate(const QAbstractSpinBox* box, const QString& typed) {
  const auto* edit = box->findChild<const QLineEdit*>();
  if (edit == nullptr) return typed;
  QString text = edit->text();
  if (edit->hasSelectedText())
    text.replace(edit->selectionStart(), edit->selectedText().size(), typed);
  else
    text.insert(edit->cursorPosition(), typed);
  return text;
}

QString Shortest(const QLocale& locale, double value) {
  return locale.toString(value, 'f', QLocale::FloatingPointShortest);
}

// Why the box cannot take the text, in the teacher's words: the text as read,
// named as the teacher typed or pasted it.
std::string RefusalText(const QAbstractSpinBox* box, QString text, QString shown) {
  QString prefix;
  QString suffix;
  double minimum = 0;
  double maximum = 0;
  bool read = false;
  double value = 0;
  const QLocale locale = box->locale();
  if (const auto* whole = qobject_cast<const QSpinBox*>(box)) {
    prefix = whole->prefix();
    suffix = whole->suffix();
    minimum = whole->minimum();
    maximum = whole->maximum();
  } else {
    const auto* decimal = static_cast<const QDoubleSpinBox*>(box);
    prefix = decimal->prefix();
    suffix = decimal->suffix();
    minimum = decimal->minimum();
    maximum = decimal->maximum();
  }
  for (QString* part : {&text, &shown}) {
    if (!prefix.isEmpty() && part->startsWith(prefix)) part->remove(0, prefix.size());
    if (!suffix.isEmpty() && part->endsWith(suffix)) part->chop(suffix.size());
    *part = part->trimmed();
  }
  if (qobject_cast<const QSpinBox*>(box) != nullptr) {
    value = locale.toLongLong(text, &read);
  } else {
    value = locale.toDouble(text, &read);
    // More decimals than the box keeps is no number it can hold.
    const int at = text.indexOf(locale.decimalPoint());
    if (read && at >= 0 && text.size() - at - 1 > static_cast<const QDoubleSpinBox*>(box)->decimals()) read = false;
  }
  if (read && value > maximum)
    return QStringLiteral("%1 is meer dan het maximum %2.").arg(shown, Shortest(locale, maximum)).toStdString();
  if (read && value < minimum)
    return QStringLiteral("%1 is minder dan het minimum %2.").arg(shown, Shortest(locale, minimum)).toStdString();
  if (qobject_cast<const QSpinBox*>(box) != nullptr)
    return QStringLiteral("\"%1\" is geen geheel getal.").arg(shown).toStdString();
  return QStringLiteral("\"%1\" is geen correct getal.").arg(shown).toStdString();
}

// Takes a decimal point or comma as the box's own separator, and refuses a
// text the box cannot read whole or whose value lies outside its range: the
// box goes back to the value it held before the typing began and says why,
// instead of dropping the key and keeping a number nobody typed.
class TNumberEntryFilter : public QObject {
public:
  explicit TNumberEntryFilter(QObject* parent) : QObject(parent) { setObjectName(kFilterName); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::FocusIn && type != QEvent::FocusOut) return false;
    bool handled = false;
    Guard([&] {
      QAbstractSpinBox* box = NumberBox(watched);
      if (box == nullptr) return;
      if (type != QEvent::KeyPress) {
        // A new entry starts at focus; typing before any focus starts one too.
        box->setProperty(kStartValue, QVariant());
        return;
      }
      handled = KeyPress(watched, box, *static_cast<QKeyEvent*>(event));
    });
    return handled;
  }

private:
  static bool KeyPress(QObject* watched, QAbstractSpinBox* box, const QKeyEvent& key) {
    const bool paste = key.matches(QKeySequence::Paste);
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
      // The value is taken; what is typed next is a new entry.
      box->setProperty(kStartValue, QVariant());
      return false;
    }
    QString typed = paste ? QGuiApplication::clipboard()->text() : key.text();
    if (typed.isEmpty() || (!paste && !typed.at(0).isPrint())) return false;
    if (!box->property(kStartValue).isValid()) box->setProperty(kStartValue, ValueOf(box));
    if (auto* decimal = qobject_cast<QDoubleSpinBox*>(box);
        decimal != nullptr && !paste && (typed == QLatin1String(".") || typed == QLatin1String(","))) {
      const QString separator = box->locale().decimalPoint();
      if (typed != separator) {
        QKeyEvent mapped(QEvent::KeyPress, separator == QLatin1String(",") ? Qt::Key_Comma : Qt::Key_Period,
                         key.modifiers(), separator, key.isAutoRepeat(), static_cast<ushort>(key.count()));
        QCoreApplication::sendEvent(watched, &mapped);
        return true;
      }
    }
    const QString asGiven = paste ? typed.trimmed() : typed;
    if (paste) typed = WithDecimalSeparator(box, asGiven);
    QString candidate = Candidate(box, typed);
    int position = static_cast<int>(candidate.size());
    if (box->validate(candidate, position) != QValidator::Invalid) {
      if (!paste) return false;
      // The pasted text goes in with the box's separator.
      if (auto* edit = box->findChild<QLineEdit*>()) edit->insert(typed);
      return true;
    }
    const std::string message = RefusalText(box, Candidate(box, typed), Candidate(box, asGiven));
    SetValueOf(box, box->property(kStartValue).toDouble());
    box->selectAll();
    ShowErrorMessage(message);
    return true;
  }
};

}  // namespace

void InstallNumberEntry(QApplication& app) {
  if (app.findChild<QObject*>(kFilterName, Qt::FindDirectChildrenOnly) != nullptr) return;
  // The application object owns the filter.
  app.installEventFilter(new TNumberEntryFilter(&app));
}

}  // namespace notilo
