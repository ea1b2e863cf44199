/*
 * Keeps a QTabBar in step with an object list, with tab i showing objects_[i]. bridge_ watches the
 * list and each of its objects. A list change rebuilds every tab, an object change retitles its
 * tab, a freed object loses its tab, and a freed list clears everything. rebuilding_ silences the
 * tab bar's currentChanged while tabs are changed in code. rebuild itself emits
 * selectedObjectChanged once, when the selected object ends up different. Nothing is ever written
 * back to the objects.
 */
#include "ui/binding/tabcontrolmediator.h"

#include <algorithm>

#include "ui/common/commands.h"

namespace notilo {

TTabControlMediator::TTabControlMediator(QObject* parent) : TMediatorView(parent) {
  connect(&bridge_, &TObserverBridge::containerChanged, this, [this](TtiObject*) { rebuild(); });
  connect(&bridge_, &TObserverBridge::itemChanged, this, [this](TtiObject* item) { onItemChanged(item); });
  connect(&bridge_, &TObserverBridge::itemFreed, this, [this](TtiObject* item) { onItemFreed(item); });
  // The list is already being freed, so only local state and the tabs are dropped.
  connect(&bridge_, &TObserverBridge::containerFreed, this, [this](TtiObject*) {
    objects_.clear();
    bridge_.DetachAll();
    clearTabs();
  });
}

TTabControlMediator::~TTabControlMediator() { bridge_.DetachAll(); }

TtiObjectList* TTabControlMediator::List() const { return dynamic_cast<TtiObjectList*>(Subject()); }

// A current index of -1, meaning no tab, maps to nullptr through ObjectOfTab.
TtiObject* TTabControlMediator::SelectedObject() const {
  return TabControl() != nullptr ? ObjectOfTab(TabControl()->currentIndex()) : nullptr;
}

void TTabControlMediator::SetSelectedObject(TtiObject* object) {
  const int tab = TabOf(object);
  if (tab >= 0 && TabControl() != nullptr) TabControl()->setCurrentIndex(tab);
}

TtiObject* TTabControlMediator::ObjectOfTab(int index) const {
  return index >= 0 && index < static_cast<int>(objects_.size()) ? objects_[static_cast<size_t>(index)] : nullptr;
}

int TTabControlMediator::TabOf(const TtiObject* object) const {
  auto it = std::find(objects_.begin(), objects_.end(), object);
  return it == objects_.end() ? -1 : static_cast<int>(it - objects_.begin());
}

void TTabControlMediator::SetupGUIandObject() {
  TMediatorView::SetupGUIandObject();
  if (QTabBar* tabs = TabControl())
    connections_.push_back(connect(tabs, &QTabBar::currentChanged, this, [this, tabs](int index) {
      // Tab changes made by clearTabs or rebuild are not reported here; rebuild reports its own
      // result.
      if (rebuilding_) return;
      // Choosing a tab is a command of its window.
      const TCommandScope command(tabs->window());
      emit selectedObjectChanged(ObjectOfTab(index));
    }));
}

void TTabControlMediator::ObjectToGUI() {
  // The tabs are rebuilt only when the subject is not the list already watched. Calling again with
  // the same list keeps the tabs and the current tab. A null list rebuilds to no tabs.
  if (List() == nullptr || !bridge_.IsContainer(List())) rebuild();
}

void TTabControlMediator::Deactivated() {
  objects_.clear();
  bridge_.DetachAll();
  clearTabs();
}

void TTabControlMediator::clearTabs() {
  QTabBar* tabs = TabControl();
  if (tabs == nullptr) return;
  // removeTab can move the current tab and emit currentChanged; the flag keeps those emissions
  // from reaching listeners.
  rebuilding_ = true;
  while (tabs->count() > 0) tabs->removeTab(tabs->count() - 1);
  rebuilding_ = false;
}

void TTabControlMediator::rebuild() {
  QTabBar* tabs = TabControl();
  TtiObjectList* list = List();
  // The selection is taken before the tabs are cleared so it can be restored by identity. For
  // example, if B was on tab 1 and the list becomes [C, B], B stays current on tab 1. If B has
  // gone, the object on the tab bar's resulting current tab is reported.
  TtiObject* selected = SelectedObject();
  clearTabs();
  objects_ = list != nullptr ? list->Raw() : std::vector<TtiObject*>();
  bridge_.SetContainers({list});
  bridge_.SetItems(objects_);
  // The bridge is rewired even without a tab bar, so the list stays watched.
  if (tabs == nullptr) return;
  rebuilding_ = true;
  for (TtiObject* object : objects_) tabs->addTab(QString::fromStdString(DisplayText(*object, DisplayFieldName())));
  const int keep = TabOf(selected);
  if (keep >= 0) tabs->setCurrentIndex(keep);
  rebuilding_ = false;
  if (SelectedObject() != selected) emit selectedObjectChanged(SelectedObject());
}

void TTabControlMediator::onItemChanged(TtiObject* item) {
  const int tab = TabOf(item);
  if (tab >= 0 && TabControl() != nullptr && tab < TabControl()->count())
    TabControl()->setTabText(tab, QString::fromStdString(DisplayText(*item, DisplayFieldName())));
}

// removeTab shifts later tabs down just as erase shifts objects_, so tab i still shows
// objects_[i]. rebuilding_ is not set here, so a current-tab change caused by the removal is
// reported.
void TTabControlMediator::onItemFreed(TtiObject* item) {
  const int tab = TabOf(item);
  if (tab < 0) return;
  objects_.erase(objects_.begin() + tab);
  if (TabControl() != nullptr && tab < TabControl()->count()) TabControl()->removeTab(tab);
}

}  // namespace notilo
