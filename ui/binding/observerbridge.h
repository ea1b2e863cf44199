#pragma once
// The one observer-to-Qt bridge of the item models. It observes containers
// (lists whose membership the model shows) and items (objects whose values it
// shows) and turns their notifications into Qt signals: any notification of a
// container means "rebuild", a change of an item means "this row changed". A
// freed object is reported once and never touched again.
#include <QObject>

#include <unordered_set>
#include <vector>

#include "opf/tiobject.h"

namespace notilo {

class TObserverBridge : public QObject, public TtiObserver {
  Q_OBJECT
public:
  explicit TObserverBridge(QObject* parent = nullptr);
  ~TObserverBridge() override;

  // Replaces the observed containers / items (detaching from those left out).
  void SetContainers(const std::vector<TtiObject*>& containers);
  void SetItems(const std::vector<TtiObject*>& items);
  void AddItem(TtiObject* item);
  void DetachAll();
  bool IsContainer(const TtiObject* object) const { return containers_.count(const_cast<TtiObject*>(object)) != 0; }
  bool IsItem(const TtiObject* object) const { return items_.count(const_cast<TtiObject*>(object)) != 0; }

  void Update(TtiObject* subject, TNotifyOperation operation) override;

signals:
  // A container added, deleted, re-sorted or changed items (also a held-back
  // notification at the end of an update bracket).
  void containerChanged(notilo::TtiObject* container);
  // An item's values or state changed.
  void itemChanged(notilo::TtiObject* item);
  // The object is being destroyed: drop it without touching it.
  void containerFreed(notilo::TtiObject* container);
  void itemFreed(notilo::TtiObject* item);

private:
  std::unordered_set<TtiObject*> containers_;
  std::unordered_set<TtiObject*> items_;
};

}  // namespace notilo
