// The lock, the pointer and object lists, the hashed string list and the dictionary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textlib/KesCommons.h"
#include "textlib/KesCommons_RawUTF8List.h"

using namespace kes;

namespace {

// An object that counts its own destruction.
class Counted : public TKesObject {
 public:
  // The counter is borrowed and written in the destructor, so it must outlive the object. The
  // tests declare it before the list that owns the objects.
  explicit Counted(int* freed, int id = 0) : fId(id), fFreed(freed) {}
  ~Counted() override { ++*fFreed; }
  const char* ClassName() const override { return "Counted"; }
  int fId;

 private:
  int* fFreed;
};

}  // namespace

TEST(TKesLocker, PaddingAndCount) {
  TKesLocker l;
  l.Init();
  // Index 7 is outside the padding, so the write is ignored and the used count stays 0. Index 2
  // below is accepted and sets the count to 2 + 1 = 3.
  l.SetVariant(7, TLockerValue(int64_t{5}));
  EXPECT_EQ(0, l.PaddingUsedCount);
  l.SetInt64(2, 42);
  EXPECT_EQ(3, l.PaddingUsedCount);
  EXPECT_EQ(42, std::get<int64_t>(l.Padding[2]));
  l.Lock();
  // The same thread locks twice, so the lock has to be re-entrant; otherwise the test would hang
  // here.
  l.Lock();
  EXPECT_EQ(2, l.fLockCount);
  l.UnLock();
  l.UnLock();
  EXPECT_EQ(0, l.fLockCount);
  l.Done();
  EXPECT_FALSE(l.fInitialized);
  EXPECT_EQ(0, l.PaddingUsedCount);
}

TEST(TKesPersistent, AssignWithoutOverrideRaisesTheConversionError) {
  TKesPersistent a, b;
  try {
    a.Assign(nullptr);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ("Cannot assign a nil to a TKesPersistent", e.what());
  }
  TKesList l;
  try {
    a.Assign(&l);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ("Cannot assign a TKesList to a TKesPersistent", e.what());
  }
}

TEST(TKesList, CapacityGrowsByNextGrowAndIsCutWhenHalfEmpty) {
  TKesList l;
  std::vector<int> grown;
  int items[218];
  // The list stores the addresses of the array's elements, so each entry is a distinct pointer.
  // 218 items fill the last capacity exactly.
  for (int& i : items) {
    l.Add(&i);
    if (grown.empty() || grown.back() != l.Capacity()) grown.push_back(l.Capacity());
  }
  // Growth is by 4 up to 12, by 16 up to 140, then by a quarter: 140 + 35 = 175 and 175 + 43 =
  // 218.
  EXPECT_EQ((std::vector<int>{4, 8, 12, 28, 44, 60, 76, 92, 108, 124, 140, 175, 218}), grown);
  // (count, capacity) at each cut.
  std::vector<std::pair<int, int>> cut;
  int capa = l.Capacity();
  while (l.Count() > 0) {
    l.Delete(l.Count() - 1);
    if (l.Capacity() != capa) cut.emplace_back(l.Count(), capa = l.Capacity());
  }
  // Half of 218 is 109, so the first count below it, 108, cuts the capacity to the count. No
  // further cut follows on the way down to zero.
  EXPECT_EQ((std::vector<std::pair<int, int>>{{108, 108}}), cut);
  l.Add(&items[0]);
  l.Add(&items[1]);
  l.Add(&items[2]);
  EXPECT_EQ(1, l.IndexOf(&items[1]));
  EXPECT_TRUE(l.Exists(&items[2]));
  EXPECT_EQ(1, l.Remove(&items[1]));
  EXPECT_EQ(-1, l.Remove(&items[1]));
  // An index past the end is ignored, which the unchanged count confirms.
  l.Delete(7);
  EXPECT_EQ(2, l.Count());
  EXPECT_EQ(&items[2], l.Get(1));
}

TEST(ObjArrayAdd, AppendsAfterTheLengthAndAnswersTheIndex) {
  int a = 0, b = 0, c = 0;
  std::vector<void*> v;
  EXPECT_EQ(0, ObjArrayAdd(v, &a));
  EXPECT_EQ(1, ObjArrayAdd(v, &b));
  EXPECT_EQ((std::vector<void*>{&a, &b}), v);
  // After the whole length, not after a count kept beside it.
  int32_t count = 0;
  std::vector<void*> w;
  ObjArrayAddCount(w, &a, count);
  ASSERT_EQ(1, count);
  // The vector may be longer than the separate count says, so its length is read here rather than
  // assumed to be 1.
  const size_t length = w.size();
  EXPECT_EQ(static_cast<ptrdiff_t>(length), ObjArrayAdd(w, &c));
  EXPECT_EQ(&c, w.back());
  EXPECT_EQ(length + 1, w.size());
  EXPECT_EQ(1, count);
}

TEST(TKesObjectList, FreesWhatItOwnsInOrder) {
  std::vector<int> order;
  // Records its id on destruction, which makes the order of freeing visible. The vector is
  // declared outside the list's scope, so it is still there when the list's destructor runs.
  class Ordered : public TKesObject {
   public:
    Ordered(std::vector<int>* o, int id) : fOrder(o), fId(id) {}
    ~Ordered() override { fOrder->push_back(fId); }
    std::vector<int>* fOrder;
    int fId;
  };
  {
    TKesObjectList l(true);
    for (int i = 0; i < 4; ++i) l.Add(new Ordered(&order, i));
    l.Delete(1);
    EXPECT_EQ((std::vector<int>{1}), order);
    // After the deletion 0, 2 and 3 remain, and they are freed from the end: 3, 2, 0.
    l.ClearFromLast();
    EXPECT_EQ((std::vector<int>{1, 3, 2, 0}), order);
    l.Add(new Ordered(&order, 9));
  }
  EXPECT_EQ(9, order.back()) << "destruction frees the rest";
}

TEST(TRawUTF8List, NoDuplicatesFollowsTheCaseRule) {
  TRawUTF8List ci(fNoDuplicate);
  EXPECT_EQ(0, ci.Add("A"));
  EXPECT_EQ(-1, ci.Add("A"));
  EXPECT_EQ(-1, ci.Add("a")) << "case-insensitive";
  TRawUTF8List cs(fNoDuplicate | fCaseSensitive);
  EXPECT_EQ(0, cs.Add("A"));
  EXPECT_EQ(1, cs.Add("a"));
  try {
    cs.Add("a", true);
    FAIL();
  } catch (const EKesException& e) {
    EXPECT_STREQ("TRawUTF8List.Add duplicate [a]", e.what());
  }
  // Changing the rule must also change the lookup: "a" was found at 1 and is now found at 0. Both
  // entries stay, though they are equal under the new rule.
  cs.SetCaseSensitive(false);
  EXPECT_EQ(0, cs.IndexOf("A"));
  EXPECT_EQ(0, cs.IndexOf("a")) << "first in list order once case is ignored";
}

TEST(TRawUTF8List, DuplicateObjectsAreKeptFreedOrHandedBack) {
  int freed = 0;
  TRawUTF8List l(fNoDuplicate | fCaseSensitive | fObjectsOwned);
  auto* first = new Counted(&freed, 1);
  EXPECT_EQ(0, l.AddObject("k", first));
  // Adding the stored object again answers its index and must not free it, since the list still
  // holds it.
  EXPECT_EQ(0, l.AddObject("k", first)) << "the same object";
  TKesObject* other = new Counted(&freed, 2);
  // The variable is passed by address because the list replaces it. The new object is freed and
  // the variable then points to one the list owns, so the caller must not delete it.
  l.AddObjectUnique("k", &other);
  EXPECT_EQ(first, other) << "the stored one handed back";
  EXPECT_EQ(1, freed);
  // Issue 23: a duplicate refused without a place to hand it back leaked its object.
  EXPECT_EQ(-1, l.AddObject("k", new Counted(&freed, 3)));
  EXPECT_EQ(2, freed);
  try {
    // The object must be freed on the raising path too, since the caller has no pointer left to
    // it.
    l.AddObject("k", new Counted(&freed, 4), true);
  } catch (const EKesException&) {
  }
  EXPECT_EQ(3, freed);
  EXPECT_EQ(first, l.GetObjectFrom("k"));
}

TEST(TRawUTF8List, DeleteFreesOwnedObjectAndMovesTheRestDown) {
  int freed = 0;
  // The same steps run with and without fNoDuplicate, so that the hashed lookup is held to the
  // same results as the plain one.
  for (TRawUTF8ListFlags flags : {TRawUTF8ListFlags{fObjectsOwned | fCaseSensitive},
                                  TRawUTF8ListFlags{fObjectsOwned | fCaseSensitive | fNoDuplicate}}) {
    SCOPED_TRACE(static_cast<int>(flags));
    freed = 0;
    TRawUTF8List l(flags);
    Counted* o[3];
    for (int i = 0; i < 3; ++i) l.AddObject("s" + std::to_string(i), o[i] = new Counted(&freed, i));
    l.Delete(0);
    EXPECT_EQ(1, freed);
    EXPECT_EQ(2, l.Count());
    EXPECT_EQ(o[1], l.GetObject(0));
    EXPECT_EQ(o[2], l.GetObject(1));
    EXPECT_EQ(nullptr, l.GetObject(2));
    EXPECT_EQ("s1", l.Strings(0));
    // "s2" has moved from index 2 to 1, so a lookup that kept the old positions would fail here.
    EXPECT_EQ(1, l.IndexOf("s2"));
    EXPECT_EQ(-1, l.IndexOf("s0"));
    EXPECT_EQ(1, l.Delete("s2"));
    EXPECT_EQ(2, freed);
  }
  // Checked after the loop because the list lives inside it: two objects were freed by the
  // deletions and the third by the destructor.
  EXPECT_EQ(3, freed) << "destruction frees the last";
}

TEST(TRawUTF8List, HashedModeStaysRightPastTheScanThreshold) {
  TRawUTF8List l(fNoDuplicate | fCaseSensitive);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(i, l.Add("name" + std::to_string(i)));
  // Each deletion shifts the entries behind it, so the stored indexes have to be corrected 250
  // times before the lookups below.
  for (int i = 0; i < 500; i += 2) ASSERT_GE(l.Delete("name" + std::to_string(i)), 0);
  for (int i = 0; i < 500; ++i) {
    const int32_t at = l.IndexOf("name" + std::to_string(i));
    if (i % 2 == 0) {
      EXPECT_EQ(-1, at);
    } else {
      ASSERT_GE(at, 0);
      EXPECT_EQ("name" + std::to_string(i), l.Strings(at));
    }
  }
  EXPECT_EQ(-1, l.Add("name1"));
  // 250 names are left at 0 to 249, so a deleted name can be added again and takes index 250.
  EXPECT_EQ(250, l.Add("name0"));
  l.Clear();
  EXPECT_EQ(0, l.Count());
  EXPECT_EQ(-1, l.IndexOf("name1"));
  EXPECT_EQ(0, l.Add("name1"));
}

TEST(TRawUTF8List, IndexOfNameAndDeleteFromName) {
  TRawUTF8List l;
  for (const char* s : {"abcd=3", "ABC=1", "abc=2"}) l.Add(s);
  // The whole name up to the "=" must match, without regard to case: "abcd=3" is passed over and
  // "ABC=1" is found. Once that is deleted, "abc=2" moves to index 1.
  EXPECT_EQ(1, l.IndexOfName("abc"));
  EXPECT_EQ(-1, l.IndexOfName("ab"));
  EXPECT_EQ(1, l.DeleteFromName("abc"));
  EXPECT_EQ(1, l.IndexOfName("abc"));
  EXPECT_EQ(0, l.IndexOfName("ABCD"));
  EXPECT_EQ(-1, l.DeleteFromName("zz"));
}

TEST(TRawUTF8List, ChangeEventAndObjectlessLookups) {
  TRawUTF8List l;
  int changes = 0;
  l.SetOnChange([&](TRawUTF8List*) {
    // Counted before the throw, so two adds and one deletion give 3 even though each call of the
    // handler fails.
    ++changes;
    throw std::runtime_error("handler failure is dropped");
  });
  l.Add("x");
  l.Add("y");
  l.Delete(0);
  EXPECT_EQ(3, changes);
  EXPECT_EQ(nullptr, l.GetObjectFrom("y")) << "no object array";
  EXPECT_EQ(nullptr, l.GetObject(0));
  EXPECT_EQ(-1, l.IndexOf("x"));
  l.SetCapacity(100);
  EXPECT_EQ(100, l.Capacity());
  EXPECT_EQ(1, l.Count());
}

TEST(TKesDictionary, AddsFindsAndStampsExpiry) {
  TKesDictionary<RawUTF8, int32_t> d(true);
  EXPECT_EQ(0, d.Add("TGUID", 16));
  EXPECT_EQ(1, d.Add("Other", 4));
  // A refused add leaves the stored value alone, so the lookup below still finds 16.
  EXPECT_EQ(-1, d.Add("tguid", 99)) << "keys compared without case";
  ASSERT_NE(nullptr, d.FindValue("Tguid"));
  EXPECT_EQ(16, *d.FindValue("Tguid"));
  EXPECT_EQ(nullptr, d.FindValue("none"));
  EXPECT_EQ(AlgoKesLZ, d.CompressAlgo());
  for (int i = 0; i < 100; ++i) d.Add("k" + std::to_string(i), i);
  // The keys were added with a small "k" and are looked up with a capital one, so hashing has to
  // ignore case just as comparing does.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(i, *d.FindValue("K" + std::to_string(i)));
  EXPECT_EQ(0u, d.TimeOut(0));

  // A plain struct as key, compared by content: {1, 2} is refused the second time, while {2, 1}
  // counts as another key.
  struct Pt {
    int32_t x, y;
  };
  TKesDictionary<Pt, RawUTF8> p(false, 60);
  EXPECT_EQ(0, p.Add(Pt{1, 2}, "a"));
  EXPECT_EQ(-1, p.Add(Pt{1, 2}, "b"));
  EXPECT_EQ(1, p.Add(Pt{2, 1}, "c"));
  EXPECT_EQ("c", *p.FindValue(Pt{2, 1}, true));
  // The shift by 10 turns milliseconds into units of 1024 ms, so a timeout of 60 is 61440 ms. The
  // dictionary above, created without a timeout, keeps 0 instead.
  EXPECT_EQ(static_cast<uint32_t>(GetTickCount64() >> 10) + 60, p.TimeOut(1));
}
