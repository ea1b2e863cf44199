/*
 * Presents persistent objects as records for the report engine. TTiCustomDataset builds its field
 * definitions from a class's property table and follows object-valued properties down to
 * ObjectDepth levels by looking at the objects actually held. It records the route to each nested
 * field in a field map of parent positions. FieldValue and sorting both go through Resolve, which
 * follows that map from an object to the property holding the value. TTiDataset walks a list and
 * skips the records Accepted rejects, while TTiRecordDataset shows one object as a single record.
 */
#include "ui/print/tidataset.h"

#include <QApplication>

#include <algorithm>
#include <utility>

#include "base/cp1252.h"
#include "base/textutil.h"

namespace notilo {

namespace {

// Every persistent object shows its caption, whatever its class publishes.
const TtiProperty& CaptionProperty() {
  // Built once on first use; its getter asks the object for its caption, so objects whose class
  // publishes no Caption still answer to that name.
  static const TtiProperty property = [] {
    TtiProperty p;
    p.Name = "Caption";
    p.Kind = TtiTypeKind::String;
    p.Getter = [](const TtiObject& obj) -> TtiPropValue { return obj.Caption(); };
    return p;
  }();
  return property;
}

const TtiProperty* FindProperty(const TtiObject& object, std::string_view name) {
  if (const TtiProperty* property = object.Properties().Find(name)) return property;
  // The fallback matches "Caption" in any case through SameText, and only when the object's own
  // table has no such property.
  return SameText(name, "Caption") ? &CaptionProperty() : nullptr;
}

bool IsDeleted(const TtiObject& object) {
  // Both the marked-for-deletion state and the deleted state count, so a record is hidden as soon
  // as it is marked.
  return object.ObjectState() == posDelete || object.ObjectState() == posDeleted;
}

// The hourglass while records are sorted.
class TWaitCursor {
public:
  // Without a QApplication no cursor is set, and the destructor restores only what was set; the
  // cursor comes back even when sorting throws.
  TWaitCursor() : shown_(qApp != nullptr) {
    if (shown_) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TWaitCursor() {
    if (shown_) QApplication::restoreOverrideCursor();
  }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
  bool shown_;
};

// ASCII letters folded to capitals, then byte by byte; a prefix sorts first.
int CompareFolded(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 'a' + 'A');
    // Example: "abc" against "ABD" compares C with D and gives -1, while "ab" against "abc" runs
    // out of common characters and gives -1 by length; bytes above 127 are compared unfolded.
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The sign of a - b, without computing a difference that could overflow.
template <class T>
int CompareValues(T a, T b) {
  // For floating values a NaN compares equal to everything and gives 0.
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// ---------------------------------------------------------------- fields

void TTiCustomDataset::SetObjectClass(const TtiClassRef& objectClass) {
  // The fields are not rebuilt here; the next Open builds them for the new class.
  Close();
  objectClass_ = objectClass;
}

void TTiCustomDataset::SetObjectDepth(int depth) {
  if (depth == objectDepth_) return;
  Close();
  objectDepth_ = depth;
  // With a class set, the fields are rebuilt at once, so FieldDefs reflects the new depth even
  // before the dataset is opened again.
  if (objectClass_.Assigned()) BuildFieldDefs();
}

void TTiCustomDataset::Open() {
  if (active_) return;
  if (!objectClass_.Assigned()) throw EDatabaseError(name_ + ".ObjectClass is not assigned");
  // active_ is set before InternalOpen because First in the list dataset only seeks records while
  // Active() is true; in the other order it would land past the end.
  BuildFieldDefs();
  active_ = true;
  InternalOpen();
}

void TTiCustomDataset::Close() {
  if (!active_) return;
  active_ = false;
  InternalClose();
}

void TTiCustomDataset::BuildFieldDefs() {
  fieldDefs_.clear();
  fieldMap_.clear();
  // Top-level fields get an empty prefix and parent -1, and the sample objects let nested levels
  // find the runtime classes behind object properties.
  AddFields(*objectClass_.Properties, SampleObjects(), "", objectDepth_, -1);
  FieldsChanged();
}

void TTiCustomDataset::AddFields(const TtiPropertyTable& table, const std::vector<TtiObject*>& samples,
                                 const std::string& prefix, int depth, int parent) {
  auto addField = [&](const std::string& name, TFieldType type, int size) {
    fieldDefs_.push_back({prefix + name, type, size});
    // Only nested fields enter the field map; Resolve finds top-level ones directly on the object.
    if (!prefix.empty()) fieldMap_.emplace_back(UpperCase(prefix + name), parent);
  };
  // Every level gets a Caption string field unless its table already defines one; the
  // CaptionProperty fallback supplies its value.
  if (!table.Exists("Caption")) addField("Caption", ftString, stringWidth_);
  for (const TtiProperty& property : table.Items()) {
    switch (property.Kind) {
      case TtiTypeKind::Integer:
      case TtiTypeKind::Enumeration:
      case TtiTypeKind::Set: addField(property.Name, ftInteger, 0); break;
      case TtiTypeKind::Int64: addField(property.Name, ftLargeint, 0); break;
      case TtiTypeKind::Boolean: addField(property.Name, ftBoolean, 0); break;
      case TtiTypeKind::DateTime: addField(property.Name, ftDateTime, 0); break;
      case TtiTypeKind::Float: addField(property.Name, ftFloat, 0); break;
      case TtiTypeKind::Fixed: addField(property.Name, ftCurrency, 0); break;
      case TtiTypeKind::String: addField(property.Name, ftString, stringWidth_); break;
      case TtiTypeKind::StringList: addField(property.Name, ftMemo, 0); break;
      case TtiTypeKind::ObjectList: addField(property.Name, ftDataSet, 0); break;
      case TtiTypeKind::Object: {
        // At depth 0 an object property adds no field at all; at depth 1 it adds the fields one
        // level down.
        if (depth <= 0) break;
        const std::string entry = UpperCase(prefix + property.Name);
        // The object property itself becomes a map entry without a field definition, which gives
        // its children a parent to route through.
        fieldMap_.emplace_back(entry, parent);
        const int position = static_cast<int>(fieldMap_.size()) - 1;
        // A property names no class of its own: the objects it holds show which.
        std::vector<TtiObject*> held;
        for (const TtiObject* sample : samples) {
          const TtiProperty* own = FindProperty(*sample, property.Name);
          TtiObject* value = own != nullptr && own->Kind == TtiTypeKind::Object ? own->GetObject(*sample) : nullptr;
          if (value != nullptr) held.push_back(value);
        }
        // The first held object's property table stands for all of them, and the depth drops by
        // one; when no sample holds a value, no fields are added below the property.
        if (!held.empty()) AddFields(held.front()->Properties(), held, entry, depth - 1, position);
        break;
      }
    }
  }
}

std::vector<std::string> TTiCustomDataset::FieldNames() const {
  std::vector<std::string> names;
  names.reserve(fieldDefs_.size());
  for (const TFieldDef& def : fieldDefs_) names.push_back(def.Name);
  return names;
}

TTiCustomDataset::TResolved TTiCustomDataset::Resolve(const TtiObject& object, const std::string& name) const {
  // Top-level property names and Caption resolve directly on the object without consulting the
  // map.
  if (const TtiProperty* property = FindProperty(object, name)) return {&object, property};
  const std::string key = UpperCase(name);
  auto found = std::find_if(fieldMap_.begin(), fieldMap_.end(), [&](const auto& entry) { return entry.first == key; });
  if (found == fieldMap_.end()) return {};
  std::vector<int> chain;
  // Walks the parent positions up to -1 to collect the route; the size check stops a route that
  // loops back on itself.
  for (int at = static_cast<int>(found - fieldMap_.begin()); at >= 0; at = fieldMap_[static_cast<size_t>(at)].second) {
    chain.push_back(at);
    if (chain.size() > fieldMap_.size()) return {};
  }
  std::reverse(chain.begin(), chain.end());
  const TtiObject* current = &object;
  size_t previous = 0;
  for (size_t step = 0; step < chain.size(); ++step) {
    const std::string& entry = fieldMap_[static_cast<size_t>(chain[step])].first;
    if (entry.size() < previous) return {};
    // Each entry's name begins with its parent's name, so cutting off the parent's length leaves
    // this level's property name. Example: entry "GROEP" at 0 and "GROEPOMSCHRIJVING" at 1 with
    // parent 0 look up "GROEP" on the object, then "OMSCHRIJVING" on the object it holds.
    const TtiProperty* property = FindProperty(*current, std::string_view(entry).substr(previous));
    previous = entry.size();
    if (property == nullptr) return {};
    if (step + 1 == chain.size()) return {current, property};
    if (property->Kind != TtiTypeKind::Object) return {};
    // A nil object partway along the route ends the search, so the field reads as empty.
    current = property->GetObject(*current);
    if (current == nullptr) return {};
  }
  return {};
}

TReportValue TTiCustomDataset::FieldValue(int index) const {
  if (index < 0 || index >= static_cast<int>(fieldDefs_.size())) return {};
  const TFieldDef& def = fieldDefs_[static_cast<size_t>(index)];
  const TtiObject* object = CurrentObject();
  try {
    TResolved at = object != nullptr ? Resolve(*object, def.Name) : TResolved{};
    // An unresolved field reads as empty, or as false for a boolean field, the same fallback used
    // after a failed read.
    if (at.Property == nullptr) return def.DataType == ftBoolean ? TReportValue::Boolean(false) : TReportValue();
    const TtiProperty& p = *at.Property;
    const TtiObject& o = *at.Object;
    switch (def.DataType) {
      case ftString: {
        std::string text = p.Kind == TtiTypeKind::String ? p.GetString(o) : p.GetAsText(o);
        // Strings are cut to the field's size in UTF-8 characters, not bytes; with the default
        // width of 255, a 300-character text keeps its first 255.
        if (UTF8Length(text) > static_cast<size_t>(std::max(def.Size, 0))) text = UTF8Left(text, def.Size);
        return TReportValue::Text(std::move(text));
      }
      case ftInteger:
      case ftLargeint: return TReportValue::Number(static_cast<double>(p.GetInt(o)));
      case ftBoolean: return TReportValue::Boolean(p.GetBool(o));
      case ftDateTime:
      case ftFloat: return TReportValue::Number(p.GetFloat(o));
      case ftCurrency: return TReportValue::Number(p.GetFixed(o).ToDouble());
      case ftMemo: {
        // A property holding anything but a string list makes std::get throw bad_variant_access,
        // which the catch below turns into an empty value.
        const auto lines = std::get<std::vector<std::string>>(p.Get(o));
        std::string text;
        // Lines are joined with a single newline and no trailing one.
        for (size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\n" : "") + lines[i];
        return TReportValue::Text(std::move(text));
      }
      // List fields carry no scalar value; FieldObject hands out their object instead.
      case ftDataSet: return {};
    }
  } catch (const std::exception&) {
    // A value that cannot be read counts as none.
  }
  return def.DataType == ftBoolean ? TReportValue::Boolean(false) : TReportValue();
}

TtiObject* TTiCustomDataset::FieldObject(int index) const {
  if (index < 0 || index >= static_cast<int>(fieldDefs_.size())) return nullptr;
  const TFieldDef& def = fieldDefs_[static_cast<size_t>(index)];
  const TtiObject* object = CurrentObject();
  if (def.DataType != ftDataSet || object == nullptr) return nullptr;
  try {
    TResolved at = Resolve(*object, def.Name);
    // Only a data-set field whose resolved property is of an object kind returns its object; any
    // exception while reading gives nullptr.
    return at.Property != nullptr && at.Property->IsObjectKind() ? at.Property->GetObject(*at.Object) : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// ---------------------------------------------------------------- sorting

void TTiCustomDataset::SetAscending(bool ascending) {
  if (ascending == ascending_) return;
  ascending_ = ascending;
  if (sortProperty_.empty()) return;
  // The wait cursor spans the re-sort, and an open dataset returns to its first record because
  // positions now refer to the new order.
  TWaitCursor wait;
  Sort();
  if (active_) First();
}

void TTiCustomDataset::SortBy(const std::string& propertyName) {
  TWaitCursor wait;
  // Example: SortBy("naam") after SortBy("Naam") flips the direction; a later SortBy("Klas") sorts
  // by Klas ascending.
  if (!sortProperty_.empty() && SameText(propertyName, sortProperty_)) {
    ascending_ = !ascending_;
  } else {
    sortProperty_ = propertyName;
    ascending_ = true;
  }
  Sort();
  if (active_) First();
}

void TTiCustomDataset::Sort() {
  TtiObjectList* list = SortList();
  // The order is left untouched with no list, fewer than two items or no sort property.
  if (list == nullptr || list->Count() < 2 || sortProperty_.empty()) return;
  std::vector<TtiObject*> items = list->Raw();

  auto compare = [this](const TtiObject* a, const TtiObject* b) {
    int result = 0;
    try {
      TResolved ra = Resolve(*a, sortProperty_);
      TResolved rb = Resolve(*b, sortProperty_);
      // An object lacking the property, or one whose read throws, compares equal to anything, so
      // the quicksort's exchanges decide its place.
      if (ra.Property == nullptr || rb.Property == nullptr) return 0;
      // The kind of the first object's property chooses the comparison for both objects.
      switch (ra.Property->Kind) {
        case TtiTypeKind::Integer:
        case TtiTypeKind::Int64:
        case TtiTypeKind::Boolean:
        case TtiTypeKind::Enumeration:
          result = CompareValues(ra.Property->GetInt(*ra.Object), rb.Property->GetInt(*rb.Object));
          break;
        case TtiTypeKind::DateTime:
        case TtiTypeKind::Float:
          result = CompareValues(ra.Property->GetFloat(*ra.Object), rb.Property->GetFloat(*rb.Object));
          break;
        case TtiTypeKind::Fixed:
          // Fixed values are compared by their Raw() values.
          result = CompareValues(ra.Property->GetFixed(*ra.Object).Raw(), rb.Property->GetFixed(*rb.Object).Raw());
          break;
        case TtiTypeKind::String:
          result = CompareFolded(ra.Property->GetString(*ra.Object), rb.Property->GetString(*rb.Object));
          break;
        default: return 0;
      }
    } catch (const std::exception&) {
      return 0;
    }
    // Descending order only negates the result, so equal keys still compare equal.
    return ascending_ ? result : -result;
  };

  // The classic in-place quicksort: equal keys end up where its exchanges put them.
  auto quickSort = [&](auto& self, int low, int high) -> void {
    int i = low;
    do {
      i = low;
      int j = high;
      // The pivot is held as an object, not a position, so swaps that move it do not change what
      // is compared.
      TtiObject* pivot = items[static_cast<size_t>((low + high) / 2)];
      do {
        // The bounds only matter for keys that do not order consistently.
        while (i < high && compare(items[static_cast<size_t>(i)], pivot) < 0) ++i;
        while (j > low && compare(items[static_cast<size_t>(j)], pivot) > 0) --j;
        if (i <= j) {
          std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
          ++i;
          --j;
        }
      } while (i <= j);
      // Recurses into the left part and loops over the right part, so only left partitions add
      // recursion depth.
      if (low < j) self(self, low, j);
      low = i;
    } while (i < high);
  };
  quickSort(quickSort, 0, static_cast<int>(items.size()) - 1);

  // An unchanged order leaves the list alone; otherwise the list is rebuilt in the new order.
  if (items == list->Raw()) return;
  TtiUpdateScope scope(*list);
  // An owning list moves each object out with Extract and back in with Add as a unique_ptr; a
  // non-owning list is cleared and refilled with the same pointers.
  if (list->OwnsObjects()) {
    std::vector<std::unique_ptr<TtiObject>> taken;
    taken.reserve(items.size());
    for (TtiObject* item : items) taken.push_back(list->Extract(item));
    for (auto& item : taken) list->Add(std::move(item));
  } else {
    list->Clear();
    for (TtiObject* item : items) list->Add(item);
  }
}

// ---------------------------------------------------------------- list dataset

void TTiDataset::SetObjectList(TtiObjectList* list) {
  list_ = list;
  // A new list moves an open dataset to its first accepted record; the fields stay as built from
  // the earlier samples until the next Open or depth change.
  if (Active()) First();
}

bool TTiDataset::Accepted(int index) const {
  const bool handler = static_cast<bool>(OnFilterRecord);
  // With ShowDeleted and no active filter, every record is accepted without looking at the object.
  if (ShowDeleted && !(Filtered && handler)) return true;
  TtiObject* object = list_->Items(index);
  if (!ShowDeleted && IsDeleted(*object)) return false;
  // Past that shortcut, the handler is consulted whenever one is set.
  if (handler && !OnFilterRecord(const_cast<TTiDataset&>(*this), *object)) return false;
  return true;
}

int TTiDataset::Seek(int from, int step) const {
  // Without a list the result is already out of range in either direction: 0 equals the empty
  // count, and -1 lies before the start.
  if (list_ == nullptr) return step > 0 ? 0 : -1;
  const int count = list_->Count();
  int at = from;
  while (at >= 0 && at < count && !Accepted(at)) at += step;
  return at;
}

TtiObject* TTiDataset::CurrentObject() const {
  if (!Active() || list_ == nullptr || current_ < 0 || current_ >= list_->Count()) return nullptr;
  return list_->Items(current_);
}

int TTiDataset::RecordCount() const {
  if (!Active() || list_ == nullptr) return 0;
  int count = 0;
  for (int i = 0; i < list_->Count(); ++i) {
    // Counting goes through Accepted only with Filtered and a handler; otherwise records are
    // counted by deletion state alone.
    if (Filtered && OnFilterRecord ? Accepted(i) : !IsDeleted(*list_->Items(i))) ++count;
  }
  return count;
}

// current_ is a list position, so hidden records before it count: when two deleted objects come
// first, the first shown record has RecNo 3.
int TTiDataset::RecNo() const { return CurrentObject() != nullptr ? current_ + 1 : 0; }

void TTiDataset::First() {
  const int count = list_ != nullptr ? list_->Count() : 0;
  // A closed dataset gets current_ equal to the count, which the next lines turn into Eof with no
  // record.
  current_ = Active() ? Seek(0, 1) : count;
  bof_ = true;
  eof_ = current_ >= count;
  // With no accepted record, Eof is set, and since Bof is already set the dataset reads as empty.
  if (eof_) current_ = -1;
}

void TTiDataset::Next() {
  if (!Active() || eof_) return;
  const int next = Seek(current_ + 1, 1);
  // At the end the cursor stays on the last accepted record, and only Eof is raised.
  if (next >= list_->Count()) {
    eof_ = true;
    return;
  }
  current_ = next;
  bof_ = false;
}

void TTiDataset::Last() {
  const int last = Active() && list_ != nullptr ? Seek(list_->Count() - 1, -1) : -1;
  current_ = last;
  // Eof is set even when a record is found, so Prior is the way back from Last.
  eof_ = true;
  // With no accepted record, both ends stay raised.
  bof_ = last < 0;
  if (bof_) current_ = -1;
}

void TTiDataset::Prior() {
  if (!Active() || current_ < 0) return;
  const int prior = Seek(current_ - 1, -1);
  // Before the first accepted record the cursor stays put, and only Bof is raised.
  if (prior < 0) {
    bof_ = true;
    return;
  }
  current_ = prior;
  eof_ = false;
}

bool TTiDataset::Eof() const { return !Active() || eof_; }
bool TTiDataset::Bof() const { return !Active() || bof_; }

std::vector<TtiObject*> TTiDataset::SampleObjects() const {
  // Every list object, deleted ones included, serves as a sample for nested fields.
  return list_ != nullptr ? list_->Raw() : std::vector<TtiObject*>{};
}

void TTiDataset::InternalOpen() { First(); }

void TTiDataset::InternalClose() {
  // -1 with both ends raised means there is no record until the next First.
  current_ = -1;
  eof_ = true;
  bof_ = true;
}

// ---------------------------------------------------------------- record dataset

void TTiRecordDataset::SetObject(TtiObject* object) {
  object_ = object;
  if (Active()) First();
}

// Only position 0 shows the object; before it or past it there is no current record.
TtiObject* TTiRecordDataset::CurrentObject() const { return Active() && position_ == 0 ? object_ : nullptr; }

void TTiRecordDataset::First() { position_ = 0; }
void TTiRecordDataset::Next() {
  // Positions are clamped to -1..1, so repeated Next or Prior calls stay one step beyond the
  // object.
  if (position_ < 1) ++position_;
}
void TTiRecordDataset::Prior() {
  if (position_ > -1) --position_;
}
// Without an object both ends are raised, so a loop over the dataset makes no pass.
bool TTiRecordDataset::Eof() const { return !Active() || object_ == nullptr || position_ > 0; }
bool TTiRecordDataset::Bof() const { return !Active() || object_ == nullptr || position_ < 0; }

std::vector<TtiObject*> TTiRecordDataset::SampleObjects() const {
  return object_ != nullptr ? std::vector<TtiObject*>{object_} : std::vector<TtiObject*>{};
}

}  // namespace notilo
