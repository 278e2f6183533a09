// One shared instance of each distinct text, spread over locked hash slots.
//
// A std::string copy is a new allocation, so the shared instance is handed out by address: the
// pool stores each distinct text once, never moves it, and answers a reference to it that stays
// valid while the pool lives. "The same instance" is "the same address".
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "textlib/KesCommons_DynArray.h"
#include "textlib/KesCommons_Lists.h"
#include "textlib/KesCommons_Variant.h"
#include "textlib/KesTypes.h"

namespace kes {

// One slot: the stored texts (Storage never moves them), the hashed array of views of them with
// its count, and the slot's lock.
struct TRawUTF8InterningSlot {
  std::deque<RawUTF8> Storage;
  std::vector<std::string_view> Value;
  int32_t Count = 0;
  TDynArrayHashed Values;
  TKesLocker Safe;

  // Binds the hashed array (InterningHasher over the text's bytes, byte-wise comparison) and
  // initialises the lock.
  void Init();
  // Releases the lock.
  void Done();
  // The stored instance of aText (aTextHash = InterningHasher(0, text, length)), stored first
  // when absent; under the slot's lock.
  const RawUTF8& Unique(std::string_view aText, uint32_t aTextHash);
  // The same for a whole string, copied into the slot when it is new.
  const RawUTF8& UniqueText(RawUTF8& aText, uint32_t aTextHash);
};

class TRawUTF8Interning : public TKesPersistent {
 public:
  // aHashTables slots, a power of two from 1 to 512; else EKesException
  // "TRawUTF8Interning.Create(<n>) not allowed: should be a power of 2".
  explicit TRawUTF8Interning(int aHashTables = 4);
  // Finalises every slot.
  ~TRawUTF8Interning() override;
  TRawUTF8Interning(const TRawUTF8Interning&) = delete;
  TRawUTF8Interning& operator=(const TRawUTF8Interning&) = delete;
  const char* ClassName() const override { return "TRawUTF8Interning"; }

  // The shared instance of aText (an empty text gives a shared empty text).
  const RawUTF8& Unique(std::string_view aText);
  // aResult becomes a copy of the shared instance.
  void Unique(RawUTF8& aResult, std::string_view aText);
  // Stores a copy of aText when new and answers the shared instance.
  const RawUTF8& UniqueText(RawUTF8& aText);
  // A variant holding an 8-bit string (directly, by reference, or through variant references)
  // becomes a by-reference variant addressing the shared instance; others are left alone. The
  // variant must then not outlive the pool.
  void UniqueVariant(TVariant& aResult);
  // The number of distinct texts stored.
  int32_t Count();

 private:
  // The slot comes from the hash's top bits: the slot's own table takes its home slot from the
  // low bits, which would otherwise be the same for every text of a slot (a table of n slots
  // would use one home slot in n, and its probes would run long).
  TRawUTF8InterningSlot& SlotOf(uint32_t aHash) { return fPool[(aHash >> 23) & static_cast<uint32_t>(fPoolLast)]; }

  std::unique_ptr<TRawUTF8InterningSlot[]> fPool;
  int32_t fPoolLast = 0;
};

}  // namespace kes
