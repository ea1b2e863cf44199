/*
 * A growable array of ID and pointer entries whose storage is replaced as a whole whenever the
 * capacity changes. When the list is marked sorted, Add and IndexOf use the binary search in Find,
 * and Add inserts at the position Find returns. Otherwise Add appends and IndexOf scans. Insert
 * and Delete shift entries in place, and grow adds room when Insert finds the array full. The
 * capacity can never be set below the count.
 */
#include "core/idlist.h"

#include <algorithm>
#include <string>
#include <utility>

namespace notilo {

namespace {

[[noreturn]] void raiseIndex(int index) {
  throw IDListError("Invalid list index : " + std::to_string(index));
}

}  // namespace

TIDList::TIDList(int capacity) { SetCapacity(capacity); }

TIDList::~TIDList() {
  Clear();
  // Clear sets the count to zero first, so SetCapacity(0) passes its count check and releases the
  // array.
  SetCapacity(0);
}

void TIDList::SetCapacity(int capacity) {
  if (capacity < count_)
    throw IDListError("Cannot set the capacity to a value (" + std::to_string(capacity) +
                      ") less than element count (" + std::to_string(count_) + ")");
  if (capacity == capacity_) return;
  if (capacity == 0) {
    entries_.reset();
  } else {
    // The new array starts with empty entries (ID 0, Data null), and only the first count entries
    // are copied. For example, 3 entries going from capacity 4 to 20 leave 17 empty slots.
    auto fresh = std::make_unique<TIDEntry[]>(static_cast<size_t>(capacity));
    std::copy(entries_.get(), entries_.get() + count_, fresh.get());
    entries_ = std::move(fresh);
  }
  capacity_ = capacity;
}

void TIDList::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  // The entries are sorted before the flag is set. Switching the flag off leaves the order as it
  // is.
  if (sorted && count_ > 0) quickSort(0, count_ - 1);
  sorted_ = sorted;
}

void TIDList::CheckIndex(int index) const {
  if (index < 0 || index >= count_) raiseIndex(index);
}

int32_t TIDList::IDs(int index) const {
  CheckIndex(index);
  return entries_[static_cast<size_t>(index)].ID;
}

void* TIDList::Data(int index) const {
  CheckIndex(index);
  return entries_[static_cast<size_t>(index)].Data;
}

// The storage and its old entries stay; only the count is reset.
void TIDList::Clear() { count_ = 0; }

void TIDList::Sort() {
  if (!sorted_ && count_ > 0) quickSort(0, count_ - 1);
}

void TIDList::Exchange(int i, int j) {
  CheckIndex(i);
  CheckIndex(j);
  std::swap(entries_[static_cast<size_t>(i)], entries_[static_cast<size_t>(j)]);
}

bool TIDList::Find(int32_t id, int& index) const {
  int lo = 0;
  int hi = count_ - 1;
  bool found = false;
  while (lo <= hi) {
    // This is a lower-bound search: on an equal ID it keeps moving left, so index ends on the
    // first duplicate. For IDs 2,5,5,9 and id 5, mid 1 gives hi 0 and found, then mid 0 gives lo
    // 1, so index is 1. On an empty list the loop is skipped, leaving index 0 and false.
    const int mid = lo + (hi - lo) / 2;
    const int32_t cur = entries_[static_cast<size_t>(mid)].ID;
    if (cur < id) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (cur == id) found = true;
    }
  }
  index = lo;
  return found;
}

int TIDList::IndexOf(int32_t id) const {
  if (sorted_) {
    int index;
    return Find(id, index) ? index : -1;
  }
  // The scan runs from the end, so the last occurrence wins.
  for (int i = count_ - 1; i >= 0; --i)
    if (entries_[static_cast<size_t>(i)].ID == id) return i;
  return -1;
}

int TIDList::Add(int32_t id, void* data) {
  if (!sorted_) {
    Insert(count_, id, data);
    return count_ - 1;
  }
  int index;
  if (Find(id, index)) {
    // With dupAccept the code falls through, and the new entry goes before the existing equal IDs.
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError)
      throw IDListError("Cannot add duplicate ID (" + std::to_string(id) + ") to the list.");
  }
  Insert(index, id, data);
  return index;
}

void TIDList::grow() {
  int delta;
  // Above 128 the capacity grows by a quarter, from 9 to 128 by 16, and below that by 4. This
  // gives 0, 4, 8, 12, 28, and 200 becomes 250.
  if (capacity_ > 128) delta = capacity_ / 4;
  else if (capacity_ > 8) delta = 16;
  else delta = 4;
  SetCapacity(capacity_ + delta);
}

void TIDList::Insert(int index, int32_t id, void* data) {
  if (count_ == capacity_) grow();
  TIDEntry* e = entries_.get();
  // The entries from index to the end move one slot right; the grow call above guarantees that
  // slot exists.
  std::move_backward(e + index, e + count_, e + count_ + 1);
  e[index] = TIDEntry{id, data};
  ++count_;
}

void TIDList::Delete(int index) {
  CheckIndex(index);
  TIDEntry* e = entries_.get();
  std::move(e + index + 1, e + count_, e + index);
  --count_;
  // The slot left free at the end is reset to an empty entry.
  e[count_] = TIDEntry{};
}

// Middle pivot; the left part recursively, the right part by iteration.
void TIDList::quickSort(int lo, int hi) {
  TIDEntry* e = entries_.get();
  while (lo < hi) {
    int i = lo;
    int j = hi;
    int p = lo + (hi - lo) / 2;
    do {
      const int32_t pivot = e[p].ID;
      while (e[i].ID < pivot) ++i;
      while (e[j].ID > pivot) --j;
      if (i <= j) {
        if (i != j) {
          std::swap(e[i], e[j]);
          // The pivot entry's position is followed through each swap, so e[p] keeps the pivot ID
          // for the next pass.
          if (p == i) p = j;
          else if (p == j) p = i;
        }
        ++i;
        --j;
      }
    } while (i <= j);
    if (lo < j) quickSort(lo, j);
    lo = i;
  }
}

}  // namespace notilo
