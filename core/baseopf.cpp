/*
 * Implements the persistence entry points, change counting, list update bracketing, validation
 * checks and integer-key search of the model base classes. Each Read, ReadThis, ReadPK and Save
 * passes the object to the global manager with a visitor group named after its class. The
 * parameterless forms pass empty connection and layer names. Each real state change and each
 * Changed call advances the global change count, and Changed then notifies the observers.
 * TCustomIDSearch builds its sorted index lazily from the list and a subclass's GetID.
 */
#include "core/baseopf.h"

#include <string>

#include "base/cp1252.h"
#include "opf/tipersistence.h"

namespace notilo {

TBeforeSaveHook BeforeSaveHook;

namespace {

// Both counts start at 1 and only grow. CountChange sets both to the next number, while
// CountRecordedChange advances only ChangeCount. From 5 and 5, CountRecordedChange gives 6 with
// the shared count still 5, and a later CountChange makes both 7.
uint64_t gChangeCount = 1;
uint64_t gSharedChangeCount = 1;

void runGroup(TtiObject& obj, const char* suffix, const std::string& connectionName, const std::string& layerName) {
  GTIOPFManager().VisitorExecute(VisitorGroupName(obj, suffix), &obj, connectionName, layerName);
}

}  // namespace

uint64_t ChangeCount() { return gChangeCount; }
uint64_t SharedChangeCount() { return gSharedChangeCount; }
void CountChange() { gSharedChangeCount = ++gChangeCount; }
uint64_t CountRecordedChange() { return ++gChangeCount; }

// For an object of class TBaseObjectList and suffix "Save" the group is "TBaseObjectListSave".
std::string VisitorGroupName(const TtiObject& obj, const char* suffix) {
  return std::string(obj.ClassName()) + suffix;
}

// ---------------------------------------------------------------- TBaseObject

void TBaseObject::ReadPK(const std::string& dbConnectionName, const std::string& persistenceLayerName) {
  runGroup(*this, "ReadPK", dbConnectionName, persistenceLayerName);
}
void TBaseObject::ReadPK() { ReadPK("", ""); }
void TBaseObject::ReadThis(const std::string& dbConnectionName, const std::string& persistenceLayerName) {
  runGroup(*this, "ReadThis", dbConnectionName, persistenceLayerName);
}
void TBaseObject::ReadThis() { ReadThis("", ""); }
void TBaseObject::Read(const std::string& dbConnectionName, const std::string& persistenceLayerName) {
  runGroup(*this, "Read", dbConnectionName, persistenceLayerName);
}
void TBaseObject::Read() { Read("", ""); }
void TBaseObject::Save(const std::string& dbConnectionName, const std::string& persistenceLayerName) {
  runGroup(*this, "Save", dbConnectionName, persistenceLayerName);
}
void TBaseObject::Save() {
  // The hook runs only here, before the visitor group and only for a dirty object; the
  // two-argument Save and the list's Save never call it.
  if (BeforeSaveHook && Dirty()) BeforeSaveHook(this);
  Save("", "");
}

void TBaseObject::MarkDirty() {
  SetDirtyState();
  Changed();
}

void TBaseObject::SetDirtyState() {
  // posCreate and posDelete are kept, so an object awaiting creation or deletion keeps that state
  // when edited.
  switch (ObjectState()) {
    case posEmpty: SetObjectState(posCreate); break;
    case posCreate:
    case posDelete: break;
    case posPK:
    case posUpdate:
    case posDeleted:
    case posClean:
    case posLoading: SetObjectState(posUpdate); break;
  }
}

void TBaseObject::Changed() {
  // Counted before the notification, so observers already see the new count.
  CountOwnChange();
  NotifyObservers(noChanged);
}

void TBaseObject::SetObjectState(TPerObjectState state) {
  // Only a real change is counted, and before the base sets it.
  if (state != ObjectState()) CountStateChange(ObjectState(), state);
  TtiObject::SetObjectState(state);
}

// ---------------------------------------------------------------- TBaseObjectList

void TBaseObjectList::ReadPK(const std::string& dbConnectionName, const std::string& persistenceLayerName) {
  runGroup(*this, "ReadPK", dbConnectionName, persistenceLayerName);
}
void TBaseObjectList::ReadPK() { ReadPK("", ""); }
void TBaseObjectList::ReadThis(const std::string& dbConnectionName, const std::string& persistenceLayerName) {
  runGroup(*this, "ReadThis", dbConnectionName, persistenceLayerName);
}
void TBaseObjectList::ReadThis() { ReadThis("", ""); }
void TBaseObjectList::Read(const std::string& dbConnectionName, const std::string& persistenceLayerName) {
  runGroup(*this, "Read", dbConnectionName, persistenceLayerName);
}
void TBaseObjectList::Read() { Read("", ""); }
void TBaseObjectList::Save(const std::string& dbConnectionName, const std::string& persistenceLayerName) {
  runGroup(*this, "Save", dbConnectionName, persistenceLayerName);
}
void TBaseObjectList::Save() { Save("", ""); }


int TBaseObjectList::Add(std::unique_ptr<TtiObject> item) {
  // The scope closes the update bracket when the call returns or throws.
  TtiUpdateScope scope(*this);
  return TtiObjectList::Add(std::move(item));
}
int TBaseObjectList::Add(TtiObject* item) {
  TtiUpdateScope scope(*this);
  return TtiObjectList::Add(item);
}
void TBaseObjectList::Delete(int index) {
  TtiUpdateScope scope(*this);
  TtiObjectList::Delete(index);
}
int TBaseObjectList::Remove(TtiObject* item) {
  TtiUpdateScope scope(*this);
  return TtiObjectList::Remove(item);
}
std::unique_ptr<TtiObject> TBaseObjectList::Extract(TtiObject* item) {
  TtiUpdateScope scope(*this);
  return TtiObjectList::Extract(item);
}

// ---------------------------------------------------------------- checks

bool CheckMaxLength(const std::string& text, const std::string& fieldName, TtiObjectErrors& errors, int limit) {
  // A negative limit counts as 0, so any non-empty text fails. Length is in characters: "één" is 3
  // characters in 5 bytes and passes a limit of 3.
  if (UTF8Length(text) <= static_cast<size_t>(limit < 0 ? 0 : limit)) return true;
  errors.AddError(fieldName, "\"" + fieldName + "\" mag maximal " + std::to_string(limit) + " karakters bevatten.");
  return false;
}

bool CheckNotEmpty(const std::string& text, const std::string& fieldName, TtiObjectErrors& errors) {
  if (!text.empty()) return true;
  errors.AddError(fieldName, fieldName + " mag niet leeg zijn");
  return false;
}

bool CheckAssigned(const TtiObject* obj, const std::string& fieldName, TtiObjectErrors& errors) {
  if (obj != nullptr) return true;
  errors.AddError(fieldName, fieldName + " mag niet leeg zijn");
  return false;
}

// ---------------------------------------------------------------- ID search

TCustomIDSearch::TCustomIDSearch(const TtiObjectList* list) : list_(list) {}

TCustomIDSearch::~TCustomIDSearch() = default;

void TCustomIDSearch::buildIndex() {
  if (list_ == nullptr) throw EBaseObject("No list to search in");
  // A rebuilt index is cleared and unsorted, filled with every item in list order, then sorted
  // once.
  if (index_) {
    index_->Clear();
    index_->SetSorted(false);
  } else {
    index_ = std::make_unique<TIDList>(10);
  }
  // Items that share a key all go in; which of them Find returns is left to TIDList.
  for (TtiObject* item : *list_) index_->Add(GetID(*item), item);
  index_->SetSorted(true);
}

TtiObject* TCustomIDSearch::Find(int32_t key) {
  if (!index_) buildIndex();
  int index;
  if (!index_->Find(key, index)) return nullptr;
  return static_cast<TtiObject*>(index_->Data(index));
}

TIDSearch::TIDSearch(const TtiObjectList* list, std::string propName)
    : TCustomIDSearch(list), propName_(std::move(propName)) {}

int32_t TIDSearch::GetID(const TtiObject& item) const {
  // The property is looked up by name among the item's class properties, and its integer value is
  // narrowed to 32 bits.
  return static_cast<int32_t>(item.Properties().Get(propName_, item.ClassName()).GetInt(item));
}

}  // namespace notilo
