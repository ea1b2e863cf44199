#pragma once
// One tab per object of a list, its text the object's property named by
// DisplayFieldName; the tabs follow the list and each object's changes.
#include <QTabBar>

#include <vector>

#include "opf/tiobject.h"
#include "ui/binding/mediatorview.h"
#include "ui/binding/observerbridge.h"

namespace notilo {

class TTabControlMediator : public TMediatorView {
  Q_OBJECT
public:
  explicit TTabControlMediator(QObject* parent = nullptr);
  ~TTabControlMediator() override;
  static const QMetaObject* ComponentClass() { return &QTabBar::staticMetaObject; }
  const QMetaObject* ControlClass() const override { return ComponentClass(); }
  QTabBar* TabControl() const { return qobject_cast<QTabBar*>(View()); }

  // The list shown (the subject, which must be an object list).
  TtiObjectList* List() const;
  // The object of the current tab; nullptr when no tab is current.
  TtiObject* SelectedObject() const;
  // Makes the object's tab current (nothing when it has none).
  void SetSelectedObject(TtiObject* object);
  TtiObject* ObjectOfTab(int index) const;
  int TabOf(const TtiObject* object) const;

  void SetupGUIandObject() override;
  void GUIToObject() override {}
  void ObjectToGUI() override;
  void UpdateGuiValidStatus(const TtiObjectErrors&) override {}

signals:
  // The current tab changed (by the user or by a rebuild).
  void selectedObjectChanged(notilo::TtiObject* object);

protected:
  void Deactivated() override;

private:
  void rebuild();
  void clearTabs();
  void onItemChanged(TtiObject* item);
  void onItemFreed(TtiObject* item);

  TObserverBridge bridge_;
  std::vector<TtiObject*> objects_;
  bool rebuilding_ = false;
};

}  // namespace notilo
