// Dynamic arrays read from arbitrary bytes as their binary form: no input may crash the reader
// or read past the bytes given, a refused input leaves the array as it was, and what it accepts
// is saved, read back and saved again to the same bytes. The first byte picks the item type.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "textlib/KesCommons_DocVariant.h"
#include "textlib/KesCommons_DynArray.h"
#include "textlib/KesCommons_RecordSave.h"

using namespace kes;

namespace {

enum class TShape : uint8_t { shRound, shSquare, shOther };

struct TPart {
  int32_t Id = 0;
  RawUTF8 Name;
};

// Every kind of field the form knows.
struct TFuzzItem {
  bool Flag = false;
  TShape Shape = TShape::shRound;
  int16_t Small = 0;
  uint64_t Big = 0;
  double D = 0;
  long double E = 0;
  RawUTF8 Text;
  WideString Wide;
  TVariant V;
  std::array<TPart, 2> Pair;
  std::vector<TPart> Parts;
  std::vector<std::vector<int32_t>> Grid;
};

}  // namespace

namespace kes {
template <>
struct TypeInfoTraits<TShape> {
  static constexpr std::string_view names[] = {"shRound", "shSquare", "shOther"};
  static constexpr TTypeInfo info = EnumTypeInfo<TShape>("TFuzzShape", names);
};
template <>
struct TypeInfoTraits<TPart> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TPart, Id), KES_FIELD(TPart, Name)};
  static constexpr TTypeInfo info = RecordTypeInfo<TPart>("TFuzzPart", fields);
};
template <>
struct TypeInfoTraits<TFuzzItem> {
  static constexpr TFieldInfo fields[] = {
      KES_FIELD(TFuzzItem, Flag), KES_FIELD(TFuzzItem, Shape), KES_FIELD(TFuzzItem, Small),
      KES_FIELD(TFuzzItem, Big),  KES_FIELD(TFuzzItem, D),     KES_FIELD(TFuzzItem, E),
      KES_FIELD(TFuzzItem, Text), KES_FIELD(TFuzzItem, Wide),  KES_FIELD(TFuzzItem, V),
      KES_FIELD(TFuzzItem, Pair), KES_FIELD(TFuzzItem, Parts), KES_FIELD(TFuzzItem, Grid)};
  static constexpr TTypeInfo info = RecordTypeInfo<TFuzzItem>("TFuzzItem", fields);
};
}  // namespace kes

namespace {

template <class T>
void run(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the end is caught.
  const std::vector<char> bytes(data, data + size);
  const char* const end = bytes.data() + bytes.size();
  std::vector<T> v(1);
  TDynArray a(v);
  const RawByteString before = a.SaveTo();
  const char* at = a.LoadFrom(bytes.data(), end);
  if (at == nullptr) {
    FUZZ_CHECK(a.SaveTo() == before, "a refused input changed the array");
    return;
  }
  FUZZ_CHECK(at >= bytes.data() && at <= end, "the reader ended outside the bytes");
  const RawByteString first = a.SaveTo();
  FUZZ_CHECK(!first.empty(), "what was read cannot be saved");
  const std::vector<char> again(first.begin(), first.end());
  std::vector<T> w;
  TDynArray b(w);
  FUZZ_CHECK(b.LoadFrom(again.data(), again.data() + again.size()) == again.data() + again.size(),
             "what was saved does not read back whole");
  FUZZ_CHECK(b.SaveTo() == first, "what was read back is saved otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 4) {
    case 0: run<TFuzzItem>(data + 1, size - 1); break;
    case 1: run<RawUTF8>(data + 1, size - 1); break;
    case 2: run<TVariant>(data + 1, size - 1); break;
    default: run<int32_t>(data + 1, size - 1); break;
  }
  return 0;
}
