// Dynamic arrays with an external count and their hash index.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "textlib/KesCommons.h"
#include "textlib/KesCommons_DynArray.h"

using namespace kes;

// Follows the capacity through SetCount and Add. The first Add reserves 64 slots, 64 items fill
// them exactly, and the 65th takes the capacity to 80. The loop leaves x at 65, so the Add after
// it stores the next number in sequence.
TEST(TDynArray, ExternalCountGrowsAndShrinksByItsRules) {
  std::vector<int32_t> v;
  int32_t count = 99;
  TDynArray a(v, &count);
  // Attaching the array resets the caller's counter, so the 99 stored before must be gone. The
  // counter outlives this call and is updated through the pointer from here on.
  EXPECT_EQ(0, count);
  int32_t x = 1;
  a.Add(&x);
  EXPECT_EQ(64, a.Capacity());
  for (x = 2; x <= 64; ++x) a.Add(&x);
  EXPECT_EQ(64, a.Capacity());
  a.Add(&x);
  EXPECT_EQ(80, a.Capacity()) << "NextGrow(64)";
  EXPECT_EQ(65, a.Count());

  // Each row sets the count to capacity, then to count, then to shrinkTo. From 200 slots, going
  // down to 180 keeps all 200, while 170 trims to 170 and 0 releases everything. From 80, a count
  // of 75 keeps the slots, so 76 still fits. A count of 70 trims to 70, so 71 has to grow by 16 to
  // 86; had the 80 slots been kept, the answer would be 80.
  const struct {
    int32_t capacity, count, shrinkTo, want;
  } cases[] = {{64, 64, 1, 64}, {200, 200, 180, 200}, {200, 200, 170, 170}, {200, 200, 0, 0}, {80, 75, 76, 80}, {80, 70, 71, 86}};
  for (const auto& c : cases) {
    // Packs both numbers into one trace value, so the row 200 to 180 shows as 200180 in a failure
    // message.
    SCOPED_TRACE(c.capacity * 1000 + c.shrinkTo);
    std::vector<int32_t> w;
    int32_t n = 0;
    TDynArray b(w, &n);
    b.SetCount(c.capacity);
    // Going from empty straight to a large count reserves exactly that many slots, with no growth
    // margin. The later steps of each row rely on this starting point.
    EXPECT_EQ(c.capacity, b.Capacity());
    b.SetCount(c.count);
    b.SetCount(c.shrinkTo);
    EXPECT_EQ(c.want, b.Capacity());
    EXPECT_EQ(c.shrinkTo, n);
  }
}

// With an external count the vector is longer than the number of items, so v[2] and v[1] can still
// be read after the deletes. The freed slot must be blank because it stays in the vector as spare
// capacity and would otherwise keep a stale string alive.
TEST(TDynArray, DeleteMovesDownAndZeroesTheFreedSlot) {
  std::vector<RawUTF8> v;
  int32_t count = 0;
  TDynArray a(v, &count);
  for (const char* s : {"a", "b", "c"}) {
    RawUTF8 t = s;
    a.Add(&t);
  }
  // Valid indexes run from 0 to count - 1. With three items, both -1 and 3 are refused by
  // returning false, and the array stays as it was.
  EXPECT_FALSE(a.Delete(-1));
  EXPECT_FALSE(a.Delete(3));
  EXPECT_TRUE(a.Delete(0));
  EXPECT_EQ(2, count);
  EXPECT_EQ("b", v[0]);
  EXPECT_EQ("c", v[1]);
  EXPECT_EQ("", v[2]);
  EXPECT_TRUE(a.Delete(1));
  EXPECT_EQ("", v[1]) << "the last item's slot is cleared";
  RawUTF8 out = "x";
  a.ElemCopyAt(0, &out);
  EXPECT_EQ("b", out);
  // An index past the count leaves the destination untouched instead of clearing it, so out keeps
  // the "b" from the copy before.
  a.ElemCopyAt(5, &out);
  EXPECT_EQ("b", out);
  // Without a count variable the count is the length.
  std::vector<double> d;
  // With no counter there is nowhere to record spare slots, so the vector's size has to follow
  // each Add and Delete exactly: 2 after two adds, 1 after the delete.
  TDynArray b(d);
  double one = 1;
  b.Add(&one);
  b.Add(&one);
  EXPECT_EQ(2u, d.size());
  b.Delete(0);
  EXPECT_EQ(1u, d.size());
  EXPECT_EQ(djDouble, b.GuessKnownType());
  EXPECT_STREQ("TDoubleDynArray", b.GetArrayTypeShort());
}

TEST(TDynArray, RefusesMoreThanOneGiB) {
  std::vector<int64_t> v;
  TDynArray a(v);
  try {
    // 134217728 items of 8 bytes come to exactly 0x40000000 bytes, so a request for 1 GiB itself
    // is already refused. The error has to come before the vector is resized, which the size of 0
    // at the end confirms.
    a.SetCount(0x40000000 / 8);
    FAIL();
  } catch (const ERangeError& e) {
    EXPECT_STREQ("TDynArray SetLength(TInt64DynArray,134217728) size concern", e.what());
  }
  EXPECT_EQ(0u, v.size());
}

TEST(DynArrayHashTableSize, PowersOfTwoThenPrimes) {
  // Small tables have at least 256 slots. Above that the size is a power of two with room for
  // twice the capacity: 129 needs 258, which gives 512. The switch to primes falls between 131072
  // and 131073. The last row shows that a huge capacity still gets a size that fits in int32_t,
  // though it is less than twice the capacity.
  const struct {
    int32_t capacity, size;
  } cases[] = {{0, 256}, {64, 256}, {129, 512}, {131072, 262144}, {131073, 326617}, {2000000000, 2123923447}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    EXPECT_EQ(c.size, DynArrayHashTableSize(c.capacity));
  }
}

// Up to 32 items are searched by a plain scan and no table exists. The table is built by the add
// that finds 32 items already stored, the one for "key32".
TEST(TDynArrayHashed, SmallArraysScanAndTheThirtySecondAddBuildsTheTable) {
  std::vector<RawUTF8> v;
  int32_t count = 0;
  TDynArrayHashed h;
  h.InitSpecific(v, djRawUTF8, &count);
  for (int i = 0; i < 32; ++i) {
    const RawUTF8 s = "key" + std::to_string(i);
    bool added;
    // FindHashedForAdding reserves the slot and raises the count, but does not store the item. The
    // caller must write it at the returned index before the next search, since later calls compare
    // against what is in that slot.
    const int32_t idx = h.FindHashedForAdding(&s, added);
    ASSERT_TRUE(added);
    v[static_cast<size_t>(idx)] = s;
    EXPECT_EQ(0, h.Hasher().HashTableSize);
  }
  const RawUTF8 s = "key32";
  bool added;
  const int32_t idx = h.FindHashedForAdding(&s, added);
  v[static_cast<size_t>(idx)] = s;
  // 33 items sit in 64 slots, and a capacity of 64 gives a table of 256.
  EXPECT_EQ(256, h.Hasher().HashTableSize);
  EXPECT_EQ(64, h.Capacity());
  for (int i = 0; i <= 32; ++i) {
    const RawUTF8 k = "key" + std::to_string(i);
    EXPECT_EQ(i, h.FindHashed(&k));
  }
  const RawUTF8 dup = "key7";
  // A key that is already present returns its existing index with added set to false, and the
  // count stays at 33.
  EXPECT_EQ(7, h.FindHashedForAdding(&dup, added));
  EXPECT_FALSE(added);
  EXPECT_EQ(33, count);
}

namespace {
// Every key of this hasher lands in the same slot.
uint32_t same_hash(const void*, THasher) { return 42; }
}  // namespace

// Issue 23: deleting from a cluster of more than 511 alike keys raised "fatal collision".
TEST(TDynArrayHashed, DeleteKeepsEveryOtherKeyFindableWhateverTheCluster) {
  // Both sizes exceed the 32 items that are merely scanned, so a table is in use. 600 also makes
  // one cluster longer than 511.
  for (int n : {40, 600}) {
    SCOPED_TRACE(n);
    std::vector<RawUTF8> v;
    int32_t count = 0;
    TDynArrayHashed h;
    // With one hash code for all keys, the comparison function alone tells them apart. Each lookup
    // therefore walks the cluster until the strings match or an empty slot ends it.
    h.Init(v, &same_hash, &SortDynArrayAnsiString, nullptr, &count);
    std::vector<RawUTF8> keys;
    for (int i = 0; i < n; ++i) keys.push_back("k" + std::to_string(i));
    for (const auto& k : keys) {
      bool added;
      const int32_t idx = h.FindHashedForAdding(&k, added);
      ASSERT_TRUE(added);
      v[static_cast<size_t>(idx)] = k;
    }
    // Without a table the checks below would pass by scanning and prove nothing about the cluster.
    ASSERT_GT(h.Hasher().HashTableSize, 0);
    // Delete from the front of the cluster, from its middle and its end.
    for (const char* gone : {"k0", "k17", "k39"}) {
      const RawUTF8 g = gone;
      RawUTF8 filled;
      // The delete looks the item up by key, copies it into filled before removing it, and returns
      // the index it had.
      const int32_t at = h.FindHashedAndDelete(&g, &filled);
      ASSERT_GE(at, 0);
      EXPECT_EQ(g, filled);
      // The plain list drops the same key while keeping its order, so a key's position in it is
      // the index the array must now report. After "k0" goes, "k1" has to be found at 0.
      keys.erase(std::find(keys.begin(), keys.end(), g));
      EXPECT_EQ(-1, h.FindHashed(&g));
    }
    ASSERT_EQ(static_cast<int32_t>(keys.size()), count);
    for (size_t i = 0; i < keys.size(); ++i) {
      ASSERT_EQ(static_cast<int32_t>(i), h.FindHashed(&keys[i])) << keys[i];
      // Every stored index is the item's own index after the moves.
    }
  }
}

namespace {
// Four hash codes only: long probe clusters in which keys of different codes mix.
uint32_t four_hashes(const void* item, THasher) {
  const auto& s = *static_cast<const RawUTF8*>(item);
  // The last two bits of the final character pick one of the codes 0, 7, 14 and 21. "part17" ends
  // in '7', whose low bits are 3, so it hashes to 21; "part8" ends in '8' and hashes to 0.
  return s.empty() ? 0 : 7u * static_cast<uint32_t>(s.back() & 3);
}
}  // namespace

// The probe passes over slots by the hash code kept for each: adds, deletes from inside mixed
// clusters and the rebuilds as the table grows must keep every code with its slot. A key that
// is not there deletes nothing and answers -1 (it answered the probe's end slot).
TEST(TDynArrayHashed, RandomAddsAndDeletesAgreeWithAPlainListInMixedClusters) {
  std::vector<RawUTF8> v;
  int32_t count = 0;
  TDynArrayHashed h;
  h.Init(v, &four_hashes, &SortDynArrayAnsiString, nullptr, &count);
  std::vector<RawUTF8> model;
  // The fixed seed makes the sequence of steps the same on every run, so a step number printed by
  // a failure can be reproduced.
  std::mt19937 rng(41);
  for (int step = 0; step < 3000; ++step) {
    const RawUTF8 key = "part" + std::to_string(rng() % 400);
    const auto at = std::find(model.begin(), model.end(), key);
    // Two steps in three add and one deletes, over 400 possible keys. The list therefore settles
    // at around two thirds of the keys, which makes repeated adds and deletes of missing keys
    // common too.
    if (rng() % 3 != 0) {
      bool added;
      const int32_t idx = h.FindHashedForAdding(&key, added);
      ASSERT_EQ(at == model.end(), added) << step;
      if (added) {
        v[static_cast<size_t>(idx)] = key;
        model.push_back(key);
      } else {
        ASSERT_EQ(at - model.begin(), idx) << step;
      }
    } else {
      // The expected index must be worked out before the model erases the key, because erasing
      // invalidates the iterator.
      ASSERT_EQ(at == model.end() ? -1 : at - model.begin(), h.FindHashedAndDelete(&key)) << step;
      if (at != model.end()) model.erase(at);
    }
  }
  ASSERT_EQ(static_cast<int32_t>(model.size()), count);
  for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(static_cast<int32_t>(i), h.FindHashed(&model[i])) << model[i];
  // The final 'e' gives this key code 7, the same as keys ending in 1, 5 or 9. The stored codes
  // cannot rule those out, so the search has to compare strings before it answers -1.
  const RawUTF8 absent = "part-none";
  EXPECT_EQ(-1, h.FindHashed(&absent));
}

TEST(TDynArrayHashed, DeleteFromTheMiddleOfAProbeClusterLowersTheLaterIndexes) {
  std::vector<int32_t> v;
  int32_t count = 0;
  TDynArrayHashed h;
  h.InitSpecific(v, djInteger, &count);
  for (int32_t i = 0; i < 2000; ++i) {
    bool added;
    const int32_t idx = h.FindHashedForAdding(&i, added);
    ASSERT_TRUE(added);
    v[static_cast<size_t>(idx)] = i;
  }
  // Removes the 667 multiples of 3 and leaves 1333 items. Each delete moves the later items down
  // by one, so the indexes held in the table must drop with them. The value 4, for example, ends
  // at index 2, behind 1 and 2.
  for (int32_t gone = 0; gone < 2000; gone += 3) ASSERT_GE(h.FindHashedAndDelete(&gone), 0);
  for (int32_t i = 0; i < 2000; ++i) {
    const int32_t at = h.FindHashed(&i);
    if (i % 3 == 0) {
      EXPECT_EQ(-1, at) << i;
    } else {
      ASSERT_GE(at, 0) << i;
      // The index has changed since the add, so the check goes through the array: the slot found
      // must hold the value searched for.
      EXPECT_EQ(i, v[static_cast<size_t>(at)]);
    }
  }
  // ReHash returns the number of duplicates it meets while rebuilding, so 0 also shows that no
  // deleted item was left behind as a second copy.
  EXPECT_EQ(0, h.ReHash(true)) << "no duplicates";
}

TEST(TDynArrayHashed, RepeatedScansBuildTheTable) {
  std::vector<int32_t> v;
  int32_t count = 0;
  TDynArrayHashed h;
  h.InitSpecific(v, djInteger, &count);
  for (int32_t i = 0; i < 10; ++i) {
    bool added;
    v[static_cast<size_t>(h.FindHashedForAdding(&i, added))] = i;
  }
  // The add of the tenth item scanned 9 items: one counted scan.
  for (int k = 0; k < 62; ++k) h.FindHashed(&k);
  EXPECT_EQ(0, h.Hasher().HashTableSize);
  int32_t five = 5;
  // This is the 64th counted scan. It still has to return the right index while the table comes
  // into being.
  EXPECT_EQ(5, h.FindHashed(&five));
  EXPECT_EQ(256, h.Hasher().HashTableSize) << "64 scans over more than 8 items";
}

TEST(TDynArrayHashed, CaseInsensitiveStringsHashOnTheirFirst248Bytes) {
  // Both strings are the same in their first 248 bytes once case is folded, and differ only after
  // that. Their hashes are equal but they are different items, so the comparison has to read the
  // full length for both to be added.
  const RawUTF8 a = std::string(248, 'x') + "abc";
  const RawUTF8 b = std::string(248, 'X') + "zzz";
  EXPECT_EQ(HashAnsiStringI(&a, DefaultHasher), HashAnsiStringI(&b, DefaultHasher));
  EXPECT_NE(0, SortDynArrayAnsiStringI(&a, &b));
  std::vector<RawUTF8> v;
  int32_t count = 0;
  TDynArrayHashed h;
  h.InitSpecific(v, djRawUTF8, &count, true);
  for (const RawUTF8* s : {&a, &b}) {
    bool added;
    v[static_cast<size_t>(h.FindHashedForAdding(s, added))] = *s;
    EXPECT_TRUE(added);
  }
  const RawUTF8 lower = "HeLLo";
  bool added;
  v[static_cast<size_t>(h.FindHashedForAdding(&lower, added))] = lower;
  const RawUTF8 upper = "HELLO";
  // The two long strings hold indexes 0 and 1, so "HeLLo" is at 2 and is found under another case.
  EXPECT_EQ(2, h.FindHashed(&upper));
}

TEST(TDynArrayHasher, InitSpecificRefusesAKindWithoutFunctions) {
  std::vector<int32_t> v;
  TDynArrayHashed h;
  try {
    // djCustom has no built-in hash and comparison to select, so the call must throw instead of
    // leaving a hasher without functions.
    h.InitSpecific(v, djCustom);
    FAIL();
  } catch (const EKesException& e) {
    EXPECT_STREQ("TDynArrayHasher.InitSpecific: djCustom?", e.what());
  }
}

// ---------------------------------------------------------------------------------------------
// Item kinds guessed from the array type, and variant items

namespace {

// A record with a description: guessed by its first field.
struct TNameValue {
  RawUTF8 Name;
  int32_t Value = 0;
};
// The same without one: nothing tells its kind.
struct TUndescribedNameValue {
  RawUTF8 Name;
  int32_t Value = 0;
};
// Plain items of a size that is no kind.
struct TThreeInts {
  int32_t A, B, C;
};
// A record whose first field has no kind.
struct TListFirst {
  // The guess looks at the first field alone. The string behind this list would have a kind, but
  // it is not considered.
  std::vector<int32_t> List;
  RawUTF8 Name;
};

}  // namespace

namespace kes {
template <>
struct TypeInfoTraits<TNameValue> {
  // The order of this list matters: Name comes first and therefore decides the guessed kind and
  // the key used for hashing. Putting Value first would index the records by number.
  static constexpr TFieldInfo fields[] = {KES_FIELD(TNameValue, Name), KES_FIELD(TNameValue, Value)};
  static constexpr TTypeInfo info = RecordTypeInfo<TNameValue>("TNameValue", fields);
};
template <>
struct TypeInfoTraits<TListFirst> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TListFirst, List), KES_FIELD(TListFirst, Name)};
  static constexpr TTypeInfo info = RecordTypeInfo<TListFirst>("TListFirst", fields);
};
}  // namespace kes

namespace {

// Returns the guessed kind with the item size recorded beside it. The size depends on the guess:
// for TNameValue it is the size of the string field, but with exactType it is the size of the
// whole record, so fKnownSize is read after GuessKnownType.
template <class T>
std::pair<TDynArrayKind, uint32_t> guess(bool exactType = false) {
  std::vector<T> v;
  TDynArray a(v);
  const TDynArrayKind k = a.GuessKnownType(exactType);
  return {k, a.fKnownSize};
}

}  // namespace

TEST(GuessKnownType, ArrayTypeThenElementDescriptionThenSize) {
  // The element description is tried before the size, and the size is a fallback for plain items.
  // Two bytes give djWord even for a signed int16_t, since the size says nothing about the sign.
  // 12 bytes match no kind, and the undescribed record stays djNone as well.
  const struct {
    const char* caption;
    std::pair<TDynArrayKind, uint32_t> got, want;
  } cases[] = {
      {"library strings", guess<RawUTF8>(), {djRawUTF8, sizeof(RawUTF8)}},
      {"library doubles", guess<double>(), {djDouble, 8}},
      {"variants by their description", guess<TVariant>(), {djVariant, sizeof(TVariant)}},
      {"interfaces", guess<std::shared_ptr<TKesObject>>(), {djInterface, sizeof(void*)}},
      {"record by its first field", guess<TNameValue>(), {djRawUTF8, sizeof(RawUTF8)}},
      {"record, exact type", guess<TNameValue>(true), {djNone, sizeof(TNameValue)}},
      {"record whose first field has no kind", guess<TListFirst>(), {djNone, sizeof(TListFirst)}},
      {"undescribed record", guess<TUndescribedNameValue>(), {djNone, sizeof(TUndescribedNameValue)}},
      {"plain 2 bytes", guess<int16_t>(), {djWord, 2}},
      {"plain 16 bytes", guess<TGUID>(), {djHash128, 16}},
      {"plain 12 bytes", guess<TThreeInts>(), {djNone, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // Compares the names of the kinds, so a failure prints readable text instead of enum numbers.
    EXPECT_STREQ(DynArrayKindName(c.want.first), DynArrayKindName(c.got.first));
    EXPECT_EQ(c.want.second, c.got.second);
  }
}

// Issue 58: an array of such records was guessed djNone and its 33rd add raised "fatal
// collision ... HashTableSize=0 Count=32".
TEST(TDynArrayHashed, RecordsIndexedByTheirFirstFieldPastTheScanThreshold) {
  std::vector<TNameValue> v;
  int32_t count = 0;
  TDynArrayHashed h;
  // No functions are given, so the hasher has to take them from the guessed kind, which is that of
  // the string field Name. 100 items go well past the 32 that are scanned, so the table is really
  // used.
  h.Init(v, nullptr, nullptr, nullptr, &count);
  for (int32_t i = 0; i < 100; ++i) {
    const TNameValue item{"name" + std::to_string(i), i};
    bool added;
    const int32_t at = h.FindHashedForAdding(&item, added);
    ASSERT_TRUE(added) << i;
    v[static_cast<size_t>(at)] = item;
  }
  EXPECT_GT(h.Hasher().HashTableSize, 0);
  for (int32_t i = 0; i < 100; i += 7) {
    // Only the first field counts: another Value finds the same item.
    const TNameValue key{"name" + std::to_string(i), -1};
    const int32_t at = h.FindHashed(&key);
    ASSERT_GE(at, 0);
    EXPECT_EQ(i, v[static_cast<size_t>(at)].Value);
  }
}

TEST(TDynArrayHasher, InitRefusesItemsOfNoKnownKindUnlessGivenTheirFunctions) {
  const struct {
    const char* caption;
    // Each function owns its vector and hasher, so an Init that throws cannot affect the next row.
    std::function<void()> init;
    std::string message;
  } cases[] = {
      {"undescribed record",
       [] {
         std::vector<TUndescribedNameValue> v;
         TDynArrayHashed h;
         h.Init(v);
       },
       "TDynArrayHasher.Init: the items of an array of " + std::to_string(sizeof(TUndescribedNameValue)) +
           "-byte items have no known kind: give their hash and comparison"},
      {"first field without a kind",
       [] {
         std::vector<TListFirst> v;
         TDynArrayHashed h;
         h.Init(v);
       },
       "TDynArrayHasher.Init: the items of an array of TListFirst have no known kind: give their hash and "
       "comparison"},
      {"hash given, no comparison",
       [] {
         std::vector<TThreeInts> v;
         TDynArrayHashed h;
         h.Init(v, &Hash128);
       },
       "TDynArrayHasher.Init: the items of an array of 12-byte items have no known kind: give their hash and "
       "comparison"},
      {"both given",
       [] {
         std::vector<TThreeInts> v;
         TDynArrayHashed h;
         h.Init(v, &HashInteger, &SortDynArrayInteger);
       },
       "(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // Stays "(none)" when Init succeeds, which lets the accepted row share the check with the
    // refused ones. A hash alone is not enough for items of no known kind: the comparison is
    // required too.
    std::string got = "(none)";
    try {
      c.init();
    } catch (const EKesException& e) {
      got = e.what();
    }
    EXPECT_EQ(c.message, got);
  }
}

namespace {
// Comparison functions promise a sign and not a particular magnitude, so results are reduced to
// -1, 0 or 1 before they are checked.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
}  // namespace

TEST(SortDynArrayVariant, OrdersByValueTypeWithEmptyAndNullFirst) {
  // The ByRef rows store the addresses of five and inner, so both must stay alive until the loop
  // has finished.
  int32_t five = 5;
  TVariant inner = TVariant(RawUTF8("abc"));
  TVariant word = TVariant::Of(varWord);
  word.VWord = 65535;
  // UINT64_MAX and -1 have the same bits, so that row fails if signedness is ignored. "abc"
  // against "ABD" gives 1 by case, as 'a' is above 'A', but -1 without case, as 'c' is before 'd'.
  // Text turns the other operand into text: "10" sorts before 9 because '1' is below '9'.
  const struct {
    const char* caption;
    TVariant a, b;
    int sensitive, insensitive;
  } cases[] = {
      {"empty before null", TVariant(), TVariant::Null(), -1, -1},
      {"null before a value", TVariant::Null(), TVariant(int32_t{0}), -1, -1},
      {"value after empty", TVariant(RawUTF8()), TVariant(), 1, 1},
      {"integer and Int64 alike", TVariant(int32_t{1}), TVariant(int64_t{1}), 0, 0},
      {"integer above double", TVariant(int32_t{2}), TVariant(1.5), 1, 1},
      {"UInt64 beyond Int64", TVariant(UINT64_MAX), TVariant(int64_t{-1}), 1, 1},
      {"word and integer", word, TVariant(int32_t{65536}), -1, -1},
      {"currency and double", TVariant::Currency(15000), TVariant(1.5), 0, 0},
      {"date and double", TVariant::Date(2.0), TVariant(2.0), 0, 0},
      {"false before true", TVariant(false), TVariant(true), -1, -1},
      {"strings by case", TVariant(RawUTF8("abc")), TVariant(RawUTF8("ABD")), 1, -1},
      {"wide strings by case", TVariant(WideString(u"Abc")), TVariant(WideString(u"abc")), -1, 0},
      {"string and wide string as text", TVariant(RawUTF8("b")), TVariant(WideString(u"a")), 1, 1},
      {"text against a number as text", TVariant(RawUTF8("10")), TVariant(int32_t{9}), -1, -1},
      {"reference and value", TVariant::ByRef(varInteger, &five), TVariant(int32_t{5}), 0, 0},
      {"variant reference", TVariant::ByRef(varVariant, &inner), TVariant(RawUTF8("ABC")), 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(c.sensitive, sign(SortDynArrayVariant(&c.a, &c.b)));
    // Swapping the operands must reverse the sign, or sorting with this function would have no
    // consistent order.
    EXPECT_EQ(-c.sensitive, sign(SortDynArrayVariant(&c.b, &c.a)));
    EXPECT_EQ(c.insensitive, sign(SortDynArrayVariantI(&c.a, &c.b)));
  }
}

TEST(HashVariant, EqualValuesOfOneTypeHashAlikeTypesApart) {
  int32_t five = 5;
  const TVariant i5(int32_t{5}), r5 = TVariant::ByRef(varInteger, &five), l5(int64_t{5});
  EXPECT_EQ(HashVariant(&i5, DefaultHasher), HashVariant(&r5, DefaultHasher));
  // SortDynArrayVariant calls an integer and an Int64 of the same value equal, but their hashes
  // differ. A key for a hashed lookup should therefore have the same variant type as the stored
  // item. A reference is hashed as the value it points to.
  EXPECT_NE(HashVariant(&i5, DefaultHasher), HashVariant(&l5, DefaultHasher)) << "the type code seeds the hash";
  const TVariant e, n = TVariant::Null();
  // Empty and null have no value to hash, so the result is the type code itself and the hasher
  // passed in has no influence.
  EXPECT_EQ(uint32_t{varEmpty}, HashVariant(&e, DefaultHasher));
  EXPECT_EQ(uint32_t{varNull}, HashVariant(&n, DefaultHasher));
  const TVariant lower(RawUTF8("hello")), upper(RawUTF8("HELLO"));
  EXPECT_NE(HashVariant(&lower, DefaultHasher), HashVariant(&upper, DefaultHasher));
  EXPECT_EQ(HashVariantI(&lower, DefaultHasher), HashVariantI(&upper, DefaultHasher));
  const TVariant wl(WideString(u"hello")), wu(WideString(u"HELLO"));
  EXPECT_EQ(HashVariantI(&wl, DefaultHasher), HashVariantI(&wu, DefaultHasher));
}

// Arrays of variants take the djVariant functions of both tables, guessed or asked for.
TEST(TDynArrayHashed, VariantItemsFoundByValueInEitherCaseMode) {
  for (const bool insensitive : {false, true}) {
    SCOPED_TRACE(insensitive);
    std::vector<TVariant> v;
    int32_t count = 0;
    TDynArrayHashed h;
    if (insensitive) {
      h.InitSpecific(v, djVariant, &count, true);
    } else {
      h.Init(v, nullptr, nullptr, nullptr, &count);
    }
    EXPECT_EQ(djVariant, h.GuessKnownType());
    for (int32_t i = 0; i < 60; ++i) {
      // Even indexes hold integers and odd ones strings, so one table mixes two variant types.
      // Items are added in order, which makes each item's index equal to i.
      const TVariant item = i % 2 == 0 ? TVariant(i) : TVariant(RawUTF8("Key" + std::to_string(i)));
      bool added;
      const int32_t at = h.FindHashedForAdding(&item, added);
      ASSERT_TRUE(added) << i;
      v[static_cast<size_t>(at)] = item;
    }
    const TVariant ten(int32_t{10}), key(RawUTF8("KEY11")), same(RawUTF8("Key11"));
    EXPECT_EQ(10, h.FindHashed(&ten));
    EXPECT_EQ(11, h.FindHashed(&same));
    // "KEY11" differs from the stored "Key11" by case alone, so it is found at 11 in the
    // insensitive mode and missing in the other.
    EXPECT_EQ(insensitive ? 11 : -1, h.FindHashed(&key));
  }
}

TEST(ElemCopyFrom, CopiesIntoSlotsInRangeOnly) {
  // Index 3 lies inside the reserved slots but past the count, and it must be refused just like
  // -1. In the last row the source is the destination slot itself, so clearing first must not wipe
  // the value about to be copied.
  const struct {
    const char* caption;
    int32_t index;
    bool clear;
    bool fromItself;
    std::vector<RawUTF8> expected;
  } cases[] = {
      {"into the first", 0, false, false, {"new", "b", "c"}},
      {"into the last, cleared first", 2, true, false, {"a", "b", "new"}},
      {"before the first", -1, true, false, {"a", "b", "c"}},
      {"past the count", 3, false, false, {"a", "b", "c"}},
      {"an item onto itself, cleared first", 1, true, true, {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    std::vector<RawUTF8> v;
    int32_t count = 0;
    TDynArray a(v, &count);
    for (const char* s : {"a", "b", "c"}) {
      const RawUTF8 t = s;
      a.Add(&t);
    }
    const RawUTF8 source = "new";
    a.ElemCopyFrom(c.fromItself ? a.ItemPtr(c.index) : &source, c.index, c.clear);
    // The vector also contains spare slots, so the comparison is limited to the first count
    // entries.
    EXPECT_EQ(c.expected, std::vector<RawUTF8>(v.begin(), v.begin() + count));
    EXPECT_EQ("", v[static_cast<size_t>(count)]) << "free slots stay empty";
  }
}

TEST(DynArrayMakeUnique, CopiesStayApart) {
  std::vector<RawUTF8> a{"x", "y"};
  std::vector<RawUTF8> b = a;
  // The description passed is that of the whole vector, not of its element. Afterwards b must keep
  // its contents and share nothing with a, so writing to b[0] leaves "x" in a.
  DynArrayMakeUnique(&b, TypeInfoOf<std::vector<RawUTF8>>());
  b[0] = "changed";
  EXPECT_EQ("x", a[0]);
  EXPECT_EQ("changed", b[0]);
}

// A hash event replaces the item hash: the table is dropped and rebuilt through the event.
TEST(TDynArrayHasher, SetEventHashDropsTheTableAndHashesThroughTheEvent) {
  std::vector<RawUTF8> v;
  int32_t count = 0;
  TDynArrayHashed h;
  h.InitSpecific(v, djRawUTF8, &count);
  for (int i = 0; i < 40; ++i) {
    const RawUTF8 k = "k" + std::to_string(i);
    bool added;
    v[static_cast<size_t>(h.FindHashedForAdding(&k, added))] = k;
  }
  ASSERT_GT(h.Hasher().HashTableSize, 0);
  int calls = 0;
  // Every key alike: the finds still tell the items apart by comparing them.
  h.Hasher().SetEventHash([&calls](const void*) {
    ++calls;
    return 7u;
  });
  EXPECT_EQ(0, h.Hasher().HashTableSize);
  // The state must equal hasHasher exactly, so any other flag set while the old table was in use
  // has to be cleared along with it.
  EXPECT_EQ(hasHasher, h.Hasher().State);
  EXPECT_EQ(7u, h.Hasher().HashOne(&v[0]));
  // Builds the table at once, so the finds below go through the event's hash codes. All items then
  // share code 7, and the comparison decides which one is meant.
  h.ReHash(true);
  EXPECT_GT(h.Hasher().HashTableSize, 0);
  // The bound is a minimum, because the HashOne call above has already been counted.
  EXPECT_GE(calls, 40) << "the table was built through the event";
  for (int i = 0; i < 40; ++i) {
    const RawUTF8 k = "k" + std::to_string(i);
    EXPECT_EQ(i, h.FindHashed(&k));
  }
  const RawUTF8 absent = "none";
  EXPECT_EQ(-1, h.FindHashed(&absent));
}
