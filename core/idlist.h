#pragma once
// A growable array of (ID, untyped reference) pairs, sorted for binary search
// or kept in insertion order. It never owns the references it stores.
#include <cstdint>
#include <memory>

#include "base/exceptions.h"

namespace notilo {

NOTILO_DECLARE_EXCEPTION(IDListError, Exception);

// What Add does with an ID already present in a sorted list.
enum TDuplicates { dupIgnore, dupAccept, dupError };

struct TIDEntry {
  int32_t ID = 0;
  void* Data = nullptr;
};

class TIDList {
public:
  explicit TIDList(int capacity = 0);
  ~TIDList();
  TIDList(const TIDList&) = delete;
  TIDList& operator=(const TIDList&) = delete;

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  // Below Count raises "Cannot set the capacity to a value (%d) less than element count (%d)".
  void SetCapacity(int capacity);
  bool Sorted() const { return sorted_; }
  // Switching on sorts the entries; switching off keeps their order.
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }

  // Raises "Invalid list index : %d" outside 0 to Count - 1.
  void CheckIndex(int index) const;
  int32_t IDs(int index) const;
  void* Data(int index) const;

  void Clear();
  // Sorts ascending by ID when the list is not marked sorted.
  void Sort();
  void Exchange(int i, int j);
  // Binary search of a sorted list: `index` is the first position whose ID is
  // not smaller (Count when all are smaller); true when that entry has the ID.
  bool Find(int32_t id, int& index) const;
  // Sorted: the Find position or -1. Unsorted: the highest position holding the ID, or -1.
  int IndexOf(int32_t id) const;
  // Returns the entry's position (see the duplicates rule for sorted lists).
  int Add(int32_t id, void* data);
  // Inserts at the position without checking it; grows first when full.
  void Insert(int index, int32_t id, void* data);
  void Delete(int index);

private:
  void grow();
  void quickSort(int lo, int hi);

  std::unique_ptr<TIDEntry[]> entries_;
  int count_ = 0;
  int capacity_ = 0;
  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;
};

}  // namespace notilo
