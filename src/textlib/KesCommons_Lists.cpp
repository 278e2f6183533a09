// The library's lock, its object base with assignment, the pointer list and the owning object list.
#include "textlib/KesCommons_Lists.h"

#include <algorithm>

#include "textlib/KesCommons_Numbers.h"
#include "textlib/KesCommons_Strings.h"

namespace kes {

// ---------------------------------------------------------------------------------------------
// TKesLocker

void TKesLocker::Init() {
  fLockCount = 0;
  PaddingUsedCount = 0;
  fInitialized = true;
}

void TKesLocker::Done() {
  // SetVariant fills slots below PaddingUsedCount, so the others need no reset; the second bound
  // keeps the index inside the array.
  for (int i = 0; i < PaddingUsedCount && i < kLockerPaddingCount; ++i) Padding[static_cast<size_t>(i)] = {};
  PaddingUsedCount = 0;
  fInitialized = false;
}

void TKesLocker::Lock() {
  fSection.lock();
  // Counted after the section is entered, so the thread changing fLockCount is the one holding the
  // lock; UnLock lowers it before leaving for the same reason.
  ++fLockCount;
}

void TKesLocker::UnLock() {
  --fLockCount;
  fSection.unlock();
}

void TKesLocker::SetVariant(int Index, const TLockerValue& Value) {
  if (Index < 0 || Index >= kLockerPaddingCount) return;
  TKesLockerScope lock(*this);
  Padding[static_cast<size_t>(Index)] = Value;
  // The count is a high-water mark: writing index 4 first gives 5, and a later write to index 1
  // leaves it at 5.
  if (PaddingUsedCount < Index + 1) PaddingUsedCount = Index + 1;
}

void TKesLocker::SetInt64(int Index, int64_t Value) { SetVariant(Index, TLockerValue(Value)); }

// ---------------------------------------------------------------------------------------------
// TKesPersistent

void TKesPersistent::Assign(const TKesPersistent* Source) {
  if (Source == nullptr) AssignError(nullptr);
  Source->AssignTo(this);
}

// Reached when no override handles Dest. The error is raised on Dest so that the message names
// this class as the source and Dest's class as the target.
void TKesPersistent::AssignTo(TKesPersistent* Dest) const { Dest->AssignError(this); }

void TKesPersistent::AssignError(const TKesPersistent* Source) const {
  RawUTF8 msg = "Cannot assign a ";
  msg += Source != nullptr ? Source->ClassName() : "nil";
  msg += " to a ";
  msg += ClassName();
  throw EConvertError(std::move(msg));
}

TKesPersistentLock::TKesPersistentLock() : fSafe(new TKesLocker) { fSafe->Init(); }

TKesPersistentLock::~TKesPersistentLock() {
  fSafe->Done();
  delete fSafe;
}

// ---------------------------------------------------------------------------------------------
// Pointer arrays

ptrdiff_t ObjArrayAddCount(std::vector<void*>& aArray, void* aItem, int32_t& aCount) {
  const ptrdiff_t n = aCount;
  // Slots from aCount up to the array's length are spare; the array grows only when none is left,
  // and the new slots start as null.
  if (n == static_cast<ptrdiff_t>(aArray.size())) aArray.resize(static_cast<size_t>(NextGrow(n)), nullptr);
  aArray[static_cast<size_t>(n)] = aItem;
  ++aCount;
  return n;
}

void PtrArrayDelete(std::vector<void*>& aArray, ptrdiff_t aIndex, int32_t* aCount) {
  const ptrdiff_t n = aCount != nullptr ? *aCount : static_cast<ptrdiff_t>(aArray.size());
  if (aIndex < 0 || aIndex >= n) return;
  // With four entries A B C D and aIndex 1 this gives A C D D; the repeated last slot is then set
  // to null or cut off.
  std::copy(aArray.begin() + aIndex + 1, aArray.begin() + n, aArray.begin() + aIndex);
  if (aCount != nullptr) {
    aArray[static_cast<size_t>(n - 1)] = nullptr;
    --*aCount;
  } else {
    aArray.resize(static_cast<size_t>(n - 1));
  }
}

ptrdiff_t ObjArrayAdd(std::vector<void*>& aArray, void* aItem) {
  aArray.push_back(aItem);
  return static_cast<ptrdiff_t>(aArray.size()) - 1;
}

void RawObjectsClear(TKesObject** objects, ptrdiff_t count) {
  for (ptrdiff_t i = 0; i < count; ++i) {
    TKesObject* o = objects[i];
    // The slot is emptied before the destructor runs, so code reached from it finds null here
    // instead of a half-destroyed object.
    objects[i] = nullptr;
    delete o;
  }
}

// ---------------------------------------------------------------------------------------------
// TKesList

int32_t TKesList::Add(void* item) { return static_cast<int32_t>(ObjArrayAddCount(fList, item, fCount)); }

void TKesList::Clear() {
  fList.clear();
  fList.shrink_to_fit();
  fCount = 0;
}

void TKesList::Delete(int32_t index) {
  PtrArrayDelete(fList, index, &fCount);
  // With a capacity of 200, going down to 100 entries keeps it, as 200 is not below 200; going
  // down to 99 cuts it to 99.
  if (fCount > 64 && static_cast<size_t>(fCount) * 2 < fList.size()) {
    fList.resize(static_cast<size_t>(fCount));
    fList.shrink_to_fit();
  }
}

int32_t TKesList::IndexOf(const void* item) const {
  // The search stops at fCount, so looking for null does not match the spare slots behind it.
  const auto end = fList.begin() + fCount;
  const auto it = std::find(fList.begin(), end, item);
  return it == end ? -1 : static_cast<int32_t>(it - fList.begin());
}

bool TKesList::Exists(const void* item) const { return IndexOf(item) >= 0; }

int32_t TKesList::Remove(const void* item) {
  const int32_t i = IndexOf(item);
  // Delete is virtual: in an owning TKesObjectList this also frees the object, so item must not be
  // used afterwards.
  if (i >= 0) Delete(i);
  return i;
}

// ---------------------------------------------------------------------------------------------
// TKesObjectList

TKesObjectList::~TKesObjectList() { TKesObjectList::Clear(); }

void TKesObjectList::Delete(int32_t index) {
  if (index < 0 || index >= fCount) return;
  if (fOwnObjects) {
    TKesObject* o = static_cast<TKesObject*>(fList[static_cast<size_t>(index)]);
    fList[static_cast<size_t>(index)] = nullptr;
    delete o;
  }
  TKesList::Delete(index);
}

void TKesObjectList::Clear() {
  if (fOwnObjects)
    for (int32_t i = 0; i < fCount; ++i) {
      TKesObject* o = static_cast<TKesObject*>(fList[static_cast<size_t>(i)]);
      fList[static_cast<size_t>(i)] = nullptr;
      delete o;
    }
  // The qualified call drops the array with its emptied slots; an unqualified one would come back
  // to this method.
  TKesList::Clear();
}

void TKesObjectList::ClearFromLast() {
  if (fOwnObjects)
    for (int32_t i = fCount - 1; i >= 0; --i) {
      TKesObject* o = static_cast<TKesObject*>(fList[static_cast<size_t>(i)]);
      fList[static_cast<size_t>(i)] = nullptr;
      delete o;
    }
  TKesList::Clear();
}

}  // namespace kes
