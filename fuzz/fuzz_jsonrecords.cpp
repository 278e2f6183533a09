// Records read from arbitrary JSON through a text-defined layout holding every field kind: no
// input may crash the reader or read outside the text, and what it accepts is written, read back
// and written again to the same text. The first byte picks the reading options. The input's bytes
// also give the numbers of every narrower kind (any float bit pattern, the ends of each integer
// range), which must read back as written.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "textlib/KesCommons_JsonRecords.h"
#include "textlib/KesCommons_TextWriter.h"

using namespace kes;

namespace {

enum class TTone : uint8_t { tnLow, tnMid, tnHigh };

struct TItem {
  int32_t X = 0;
  RawUTF8 Y;
};

struct TFuzzRecord {
  bool Flag = false;
  uint8_t B = 0;
  uint16_t W = 0;
  uint32_t C = 0;
  int32_t I = 0;
  int64_t I64 = 0;
  uint64_t Q = 0;
  int64_t Cur = 0;
  float S = 0;
  double D = 0;
  RawUTF8 U;
  RawByteString Blob;
  RawUTF8 Raw;
  KesUnicode KU;
  double DT = 0;
  double DTMS = 0;
  TGUID G{};
  TVariant V;
  TItem Sub;
  std::vector<int32_t> Ints;
  std::vector<TItem> Items;
  TTone Tone = TTone::tnLow;
  uint8_t Tones = 0;
  std::array<int32_t, 2> Pair{};
  uint64_t Hash = 0;
};

constexpr const char* kDefinition =
    "Flag:Boolean B:Byte W:Word C:Cardinal I:Integer I64:Int64 Q:QWord Cur:Currency S:Single D:Double "
    "U:RawUTF8 Blob:RawByteString Raw:RawJSON KU:KesUnicode DT:TDateTime DTMS:TDateTimeMS G:TGUID V:Variant "
    "Sub:{X:Integer Y:RawUTF8} Ints:array of Integer Items:[X:Integer Y:RawUTF8] Tone:TFuzzTone "
    "Tones:TFuzzTones Pair:TFuzzPair Hash:TFuzzHash";

}  // namespace

namespace kes {
template <>
struct TypeInfoTraits<TTone> {
  static constexpr std::string_view names[] = {"tnLow", "tnMid", "tnHigh"};
  static constexpr TTypeInfo info = EnumTypeInfo<TTone>("TFuzzTone", names);
};
template <>
struct TypeInfoTraits<TItem> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TItem, X), KES_FIELD(TItem, Y)};
  static constexpr TTypeInfo info = RecordTypeInfo<TItem>("TFuzzItem", fields);
};
template <>
struct TypeInfoTraits<TFuzzRecord> {
  static constexpr TFieldInfo fields[] = {
      KES_FIELD(TFuzzRecord, Flag), KES_FIELD(TFuzzRecord, B),     KES_FIELD(TFuzzRecord, W),
      KES_FIELD(TFuzzRecord, C),    KES_FIELD(TFuzzRecord, I),     KES_FIELD(TFuzzRecord, I64),
      KES_FIELD(TFuzzRecord, Q),    KES_FIELD(TFuzzRecord, Cur),   KES_FIELD(TFuzzRecord, S),
      KES_FIELD(TFuzzRecord, D),    KES_FIELD(TFuzzRecord, U),     KES_FIELD(TFuzzRecord, Blob),
      KES_FIELD(TFuzzRecord, Raw),  KES_FIELD(TFuzzRecord, KU),    KES_FIELD(TFuzzRecord, DT),
      KES_FIELD(TFuzzRecord, DTMS), KES_FIELD(TFuzzRecord, G),     KES_FIELD(TFuzzRecord, V),
      KES_FIELD(TFuzzRecord, Sub),  KES_FIELD(TFuzzRecord, Ints),  KES_FIELD(TFuzzRecord, Items),
      KES_FIELD(TFuzzRecord, Tone), KES_FIELD(TFuzzRecord, Tones), KES_FIELD(TFuzzRecord, Pair),
      KES_FIELD(TFuzzRecord, Hash)};
  static constexpr TTypeInfo info = RecordTypeInfo<TFuzzRecord>("TFuzzRecord", fields);
};
}  // namespace kes

namespace {

TJSONRecordAbstract& layout() {
  static TJSONRecordAbstract* l = [] {
    static constexpr TTypeInfo tones = SetTypeInfo<uint8_t, TTone>("TFuzzTones");
    TTextWriter::RegisterCustomJSONSerializerFromTextSimpleType(TypeInfoOf<TTone>());
    TTextWriter::RegisterCustomJSONSerializerFromTextSimpleType(&tones);
    JSONSerializerFromTextSimpleTypeAdd("TFuzzPair", TypeInfoOf<std::array<int32_t, 2>>(), 0, 0);
    JSONSerializerFromTextSimpleTypeAdd("TFuzzHash", nullptr, 8, 0);
    return TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TFuzzRecord>(), kDefinition);
  }();
  return *l;
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_jsonrecords: %s\n", what);
    std::abort();
  }
}

RawUTF8 write(TJSONRecordAbstract& l, const TFuzzRecord& r) {
  auto W = TTextWriter::CreateOwnedStream();
  l.CustomWriter(*W, &r);
  return W->Text();
}

// The numeric fields set from the input's first bytes (zero past its end), written, read back and
// written again.
void check_numbers(TJSONRecordAbstract& l, const uint8_t* data, size_t size) {
  uint8_t bytes[48] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  TFuzzRecord r;
  size_t at = 0;
  auto take = [&](auto& field) {
    std::memcpy(&field, bytes + at, sizeof field);
    at += sizeof field;
  };
  take(r.S);
  take(r.D);
  take(r.I64);
  take(r.Q);
  take(r.Cur);
  take(r.C);
  take(r.I);
  take(r.W);
  take(r.B);
  const RawUTF8 json = write(l, r);
  std::vector<char> text(json.begin(), json.end());
  text.push_back(0);
  TFuzzRecord back;
  bool valid = false;
  check(l.CustomReader(text.data(), &back, valid) != nullptr && valid, "written numbers do not read back");
  check(write(l, back) == json, "numbers read back are written otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  TJSONRecordAbstract& l = layout();
  l.fOptions = TJSONCustomParserSerializationOptions::None;
  check_numbers(l, data, size);
  l.fOptions = (data[0] & 1) != 0 ? soReadIgnoreUnknownFields : TJSONCustomParserSerializationOptions::None;
  // The reader works in place on zero-terminated text: an exact-size copy, so that a read past
  // the end is caught.
  std::vector<char> text(data + 1, data + size);
  text.push_back(0);
  TFuzzRecord r;
  bool valid = false;
  char* end = l.CustomReader(text.data(), &r, valid);
  check((end == nullptr) == !valid, "the answer and the validity disagree");
  if (end == nullptr) return 0;
  check(end >= text.data() && end < text.data() + text.size(), "the reader ended outside the text");

  l.fOptions = TJSONCustomParserSerializationOptions::None;
  const RawUTF8 first = write(l, r);
  std::vector<char> again(first.begin(), first.end());
  again.push_back(0);
  TFuzzRecord r2;
  check(l.CustomReader(again.data(), &r2, valid) != nullptr && valid, "what was written does not read back");
  check(write(l, r2) == first, "what was read back is written otherwise");
  return 0;
}
