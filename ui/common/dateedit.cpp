#include "ui/common/dateedit.h"

#include <QCalendarWidget>
#include <QDate>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "base/regional.h"
#include "ui/common/guard.h"
#include "ui/common/icons.h"
#include "ui/common/prompts.h"

namespace notilo {

namespace {

const QDate kDateZero(1899, 12, 30);

// "dd-mm-yyyy" (pattern letters of FormatDateTime) as Qt writes it.
QString QtDateFormat() {
  QString format = QString::fromStdString(RegionalSettings().ShortDateFormat);
  format.replace('m', 'M');
  return format;
}

}  // namespace

QDate ToQDate(TDateTime date) {
  if (date == 0) return {};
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
  return FromQDate(QDate::fromString(text, QtDateFormat()));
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
  return date < first ? FromQDate(QDate::currentDate()) : date;
}

void TDateEdit::ButtonClick() {
  if (readOnly_) return;
  if (OnButtonClick) OnButtonClick();
  auto* popup = new QWidget(this, Qt::Popup);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  auto* calendar = new QCalendarWidget(popup);
  auto* layout = new QVBoxLayout(popup);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(calendar);
  calendar->setSelectedDate(ToQDate(CalendarStartDate()));
  connect(calendar, &QCalendarWidget::activated, popup, [this, popup](const QDate& date) {
    popup->close();
    PickDate(FromQDate(date));
  });
  connect(popup, &QObject::destroyed, this, [this] { droppedDown_ = false; });
  droppedDown_ = true;
  popup->move(mapToGlobal(QPoint(0, height())));
  popup->show();
  edit_->setFocus();
  edit_->selectAll();
}

void TDateEdit::PickDate(TDateTime date) {
  try {
    bool accept = true;
    if (OnAcceptDate) OnAcceptDate(date, accept);
    if (!accept) return;
    SetDate(date);
    emit changed();
  } catch (const std::exception& e) {
    ShowErrorMessage(e.what());
  }
}

}  // namespace notilo
