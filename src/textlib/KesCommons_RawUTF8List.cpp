// The hashed string list with optional objects, and the key/value dictionary.
#include "textlib/KesCommons_RawUTF8List.h"

#include <algorithm>

#include "textlib/KesCommons_Numbers.h"
#include "textlib/KesCommons_Strings.h"

namespace kes {

namespace {
// Strings returns a reference, so its answer for a bad index needs an object that outlives the
// call.
const RawUTF8 kEmpty;
}

uint32_t KeyFullHash(const void* Item, THasher Hasher, size_t Size) { return Hasher(0, Item, Size); }

// Bytes compare unsigned and the first difference decides: 0x80 against 0x7F gives 1. Padding
// inside a key counts as well.
int KeyFullCompare(const void* A, const void* B, size_t Size) {
  const auto* a = static_cast<const uint8_t*>(A);
  const auto* b = static_cast<const uint8_t*>(B);
  for (size_t i = 0; i < Size; ++i)
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  return 0;
}

TRawUTF8List::TRawUTF8List(TRawUTF8ListFlags aFlags) : fFlags(aFlags) {
  // fValues works directly on fValue and fCount, so the methods below read those two without
  // asking it.
  fValues.InitSpecific(fValue, djRawUTF8, &fCount, (fFlags & fCaseSensitive) == 0);
  fSafe.Init();
}

TRawUTF8List::~TRawUTF8List() {
  // This must precede fSafe.Done, because SetCapacity takes the lock. It also calls the change
  // handler one last time.
  SetCapacity(0);
  fSafe.Done();
}

const RawUTF8& TRawUTF8List::Strings(int32_t Index) const {
  return (Index >= 0 && Index < fCount) ? fValue[static_cast<size_t>(Index)] : kEmpty;
}

void TRawUTF8List::Changed() {
  if (!fOnChange) return;
  try {
    fOnChange(this);
  } catch (...) {
    // A failing change handler must not undo the change the list made.
  }
}

int32_t TRawUTF8List::AddObject(const RawUTF8& aText, TKesObject* aObject, bool aRaiseExceptionIfExisting,
                                TKesObject** aFreeAndReturnExistingObject) {
  TKesLockerScope lock(fSafe);
  if ((fFlags & fNoDuplicate) != 0) {
    bool added = false;
    // The lookup leaves storing the text to fValues.Add below.
    const int32_t i = fValues.FindHashedForAdding(&aText, added, true);
    if (!added) {
      TKesObject* o = GetObject(i);
      if (o == aObject && aObject != nullptr) return i;
      if (aFreeAndReturnExistingObject != nullptr) {
        // Freed whether or not the list owns its objects. The delete comes before the assignment
        // because AddObjectUnique passes the same pointer as input and output.
        delete aObject;
        *aFreeAndReturnExistingObject = o;
      } else if ((fFlags & fObjectsOwned) != 0 && aObject != o) {
        // The list was given the object to own: a refused one is freed, not leaked.
        delete aObject;
      }
      // Raised after aObject may have been freed, so a caller catching this must not free it again
      // in those cases.
      if (aRaiseExceptionIfExisting)
        throw EKesException::CreateUTF8("%.Add duplicate [%]", {static_cast<const TKesObject*>(this), aText});
      return -1;
    }
  }
  const int32_t result = fValues.Add(&aText);
  if (!fObjects.empty() || aObject != nullptr) {
    // Sized to the capacity of fValue rather than to the count, so following additions seldom
    // resize it.
    if (fObjects.size() < static_cast<size_t>(result) + 1) fObjects.resize(fValue.size(), nullptr);
    if (aObject != nullptr) fObjects[static_cast<size_t>(result)] = aObject;
  }
  if (fOnChange) Changed();
  return result;
}

// Without fNoDuplicate nothing happens: the object is neither stored nor freed, and stays with the
// caller.
void TRawUTF8List::AddObjectUnique(const RawUTF8& aText, TKesObject** aObjectToAddOrFree) {
  if ((fFlags & fNoDuplicate) != 0) AddObject(aText, *aObjectToAddOrFree, false, aObjectToAddOrFree);
}

int32_t TRawUTF8List::IndexOf(const RawUTF8& aText) {
  TKesLockerScope lock(fSafe);
  if ((fFlags & fNoDuplicate) != 0) return fValues.FindHashed(&aText);
  return static_cast<int32_t>(FindRawUTF8(fValue.data(), aText, fCount, (fFlags & fCaseSensitive) != 0));
}

TKesObject* TRawUTF8List::GetObject(int32_t Index) const {
  // fObjects can be shorter than the list, or empty, when texts were added without objects.
  if (Index < 0 || Index >= fCount || static_cast<size_t>(Index) >= fObjects.size()) return nullptr;
  return fObjects[static_cast<size_t>(Index)];
}

TKesObject* TRawUTF8List::GetObjectFrom(const RawUTF8& aText) {
  if (fObjects.empty()) return nullptr;
  TKesLockerScope lock(fSafe);
  return GetObject(IndexOf(aText));
}

void TRawUTF8List::DeleteIndex(int32_t i) {
  // This lowers fCount first, and the object code below relies on the new count. With 4 texts, 8
  // object slots and i = 1, slots 2..7 move to 1..6, then slots 7 and 3 are set to nullptr.
  fValues.Delete(i);
  if (static_cast<size_t>(i) < fObjects.size()) {
    if ((fFlags & fObjectsOwned) != 0) delete fObjects[static_cast<size_t>(i)];
    std::move(fObjects.begin() + i + 1, fObjects.end(), fObjects.begin() + i);
    fObjects.back() = nullptr;
    if (static_cast<size_t>(fCount) < fObjects.size()) fObjects[static_cast<size_t>(fCount)] = nullptr;
  }
  if (fOnChange) Changed();
}

void TRawUTF8List::Delete(int32_t Index) {
  if (Index < 0 || Index >= fCount) return;
  if ((fFlags & fNoDuplicate) != 0) {
    // A copy is needed, since a reference into fValue would change while the deletion shifts the
    // strings. Going through the text also removes its hash entry.
    const RawUTF8 text = fValue[static_cast<size_t>(Index)];
    Delete(text);
  } else {
    DeleteIndex(Index);
  }
}

int32_t TRawUTF8List::Delete(const RawUTF8& aText) {
  TKesLockerScope lock(fSafe);
  int32_t i;
  if ((fFlags & fNoDuplicate) != 0)
    i = fValues.FindHashedAndDelete(&aText, nullptr, true);
  else
    i = static_cast<int32_t>(FindRawUTF8(fValue.data(), aText, fCount, (fFlags & fCaseSensitive) != 0));
  // In both modes the text and its object are removed here, together, so the two arrays stay
  // aligned.
  if (i >= 0) DeleteIndex(i);
  return i;
}

int32_t TRawUTF8List::IndexOfName(const RawUTF8& Name) const {
  char pattern[256];
  // Name "Host" with separator '=' gives the pattern "HOST=", which matches "host=1". At most 248
  // bytes are copied, leaving room for the separator and the terminator.
  char* end = UpperCopy255Buf(pattern, Name.data(), static_cast<ptrdiff_t>(Name.size()));
  *end++ = fNameValueSep;
  *end = 0;
  for (int32_t i = 0; i < fCount; ++i)
    if (IdemPChar(fValue[static_cast<size_t>(i)].c_str(), pattern)) return i;
  return -1;
}

int32_t TRawUTF8List::DeleteFromName(const RawUTF8& Name) {
  TKesLockerScope lock(fSafe);
  const int32_t i = IndexOfName(Name);
  // An index of -1 is ignored by Delete, so a missing name needs no test.
  Delete(i);
  return i;
}

void TRawUTF8List::SetCaseSensitive(bool Value) {
  if (((fFlags & fCaseSensitive) != 0) == Value) return;
  TKesLockerScope lock(fSafe);
  if (Value)
    fFlags |= fCaseSensitive;
  else
    fFlags &= static_cast<TRawUTF8ListFlags>(~fCaseSensitive);
  // The argument means case-insensitive, hence the negation.
  fValues.InitSpecificHash(djRawUTF8, !Value);
  Changed();
}

void TRawUTF8List::FreeOwned(int32_t from, int32_t to) {
  if ((fFlags & fObjectsOwned) == 0) return;
  for (int32_t i = from; i < to && static_cast<size_t>(i) < fObjects.size(); ++i) {
    delete fObjects[static_cast<size_t>(i)];
    fObjects[static_cast<size_t>(i)] = nullptr;
  }
}

void TRawUTF8List::SetCapacity(int32_t capa) {
  TKesLockerScope lock(fSafe);
  if (capa <= 0) {
    if (!fObjects.empty()) {
      // Runs before SetCount(0), because fCount bounds the objects to free.
      FreeOwned(0, fCount);
      fObjects.clear();
      fObjects.shrink_to_fit();
    }
    fValues.SetCount(0);
    if ((fFlags & fNoDuplicate) != 0) fValues.Hasher().Clear();
    Changed();
  } else if (capa < fCount) {
    if (!fObjects.empty()) {
      FreeOwned(capa, fCount);
      fObjects.resize(static_cast<size_t>(capa));
    }
    fValues.SetCount(capa);
    // The hash index still refers to the texts just cut off, so it is rebuilt from those that
    // remain.
    if ((fFlags & fNoDuplicate) != 0) fValues.ReHash(false);
    Changed();
  }
  if (fValue.size() < static_cast<size_t>(capa)) {
    // Growing only reserves slots and leaves fCount alone: 3 texts with capa 10 remain 3 texts.
    fValue.resize(static_cast<size_t>(capa));
    if (!fObjects.empty()) fObjects.resize(static_cast<size_t>(capa), nullptr);
  }
}

}  // namespace kes
