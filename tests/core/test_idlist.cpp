/*
 * Tests TIDList, a list of int32 IDs that each carry a void* data pointer. It covers capacity
 * growth, sorted insertion under the three duplicate rules, binary-search Find with insertion
 * points, deletion and index checks, capacity limits, switching sorting on and off, sorting of
 * random input, and Insert and Exchange. Errors are IDListError, whose message text is checked
 * through messageOf.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/idlist.h"

namespace notilo {
namespace {

std::vector<int32_t> ids(const TIDList& l) {
  std::vector<int32_t> out;
  for (int i = 0; i < l.Count(); ++i) out.push_back(l.IDs(i));
  return out;
}

// Turns a small number into a pointer that is never dereferenced, so a test can see which data
// stayed with which ID.
void* tag(intptr_t n) { return reinterpret_cast<void*>(n); }

// Returns the message of an IDListError thrown by fn, or "(no exception)". Other exception types
// propagate.
std::string messageOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const IDListError& e) {
    return e.what();
  }
  return "(no exception)";
}

TEST(TIDList, GrowthSequence) {
  struct Case {
    int start;
    std::vector<int> capacities;  // after each growth
  };
  // The growth rule seen from the cases: at capacity 8 or less it adds 4; above 8 up to 128 it
  // adds 16; above 128 it adds a quarter. So 124 grows to 140, 140 grows by 35 to 175, and 129
  // grows by 32 to 161.
  const Case cases[] = {{0, {4, 8, 12, 28, 44, 60, 76, 92, 108, 124, 140, 175}}, {10, {26, 42}}, {129, {161}}};
  for (const Case& c : cases) {
    TIDList l(c.start);
    std::vector<int> seen;
    int last = l.Capacity();
    // IDs are added until as many growths as expected have been recorded. The ID value itself does
    // not matter.
    for (int n = 0; static_cast<int>(seen.size()) < static_cast<int>(c.capacities.size()); ++n) {
      l.Add(n, nullptr);
      if (l.Capacity() != last) seen.push_back(last = l.Capacity());
    }
    EXPECT_EQ(seen, c.capacities) << "from " << c.start;
  }
}

TEST(TIDList, SortedAddFollowsTheDuplicatesRule) {
  struct Case {
    TDuplicates dup;
    int expectedIndex;
    int expectedCount;
    bool raises;
  };
  // dupIgnore returns the index of the equal entry and keeps its data. dupAccept inserts before
  // the equal entries at index 1. dupError throws, naming the ID, and leaves the count at 3.
  const Case cases[] = {{dupIgnore, 1, 3, false}, {dupAccept, 1, 4, false}, {dupError, -1, 3, true}};
  for (const Case& c : cases) {
    TIDList l;
    l.SetSorted(true);
    l.SetDuplicates(c.dup);
    l.Add(30, tag(1));
    l.Add(10, tag(2));
    l.Add(20, tag(3));
    EXPECT_EQ(ids(l), (std::vector<int32_t>{10, 20, 30}));
    if (c.raises) {
      EXPECT_EQ(messageOf([&] { l.Add(20, tag(4)); }), "Cannot add duplicate ID (20) to the list.");
    } else {
      EXPECT_EQ(l.Add(20, tag(4)), c.expectedIndex);
    }
    EXPECT_EQ(l.Count(), c.expectedCount);
    if (c.dup == dupIgnore) {
      EXPECT_EQ(l.Data(1), tag(3)) << "the entry already present stays";
    }
    if (c.dup == dupAccept) {
      EXPECT_EQ(l.Data(1), tag(4)) << "inserted before the equal entries";
    }
  }
}

TEST(TIDList, UnsortedAddAppendsAndIndexOfSearchesFromTheEnd) {
  TIDList l;
  l.SetDuplicates(dupError);  // has no say in an unsorted list
  EXPECT_EQ(l.Add(5, tag(1)), 0);
  EXPECT_EQ(l.Add(3, tag(2)), 1);
  EXPECT_EQ(l.Add(5, tag(3)), 2);
  // IndexOf in an unsorted list scans from the end, so the later 5 at index 2 is found first.
  EXPECT_EQ(l.IndexOf(5), 2);
  EXPECT_EQ(l.IndexOf(3), 1);
  EXPECT_EQ(l.IndexOf(4), -1);
}

TEST(TIDList, FindPositions) {
  TIDList l;
  l.SetSorted(true);
  l.SetDuplicates(dupAccept);
  for (int32_t id : {10, 20, 20, 30}) l.Add(id, nullptr);
  struct Case {
    int32_t id;
    int index;
    bool found;
  };
  // When the ID is absent, Find reports the insertion point (5 gives 0, 15 gives 1, 35 gives 4).
  // For duplicates it reports the first equal entry (20 gives 1). On an empty list it reports 0.
  const Case cases[] = {{5, 0, false}, {10, 0, true}, {15, 1, false}, {20, 1, true}, {30, 3, true}, {35, 4, false}};
  for (const Case& c : cases) {
    int index = -99;
    EXPECT_EQ(l.Find(c.id, index), c.found) << c.id;
    EXPECT_EQ(index, c.index) << c.id;
    EXPECT_EQ(l.IndexOf(c.id), c.found ? c.index : -1) << c.id;
  }
  TIDList empty;
  int index = -1;
  EXPECT_FALSE(empty.Find(1, index));
  EXPECT_EQ(index, 0);
}

TEST(TIDList, DeleteMovesLaterEntriesDownAndChecksTheIndex) {
  TIDList l;
  for (int32_t id : {1, 2, 3}) l.Add(id, tag(id));
  l.Delete(2);  // the last one: nothing moves
  EXPECT_EQ(ids(l), (std::vector<int32_t>{1, 2}));
  l.Delete(0);
  EXPECT_EQ(ids(l), (std::vector<int32_t>{2}));
  EXPECT_EQ(l.Data(0), tag(2));
  // Delete and IDs reject any index outside 0..Count-1 with the same message.
  EXPECT_EQ(messageOf([&] { l.Delete(1); }), "Invalid list index : 1");
  EXPECT_EQ(messageOf([&] { l.Delete(-1); }), "Invalid list index : -1");
  EXPECT_EQ(messageOf([&] { l.IDs(1); }), "Invalid list index : 1");
}

TEST(TIDList, CapacityRules) {
  TIDList l(2);
  l.Add(1, nullptr);
  l.Add(2, nullptr);
  l.Add(3, nullptr);
  // Capacity 2 grows by 4 to 6. SetCapacity below the count throws but equal to the count is
  // allowed. Clear keeps the capacity, and from capacity 0 the next Add grows to 4.
  EXPECT_EQ(l.Capacity(), 6);
  EXPECT_EQ(messageOf([&] { l.SetCapacity(2); }),
            "Cannot set the capacity to a value (2) less than element count (3)");
  l.SetCapacity(3);
  EXPECT_EQ(ids(l), (std::vector<int32_t>{1, 2, 3}));
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.Capacity(), 3);
  l.SetCapacity(0);
  EXPECT_EQ(l.Capacity(), 0);
  l.Add(9, nullptr);
  EXPECT_EQ(l.Capacity(), 4);
}

TEST(TIDList, SortedSwitchKeepsDuplicatesAndSortsAgain) {
  TIDList l;
  l.SetSorted(true);
  // On an empty list, switching sorting on only sets the flag.
  EXPECT_TRUE(l.Sorted()) << "empty list: flag set without sorting";
  l.SetSorted(false);
  for (int32_t id : {7, 3, 7, 1}) l.Add(id, nullptr);
  // Switching sorting on sorts the present entries and keeps both 7s. Switching it off keeps the
  // order, and later Adds append.
  l.SetSorted(true);
  EXPECT_EQ(ids(l), (std::vector<int32_t>{1, 3, 7, 7}));
  l.SetSorted(false);
  l.Add(2, nullptr);
  l.Add(0, nullptr);
  EXPECT_EQ(ids(l), (std::vector<int32_t>{1, 3, 7, 7, 2, 0})) << "switching off keeps the order";
  l.SetSorted(true);
  EXPECT_EQ(ids(l), (std::vector<int32_t>{0, 1, 2, 3, 7, 7}));
}

TEST(TIDList, QuickSortSortsAnyOrderAndKeepsEveryPair) {
  // A fixed seed keeps runs repeatable. A range of 3 gives IDs -1, 0 and 1 with many duplicates,
  // while a range of 1000000 gives few.
  std::mt19937 rng(12345);
  for (int size : {2, 3, 17, 128, 1000}) {
    for (int range : {3, 1000000}) {
      TIDList l;
      std::vector<std::pair<int32_t, intptr_t>> pairs;
      for (int i = 0; i < size; ++i) {
        const int32_t id = static_cast<int32_t>(rng() % static_cast<unsigned>(range)) - range / 2;
        pairs.emplace_back(id, i + 1);
        l.Add(id, tag(i + 1));
      }
      l.Sort();
      std::vector<std::pair<int32_t, intptr_t>> got;
      for (int i = 0; i < l.Count(); ++i) got.emplace_back(l.IDs(i), reinterpret_cast<intptr_t>(l.Data(i)));
      // Order is checked by ID only. The pair multisets are then compared, so every ID must keep
      // its own data; the order among equal IDs is left unchecked.
      EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](auto& a, auto& b) { return a.first < b.first; }));
      std::sort(got.begin(), got.end());
      std::sort(pairs.begin(), pairs.end());
      EXPECT_EQ(got, pairs) << size << "/" << range;
    }
  }
}

TEST(TIDList, InsertAndExchange) {
  TIDList l;
  l.Add(1, nullptr);
  l.Add(3, nullptr);
  // Insert at index Count (3) appends. Exchange with index 4, past the end, throws.
  l.Insert(1, 2, nullptr);
  l.Insert(3, 4, nullptr);
  EXPECT_EQ(ids(l), (std::vector<int32_t>{1, 2, 3, 4}));
  l.Exchange(0, 3);
  EXPECT_EQ(ids(l), (std::vector<int32_t>{4, 2, 3, 1}));
  EXPECT_THROW(l.Exchange(0, 4), IDListError);
}

}  // namespace
}  // namespace notilo
