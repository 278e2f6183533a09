// Text interning: slots of hashed views over texts that never move.
#include "textlib/KesCommons_Interning.h"

#include <cstring>

#include "textlib/KesCommons_Cpu.h"
#include "textlib/KesCommons_Numbers.h"

namespace kes {

namespace {

// Handed out by address for empty texts, which therefore never reach a slot.
const RawUTF8 kEmpty;

// Must agree with text_hash for the same bytes, because the lookups pass text_hash values into the
// table that Init binds to this function.
uint32_t hash_view(const void* Item, THasher Hasher) {
  const auto* v = static_cast<const std::string_view*>(Item);
  return v->empty() ? 0 : Hasher(0, v->data(), v->size());
}

uint32_t text_hash(std::string_view t) { return InterningHasher(0, t.data(), t.size()); }

}  // namespace

void TRawUTF8InterningSlot::Init() {
  Safe.Init();
  // The table keeps working on this slot's own Value and Count, so a slot must stay at its address
  // once initialised.
  Values.Init(Value, &hash_view, &SortDynArrayStringView, InterningHasher, &Count);
}

void TRawUTF8InterningSlot::Done() { Safe.Done(); }

const RawUTF8& TRawUTF8InterningSlot::Unique(std::string_view aText, uint32_t aTextHash) {
  TKesLockerScope lock(Safe);
  bool added = false;
  const int32_t i = Values.FindHashedForAdding(&aText, added, aTextHash, false);
  // Entry i of Value views Storage[i]: both grow by one under the same lock and nothing is
  // removed.
  if (!added) return Storage[static_cast<size_t>(i)];
  Storage.emplace_back(aText);
  // The new entry must view the stored copy, since the caller's bytes may be gone after the call.
  // A deque keeps its elements in place when it grows at the end, so earlier views and returned
  // references stay valid.
  Value[static_cast<size_t>(i)] = Storage.back();
  return Storage.back();
}

const RawUTF8& TRawUTF8InterningSlot::UniqueText(RawUTF8& aText, uint32_t aTextHash) {
  TKesLockerScope lock(Safe);
  bool added = false;
  std::string_view view(aText);
  const int32_t i = Values.FindHashedForAdding(&view, added, aTextHash, false);
  if (!added) return Storage[static_cast<size_t>(i)];
  Storage.push_back(aText);
  Value[static_cast<size_t>(i)] = Storage.back();
  return Storage.back();
}

TRawUTF8Interning::TRawUTF8Interning(int aHashTables) {
  // A power of two shares no bit with its predecessor: 8 & 7 is 0, but 6 & 5 is 4. SlotOf needs
  // this to use fPoolLast as a mask, and its shift by 23 leaves 9 bits, enough for 512 slots.
  if (aHashTables < 1 || aHashTables > 512 || (aHashTables & (aHashTables - 1)) != 0)
    throw EKesException::CreateUTF8("%.Create(%) not allowed: should be a power of 2",
                                    {TKesClass{ClassName()}, aHashTables});
  fPool = std::make_unique<TRawUTF8InterningSlot[]>(static_cast<size_t>(aHashTables));
  fPoolLast = aHashTables - 1;
  for (int i = 0; i < aHashTables; ++i) fPool[static_cast<size_t>(i)].Init();
}

TRawUTF8Interning::~TRawUTF8Interning() {
  for (int i = 0; i <= fPoolLast; ++i) fPool[static_cast<size_t>(i)].Done();
}

const RawUTF8& TRawUTF8Interning::Unique(std::string_view aText) {
  if (aText.empty()) return kEmpty;
  // Hashed once, before locking; the value picks the slot and then serves the lookup inside it.
  const uint32_t h = text_hash(aText);
  return SlotOf(h).Unique(aText, h);
}

void TRawUTF8Interning::Unique(RawUTF8& aResult, std::string_view aText) { aResult = Unique(aText); }

const RawUTF8& TRawUTF8Interning::UniqueText(RawUTF8& aText) {
  if (aText.empty()) return kEmpty;
  const uint32_t h = text_hash(aText);
  return SlotOf(h).UniqueText(aText, h);
}

void TRawUTF8Interning::UniqueVariant(TVariant& aResult) {
  // Changes go to the innermost variant, so an outer variant reference stays as it is.
  TVariant* v = &aResult;
  while (v->VType == (varVariant | varByRef) && v->VPointer != nullptr) v = static_cast<TVariant*>(v->VPointer);
  if (v->VType == varString) {
    const RawUTF8& shared = UniqueText(v->VString);
    if (shared.empty()) return;
    // Frees the variant's own text, which must wait until UniqueText has read it.
    RawByteString().swap(v->VString);
    v->VType = varString | varByRef;
    v->VPointer = const_cast<RawUTF8*>(&shared);
  } else if (v->VType == (varString | varByRef) && v->VPointer != nullptr) {
    const RawUTF8& shared = Unique(*static_cast<const RawUTF8*>(v->VPointer));
    if (!shared.empty()) v->VPointer = const_cast<RawUTF8*>(&shared);
  }
}

// Slots are locked one after another, so texts added meanwhile may or may not be counted.
int32_t TRawUTF8Interning::Count() {
  int32_t n = 0;
  for (int i = 0; i <= fPoolLast; ++i) {
    TKesLockerScope lock(fPool[static_cast<size_t>(i)].Safe);
    n += fPool[static_cast<size_t>(i)].Count;
  }
  return n;
}

}  // namespace kes
