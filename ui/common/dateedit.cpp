/*
 * Converts between TDateTime day numbers and QDate, and builds an edit that can be empty, made of
 * a line edit and a calendar popup. Typed text is parsed leniently in the order of the regional
 * short date pattern. A date picked in the calendar passes through OnAcceptDate before it is
 * stored and announced by changed().
 */
#include "ui/common/dateedit.h"

#include <QCalendarWidget>
#include <QDate>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "base/regional.h"
#include "ui/common/application.h"
#include "ui/common/guard.h"
#include "ui/common/icons.h"
#include "ui/common/prompts.h"

namespace notilo {

namespace {

// Day zero of TDateTime; because 0 stands for an empty edit, that day itself cannot be shown.
const QDate kDateZero(1899, 12, 30);

// "dd-mm-yyyy" (pattern letters of FormatDateTime) as Qt writes it.
QString QtDateFormat() {
  QString format = QString::fromStdString(RegionalSettings().ShortDateFormat);
  // Qt's "mm" means minutes, so the pattern's month letters become "MM".
  format.replace('m', 'M');
  return format;
}

// A two-digit year typed by hand: within twenty years ahead it is this
// century, otherwise the last one (a birth date).
int FullYear(int year, int digits) {
  if (digits > 2) return year;
  const int now = QDate::currentDate().year();
  const int century = now / 100 * 100;
  // For a current year ten years into a century, a typed 25 (15 ahead) stays in this century,
  // while 35 (25 ahead) goes to the previous one.
  return century + year > now + 20 ? century - 100 + year : century + year;
}

// Day, month and year in the order of the regional pattern, between any
// separators; one- or two-digit days and months, two- or four-digit years.
QDate ParseDate(const QString& text) {
  std::string order;
  for (char c : RegionalSettings().ShortDateFormat)
    if ((c == 'd' || c == 'm' || c == 'y') && order.find(c) == std::string::npos) order += c;
  if (order.size() != 3) return {};
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int field = -1;
  bool inNumber = false;
  for (const QChar c : text) {
    if (c.isDigit()) {
      // A fourth group of digits fails, and so does a group of more than four digits.
      if (!inNumber && ++field > 2) return {};
      inNumber = true;
      if (++digits[field] > 4) return {};
      // Example: "5.3.24" under "dmy" gives parts 5, 3, 24 with 1, 1, 2 digits, so year
      // FullYear(24, 2).
      parts[field] = parts[field] * 10 + c.digitValue();
    } else {
      inNumber = false;
    }
  }
  // Fewer than three groups of digits fail.
  if (field != 2) return {};
  int day = 0;
  int month = 0;
  int year = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (order[i] == 'd') day = parts[i];
    if (order[i] == 'm') month = parts[i];
    if (order[i] == 'y') {
      if (digits[i] != 2 && digits[i] != 4) return {};
      year = FullYear(parts[i], digits[i]);
    }
  }
  // An impossible day or month gives an invalid QDate, which FromQDate turns into 0.
  return QDate(year, month, day);
}

}  // namespace

QDate ToQDate(TDateTime date) {
  if (date == 0) return {};
  // The floor drops the time of day; negative values round down to the earlier day.
  return kDateZero.addDays(static_cast<qint64>(std::floor(date)));
}

TDateTime FromQDate(const QDate& date) {
  if (!date.isValid()) return 0;
  return static_cast<TDateTime>(kDateZero.daysTo(date));
}

TDateEdit::TDateEdit(QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(edit_, 1);
  layout->addWidget(button_);
  button_->setIcon(NotiloIcon("calendar"));
  button_->setFocusPolicy(Qt::NoFocus);
  setFocusProxy(edit_);
  connect(edit_, &QLineEdit::textEdited, this, [this] { emit changed(); });
  connect(button_, &QToolButton::clicked, this, [this] { Guard([this] { ButtonClick(); }); });
}

TDateTime TDateEdit::Date() const {
  const QString text = edit_->text().trimmed();
  if (text.isEmpty()) return 0;
  return FromQDate(ParseDate(text));
}

void TDateEdit::SetDate(TDateTime date) {
  const QDate d = ToQDate(date);
  edit_->setText(d.isValid() ? d.toString(QtDateFormat()) : QString());
}

bool TDateEdit::IsEmpty() const { return Date() == 0; }

void TDateEdit::SetReadOnly(bool value) {
  readOnly_ = value;
  edit_->setReadOnly(value);
}

TDateTime TDateEdit::CalendarStartDate() const {
  const TDateTime date = Date();
  static const TDateTime first = FromQDate(QDate(1950, 1, 1));
  // An empty edit has date 0, which also falls before 1950, so the calendar opens on today.
  return date < first ? FromQDate(QDate::currentDate()) : date;
}

void TDateEdit::ButtonClick() {
  if (readOnly_) return;
  // Runs before the popup exists, so the callback cannot see the calendar that is about to open.
  if (OnButtonClick) OnButtonClick();
  auto* popup = new QWidget(this, Qt::Popup);
  // Deletion on close clears popup_, which makes DroppedDown false again.
  popup->setAttribute(Qt::WA_DeleteOnClose);
  auto* calendar = new QCalendarWidget(popup);
  calendar->setObjectName("Calendar");
  calendar->setLocale(DutchLocale());
  auto* layout = new QVBoxLayout(popup);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(calendar);
  calendar->setSelectedDate(ToQDate(CalendarStartDate()));
  // One click picks the day; Enter does too.
  auto pick = [this, popup](const QDate& date) {
    Guard([&] {
      popup->close();
      // The popup closes first; PickDate may then refuse the date, which leaves the text as it
      // was.
      PickDate(FromQDate(date));
    });
  };
  // The popup is the context, so these connections end when it is deleted.
  connect(calendar, &QCalendarWidget::clicked, popup, pick);
  connect(calendar, &QCalendarWidget::activated, popup, pick);
  popup_ = popup;
  popup->move(mapToGlobal(QPoint(0, height())));
  popup->show();
  edit_->setFocus();
  edit_->selectAll();
}

void TDateEdit::PickDate(TDateTime date) {
  try {
    bool accept = true;
    // The callback gets a local copy: it may change the date that is stored, or refuse it.
    if (OnAcceptDate) OnAcceptDate(date, accept);
    if (!accept) return;
    SetDate(date);
    emit changed();
  } catch (const std::exception& e) {
    // The exception is shown and not rethrown; SetDate and changed() are skipped.
    ShowErrorMessage(e.what());
  }
}

}  // namespace notilo
