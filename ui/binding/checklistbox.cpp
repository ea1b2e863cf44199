/*
 * A list widget whose items carry a check box and an object pointer, and which signals only the
 * check changes the user makes. Each change made in code sets filling_ around itself, so the
 * itemChanged it triggers emits no clickCheck.
 */
#include "ui/binding/checklistbox.h"

#include "ui/common/guard.h"

namespace notilo {

namespace {
constexpr int ObjectRole = Qt::UserRole + 1;
}

TCheckListBox::TCheckListBox(QWidget* parent) : QListWidget(parent) {
  connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    Guard([&] {
      // row(item) is the index AddItem returned, as long as no earlier item was removed.
      if (!filling_) emit clickCheck(row(item));
    });
  });
}

int TCheckListBox::AddItem(const std::string& text, TtiObject* object) {
  filling_ = true;
  auto* item = new QListWidgetItem(QString::fromStdString(text), this);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
  // The pointer is stored as a number in a private role; the list neither owns nor frees the
  // object.
  item->setData(ObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
  filling_ = false;
  return count() - 1;
}

void TCheckListBox::ClearItems() {
  filling_ = true;
  clear();
  filling_ = false;
}

std::string TCheckListBox::ItemText(int index) const {
  const QListWidgetItem* it = item(index);
  return it == nullptr ? std::string() : it->text().toStdString();
}

TtiObject* TCheckListBox::ItemObject(int index) const {
  const QListWidgetItem* it = item(index);
  // item() gives null for an index out of range, so these getters answer empty, null or false.
  return it == nullptr ? nullptr : reinterpret_cast<TtiObject*>(it->data(ObjectRole).value<quintptr>());
}

bool TCheckListBox::Checked(int index) const {
  const QListWidgetItem* it = item(index);
  return it != nullptr && it->checkState() == Qt::Checked;
}

void TCheckListBox::SetChecked(int index, bool checked) {
  QListWidgetItem* it = item(index);
  if (it == nullptr) return;
  filling_ = true;
  it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  filling_ = false;
}

}  // namespace notilo
