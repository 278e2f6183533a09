// The hashed string list with optional objects, and the key/value dictionary.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

#include "textlib/KesCommons_DynArray.h"
#include "textlib/KesCommons_Lists.h"
#include "textlib/KesCommons_Startup.h"
#include "textlib/KesLZ.h"
#include "textlib/KesTypes.h"

namespace kes {

// Flags of a TRawUTF8List.
enum TRawUTF8ListFlag : uint8_t {
  fObjectsOwned = 1 << 0,       // the list frees its objects
  fCaseSensitive = 1 << 1,      // strings compare with their case
  fNoDuplicate = 1 << 2,        // strings are unique, found through the hash index
  fOnChangeTrigerred = 1 << 3,  // kept for the owner; no operation reads it
};
using TRawUTF8ListFlags = uint8_t;

class TRawUTF8List;
using TRawUTF8ListChange = std::function<void(TRawUTF8List* Sender)>;

// A list of UTF-8 strings with optional objects (an object array parallel to the strings, made
// on the first object). Its searches and changes run under its own lock, except GetObject,
// IndexOfName and Delete(Index) outside the no-duplicates mode. An index outside 0..count-1
// answers -1, nullptr or nothing.
class TRawUTF8List : public TKesObject {
 public:
  explicit TRawUTF8List(TRawUTF8ListFlags aFlags = fCaseSensitive);
  ~TRawUTF8List() override;
  TRawUTF8List(const TRawUTF8List&) = delete;
  TRawUTF8List& operator=(const TRawUTF8List&) = delete;
  const char* ClassName() const override { return "TRawUTF8List"; }

  // Appends the text (and the object) and answers its index. In no-duplicates mode a text
  // already present at i answers i when stored with this same object, else -1: with
  // aFreeAndReturnExistingObject given, aObject is freed and the stored object returned there;
  // with aRaiseExceptionIfExisting, EKesException "<class>.Add duplicate [<text>]" is raised.
  // A rejected object is freed when the list owns its objects.
  int32_t AddObject(const RawUTF8& aText, TKesObject* aObject, bool aRaiseExceptionIfExisting = false,
                    TKesObject** aFreeAndReturnExistingObject = nullptr);
  int32_t Add(const RawUTF8& aText, bool aRaiseExceptionIfExisting = false) {
    return AddObject(aText, nullptr, aRaiseExceptionIfExisting);
  }
  // No-duplicates mode only: adds the text with *aObjectToAddOrFree, or frees that object and
  // hands back the stored one.
  void AddObjectUnique(const RawUTF8& aText, TKesObject** aObjectToAddOrFree);
  int32_t IndexOf(const RawUTF8& aText);
  TKesObject* GetObject(int32_t Index) const;
  TKesObject* GetObjectFrom(const RawUTF8& aText);
  void Delete(int32_t Index);
  int32_t Delete(const RawUTF8& aText);
  // First entry starting with Name (case ignored, at most 248 bytes of it) and the separator.
  int32_t IndexOfName(const RawUTF8& Name) const;
  virtual int32_t DeleteFromName(const RawUTF8& Name);
  virtual void SetCaseSensitive(bool Value);
  // Calls the change event; an exception it raises is dropped.
  virtual void Changed();
  virtual void Clear() { SetCapacity(0); }
  void SetCapacity(int32_t capa);

  int32_t Count() const { return fCount; }
  int32_t Capacity() const { return static_cast<int32_t>(fValue.size()); }
  // The string at Index, or the empty text.
  const RawUTF8& Strings(int32_t Index) const;
  bool CaseSensitive() const { return (fFlags & fCaseSensitive) != 0; }
  TRawUTF8ListFlags Flags() const { return fFlags; }
  char NameValueSep() const { return fNameValueSep; }
  void SetNameValueSep(char c) { fNameValueSep = c; }
  void SetOnChange(TRawUTF8ListChange e) { fOnChange = std::move(e); }
  TKesLocker& Safe() { return fSafe; }
  TDynArrayHashed& ValuesArray() { return fValues; }

 private:
  void DeleteIndex(int32_t i);
  void FreeOwned(int32_t from, int32_t to);

  int32_t fCount = 0;
  std::vector<RawUTF8> fValue;
  TDynArrayHashed fValues;
  std::vector<TKesObject*> fObjects;
  TRawUTF8ListFlags fFlags;
  char fNameValueSep = '=';
  TRawUTF8ListChange fOnChange;
  TKesLocker fSafe;
};

// Hash and comparison of a key without functions of its own: its whole bytes.
uint32_t KeyFullHash(const void* Item, THasher Hasher, size_t Size);
int KeyFullCompare(const void* A, const void* B, size_t Size);

// A key/value store: keys in a hashed array, values in an array aligned with them, and with a
// timeout an expiry stamp per key. Add locks; Find and FindValue do not.
template <class TKey, class TValue>
class TKesDictionary : public TKesPersistentLock {
 public:
  explicit TKesDictionary(bool aKeyCaseInsensitive = false, int32_t aTimeoutSeconds = 0,
                          TAlgoCompress* aCompressAlgo = nullptr)
      : fTimeoutSeconds(aTimeoutSeconds), fCompressAlgo(aCompressAlgo != nullptr ? aCompressAlgo : AlgoKesLZ) {
    fKeys.Init(fKeyArray, nullptr, nullptr, nullptr, &fKeyCount, aKeyCaseInsensitive);
    const TDynArrayKind k = fKeys.GuessKnownType();
    const int ci = aKeyCaseInsensitive ? 1 : 0;
    if (DYNARRAY_HASHFIRSTFIELD[ci][k] == nullptr || DYNARRAY_SORTFIRSTFIELD[ci][k] == nullptr) {
      static_assert(std::is_trivially_copyable_v<TKey> || TDynArrayTraits<TKey>::kind != djNone,
                    "a key without hash functions must be plain bytes");
      if constexpr (std::is_trivially_copyable_v<TKey>) {
        fKeys.Init(fKeyArray, nullptr, nullptr, nullptr, &fKeyCount, aKeyCaseInsensitive,
                   [this](const void* item) { return KeyFullHash(item, fKeys.Hasher().Hasher, sizeof(TKey)); },
                   [](const void* a, const void* b) { return KeyFullCompare(a, b, sizeof(TKey)); });
      }
    }
    fValues.Init(fValueArray, &fValueCount);
    fTimeOuts.Init(fTimeOut, &fTimeOutCount);
    fSafe->SetInt64(5, aTimeoutSeconds);
  }
  ~TKesDictionary() override {
    fKeys.SetCount(0);
    fValues.SetCount(0);
  }
  const char* ClassName() const override { return "TKesDictionary"; }

  // The new index, or -1 when the key exists.
  int32_t Add(const TKey& aKey, const TValue& aValue) {
    TKesLockerScope lock(*fSafe);
    bool added = false;
    const int32_t i = fKeys.FindHashedForAdding(&aKey, added);
    if (!added) return -1;
    fKeyArray[static_cast<size_t>(i)] = aKey;
    if (fValues.Add(&aValue) != i) throw EKesException::CreateUTF8("%.Add fValues.Add", {static_cast<const TKesObject*>(this)});
    if (fTimeoutSeconds > 0) {
      const uint32_t stamp = ComputeTimeOut();
      fTimeOuts.Add(&stamp);
    }
    return i;
  }
  int32_t Find(const TKey& aKey, bool aUpdateTimeOut = false) {
    const int32_t i = fKeys.FindHashed(&aKey);
    if (i >= 0 && aUpdateTimeOut && fTimeoutSeconds > 0 && i < fTimeOutCount)
      fTimeOut[static_cast<size_t>(i)] = ComputeTimeOut();
    return i;
  }
  TValue* FindValue(const TKey& aKey, bool aUpdateTimeOut = false, int32_t* aIndex = nullptr) {
    const int32_t i = Find(aKey, aUpdateTimeOut);
    if (aIndex != nullptr) *aIndex = i;
    return i < 0 ? nullptr : &fValueArray[static_cast<size_t>(i)];
  }
  int32_t Count() const { return fKeyCount; }
  int32_t TimeOutSeconds() const { return fTimeoutSeconds; }
  // The expiry stamp of index i (0 without a timeout).
  uint32_t TimeOut(int32_t i) const { return i >= 0 && i < fTimeOutCount ? fTimeOut[static_cast<size_t>(i)] : 0; }
  TAlgoCompress* CompressAlgo() const { return fCompressAlgo; }

 private:
  // Units of 1.024 s of the tick count, plus the timeout.
  uint32_t ComputeTimeOut() const {
    if (fTimeoutSeconds == 0) return 0;
    return static_cast<uint32_t>(GetTickCount64() >> 10) + static_cast<uint32_t>(fTimeoutSeconds);
  }

  std::vector<TKey> fKeyArray;
  std::vector<TValue> fValueArray;
  std::vector<uint32_t> fTimeOut;
  int32_t fKeyCount = 0, fValueCount = 0, fTimeOutCount = 0;
  TDynArrayHashed fKeys;
  TDynArray fValues;
  TDynArray fTimeOuts;
  int32_t fTimeoutSeconds;
  TAlgoCompress* fCompressAlgo;
};

}  // namespace kes
