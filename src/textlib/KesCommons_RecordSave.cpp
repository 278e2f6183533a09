// Binary form of records, managed values, variants and dynamic arrays, and its reader. The length
// and the writer walk the same code (a writer without a buffer only counts), so they cannot
// disagree; the reader walks the form twice, first only checking it, so that bad bytes leave the
// value untouched.
#include "textlib/KesCommons_RecordSave.h"

#include <cassert>
#include <cstring>
#include <functional>

#include "textlib/KesCommons_DocVariant.h"
#include "textlib/KesCommons_Hash.h"
#include "textlib/KesCommons_Numbers.h"

namespace kes {

uint8_t* ToVarUInt32(uint32_t Value, uint8_t* Dest) {
  while (Value >= 0x80) {
    *Dest++ = static_cast<uint8_t>(Value | 0x80);
    Value >>= 7;
  }
  *Dest++ = static_cast<uint8_t>(Value);
  return Dest;
}

int ToVarUInt32Length(uint32_t Value) {
  return Value < (1u << 7) ? 1 : Value < (1u << 14) ? 2 : Value < (1u << 21) ? 3 : Value < (1u << 28) ? 4 : 5;
}

namespace {

// A length written as a varint: 2^32 or more cannot be, and is never cut.
uint32_t length32(size_t n) {
  if (n > UINT32_MAX)
    throw EKesException::CreateUTF8("% bytes do not fit a 32-bit length", {static_cast<unsigned long long>(n)});
  return static_cast<uint32_t>(n);
}

// The x87 extended value: 10 significant bytes, the rest of its memory is padding.
constexpr size_t kExtendedBytes = 10;

// Where the binary form goes; without a buffer it only counts.
struct Out {
  uint8_t* p = nullptr;
  size_t n = 0;

  void put(const void* s, size_t k) {
    if (p != nullptr) {
      // The usual field sizes as fixed copies, the rest through memcpy.
      switch (k) {
        case 0: break;
        case 1: p[n] = *static_cast<const uint8_t*>(s); break;
        case 2: std::memcpy(p + n, s, 2); break;
        case 4: std::memcpy(p + n, s, 4); break;
        case 8: std::memcpy(p + n, s, 8); break;
        default: std::memcpy(p + n, s, k);
      }
    }
    n += k;
  }
  void zeros(size_t k) {
    if (p != nullptr && k != 0) std::memset(p + n, 0, k);
    n += k;
  }
  void varint(uint32_t v) {
    if (p != nullptr) ToVarUInt32(v, p + n);
    n += static_cast<size_t>(ToVarUInt32Length(v));
  }
  template <class T>
  void scalar(T v) {
    put(&v, sizeof v);
  }
  void text(const void* s, size_t bytes) {
    varint(length32(bytes));
    put(s, bytes);
  }
};

[[noreturn]] void raise_offset() { throw EKesException("RecordSave offset<0"); }

// Whether values of the type have a binary form; a record's field table must fit the record.
bool savable_walk(const TTypeInfo* t);

// The answer depends on the description alone: the last savable one of each thread is known.
bool savable(const TTypeInfo* t) {
  thread_local const TTypeInfo* last = nullptr;
  if (t == last && t != nullptr) return true;
  const bool ok = savable_walk(t);
  if (ok) last = t;
  return ok;
}

bool savable_walk(const TTypeInfo* t) {
  if (t == nullptr) return false;
  switch (t->Kind) {
    case tkUnknown:
    case tkString:
    case tkClass:
    case tkMethod:
    case tkInterface: return false;
    case tkArray:
    case tkDynArray: return savable_walk(t->Elem);
    case tkRecord: {
      uint32_t offset = 0;
      for (const TFieldInfo& f : t->FieldList()) {
        if (f.Info == nullptr || f.Offset < offset) raise_offset();
        if (!savable_walk(f.Info)) return false;
        offset = f.Offset + f.Info->Size;
      }
      if (offset > t->Size) raise_offset();
      return true;
    }
    default: return true;
  }
}

// Whether the items of an array have a binary form: described ones by their description, plain
// ones without a description as their bytes.
bool items_savable(const TDynArrayTypeInfo& ops) {
  if (ops.elem != nullptr) return savable(ops.elem);
  return !ops.managed;
}

template <class T>
const T& at(const TVariant& V, const T& direct) {
  return V.IsByRef() ? *static_cast<const T*>(V.VPointer) : direct;
}

void variant(Out& o, const TVariant& source) {
  const TVariant* v = &source;
  while (v->VType == (varVariant | varByRef) && v->VPointer != nullptr) v = static_cast<const TVariant*>(v->VPointer);
  const TVariant& V = *v;
  const uint16_t kind = V.VType & ~varByRef;
  o.scalar<uint16_t>(kind);
  if (V.IsByRef() && V.VPointer == nullptr) return;
  switch (kind) {
    case varEmpty:
    case varNull: break;
    case varShortInt: o.scalar(at(V, V.VShortInt)); break;
    case varByte: o.scalar(at(V, V.VByte)); break;
    case varSmallint: o.scalar(at(V, V.VSmallInt)); break;
    case varWord: o.scalar(at(V, V.VWord)); break;
    case varBoolean: o.scalar<uint16_t>(at(V, V.VBoolean) ? 0xFFFF : 0); break;
    case varInteger: o.scalar(at(V, V.VInteger)); break;
    case varSingle: o.scalar(at(V, V.VSingle)); break;
    case varLongWord: o.scalar(at(V, V.VLongWord)); break;
    case varDouble: o.scalar(at(V, V.VDouble)); break;
    case varCurrency: o.scalar(at(V, V.VCurrency)); break;
    case varDate: o.scalar(at(V, V.VDate)); break;
    case varInt64: o.scalar(at(V, V.VInt64)); break;
    case varUInt64: o.scalar(at(V, V.VUInt64)); break;
    case varString: {
      const RawByteString& s = at(V, V.VString);
      o.text(s.data(), s.size());
      break;
    }
    case varOleStr: {
      const WideString& w = at(V, V.VOleStr);
      o.text(w.data(), w.size() * sizeof(char16_t));
      break;
    }
    default: {
      RawUTF8 json;
      VariantToUTF8(V, json);
      o.text(json.data(), json.size());
    }
  }
}

void value(Out& o, const char* data, const TTypeInfo* t);

void record(Out& o, const char* rec, const TTypeInfo* t) {
  uint32_t offset = 0;
  for (const TFieldInfo& f : t->FieldList()) {
    o.zeros(f.Offset - offset);
    value(o, rec + f.Offset, f.Info);
    offset = f.Offset + f.Info->Size;
  }
  o.zeros(t->Size - offset);
}

// The form of a dynamic array: count items of the array the operations describe (its element's
// description when it has one, else plain items of elemSize bytes).
void dynarray(Out& o, const TDynArrayTypeInfo& ops, const void* arr, size_t count) {
  const TTypeInfo* e = ops.elem;
  o.varint(ops.elemSize);
  o.scalar<uint8_t>(e != nullptr && e->Managed ? e->Kind : 0);
  o.varint(length32(count));
  if (count == 0) return;
  const size_t hashAt = o.n;
  o.zeros(4);
  const size_t itemsAt = o.n;
  const char* items = static_cast<const char*>(ops.data(const_cast<void*>(arr)));
  if (e != nullptr) {
    for (size_t i = 0; i < count; ++i) value(o, items + i * ops.elemSize, e);
  } else {
    o.put(items, count * ops.elemSize);
  }
  if (o.p != nullptr) {
    const uint32_t h = Hash32(o.p + itemsAt, static_cast<ptrdiff_t>(o.n - itemsAt));
    std::memcpy(o.p + hashAt, &h, 4);
  }
}

void value(Out& o, const char* data, const TTypeInfo* t) {
  if (t->Dense) {
    o.put(data, t->Size);
    return;
  }
  switch (t->Kind) {
    case tkLString: {
      const auto& s = *reinterpret_cast<const RawUTF8*>(data);
      o.text(s.data(), s.size());
      break;
    }
    case tkWString: {
      const auto& w = *reinterpret_cast<const WideString*>(data);
      o.text(w.data(), w.size() * sizeof(char16_t));
      break;
    }
    case tkVariant: variant(o, *reinterpret_cast<const TVariant*>(data)); break;
    case tkArray:
      for (uint32_t i = 0; i < t->ElemCount; ++i) value(o, data + size_t{i} * t->Elem->Size, t->Elem);
      break;
    case tkRecord: record(o, data, t); break;
    case tkDynArray: {
      const TDynArrayTypeInfo& ops = t->DynArray();
      dynarray(o, ops, data, ops.length(data));
      break;
    }
    case tkFloat:
      if (t->Size > kExtendedBytes && t->Size == sizeof(long double)) {
        o.put(data, kExtendedBytes);
        o.zeros(t->Size - kExtendedBytes);
        break;
      }
      o.put(data, t->Size);
      break;
    default: o.put(data, t->Size); break;
  }
}

}  // namespace

uint8_t* ToVarString(std::string_view Value, uint8_t* Dest) {
  Dest = ToVarUInt32(length32(Value.size()), Dest);
  if (!Value.empty()) std::memcpy(Dest, Value.data(), Value.size());
  return Dest + Value.size();
}

size_t ManagedTypeSaveLength(const void* data, const TTypeInfo* info, int32_t& len) {
  len = info == nullptr ? 0 : static_cast<int32_t>(info->Size);
  if (data == nullptr || !savable(info)) return 0;
  Out o;
  value(o, static_cast<const char*>(data), info);
  return o.n;
}

char* ManagedTypeSave(const void* data, char* dest, const TTypeInfo* info, int32_t& len) {
  len = info == nullptr ? 0 : static_cast<int32_t>(info->Size);
  if (data == nullptr || dest == nullptr || !savable(info)) return nullptr;
  Out o{reinterpret_cast<uint8_t*>(dest)};
  value(o, static_cast<const char*>(data), info);
  return dest + o.n;
}

size_t RecordSaveLength(const void* Rec, const TTypeInfo* TypeInfo, int32_t* Len) {
  if (Rec == nullptr || TypeInfo == nullptr || TypeInfo->Kind != tkRecord) return 0;
  int32_t size;
  const size_t n = ManagedTypeSaveLength(Rec, TypeInfo, size);
  if (Len != nullptr) *Len = size;
  return n;
}

char* RecordSave(const void* Rec, char* Dest, const TTypeInfo* TypeInfo, int32_t& Len) {
  if (Rec == nullptr || TypeInfo == nullptr || TypeInfo->Kind != tkRecord) return nullptr;
  return ManagedTypeSave(Rec, Dest, TypeInfo, Len);
}

RawByteString RecordSave(const void* Rec, const TTypeInfo* TypeInfo) {
  RawByteString r;
  const size_t n = RecordSaveLength(Rec, TypeInfo);
  if (n == 0) return r;
  r.resize(n);
  int32_t len;
  [[maybe_unused]] const char* end = RecordSave(Rec, r.data(), TypeInfo, len);
  assert(end == r.data() + n);
  return r;
}

size_t VariantSaveLength(const TVariant& Value) {
  Out o;
  variant(o, Value);
  return o.n;
}

char* VariantSave(const TVariant& Value, char* Dest) {
  Out o{reinterpret_cast<uint8_t*>(Dest)};
  variant(o, Value);
  return Dest + o.n;
}

size_t DynArraySaveLength(const TDynArrayTypeInfo& aInfo, const void* aValue, size_t aCount) {
  if (aValue == nullptr || !items_savable(aInfo)) return 0;
  Out o;
  dynarray(o, aInfo, aValue, aCount);
  return o.n;
}

char* DynArraySave(const TDynArrayTypeInfo& aInfo, const void* aValue, size_t aCount, char* Dest) {
  if (aValue == nullptr || Dest == nullptr || !items_savable(aInfo)) return nullptr;
  Out o{reinterpret_cast<uint8_t*>(Dest)};
  dynarray(o, aInfo, aValue, aCount);
  return Dest + o.n;
}

// ---------------------------------------------------------------------------------------------
// Reading back

namespace {

// Where the form is read from. Without write, the walk only checks the form: no value is
// touched, and the addresses handed down are nullptr.
struct In {
  const uint8_t* p;
  const uint8_t* end;
  bool write;

  size_t left() const { return static_cast<size_t>(end - p); }
  bool bytes(void* dst, size_t k) {
    if (left() < k) return false;
    if (write && k != 0) std::memcpy(dst, p, k);
    p += k;
    return true;
  }
  bool skip(size_t k) {
    if (left() < k) return false;
    p += k;
    return true;
  }
  template <class T>
  bool scalar(T& v) {
    if (left() < sizeof v) return false;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return true;
  }
  // At most 5 bytes, the fifth holding the top 4 bits.
  bool varint(uint32_t& v) {
    v = 0;
    for (int shift = 0; shift <= 28; shift += 7) {
      if (p == end) return false;
      const uint8_t b = *p++;
      if (shift == 28 && b > 0x0F) return false;
      v |= static_cast<uint32_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return true;
    }
    return false;
  }
  // varint(length) then that many bytes, which must be at hand.
  bool text(const uint8_t*& at, uint32_t& n) {
    if (!varint(n) || left() < n) return false;
    at = p;
    p += n;
    return true;
  }
};

char* sub(const In& in, char* data, size_t offset) { return in.write ? data + offset : nullptr; }

// Prepares the storage of an array for n items and answers its first slot.
using MakeItems = std::function<char*(size_t n)>;

bool load_value(In& in, char* data, const TTypeInfo* t);

bool load_variant(In& in, TVariant* v) {
  uint16_t kind = 0;
  if (!in.scalar(kind)) return false;
  TVariant r = TVariant::Of(kind);
  const uint8_t* at = nullptr;
  uint32_t n = 0;
  switch (kind) {
    case varEmpty:
    case varNull: break;
    case varShortInt:
    case varByte:
      if (!in.scalar(r.VByte)) return false;
      break;
    case varSmallint:
    case varWord:
      if (!in.scalar(r.VWord)) return false;
      break;
    case varBoolean: {
      uint16_t b = 0;
      if (!in.scalar(b)) return false;
      r.VBoolean = b != 0;
      break;
    }
    case varInteger:
    case varSingle:
    case varLongWord:
      if (!in.scalar(r.VLongWord)) return false;
      break;
    case varDouble:
    case varCurrency:
    case varDate:
    case varInt64:
    case varUInt64:
      if (!in.scalar(r.VUInt64)) return false;
      break;
    case varString:
      if (!in.text(at, n)) return false;
      if (in.write) r.VString.assign(reinterpret_cast<const char*>(at), n);
      break;
    case varOleStr:
      if (!in.text(at, n) || n % 2 != 0) return false;
      if (in.write) {
        r.VOleStr.resize(n / 2);
        std::memcpy(r.VOleStr.data(), at, n);
      }
      break;
    default: {
      // The JSON text of a custom type: only documents are written so.
      if (kind != DocVariantVType || DocVariantVType == 0 || !in.text(at, n)) return false;
      TVariant doc;
      if (!_Json(std::string_view(reinterpret_cast<const char*>(at), n), doc) || doc.VType != kind) return false;
      r = std::move(doc);
    }
  }
  if (in.write) *v = std::move(r);
  return true;
}

// The form of an array whose storage make prepares once the form is checked.
bool load_dynarray(In& in, const TDynArrayTypeInfo& ops, const MakeItems& make) {
  const TTypeInfo* e = ops.elem;
  uint32_t size = 0, count = 0;
  uint8_t kind = 0;
  if (!in.varint(size) || size != ops.elemSize || !in.scalar(kind) ||
      kind != (e != nullptr && e->Managed ? e->Kind : 0) || !in.varint(count))
    return false;
  if (count == 0) {
    if (in.write) make(0);
    return true;
  }
  // Every item takes at least one byte, plain ones their size; the storage keeps to 1 GiB.
  const size_t least = e == nullptr || !e->Managed ? size : 1;
  uint32_t hash = 0;
  if (count > in.left() / least || static_cast<uint64_t>(count) * size + 8 > kDynArrayMaxBytes || !in.scalar(hash))
    return false;
  const uint8_t* items = in.p;
  char* base = in.write ? make(count) : nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    char* item = sub(in, base, size_t{i} * size);
    if (e != nullptr ? !load_value(in, item, e) : !in.bytes(item, size)) return false;
  }
  return in.write || Hash32(items, in.p - items) == hash;
}

bool load_value(In& in, char* data, const TTypeInfo* t) {
  switch (t->Kind) {
    case tkLString: {
      const uint8_t* at = nullptr;
      uint32_t n = 0;
      if (!in.text(at, n)) return false;
      if (in.write) reinterpret_cast<RawUTF8*>(data)->assign(reinterpret_cast<const char*>(at), n);
      return true;
    }
    case tkWString: {
      const uint8_t* at = nullptr;
      uint32_t n = 0;
      if (!in.text(at, n) || n % 2 != 0) return false;
      if (in.write) {
        auto& w = *reinterpret_cast<WideString*>(data);
        w.resize(n / 2);
        std::memcpy(w.data(), at, n);
      }
      return true;
    }
    case tkVariant: return load_variant(in, reinterpret_cast<TVariant*>(data));
    case tkArray:
      for (uint32_t i = 0; i < t->ElemCount; ++i)
        if (!load_value(in, sub(in, data, size_t{i} * t->Elem->Size), t->Elem)) return false;
      return true;
    case tkRecord: {
      uint32_t offset = 0;
      for (const TFieldInfo& f : t->FieldList()) {
        if (!in.skip(f.Offset - offset) || !load_value(in, sub(in, data, f.Offset), f.Info)) return false;
        offset = f.Offset + f.Info->Size;
      }
      return in.skip(t->Size - offset);
    }
    case tkDynArray: {
      const TDynArrayTypeInfo& ops = t->DynArray();
      return load_dynarray(in, ops, [&](size_t n) {
        ops.resize(data, n);
        return static_cast<char*>(ops.data(data));
      });
    }
    case tkEnumeration: {
      // Only the values the type names (a Boolean holds 0 or 1).
      uint32_t v = 0;
      if (t->Size > sizeof v || in.left() < t->Size) return false;
      std::memcpy(&v, in.p, t->Size);
      if (v > static_cast<uint32_t>(t->MaxValue)) return false;
      return in.bytes(data, t->Size);
    }
    case tkFloat:
      if (t->Size > kExtendedBytes && t->Size == sizeof(long double))
        return in.bytes(data, kExtendedBytes) && in.skip(t->Size - kExtendedBytes);
      return in.bytes(data, t->Size);
    default: return in.bytes(data, t->Size);
  }
}

// Checks the form at Source, then reads it with walk; nullptr (nothing touched) when the check
// fails.
const char* load(const char* Source, const char* SourceMax, const std::function<bool(In&)>& walk) {
  if (Source == nullptr || SourceMax < Source) return nullptr;
  const auto* p = reinterpret_cast<const uint8_t*>(Source);
  const auto* end = reinterpret_cast<const uint8_t*>(SourceMax);
  In check{p, end, false};
  if (!walk(check)) return nullptr;
  In read{p, end, true};
  [[maybe_unused]] const bool ok = walk(read);
  assert(ok && read.p == check.p);
  return reinterpret_cast<const char*>(read.p);
}

}  // namespace

const char* RecordLoad(void* Rec, const char* Source, const char* SourceMax, const TTypeInfo* TypeInfo) {
  if (Rec == nullptr || TypeInfo == nullptr || TypeInfo->Kind != tkRecord || !savable(TypeInfo)) return nullptr;
  return load(Source, SourceMax, [&](In& in) { return load_value(in, sub(in, static_cast<char*>(Rec), 0), TypeInfo); });
}

const char* DynArrayLoad(const TDynArrayTypeInfo& aInfo, const char* Source, const char* SourceMax,
                         const std::function<char*(size_t aCount)>& aMakeItems) {
  if (!items_savable(aInfo)) return nullptr;
  return load(Source, SourceMax, [&](In& in) { return load_dynarray(in, aInfo, aMakeItems); });
}

}  // namespace kes
