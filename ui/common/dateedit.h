#pragma once
// The program's date edit: a text field in the regional short date format with
// a calendar button. Unlike QDateEdit it can be empty, which is date 0.
#include <QPointer>
#include <QWidget>

#include <functional>

#include "base/datetime.h"

class QDate;
class QLineEdit;
class QToolButton;

namespace notilo {

QDate ToQDate(TDateTime date);          // invalid for 0
TDateTime FromQDate(const QDate& date);  // 0 for an invalid date

class TDateEdit : public QWidget {
  Q_OBJECT
public:
  explicit TDateEdit(QWidget* parent = nullptr);

  // 0 when the field is empty or holds no valid date.
  TDateTime Date() const;
  void SetDate(TDateTime date);
  bool IsEmpty() const;
  void Clear() { SetDate(0); }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  QLineEdit* Edit() const { return edit_; }
  QToolButton* Button() const { return button_; }
  bool DroppedDown() const { return !popup_.isNull(); }

  // The date the calendar opens on: the edit's date, or today for an empty
  // edit and for dates before 1 January 1950.
  TDateTime CalendarStartDate() const;
  // Opens the calendar (the button's press).
  void ButtonClick();
  // A date picked in the calendar: OnAcceptDate may change or refuse it; an
  // error while accepting is shown and the date is not stored.
  void PickDate(TDateTime date);

  std::function<void()> OnButtonClick;
  std::function<void(TDateTime& date, bool& accept)> OnAcceptDate;

signals:
  // The date changed by typing or by the calendar.
  void changed();

private:
  QLineEdit* edit_;
  QToolButton* button_;
  bool readOnly_ = false;
  // The open calendar; it deletes itself when it closes.
  QPointer<QWidget> popup_;
};

}  // namespace notilo
