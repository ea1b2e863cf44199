#pragma once
// The base classes of every model class, display object and list: read and
// save entry points that run the visitor group named after the class, change
// marking, one notification per list change; the shared validation checks; and
// the lookup of list items by an integer property.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/exceptions.h"
#include "core/idlist.h"
#include "opf/tiobject.h"

namespace notilo {

NOTILO_DECLARE_EXCEPTION(EBaseObject, Exception);

class TBaseObject;

// Called by TBaseObject::Save() with a dirty object; empty until the model installs it.
using TBeforeSaveHook = std::function<void(TBaseObject*)>;
extern TBeforeSaveHook BeforeSaveHook;

// The group an entry point runs: the class name followed by "Save", "Read",
// "ReadThis" or "ReadPK".
std::string VisitorGroupName(const TtiObject& obj, const char* suffix);

// Every change of the objects' data and state (the model counts its list
// changes too) takes the next number of one count. A value worked out from the
// model stays right while no change it depends on has a higher number: the
// shared number is that of the last change that may touch any such value; a
// change that touches only some (one pupil's points) is recorded where those look.
uint64_t ChangeCount();
uint64_t SharedChangeCount();
// A change that may touch any value worked out from the model.
void CountChange();
// A change that the caller records itself; returns its number.
uint64_t CountRecordedChange();

// A derived class that overrides one form of an entry point should add
// `using inherited::Save;` (and so on) to keep the other form visible.
class TBaseObject : public TtiObject {
  NOTILO_TI_CLASS(TBaseObject, TtiObject)
public:
  using TtiObject::TtiObject;

  virtual void ReadPK(const std::string& dbConnectionName, const std::string& persistenceLayerName);
  virtual void ReadPK();
  virtual void ReadThis(const std::string& dbConnectionName, const std::string& persistenceLayerName);
  virtual void ReadThis();
  virtual void Read(const std::string& dbConnectionName, const std::string& persistenceLayerName);
  virtual void Read();
  virtual void Save(const std::string& dbConnectionName, const std::string& persistenceLayerName);
  // Calls BeforeSaveHook first when the object is dirty and a hook is installed.
  virtual void Save();

  // posEmpty -> posCreate; posCreate and posDelete stay; every other state -> posUpdate.
  // Then Changed, also when the state did not change.
  void MarkDirty();
  // Notifies the observers.
  void Changed();
  // Counts the change of state, then as the base.
  void SetObjectState(TPerObjectState state) override;

protected:
  // The state MarkDirty gives, without telling the observers.
  void SetDirtyState();
  // Counts a change of this object's data or state: by default one that may
  // touch any value worked out from the model.
  virtual void CountOwnChange() { CountChange(); }
  // Counts a change of state, by default as any other change of the object.
  virtual void CountStateChange(TPerObjectState, TPerObjectState) { CountOwnChange(); }
};

class TBaseObjectList : public TtiObjectList {
  NOTILO_TI_CLASS(TBaseObjectList, TtiObjectList)
public:
  using TtiObjectList::TtiObjectList;

  virtual void ReadPK(const std::string& dbConnectionName, const std::string& persistenceLayerName);
  virtual void ReadPK();
  virtual void ReadThis(const std::string& dbConnectionName, const std::string& persistenceLayerName);
  virtual void ReadThis();
  virtual void Read(const std::string& dbConnectionName, const std::string& persistenceLayerName);
  virtual void Read();
  virtual void Save(const std::string& dbConnectionName, const std::string& persistenceLayerName);
  virtual void Save();

  // Each inside one update bracket: the observers hear of it once.
  int Add(std::unique_ptr<TtiObject> item) override;
  int Add(TtiObject* item) override;
  void Delete(int index) override;
  int Remove(TtiObject* item) override;
  std::unique_ptr<TtiObject> Extract(TtiObject* item) override;
};

// Each adds at most one entry to `errors` and returns whether the value passed.
// ""%s" mag maximal %d karakters bevatten." when the text has more than
// `limit` characters (UTF-8 characters, not bytes).
bool CheckMaxLength(const std::string& text, const std::string& fieldName, TtiObjectErrors& errors, int limit);
// "%s mag niet leeg zijn" for the empty text (blanks pass).
bool CheckNotEmpty(const std::string& text, const std::string& fieldName, TtiObjectErrors& errors);
// "%s mag niet leeg zijn" when the object is absent.
bool CheckAssigned(const TtiObject* obj, const std::string& fieldName, TtiObjectErrors& errors);

// Finds list items by an integer key through a sorted index built on the first
// Find and never again: items added to the list afterwards are not seen.
class TCustomIDSearch : public TtiObject {
  NOTILO_TI_CLASS(TCustomIDSearch, TtiObject)
public:
  explicit TCustomIDSearch(const TtiObjectList* list);
  ~TCustomIDSearch() override;

  const TtiObjectList* List() const { return list_; }
  // The item with the key, nullptr when none; one of them when several share it.
  // Raises EBaseObject "No list to search in" without a list.
  TtiObject* Find(int32_t key);
  virtual int32_t GetID(const TtiObject& item) const = 0;

private:
  void buildIndex();

  const TtiObjectList* list_;
  std::unique_ptr<TIDList> index_;
};

// The key is the integer published property `PropName` of each item.
class TIDSearch : public TCustomIDSearch {
  NOTILO_TI_CLASS(TIDSearch, TCustomIDSearch)
public:
  TIDSearch(const TtiObjectList* list, std::string propName);
  const std::string& PropName() const { return propName_; }
  int32_t GetID(const TtiObject& item) const override;

private:
  std::string propName_;
};

}  // namespace notilo
