// Binary form of records, managed values and variants. The length and the writer walk the same
// code (a writer without a buffer only counts), so they cannot disagree.
#include "textlib/KesCommons_RecordSave.h"

#include <cassert>
#include <cstring>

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

void dynarray(Out& o, const void* arr, const TTypeInfo* t) {
  const TTypeInfo* e = t->Elem;
  const TDynArrayTypeInfo& ops = t->DynArray();
  const size_t count = ops.length(arr);
  o.varint(e->Size);
  o.scalar<uint8_t>(e->Managed ? e->Kind : 0);
  o.varint(length32(count));
  if (count == 0) return;
  const size_t hashAt = o.n;
  o.zeros(4);
  const size_t itemsAt = o.n;
  const char* items = static_cast<const char*>(ops.data(const_cast<void*>(arr)));
  for (size_t i = 0; i < count; ++i) value(o, items + i * e->Size, e);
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
    case tkDynArray: dynarray(o, data, t); break;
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

}  // namespace kes
