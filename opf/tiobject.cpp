/*
 * Implements persistent objects and their lists: OIDs that cache their number, process-wide
 * counters of tree shape and of objects per state, two-way observer links, held-back
 * notifications, mementos and the rows kept for saves the store never answered. Every object
 * construction and destruction, owner change and list edit bumps one shared shape counter, and
 * every state change moves one object between per-state live counts, so a caller can tell whether
 * what an earlier walk found still holds. A subject lists its observers and each observer lists
 * its subjects; attach, detach and both destructors keep the two lists mirrored. Notifications
 * raised between BeginUpdate and EndUpdate are merged and sent once, at the outermost EndUpdate.
 */
#include "opf/tiobject.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <exception>

#include "base/format.h"
#include "base/numconv.h"
#include "base/textutil.h"
#include "opf/tipersistence.h"

namespace notilo {

// ---------------------------------------------------------------- TOID

void TOID::SetAsString(const std::string& text) {
  text_ = text;
  // The parse runs once here; when it fails, numeric_ stays false and AsInt64 falls back to
  // StrToInt64 on the text.
  numeric_ = TryStrToInt64(text_, number_);
}

int64_t TOID::AsInt64() const { return numeric_ ? number_ : StrToInt64(text_); }

void TOID::SetAsInt64(int64_t value) {
  char digits[24];
  // 24 bytes hold any int64 (the longest, -9223372036854775808, is 20 characters), so to_chars
  // cannot run out of room and its error is ignored.
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;
  text_.assign(digits, end);
  number_ = value;
  numeric_ = true;
}

const char* ObjectStateToString(TPerObjectState state) {
  switch (state) {
    case posEmpty: return "posEmpty";
    case posPK: return "posPK";
    case posCreate: return "posCreate";
    case posUpdate: return "posUpdate";
    case posDelete: return "posDelete";
    case posDeleted: return "posDeleted";
    case posClean: return "posClean";
    case posLoading: return "posLoading";
  }
  // Reached only for a value outside the enumerators, such as an integer cast to the enum.
  return "posUnknown";
}

// ---------------------------------------------------------------- shape and state counts

namespace {

// posLoading is the last enumerator (7), so there are 8 slots, indexed by state.
constexpr size_t kStates = posLoading + 1;
std::atomic<uint64_t> gShape{0};
// Entries only ever grow; live counts go up and down as objects enter and leave a state.
std::array<std::atomic<uint64_t>, kStates> gEntries{};
std::array<std::atomic<int64_t>, kStates> gLive{};

// Relaxed order is enough: the counters are only compared with earlier readings and guard no other
// data.
void shapeChanged() { gShape.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

uint64_t tiStructureVersion() { return gShape.load(std::memory_order_relaxed); }

uint64_t tiStateEntries(TPerObjectState state) { return gEntries[state].load(std::memory_order_relaxed); }

bool tiAnyObjectInStates(uint32_t states) {
  for (size_t s = 0; s < kStates; ++s)
    if ((states >> s & 1u) != 0 && gLive[s].load(std::memory_order_relaxed) > 0) return true;
  return false;
}

// ---------------------------------------------------------------- observers

TtiObserver::~TtiObserver() {
  // Detach from every subject still holding us; copy first, detaching edits the list.
  std::vector<TtiObject*> subjects = subjects_;
  for (TtiObject* s : subjects) s->DetachObserver(this);
}

// Ignores every notification; observers override it.
void TtiObserver::Update(TtiObject* subject, TNotifyOperation operation) {
  (void)subject;
  (void)operation;
}

// ---------------------------------------------------------------- errors

void TtiObjectErrors::AddError(const std::string& propName, const std::string& message) {
  // No merging: a property may get several entries, and FindByPropName returns the first.
  items_.push_back({propName, message});
}

const TtiObjectError* TtiObjectErrors::FindByPropName(const std::string& propName) const {
  for (const auto& e : items_)
    if (SameText(e.PropName, propName)) return &e;
  return nullptr;
}

std::string TtiObjectErrors::AsString() const {
  std::string s;
  for (const auto& e : items_) {
    // The separator goes only between messages, so no errors give an empty string.
    if (!s.empty()) s += "\n";
    s += e.ErrorMessage;
  }
  return s;
}

// ---------------------------------------------------------------- TtiObject

TtiObject::TtiObject(TtiObject* owner) : owner_(owner) {
  // A new object starts in posEmpty, the default of state_, so it is counted there.
  gLive[posEmpty].fetch_add(1, std::memory_order_relaxed);
  gEntries[posEmpty].fetch_add(1, std::memory_order_relaxed);
  shapeChanged();
}

TtiObject::~TtiObject() {
  // Taken from the state the object is in now, which keeps that state's live count balanced.
  gLive[state_].fetch_sub(1, std::memory_order_relaxed);
  shapeChanged();
  std::vector<TtiObserver*> observers = observers_;
  for (TtiObserver* o : observers) {
    // Skips observers that an earlier observer's Update detached.
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) continue;
    o->Update(this, noFree);
  }
  // Removes this object from each remaining observer's subject list, so those observers'
  // destructors never call back into it.
  detachAll();
}

void TtiObject::detachAll() {
  for (TtiObserver* o : observers_) {
    auto& subjects = o->subjects_;
    subjects.erase(std::remove(subjects.begin(), subjects.end(), this), subjects.end());
  }
  observers_.clear();
}

const TtiPropertyTable& TtiObject::ClassProperties() {
  // The base class publishes no properties: the table is default-constructed.
  static const TtiPropertyTable table;
  return table;
}

void TtiObject::SetOwner(TtiObject* owner) {
  // An unchanged owner leaves the shape counter alone.
  if (owner == owner_) return;
  owner_ = owner;
  shapeChanged();
}

void TtiObject::setState(TPerObjectState state) {
  if (state == state_) return;
  gLive[state_].fetch_sub(1, std::memory_order_relaxed);
  gLive[state].fetch_add(1, std::memory_order_relaxed);
  // Because entries only grow, an unchanged count means no object entered the state in between.
  gEntries[state].fetch_add(1, std::memory_order_relaxed);
  state_ = state;
}

void TtiObject::InitNew() {
  GTIOPFManager().DefaultOIDGenerator().AssignNextOID(oid_);
  setState(posCreate);
  // A fresh create has no history: both unanswered marks and every kept row go.
  createOutcomeUnknown_ = false;
  deleteUnanswered_ = false;
  rows_.reset();
}

void TtiObject::SetObjectState(TPerObjectState state) {
  if (state == state_) return;
  setState(state);
  // Leaving create and delete drops the create mark, and with it the sent row.
  if (state != posCreate && state != posDelete) SetCreateOutcomeUnknown(false);
  NotifyObservers(noChanged);
}

TtiObject::TStoreRows& TtiObject::rows() {
  // Made on first use; the const readers return static empty values until then.
  if (!rows_) rows_ = std::make_unique<TStoreRows>();
  return *rows_;
}

void TtiObject::SetCreateOutcomeUnknown(bool value) {
  // The mark holds only in posCreate: asking for it in posUpdate sets false.
  createOutcomeUnknown_ = value && state_ == posCreate;
  if (!createOutcomeUnknown_ && rows_) rows_->Sent.clear();
}

const std::string& TtiObject::SentRow() const {
  static const std::string none;
  return rows_ ? rows_->Sent : none;
}

void TtiObject::SetSentRow(std::string row) {
  // Ignored unless the mark is set, so SetCreateOutcomeUnknown(true) must come first.
  if (createOutcomeUnknown_) rows().Sent = std::move(row);
}

const std::string& TtiObject::ConfirmedRow() const {
  static const std::string none;
  return rows_ ? rows_->Confirmed : none;
}

const std::vector<std::string>& TtiObject::UnansweredRows() const {
  static const std::vector<std::string> none;
  return rows_ ? rows_->Unanswered : none;
}

void TtiObject::KeepConfirmedRow(std::string row) {
  TStoreRows& kept = rows();
  kept.Confirmed = std::move(row);
  // A confirmed row supersedes every row sent before it.
  kept.Unanswered.clear();
}

void TtiObject::AddUnansweredRow(std::string row) {
  std::vector<std::string>& unanswered = rows().Unanswered;
  // The same text sent twice is kept once.
  if (std::find(unanswered.begin(), unanswered.end(), row) == unanswered.end()) unanswered.push_back(std::move(row));
}

void TtiObject::SettleSave(TSaveOutcome outcome) {
  saveOutcome_ = outcome;
  // Unanswered, a delete keeps the mark through later states (typed again, deleted again) until the store answers.
  if (outcome == soUnknown) deleteUnanswered_ = deleteUnanswered_ || state_ == posDelete;
  else if (outcome != soNone) deleteUnanswered_ = false;
  // Counts only outcomes after which the store may hold new values; soNotStored leaves the count
  // alone.
  if (outcome == soStored || outcome == soUnknown) ++storeChanges_;
}

bool TtiObject::Dirty() const {
  // Its own pending state decides first; otherwise the owned objects are asked, recursively.
  if (state_ == posCreate || state_ == posUpdate || state_ == posDelete) return true;
  bool dirty = false;
  ForEachOwned([&](TtiObject* child) {
    if (!dirty && child->Dirty()) dirty = true;
  });
  return dirty;
}

bool TtiObject::IsValid(TtiObjectErrors& errors) const {
  // The base class has no checks, so it only empties the list.
  errors.Clear();
  return true;
}

void TtiObject::AttachObserver(TtiObserver* observer) {
  // Null and repeated observers are ignored; both sides' lists are updated together.
  if (observer == nullptr) return;
  if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return;
  observers_.push_back(observer);
  observer->subjects_.push_back(this);
}

void TtiObject::DetachObserver(TtiObserver* observer) {
  auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it == observers_.end()) return;
  observers_.erase(it);
  auto& subjects = observer->subjects_;
  auto st = std::find(subjects.begin(), subjects.end(), this);
  if (st != subjects.end()) subjects.erase(st);
}

void TtiObject::NotifyObservers(TNotifyOperation operation) {
  if (updateCount_ > 0) {
    // Merged while held: the same operation twice stays itself, different ones collapse to
    // noChanged (noAddItem then noDeleteItem gives noChanged).
    if (!pending_) pendingOperation_ = operation;
    else if (pendingOperation_ != operation) pendingOperation_ = noChanged;
    pending_ = true;
    return;
  }
  // An observer may detach itself or others while being told.
  std::vector<TtiObserver*> observers = observers_;
  for (TtiObserver* o : observers) {
    // Observers attached during this loop are not told this time; detached ones are skipped.
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) continue;
    o->Update(this, operation);
  }
}

void TtiObject::BeginUpdate() { ++updateCount_; }

void TtiObject::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored.
  if (updateCount_ == 0) return;
  if (--updateCount_ > 0 || !pending_) return;
  // Cleared before sending; with the count at zero the notification goes straight out.
  pending_ = false;
  NotifyObservers(pendingOperation_);
}

std::unique_ptr<TtiMemento> TtiObject::CreateMemento() const {
  auto m = std::make_unique<TtiMemento>();
  m->State = state_;
  for (const TtiProperty& p : Properties().Items()) {
    // Read-only and object-valued properties are left out, so a restore never touches them.
    if (p.ReadOnly() || p.IsObjectKind()) continue;
    m->Values.emplace_back(p.Name, p.Get(*this));
  }
  return m;
}

void TtiObject::RestoreMemento(const TtiMemento& memento) {
  // The state change and the final noChanged are both held by the scope and go out as one
  // notification when it ends.
  TtiUpdateScope scope(*this);
  const TtiPropertyTable& props = Properties();
  for (const auto& [name, value] : memento.Values) {
    // Saved names the table no longer has are skipped.
    if (const TtiProperty* p = props.Find(name)) p->Set(*this, value);
  }
  SetObjectState(memento.State);
  NotifyObservers(noChanged);
}

// Counts failures already propagating, so the destructor can tell whether it runs during
// unwinding.
TtiUpdateScope::TtiUpdateScope(TtiObject& subject) : subject_(subject), exceptions_(std::uncaught_exceptions()) {
  subject_.BeginUpdate();
}

TtiUpdateScope::~TtiUpdateScope() noexcept(false) {
  if (std::uncaught_exceptions() == exceptions_) {
    subject_.EndUpdate();
    return;
  }
  try {
    // During unwinding an exception from an observer is swallowed: a second one would end the
    // program.
    subject_.EndUpdate();
  } catch (...) {
    // The failure already under way is the one the caller must see.
  }
}

std::vector<TtiObject*> TtiObject::OwnedObjects() const {
  std::vector<TtiObject*> owned;
  ForEachOwned([&](TtiObject* child) { owned.push_back(child); });
  return owned;
}

// ---------------------------------------------------------------- TtiObjectList

void TtiListItemRelease::operator()(TtiObject* item) const {
  // Items of a non-owning list are left to their owners.
  if (owned) std::default_delete<TtiObject>()(item);
}

TtiObjectList::TtiObjectList(TtiObject* owner, bool ownsObjects) : TtiObject(owner), ownsObjects_(ownsObjects) {}

namespace {
// Taken out before they are freed: an observer told of one never finds a
// half-freed item here. From the last, so another list holding them in the same
// order lets go of each at its end.
void freeFromTheLast(std::vector<TtiListItemPtr>& items) {
  std::vector<TtiListItemPtr> taken;
  // The swap empties items_ before any item is freed; pop_back then frees from the last.
  taken.swap(items);
  while (!taken.empty()) taken.pop_back();
}
}  // namespace

TtiObjectList::~TtiObjectList() { freeFromTheLast(items_); }

void TtiObjectList::raiseIndex(int index) { throw EtiOPFException(Format("Invalid list index : %d", index)); }

std::vector<TtiObject*> TtiObjectList::Raw() const {
  std::vector<TtiObject*> out;
  out.reserve(items_.size());
  for (const auto& item : items_) out.push_back(item.get());
  return out;
}

int TtiObjectList::Add(std::unique_ptr<TtiObject> item) {
  if (!item) throw EtiOPFException("Cannot add an empty object to a list");
  if (!ownsObjects_) throw EtiOPFException("A list that does not own its items cannot take ownership of one");
  // The owner is set before the item enters the list, so observers told below see it in place.
  item->SetOwner(this);
  items_.push_back(makeItem(item.release()));
  shapeChanged();
  NotifyObservers(noAddItem);
  return Count() - 1;
}

int TtiObjectList::Add(TtiObject* item) {
  if (item == nullptr) throw EtiOPFException("Cannot add an empty object to a list");
  if (ownsObjects_) throw EtiOPFException("A list that owns its items takes them as std::unique_ptr");
  items_.push_back(makeItem(item));
  shapeChanged();
  NotifyObservers(noAddItem);
  return Count() - 1;
}

void TtiObjectList::Delete(int index) {
  checkIndex(index);
  // Moved out and erased before it is freed, so the list no longer holds the item when its
  // destructor notifies observers.
  TtiListItemPtr item = std::move(items_[static_cast<size_t>(index)]);
  items_.erase(items_.begin() + index);
  shapeChanged();
  item.reset();
  NotifyObservers(noDeleteItem);
}

void TtiObjectList::DropFreed(int index) {
  checkIndex(index);
  (void)items_[static_cast<size_t>(index)].release();
  items_.erase(items_.begin() + index);
  shapeChanged();
  NotifyObservers(noDeleteItem);
}

int TtiObjectList::Remove(TtiObject* item) {
  int index = IndexOf(item);
  // An absent item returns -1 and changes nothing.
  if (index >= 0) Delete(index);
  return index;
}

std::unique_ptr<TtiObject> TtiObjectList::Extract(TtiObject* item) {
  int index = IndexOf(item);
  if (index < 0) return nullptr;
  TtiObject* raw = items_[static_cast<size_t>(index)].release();
  items_.erase(items_.begin() + index);
  shapeChanged();
  std::unique_ptr<TtiObject> out;
  // For a non-owning list the pointer is dropped and an empty one returned; the owner is reset
  // only when this list was the owner.
  if (ownsObjects_) {
    out.reset(raw);
    if (raw->Owner() == this) raw->SetOwner(nullptr);
  }
  NotifyObservers(noDeleteItem);
  return out;
}

int TtiObjectList::IndexOf(const TtiObject* item) const {
  // Compares addresses and returns the first match, or -1.
  auto it = std::find_if(items_.begin(), items_.end(), [&](const TtiListItemPtr& p) { return p.get() == item; });
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TtiObjectList::Clear() {
  freeFromTheLast(items_);
  shapeChanged();
  // One noChanged for the whole clear, not one per item.
  NotifyObservers(noChanged);
}

}  // namespace notilo
