#pragma once
// A list of items with check boxes, each item carrying an object.
#include <QListWidget>

#include <string>

namespace notilo {

class TtiObject;

class TCheckListBox : public QListWidget {
  Q_OBJECT
public:
  explicit TCheckListBox(QWidget* parent = nullptr);

  // Appends an unchecked item; returns its index.
  int AddItem(const std::string& text, TtiObject* object);
  void ClearItems();
  int Count() const { return count(); }
  std::string ItemText(int index) const;
  TtiObject* ItemObject(int index) const;
  bool Checked(int index) const;
  // Sets the check without announcing it.
  void SetChecked(int index, bool checked);

signals:
  // The user ticked or unticked an item.
  void clickCheck(int index);

private:
  bool filling_ = false;
};

}  // namespace notilo
