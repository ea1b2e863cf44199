#pragma once
// Persistent objects: OID, object state, owner, observers with update
// brackets, validity check, mementos; and the owning object list.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "opf/tiproperty.h"

namespace notilo {

class TtiObject;
class TtiObjectList;
class TtiWalkMarks;

// Declares the design name of a class and its base (`inherited`); the class
// has no properties of its own.
#define NOTILO_TI_CLASS(name, base)                                         \
public:                                                                     \
  using inherited = base;                                                   \
  static constexpr const char* StaticClassName() { return #name; }          \
  const char* ClassName() const override { return #name; }

// As NOTILO_TI_CLASS, and the class defines its own property table:
//   static const TtiPropertyTable& ClassProperties();   (see tiproperty.h)
#define NOTILO_TI_CLASS_PROPS(name, base)                                   \
  NOTILO_TI_CLASS(name, base)                                               \
  static const ::notilo::TtiPropertyTable& ClassProperties();               \
  const ::notilo::TtiPropertyTable& Properties() const override { return ClassProperties(); }

// The object identity: a 64-bit integer held as text, so that any text an
// object was given (the server's "ID") stays as it came.
class TOID {
public:
  TOID() = default;
  const std::string& AsString() const { return text_; }
  void SetAsString(const std::string& text);
  // Raises EConvertError ""%s" is an invalid integer" when the text is no number.
  int64_t AsInt64() const;
  bool TryAsInt64(int64_t& value) const {
    if (numeric_) value = number_;
    return numeric_;
  }
  void SetAsInt64(int64_t value);
  bool IsNull() const { return text_.empty(); }
  void SetToNull() {
    text_.clear();
    numeric_ = false;
  }
  friend bool operator==(const TOID& a, const TOID& b) { return a.text_ == b.text_; }

private:
  std::string text_;
  // The text's number, read once when the text is set: lookups by ID ask for it often.
  int64_t number_ = 0;
  bool numeric_ = false;
};

enum TPerObjectState {
  posEmpty,
  posPK,
  posCreate,
  posUpdate,
  posDelete,
  posDeleted,
  posClean,
  posLoading
};

// "posEmpty", "posPK", ...
const char* ObjectStateToString(TPerObjectState state);

// What the store said of the last save that took an object in.
enum TSaveOutcome {
  soNone,       // no save took it in yet
  soStored,     // the store confirmed it
  soNotStored,  // the store refused it and holds what it held before
  soUnknown     // no answer came: the store may hold it or not
};

// The shape of the object trees: the number changes whenever an object is
// made or destroyed, gets another owner, or goes into or out of a list. What a
// walk of a tree found holds while the number stays the same.
uint64_t tiStructureVersion();
// How often an object went into the state (a new object goes into posEmpty):
// the objects found in a state are the only ones there while the number stays.
uint64_t tiStateEntries(TPerObjectState state);
// Some live object is in one of the states (one bit per state: 1 << posUpdate).
bool tiAnyObjectInStates(uint32_t states);

enum TNotifyOperation {
  noChanged,     // values or state changed
  noAddItem,     // an item was added to a list
  noDeleteItem,  // an item was deleted, removed or extracted from a list
  noFree,        // the subject is being destroyed (see TtiObserver)
  noCustom,
  noReSort
};

// Anything that wants to hear about changes of objects. It detaches itself from
// every subject when it is destroyed; a subject that is destroyed tells its
// observers (noFree) and drops them.
// noFree comes from the base destructor, its own class gone: drop the subject by address, look at nothing of it.
class TtiObserver {
public:
  TtiObserver() = default;
  TtiObserver(const TtiObserver&) = delete;
  TtiObserver& operator=(const TtiObserver&) = delete;
  virtual ~TtiObserver();
  virtual void Update(TtiObject* subject, TNotifyOperation operation);

private:
  friend class TtiObject;
  std::vector<TtiObject*> subjects_;
};

// One validation error: the property it concerns and a message for the user.
struct TtiObjectError {
  std::string PropName;
  std::string ErrorMessage;
};

class TtiObjectErrors {
public:
  void AddError(const std::string& propName, const std::string& message);
  void AddError(const std::string& message) { AddError("", message); }
  // nullptr when no entry has the property name (compared ignoring case).
  const TtiObjectError* FindByPropName(const std::string& propName) const;
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  const TtiObjectError& operator[](int i) const { return items_.at(static_cast<size_t>(i)); }
  // Every message, one per line.
  std::string AsString() const;

private:
  std::vector<TtiObjectError> items_;
};

// The saved values (every writable non-object property) and state of an object.
class TtiMemento {
public:
  TPerObjectState State = posEmpty;
  std::vector<std::pair<std::string, TtiPropValue>> Values;
};

class TtiObject : public TtiObserver {
public:
  using inherited = TtiObserver;
  static constexpr const char* StaticClassName() { return "TtiObject"; }

  explicit TtiObject(TtiObject* owner = nullptr);
  ~TtiObject() override;

  // The design name of the class ("TGroep"): visitor group names and log lines use it.
  virtual const char* ClassName() const { return "TtiObject"; }
  // The table of published properties (base classes' first).
  static const TtiPropertyTable& ClassProperties();
  virtual const TtiPropertyTable& Properties() const { return ClassProperties(); }
  template <class T>
  bool Is() const { return dynamic_cast<const T*>(this) != nullptr; }
  virtual bool IsList() const { return false; }

  TOID& OID() { return oid_; }
  const TOID& OID() const { return oid_; }
  // Gives the object a fresh OID from the default generator and marks it posCreate.
  void InitNew();

  TPerObjectState ObjectState() const { return state_; }
  // Stores the state and notifies the observers when it changed; a class may refuse a state.
  virtual void SetObjectState(TPerObjectState state);
  std::string ObjectStateAsString() const { return ObjectStateToString(state_); }
  // This object or anything it owns awaits creation, update or deletion.
  bool Dirty() const;
  // Its create was sent but never confirmed (no reply, a broken connection or
  // an error after sending), so the server may hold it already. Only an object
  // awaiting creation takes the mark; it stays while the object awaits creation
  // or deletion (a delete must then look for the row), every other state clears it.
  bool CreateOutcomeUnknown() const { return createOutcomeUnknown_; }
  // Clearing the mark drops the row kept with it.
  void SetCreateOutcomeUnknown(bool value);
  // The row the unanswered create sent (its JSON text), kept with the mark:
  // the store's row is found again by what was sent, not by values edited
  // since. Empty when none was kept.
  const std::string& SentRow() const;
  // Kept only while the mark is set.
  void SetSentRow(std::string row);
  // It awaits deletion and a delete of it went unanswered: the row may be
  // gone, and the service may have given its ID to another row since. An
  // unanswered change before the delete leaves the row under its ID.
  bool DeleteOutcomeUnknown() const { return state_ == posDelete && deleteUnanswered_ && !createOutcomeUnknown_; }

  // The rows the store may hold for the object, for objects whose row is told
  // from others by values the teacher may change (a code, a description): the
  // one the store last confirmed (read or stored) and those sent since
  // without an answer, as JSON texts. A delete finished later compares the
  // row it finds with these, not with the values shown now.
  const std::string& ConfirmedRow() const;
  const std::vector<std::string>& UnansweredRows() const;
  // The store confirmed this row: the unanswered ones are forgotten.
  void KeepConfirmedRow(std::string row);
  void AddUnansweredRow(std::string row);
  // New, and no create of it went out unanswered: the server surely holds no
  // row of it, so deleting it needs no request.
  bool NeverStored() const { return state_ == posEmpty || (state_ == posCreate && !createOutcomeUnknown_); }

  // The store's word on the last save of this object. Only a persistence
  // layer records it (SettleSave); windows ask it, never set it.
  TSaveOutcome SaveOutcome() const { return saveOutcome_; }
  // Grows with every outcome after which the store may hold other values
  // than before (stored or unknown): values copied at another count may no
  // longer be what the store holds.
  uint32_t StoreChanges() const { return storeChanges_; }
  void SettleSave(TSaveOutcome outcome);

  TtiObject* Owner() const { return owner_; }
  void SetOwner(TtiObject* owner);

  virtual std::string Caption() const { return ClassName(); }
  // Clears `errors` and adds an entry per failed check; true when none failed.
  virtual bool IsValid(TtiObjectErrors& errors) const;

  void AttachObserver(TtiObserver* observer);
  void DetachObserver(TtiObserver* observer);
  int ObserverCount() const { return static_cast<int>(observers_.size()); }
  // Within BeginUpdate/EndUpdate the notification is held back and sent once
  // at the outermost EndUpdate.
  void NotifyObservers(TNotifyOperation operation = noChanged);
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return updateCount_ > 0; }

  virtual std::unique_ptr<TtiMemento> CreateMemento() const;
  // Restores the saved values, then the saved state, with one notification.
  virtual void RestoreMemento(const TtiMemento& memento);

  // Calls `fn` for every object this one owns, in walking order: object-valued
  // properties whose owner is this object, in declaration order, then the
  // items of an owning list in list order.
  template <class F>
  void ForEachOwned(F&& fn) const;
  std::vector<TtiObject*> OwnedObjects() const;

private:
  friend class TtiWalkMarks;
  void detachAll();
  void setState(TPerObjectState state);

  TOID oid_;
  TPerObjectState state_ = posEmpty;
  bool createOutcomeUnknown_ = false;
  // Its last delete went unanswered, until the store's word on a later request.
  bool deleteUnanswered_ = false;
  struct TStoreRows {
    std::string Sent;
    std::string Confirmed;
    std::vector<std::string> Unanswered;
  };
  // Made when a first row is kept: most objects keep none.
  std::unique_ptr<TStoreRows> rows_;
  TStoreRows& rows();
  TSaveOutcome saveOutcome_ = soNone;
  uint32_t storeChanges_ = 0;
  TtiObject* owner_ = nullptr;
  std::vector<TtiObserver*> observers_;
  int updateCount_ = 0;
  bool pending_ = false;
  TNotifyOperation pendingOperation_ = noChanged;
  // The number of the last walk of the object tree that reached this object.
  uint64_t walkMark_ = 0;
};

// BeginUpdate now, EndUpdate when the scope ends, also on failure (the held
// notification is then sent, and a failure of an observer does not hide the
// one already under way).
class TtiUpdateScope {
public:
  explicit TtiUpdateScope(TtiObject& subject);
  ~TtiUpdateScope() noexcept(false);
  TtiUpdateScope(const TtiUpdateScope&) = delete;
  TtiUpdateScope& operator=(const TtiUpdateScope&) = delete;

private:
  TtiObject& subject_;
  int exceptions_;
};

// Frees a list item only when the list owns it.
struct TtiListItemRelease {
  bool owned = true;
  void operator()(TtiObject* item) const;
};
using TtiListItemPtr = std::unique_ptr<TtiObject, TtiListItemRelease>;

// A list of objects, owning its items unless made with ownsObjects false.
// Every change notifies the list's observers once. Add, Delete, Remove, Extract
// and Clear are virtual: a subclass that extends one is reached through a base
// reference too.
class TtiObjectList : public TtiObject {
public:
  using inherited = TtiObject;
  static constexpr const char* StaticClassName() { return "TtiObjectList"; }
  const char* ClassName() const override { return "TtiObjectList"; }

  explicit TtiObjectList(TtiObject* owner = nullptr, bool ownsObjects = true);
  ~TtiObjectList() override;
  bool IsList() const override { return true; }
  bool OwnsObjects() const { return ownsObjects_; }

  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  // Raises EtiOPFException "Invalid list index : %d" outside 0 to Count - 1.
  TtiObject* Items(int index) const {
    if (index < 0 || index >= Count()) raiseIndex(index);
    return items_[static_cast<size_t>(index)].get();
  }
  TtiObject* operator[](int index) const { return Items(index); }
  TtiObject* First() const { return items_.empty() ? nullptr : items_.front().get(); }
  TtiObject* Last() const { return items_.empty() ? nullptr : items_.back().get(); }
  template <class T>
  T* ItemAs(int index) const { return static_cast<T*>(Items(index)); }

  // Owning list: takes the item and becomes its owner. Returns the new index.
  virtual int Add(std::unique_ptr<TtiObject> item);
  // Non-owning list: refers to the item. Returns the new index.
  virtual int Add(TtiObject* item);
  // Frees the item when the list owns it.
  virtual void Delete(int index);
  // Returns the former index, -1 when absent; frees the item when owned. Goes
  // through Delete.
  virtual int Remove(TtiObject* item);
  // Takes the item out without freeing it; the caller gets ownership when the
  // list owned it (an empty pointer otherwise or when absent).
  virtual std::unique_ptr<TtiObject> Extract(TtiObject* item);
  int IndexOf(const TtiObject* item) const;
  // Frees the items when owned.
  virtual void Clear();

  // The items as they are now (a copy: safe while the list changes).
  std::vector<TtiObject*> Raw() const;

  // Iterates the items as TtiObject*.
  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TtiObject*;
    using difference_type = std::ptrdiff_t;
    using pointer = TtiObject* const*;
    using reference = TtiObject*;
    const_iterator() = default;
    TtiObject* operator*() const { return it_->get(); }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++it_;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.it_ == b.it_; }

  private:
    friend class TtiObjectList;
    explicit const_iterator(std::vector<TtiListItemPtr>::const_iterator it) : it_(it) {}
    std::vector<TtiListItemPtr>::const_iterator it_;
  };
  const_iterator begin() const { return const_iterator(items_.begin()); }
  const_iterator end() const { return const_iterator(items_.end()); }

protected:
  // Takes the item out without freeing it, also from an owning list: for an
  // item that is being freed itself.
  void DropFreed(int index);

private:
  [[noreturn]] static void raiseIndex(int index);
  void checkIndex(int index) const {
    if (index < 0 || index >= Count()) raiseIndex(index);
  }
  TtiListItemPtr makeItem(TtiObject* item) const { return TtiListItemPtr(item, TtiListItemRelease{ownsObjects_}); }

  std::vector<TtiListItemPtr> items_;
  bool ownsObjects_;
};

template <class F>
void TtiObject::ForEachOwned(F&& fn) const {
  const TtiPropertyTable& props = Properties();
  for (const int i : props.ObjectProperties()) {
    TtiObject* child = props[i].GetObject(*this);
    if (child != nullptr && child->Owner() == this) fn(child);
  }
  if (IsList()) {
    const auto& list = static_cast<const TtiObjectList&>(*this);
    if (list.OwnsObjects()) {
      // By index: a visitor may add items while the walk runs.
      for (int i = 0; i < list.Count(); ++i) fn(list.Items(i));
    }
  }
}

}  // namespace notilo
