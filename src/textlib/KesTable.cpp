// The library's second unit: UTF-8 validity checks, the emoji tables and its JSON layouts.
#include "textlib/KesTable.h"

#include <cstdint>

#include "textlib/KesCommons_Encoding.h"
#include "textlib/KesCommons_TextWriter.h"

namespace kes {

TIsValidUTF8 DoIsValidUTF8 = &IsValidUTF8Pas;
TIsValidUTF8Len DoIsValidUTF8Len = &IsValidUTF8LenPas;

bool IsValidUTF8Pas(const char* source) {
  if (source == nullptr) return true;
  const auto* p = reinterpret_cast<const uint8_t*>(source);
  while (*p != 0) {
    const uint8_t c = *p++;
    if (c < 0x80) continue;
    const int extra = UTF8_EXTRABYTES[c];
    if (extra == 0) return false;
    for (int i = 0; i < extra; ++i) {
      // The terminator is not a continuation byte, so a cut sequence fails here.
      if ((*p & 0xC0) != 0x80) return false;
      ++p;
    }
  }
  return true;
}

bool IsValidUTF8LenPas(const char* source, ptrdiff_t sourcelen) {
  if (source == nullptr) return true;
  const auto* p = reinterpret_cast<const uint8_t*>(source);
  const auto* const end = p + (sourcelen > 0 ? sourcelen : 0);
  while (p < end) {
    const uint8_t c = *p++;
    if (c == 0) return false;
    if (c < 0x80) continue;
    const int extra = UTF8_EXTRABYTES[c];
    if (extra == 0 || end - p < extra) return false;
    for (int i = 0; i < extra; ++i)
      if ((*p++ & 0xC0) != 0x80) return false;
  }
  return true;
}

void InitInternalTables() {
  DoIsValidUTF8 = &IsValidUTF8Pas;
  DoIsValidUTF8Len = &IsValidUTF8LenPas;
}

namespace {

// The JSON layouts of the unit's records, as their declarations name them.
constexpr const char* kDiskPartitionDefinition = "name:RawUTF8 mounted:string size:QWord";
constexpr const char* kSystemUseDefinition = "Timestamp:TDateTime Kernel,User:single WorkDB,VirtualKB:cardinal";

}  // namespace

void InitKesTable() {
  static const bool done = [] {
    InitInternalTables();
    TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TDiskPartition>(), kDiskPartitionDefinition);
    TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TSystemUseData>(), kSystemUseDefinition);
    return true;
  }();
  (void)done;
}

}  // namespace kes
