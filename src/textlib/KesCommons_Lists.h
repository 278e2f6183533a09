// The library's lock, its object base with assignment, the pointer list and the owning object list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <variant>
#include <vector>

#include "textlib/KesTypes.h"

namespace kes {

// One lock-protected value a lock's owner may keep in its Padding.
using TLockerValue = std::variant<std::monostate, int64_t, double, RawUTF8>;

// Number of Padding values of a TKesLocker.
constexpr int kLockerPaddingCount = 7;

// A re-entrant in-process lock with the count of entries held and seven values its owner may
// keep under it.
struct TKesLocker {
  std::recursive_mutex fSection;
  int32_t fLockCount = 0;
  bool fInitialized = false;
  int32_t PaddingUsedCount = 0;
  std::array<TLockerValue, kLockerPaddingCount> Padding{};

  void Init();
  // Releases the used Padding values.
  void Done();
  void Lock();
  void UnLock();
  // Ignored for an index above 6; stores a copy under the lock and raises PaddingUsedCount to
  // Index + 1 when needed.
  void SetVariant(int Index, const TLockerValue& Value);
  void SetInt64(int Index, int64_t Value);
};

// Holds a lock for its scope, leaving it also when an exception passes.
class TKesLockerScope {
 public:
  explicit TKesLockerScope(TKesLocker& l) : fLocker(l) { fLocker.Lock(); }
  ~TKesLockerScope() { fLocker.UnLock(); }
  TKesLockerScope(const TKesLockerScope&) = delete;
  TKesLockerScope& operator=(const TKesLockerScope&) = delete;

 private:
  TKesLocker& fLocker;
};

// The platform's conversion error ("Cannot assign a ... to a ...").
class EConvertError : public EKesException {
 public:
  using EKesException::EKesException;
  const char* ClassName() const override { return "EConvertError"; }
};

// Base of the library's objects that can be assigned from each other; members start zeroed.
class TKesPersistent : public TKesObject {
 public:
  const char* ClassName() const override { return "TKesPersistent"; }
  // Source->AssignTo(this), or AssignError(nullptr) without a source.
  virtual void Assign(const TKesPersistent* Source);
  // Dest->AssignError(this) unless overridden.
  virtual void AssignTo(TKesPersistent* Dest) const;

 protected:
  // Raises EConvertError "Cannot assign a <source class or nil> to a <own class>".
  [[noreturn]] void AssignError(const TKesPersistent* Source) const;
};

// A TKesPersistent owning a lock.
class TKesPersistentLock : public TKesPersistent {
 public:
  TKesPersistentLock();
  ~TKesPersistentLock() override;
  const char* ClassName() const override { return "TKesPersistentLock"; }
  TKesLocker& Safe() { return *fSafe; }

 protected:
  TKesLocker* fSafe;
};

// A list of untyped pointers; fList.size() is the capacity, fCount the entries in use.
class TKesList : public TKesPersistent {
 public:
  const char* ClassName() const override { return "TKesList"; }
  // Grows the capacity to NextGrow(count) when full.
  virtual int32_t Add(void* item);
  virtual void Clear();
  // Ignores an index outside 0..count-1; cuts the capacity to the count when more than 64
  // entries remain and they fill less than half of it.
  virtual void Delete(int32_t index);
  virtual int32_t IndexOf(const void* item) const;
  virtual bool Exists(const void* item) const;
  // IndexOf, then Delete of that index; the index or -1.
  virtual int32_t Remove(const void* item);

  int32_t Count() const { return fCount; }
  int32_t Capacity() const { return static_cast<int32_t>(fList.size()); }
  void* Get(int32_t index) const { return (index >= 0 && index < fCount) ? fList[static_cast<size_t>(index)] : nullptr; }
  void* const* List() const { return fList.data(); }

 protected:
  int32_t fCount = 0;
  std::vector<void*> fList;
};

// A list of objects; with fOwnObjects it frees the objects it deletes or clears, and all of
// them when it is destroyed.
class TKesObjectList : public TKesList {
 public:
  explicit TKesObjectList(bool aOwnObjects = true) : fOwnObjects(aOwnObjects) {}
  ~TKesObjectList() override;
  const char* ClassName() const override { return "TKesObjectList"; }
  void Delete(int32_t index) override;
  // Frees the owned objects first to last.
  void Clear() override;
  // Frees the owned objects last to first.
  virtual void ClearFromLast();
  // The list keeps TKesObject pointers: add through this form so that the pointer is the
  // object's TKesObject part.
  using TKesList::Add;
  int32_t Add(TKesObject* item) { return TKesList::Add(static_cast<void*>(item)); }
  TKesObject* Object(int32_t index) const { return static_cast<TKesObject*>(Get(index)); }
  bool OwnObjects() const { return fOwnObjects; }

 private:
  bool fOwnObjects;
};

// Frees every non-null object of the first count entries, first to last, and sets them to null.
void RawObjectsClear(TKesObject** objects, ptrdiff_t count);

// Arrays of pointers with an external count: the next index. The array grows to
// NextGrow(count) when the count reaches its length.
ptrdiff_t ObjArrayAddCount(std::vector<void*>& aArray, void* aItem, int32_t& aCount);
// Ignores an index outside 0..count-1; moves the following entries down; lowers the count when
// given, else shortens the array by one.
void PtrArrayDelete(std::vector<void*>& aArray, ptrdiff_t aIndex, int32_t* aCount);
// Appends at the end of the array (length + 1); the new index.
ptrdiff_t ObjArrayAdd(std::vector<void*>& aArray, void* aItem);

}  // namespace kes
