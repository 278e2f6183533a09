// Document variants: parsing, access, copies, JSON output, the custom variant types and the
// helpers that turn JSON values into variants.
#include "textlib/KesCommons_DocVariant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <typeindex>
#include <vector>

#include "textlib/KesCommons_Dates.h"
#include "textlib/KesCommons_Encoding.h"
#include "textlib/KesCommons_JsonRead.h"
#include "textlib/KesCommons_Numbers.h"
#include "textlib/KesCommons_Strings.h"
#include "textlib/KesCommons_Tables.h"

namespace kes {

// Turns JSON text into variants holding documents, gives access to their members by name or index,
// and writes them back as JSON. Reading goes through parse_value, parse_container and parse_items,
// which call one another and gather items on a stack kept per thread; writing goes through
// write_value and write_doc in the same nested way. A document variant holds its payload through a
// shared pointer, so plain assignment shares it, while KesVarCopy asks the registered type how to
// copy. RegisterDocVariantType has to run first: until then DocVariantData recognises no document.
TDocVariant* DocVariantType = nullptr;
// Stays 0 until registration, and DocVariantData takes 0 as "no document type yet".
uint16_t DocVariantVType = 0;

EDocVariant EDocVariant::CreateUTF8(const RawUTF8& format, std::initializer_list<TVarRec> args) {
  return EDocVariant(FormatUTF8(format, args));
}

namespace {

// True for codes 1 to 32. Zero wraps round to a huge number and fails, so skip_spaces stops at the
// terminator.
inline bool is_space(char c) { return static_cast<unsigned char>(c) - 1u < 32u; }
inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10u; }

char* skip_spaces(char* p) {
  while (is_space(*p)) ++p;
  return p;
}

// The length test comes first because both comparisons read len characters from each side.
bool same_name(std::string_view a, const char* b, size_t len, bool caseSensitive) {
  if (a.size() != len) return false;
  return caseSensitive ? std::memcmp(a.data(), b, len) == 0 : IdemPropNameUSameLen(a.data(), b, static_cast<ptrdiff_t>(len));
}

// ---------------------------------------------------------------------------------------------
// The number guess

// The type a number text gets, with its value for integers, currency and doubles.
struct Number {
  // varString is also the answer for "not a number", which callers test for.
  uint16_t type = varString;
  int64_t integer = 0;  // varInt64, and varCurrency (times 10,000)
  double real = 0;      // varDouble
};

// The double of text [begin, end) when it is representable (not infinite, and not a non-zero
// text rounded to zero).
bool read_double(const char* begin, const char* end, double& value) {
  const auto r = std::from_chars(begin, end, value);
  return r.ec == std::errc() && r.ptr == end && std::isfinite(value);
}

// Picks an exact type where one fits, in one pass: "12" is an integer, "1.5" a currency of 15,000,
// "1.23456" and "1e3" doubles. A trailing character that fits no form, or a double where doubles
// are not allowed, leaves the result at varString.
Number guess_number(const char* J, bool allowDouble) {
  Number n;
  if (J == nullptr) return n;
  const char* p = J;
  const bool neg = *p == '-';
  if (neg) ++p;
  if (!is_digit(*p)) return n;
  // 01 is no number (a code such as a postal one stays text); after "-" any digit may follow.
  if (!neg && *p == '0' && p[1] != 0 && p[1] != '.' && p[1] != 'e' && p[1] != 'E') return n;
  uint64_t mag = 0;
  bool over = false;
  while (is_digit(*p)) {
    // Once over is set, the || skips the arithmetic while the loop goes on consuming digits, so p
    // still reaches whatever follows the number.
    over = over || __builtin_mul_overflow(mag, 10u, &mag) || __builtin_add_overflow(mag, static_cast<unsigned>(*p - '0'), &mag);
    ++p;
  }
  // The largest magnitude of a 64-bit integer (and of a currency's 64-bit value) of this sign.
  const uint64_t limit = neg ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
  // Reads again from the start of the text rather than from mag, which may have overflowed.
  auto as_double = [&](const char* end) {
    if (allowDouble && read_double(J, end, n.real)) n.type = varDouble;
    return n;
  };
  if (*p == 0) {
    if (over || mag > limit) return as_double(p);
    n.type = varInt64;
    // Negated as unsigned, so the magnitude 2^63 becomes the lowest 64-bit integer without a
    // signed overflow.
    n.integer = neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
    return n;
  }
  if (*p == '.') {
    const char* frac = ++p;
    while (is_digit(*p)) ++p;
    const ptrdiff_t digits = p - frac;
    // A point needs a digit after it: "1." stays text.
    if (digits == 0) return n;
    if (*p == 0) {
      if (digits > 4) return as_double(p);
      uint64_t f = 0;
      for (const char* q = frac; q < p; ++q) f = f * 10 + static_cast<unsigned>(*q - '0');
      // Pads to four decimals, the scale of a currency: 12.5 has f = 5, which becomes 5,000, and
      // the value is 125,000.
      for (ptrdiff_t k = digits; k < 4; ++k) f *= 10;
      uint64_t scaled = 0;
      if (over || __builtin_mul_overflow(mag, 10000u, &scaled) || __builtin_add_overflow(scaled, f, &scaled) ||
          scaled > limit)
        return as_double(p);
      // A currency has no negative zero: "-0.0" (the writer's text for a double's -0) stays the
      // double where doubles are allowed, so a document reads back what it wrote.
      if (neg && scaled == 0 && allowDouble) return as_double(p);
      n.type = varCurrency;
      n.integer = neg ? static_cast<int64_t>(0 - scaled) : static_cast<int64_t>(scaled);
      return n;
    }
  }
  // After the digits an exponent is the one form left, and it can give nothing but a double.
  if (*p != 'e' && *p != 'E') return n;
  ++p;
  if (*p == '+' || *p == '-') ++p;
  if (!is_digit(*p)) return n;
  while (is_digit(*p)) ++p;
  if (*p != 0) return n;
  return as_double(p);
}

// Value takes the number; False for text.
bool number_to_variant(const char* J, TVariant& Value, bool allowDouble) {
  // Value is changed for numbers alone. For text it keeps what it held, so the callers that store
  // the text do so themselves afterwards.
  const Number n = guess_number(J, allowDouble);
  switch (n.type) {
    case varInt64:
      Value.Clear();
      // Small integers get the 32-bit type: 2147483647 is a varInteger, 2147483648 a varInt64.
      if (n.integer >= INT32_MIN && n.integer <= INT32_MAX) {
        Value.VType = varInteger;
        Value.VInteger = static_cast<int32_t>(n.integer);
      } else {
        Value.VType = varInt64;
        Value.VInt64 = n.integer;
      }
      return true;
    case varCurrency:
      Value.Clear();
      Value.VType = varCurrency;
      Value.VCurrency = n.integer;
      return true;
    case varDouble:
      Value.Clear();
      Value.VType = varDouble;
      Value.VDouble = n.real;
      return true;
    default: return false;
  }
}

// ---------------------------------------------------------------------------------------------
// JSON output

// Deepest nesting of documents written; deeper (or a document holding itself) raises.
constexpr int kJsonWriteMaxDepth = kJsonMaxDepth;

// Declared ahead because write_value and write_doc call each other; depth grows by one with each
// nested document and is what ends a cycle.
void write_doc(TTextWriter& W, const TDocVariantData& d, int depth);

// A value of a document: nested documents here (whatever reference leads to them), the rest
// through the writer's variant output.
void write_value(TTextWriter& W, const TVariant& v, int depth, TTextWriterKind Escape = twJSONEscape) {
  // Plain values skip the document lookup; a reference has to go through it because it may lead to
  // a document.
  if (v.VType >= varFirstCustom || v.IsByRef()) {
    if (const TDocVariantData* d = DocVariantData(v)) {
      write_doc(W, *d, depth);
      return;
    }
    if (v.VType == DocVariantVType) {
      // A document variant without payload: an empty document of undefined kind.
      W.AddNull();
      return;
    }
  }
  W.AddVariant(v, Escape);
}

void write_doc(TTextWriter& W, const TDocVariantData& d, int depth) {
  // The outermost document has depth 0, so exactly kJsonWriteMaxDepth levels can be written.
  if (depth >= kJsonWriteMaxDepth)
    throw EDocVariant::CreateUTF8("Too deep nesting of documents to write (more than %)", {kJsonWriteMaxDepth});
  const size_t n = d.VValue.size();
  const TDocVariantKind kind = d.Kind();
  if (kind == dvObject || (kind == dvUndefined && !d.VName.empty())) {
    const TTextWriterOptions wo = W.CustomOptions();
    // The writer's extended setting wins outright. Its standard setting merely overrides the
    // option carried by the document.
    const bool extended = (wo & twoForceJSONExtended) != 0 ||
                          ((d.VOptions & TDocVariantOptions::dvoSerializeAsExtendedJson) && (wo & twoForceJSONStandard) == 0);
    W.Add('{');
    for (size_t i = 0; i < n; ++i) {
      // Relies on VName and VValue having the same length in an object.
      const RawUTF8& name = d.VName[i];
      if (extended && JsonPropNameValid(name.c_str())) {
        // Even in extended form a name goes without quotes only if JsonPropNameValid accepts it;
        // the others are quoted and escaped.
        W.AddShort(name);
      } else {
        W.Add('"');
        if (!name.empty()) W.AddJSONEscape(name.data(), static_cast<ptrdiff_t>(name.size()));
        W.Add('"');
      }
      W.Add(':');
      write_value(W, d.VValue[i], depth + 1);
      // A comma follows every item, and the last one is taken back after the loop, which spares a
      // test for the first item.
      W.Add(',');
    }
    W.CancelLastComma();
    W.Add('}');
  } else if (kind == dvArray || n > 0) {
    W.Add('[');
    for (size_t i = 0; i < n; ++i) {
      write_value(W, d.VValue[i], depth + 1);
      W.Add(',');
    }
    W.CancelLastComma();
    W.Add(']');
  } else {
    // No kind and no items: written as null, which InitJSONInPlace reads back as an empty document
    // of undefined kind.
    W.AddNull();
  }
}

// A stream that collects what is written in blocks that are never moved, then hands the whole
// text over in one piece of its exact size: a large JSON text is copied once, where a string
// grown by doubling copies it again at each step and touches twice its memory.
class TBlockTextStream final : public TStream {
 public:
  const char* ClassName() const override { return "TBlockTextStream"; }
  ptrdiff_t Read(void*, ptrdiff_t) override { return 0; }
  // The first write fills fHead, and later ones go to the blocks, splitting where a block is full.
  // fSize always equals the length of fHead plus the used part of the blocks, and both Gather and
  // the size of the next block depend on it.
  ptrdiff_t Write(const void* Buffer, ptrdiff_t Count) override {
    if (Count <= 0) return Count;
    const char* p = static_cast<const char*>(Buffer);
    size_t left = static_cast<size_t>(Count);
    if (fBlocks.empty() && fHead.empty()) {
      // A short text (or the first part of a long one) goes straight into the result.
      fHead.assign(p, left);
      fSize = left;
      return Count;
    }
    while (left > 0) {
      if (fBlocks.empty() || fBlocks.back().used == fBlocks.back().size) {
        // Each block as large as everything before it (at least 64 KB, at most 16 MB).
        const size_t size = std::clamp<size_t>(fSize, size_t{1} << 16, size_t{1} << 24);
        // The memory is left uninitialised, which works because readers stop at used.
        fBlocks.push_back({std::make_unique_for_overwrite<char[]>(size), size, 0});
      }
      Block& b = fBlocks.back();
      const size_t n = std::min(left, b.size - b.used);
      std::memcpy(b.data.get() + b.used, p, n);
      b.used += n;
      p += n;
      left -= n;
      fSize += n;
    }
    return Count;
  }
  // Ignores its arguments and reports the length so far: the stream is written at its end and has
  // no movable position.
  int64_t Seek(int64_t, int) override { return static_cast<int64_t>(fSize); }
  void SetSize(int64_t NewSize) override {
    // Resizing acts on one piece, so the blocks have to be joined first.
    Gather();
    fHead.resize(static_cast<size_t>(NewSize));
    fSize = fHead.size();
  }
  // The text written so far, in one piece.
  RawUTF8 TakeText() {
    Gather();
    fSize = 0;
    return std::move(fHead);
  }

 private:
  struct Block {
    std::unique_ptr<char[]> data;
    // Bytes from used up to size have no content yet.
    size_t size, used;
  };
  // Appends the blocks in the order they were filled. Reserving the full size first means fHead
  // grows at most once.
  void Gather() {
    if (fBlocks.empty()) return;
    fHead.reserve(fSize);
    for (const Block& b : fBlocks) fHead.append(b.data.get(), b.used);
    fBlocks.clear();
  }
  // The start of the text; the blocks continue it until Gather joins them.
  RawUTF8 fHead;
  std::vector<Block> fBlocks;
  size_t fSize = 0;
};

// result becomes the text `body` writes through a writer with an 8 KB buffer on the stack.
template <class Body>
void write_text(RawUTF8& result, Body&& body) {
  // Stream and buffer are declared before the writer, so they outlive it. An exception from body
  // leaves result as it was, since it is assigned last.
  TBlockTextStream stream;
  TTextWriterStackBuffer tmp;
  TTextWriter W(&stream, tmp, static_cast<int>(sizeof tmp));
  body(W);
  // Without this the part still in the writer's buffer would be lacking from the text taken next.
  W.FlushFinal();
  result = stream.TakeText();
}

// The writer of every registered custom type, registered with the text writer: the type's ToJSON.
void write_custom_variant(TTextWriter& W, const TVariant& Value, TTextWriterKind Escape) {
  if (TKesInvokeableVariantType* t = FindCustomVariantType(Value.VType)) {
    t->ToJSON(W, Value, Escape);
  } else {
    throw EKesException::CreateUTF8("%.AddVariant VType=%", {&W, static_cast<int>(Value.VType)});
  }
}

// The value a reference of kind `kind` leads to, copied into a plain variant (empty for a kind
// it does not know).
TVariant dereference(uint16_t kind, const void* p) {
  // The pointer must not be null; SetVariantByValue checks it before calling. Strings are copied,
  // so the result no longer depends on the referenced variable.
  TVariant r = TVariant::Of(kind);
  switch (kind) {
    case varSmallint: r.VSmallInt = *static_cast<const int16_t*>(p); break;
    case varInteger: r.VInteger = *static_cast<const int32_t*>(p); break;
    case varSingle: r.VSingle = *static_cast<const float*>(p); break;
    case varDouble:
    // Dates and doubles share one representation, so one read serves both.
    case varDate: r.VDouble = *static_cast<const double*>(p); break;
    case varCurrency:
    case varInt64: r.VInt64 = *static_cast<const int64_t*>(p); break;
    case varBoolean: r.VBoolean = *static_cast<const bool*>(p); break;
    case varShortInt: r.VShortInt = *static_cast<const int8_t*>(p); break;
    case varByte: r.VByte = *static_cast<const uint8_t*>(p); break;
    case varWord: r.VWord = *static_cast<const uint16_t*>(p); break;
    case varLongWord: r.VLongWord = *static_cast<const uint32_t*>(p); break;
    case varUInt64: r.VUInt64 = *static_cast<const uint64_t*>(p); break;
    case varString: r.VString = *static_cast<const RawUTF8*>(p); break;
    case varOleStr: r.VOleStr = *static_cast<const WideString*>(p); break;
    default: r.VType = varEmpty; break;
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// Parsing

void set_string(TVariant& V, const char* text, size_t len, TDocVariantOptions opts) {
  V.VType = varString;
  V.VString.assign(text, len);
  // DocVariantType is null until registration; text parsed before that is simply not interned.
  if ((opts & TDocVariantOptions::dvoInternValues) && DocVariantType != nullptr)
    DocVariantType->InternValues().UniqueVariant(V);
}

// Declared ahead for the recursion with parse_value; depth is passed along to limit the nesting.
char* parse_container(TDocVariantData& doc, char* p, bool isObject, TDocVariantOptions opts, int depth);

bool is_separator(char c) { return (JSON_CHARS[static_cast<unsigned char>(c)] & jcEndOfJSONField) != 0; }

// After a value ending just before p: the separator goes to `end` and the position after it is
// answered; at the end of the text `end` is 0 and the answer nil. Anything else is an error.
char* after_value(char* p, char& end, bool& ok) {
  p = skip_spaces(p);
  end = *p;
  if (end == 0) return nullptr;
  if (!is_separator(end)) {
    ok = false;
    end = 0;
    return nullptr;
  }
  return p + 1;
}

// Reads the value at p into V (a cleared variant); answers the position after its separator,
// the separator in `end`. At the end of the text the answer is nil with `end` 0; `ok` is False
// on error.
char* parse_value(char* p, TVariant& V, TDocVariantOptions opts, int depth, char& end, bool& ok) {
  // Tries the forms in a fixed order: other custom types, containers, null, then the scalars
  // GetJSONField splits off. The text is altered along the way, so it must be writable and cannot
  // be parsed a second time.
  end = 0;
  ok = true;
  p = skip_spaces(p);
  if (!(opts & TDocVariantOptions::dvoJSONParseDoNotTryCustomVariants) && *p != '"' && KesVariantTypes().size() > 1) {
    for (const auto& t : KesVariantTypes()) {
      // Arrays and objects have their own branch below, and asking the document type here would
      // add nothing.
      if (t.get() == DocVariantType) continue;
      // Each type gets a copy of the position, so one that declines after moving it does not
      // disturb the next.
      char* q = p;
      if (t->TryJSONToVariant(q, V, &end)) return q;
    }
  }
  if (*p == '[' || *p == '{') {
    // Bounds the recursion, and with it the use of the program stack, on deeply nested text.
    if (depth >= kJsonMaxDepth) {
      ok = false;
      return nullptr;
    }
    const bool isObject = *p == '{';
    // Creates the document inside V and fills it there. After a failure V may hold an empty
    // document, which the callers discard.
    TDocVariantData& d = TDocVariant::New(V, opts, isObject ? dvObject : dvArray);
    p = parse_container(d, p + 1, isObject, opts, depth + 1);
    if (p == nullptr) {
      ok = false;
      return nullptr;
    }
    return after_value(p, end, ok);
  }
  // The character after the word must end a value, so "nullable" is not taken for null. The tests
  // stop at the first mismatch and thus never pass the terminator.
  if (p[0] == 'n' && p[1] == 'u' && p[2] == 'l' && p[3] == 'l' &&
      (JSON_CHARS[static_cast<unsigned char>(p[4])] & jcEndOfJSONValueField) != 0) {
    V.VType = varNull;
    return after_value(p + 4, end, ok);
  }
  char* next = nullptr;
  bool wasString = false;
  int len = 0;
  // Yields the unescaped text, its length, whether it was quoted, and the position after the
  // separator.
  char* value = GetJSONField(p, next, &wasString, &end, &len);
  if (value == nullptr) {
    ok = false;
    return nullptr;
  }
  if (wasString) {
    if (opts & TDocVariantOptions::dvoJSONObjectParseWithinString) {
      char* q = skip_spaces(value);
      // A string at the depth limit is kept as text instead of failing the whole parse.
      if ((*q == '[' || *q == '{') && depth < kJsonMaxDepth) {
        // The parse unescapes in place: keep the text for the case it is no array or object.
        const std::string keep(value, static_cast<size_t>(len));
        // Parsed aside, so V receives the document only if the string holds one complete array or
        // object and nothing but spaces after it.
        TVariant inner;
        TDocVariantData& d = TDocVariant::New(inner, opts, *q == '{' ? dvObject : dvArray);
        char* after = parse_container(d, q + 1, *q == '{', opts, depth + 1);
        if (after != nullptr && *skip_spaces(after) == 0) {
          V = std::move(inner);
        } else {
          set_string(V, keep.data(), keep.size(), opts);
        }
        // The position after the outer string; where the inner parse stopped does not matter.
        return next;
      }
    }
    set_string(V, value, static_cast<size_t>(len), opts);
  } else if (value[0] == 't') {
    V.VType = varBoolean;
    V.VBoolean = true;
  } else if (value[0] == 'f') {
    V.VType = varBoolean;
    V.VBoolean = false;
  } else if (!number_to_variant(value, V, opts & TDocVariantOptions::dvoAllowDoubleValue)) {
    // Unquoted text that is no number, such as 01, is kept as a string.
    set_string(V, value, static_cast<size_t>(len), opts);
  }
  return next;
}

// The items of the containers being parsed, innermost last: a container's items are gathered
// here and moved into storage of their exact size once it closes (no growth, one allocation).
struct ParseStack {
  std::vector<TVariant> values;
  // Filled for objects alone, so it can be shorter than values; this is why a container remembers
  // one base for each vector.
  std::vector<RawUTF8> names;
};

ParseStack& parse_stack() {
  // One stack per thread needs no lock, and its capacity survives from parse to parse because
  // erasing keeps the memory.
  thread_local ParseStack stack;
  return stack;
}

// Moves the items gathered from `base` on into the document (exactly sized) and pops them.
template <class T>
void move_items(std::vector<T>& from, size_t base, std::vector<T>& to) {
  // With 5 items on the stack and base 3, the last two are moved out and the first three stay for
  // the enclosing containers.
  to.reserve(from.size() - base);
  to.assign(std::make_move_iterator(from.begin() + static_cast<ptrdiff_t>(base)), std::make_move_iterator(from.end()));
  from.erase(from.begin() + static_cast<ptrdiff_t>(base), from.end());
}

// Reads items until the closing character and answers the position after it, or nil on error. Its
// items stay on the stack; parse_container moves or drops them.
char* parse_items(ParseStack& stack, size_t valueBase, size_t nameBase, char* p, bool isObject,
                  TDocVariantOptions opts, int depth) {
  const char closer = isObject ? '}' : ']';
  const bool checkNames = opts & TDocVariantOptions::dvoCheckForDuplicatedNames;
  const bool caseSensitive = opts & TDocVariantOptions::dvoNameCaseSensitive;
  const bool intern = (opts & TDocVariantOptions::dvoInternNames) && DocVariantType != nullptr;
  for (;;) {
    if (isObject) {
      int len = 0;
      char* name = GetJSONPropName(p, &len);
      if (name == nullptr) return nullptr;
      const std::string_view n(name, static_cast<size_t>(len));
      if (checkNames) {
        // Starts at nameBase, so names of enclosing objects do not count as duplicates. The search
        // is linear, and its cost grows with the square of the member count.
        for (size_t i = nameBase; i < stack.names.size(); ++i)
          if (same_name(stack.names[i], name, n.size(), caseSensitive)) return nullptr;
      }
      if (intern) {
        stack.names.emplace_back();
        DocVariantType->InternNames().Unique(stack.names.back(), n);
      } else {
        stack.names.emplace_back(n);
      }
    }
    // Parsed aside: a nested container grows the stack while this value is read.
    TVariant v;
    char end = 0;
    bool ok = true;
    p = parse_value(p, v, opts, depth, end, ok);
    if (!ok) return nullptr;
    // Pushed after the nested parse has popped its own items, so the values of one container lie
    // side by side.
    stack.values.push_back(std::move(v));
    if (end == closer) return p;
    // Anything else is an error, including the end of the text and the wrong bracket, as in "[1}".
    if (end != ',') return nullptr;
  }
  (void)valueBase;
}

char* parse_container(TDocVariantData& doc, char* p, bool isObject, TDocVariantOptions opts, int depth) {
  p = skip_spaces(p);
  const char closer = isObject ? '}' : ']';
  // An empty container returns before touching the stack; doc already has its kind from the
  // caller.
  if (*p == closer) return p + 1;
  ParseStack& stack = parse_stack();
  // Kept as indexes, not iterators: nested containers push onto the same vectors and may
  // reallocate them.
  const size_t valueBase = stack.values.size(), nameBase = stack.names.size();
  // Drops what a failed container and those inside it gathered, also when an exception (no
  // memory, a custom type's reader) leaves the parse.
  struct Unwind {
    ParseStack& stack;
    size_t values, names;
    ~Unwind() {
      // After success move_items has already cut the stack back to its base, so nothing is left to
      // drop here.
      if (stack.values.size() > values)
        stack.values.erase(stack.values.begin() + static_cast<ptrdiff_t>(values), stack.values.end());
      if (stack.names.size() > names)
        stack.names.erase(stack.names.begin() + static_cast<ptrdiff_t>(names), stack.names.end());
    }
  } unwind{stack, valueBase, nameBase};
  p = parse_items(stack, valueBase, nameBase, p, isObject, opts, depth);
  if (p == nullptr) return nullptr;
  move_items(stack.values, valueBase, doc.VValue);
  if (isObject) move_items(stack.names, nameBase, doc.VName);
  return p;
}

// The registry of custom variant types.
struct TypeRegistry {
  // Held during registration, so two threads cannot hand out the same type code.
  std::mutex lock;
  // Position i serves type code varFirstCustom + i, so entries must not be removed or reordered.
  // The pointers keep the objects in place when the vector grows, which DocVariantType depends on.
  std::vector<std::unique_ptr<TKesInvokeableVariantType>> types;
  // Runs parallel to types and tells a class that is already registered.
  std::vector<std::type_index> classes;
};

TypeRegistry& registry() {
  // Built on first use, so registration also works from another static initializer.
  static TypeRegistry r;
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TDocVariantData

TDocVariantKind TDocVariantData::Kind() const {
  // If both bits were set, the object would win.
  if (VOptions & TDocVariantOptions::dvoIsObject) return dvObject;
  if (VOptions & TDocVariantOptions::dvoIsArray) return dvArray;
  return dvUndefined;
}

// Empties the document but keeps the capacity of its vectors, unlike Clear. With dvUndefined, kind
// bits already present in aOptions remain in force.
void TDocVariantData::Init(TDocVariantOptions aOptions, TDocVariantKind aKind) {
  VName.clear();
  VValue.clear();
  VOptions = aOptions;
  if (aKind != dvUndefined) {
    VOptions = Without(VOptions, TDocVariantOptions::dvoIsArray | TDocVariantOptions::dvoIsObject) |
               (aKind == dvObject ? TDocVariantOptions::dvoIsObject : TDocVariantOptions::dvoIsArray);
  }
}

void TDocVariantData::Clear() {
  // Swapping with a temporary gives the memory back, which clear() would not do. The options
  // survive apart from the kind.
  std::vector<RawUTF8>().swap(VName);
  std::vector<TVariant>().swap(VValue);
  VOptions = Without(VOptions, TDocVariantOptions::dvoIsArray | TDocVariantOptions::dvoIsObject);
}

// Parses inside the caller's buffer, which is altered. A kind given in the options is ignored, as
// the text decides it. The answer points at the character after the value, not past it, and
// EndOfObject receives that character; nil means failure and an emptied document.
char* TDocVariantData::InitJSONInPlace(char* JSON, TDocVariantOptions aOptions, char* EndOfObject) {
  Init(Without(aOptions, TDocVariantOptions::dvoIsArray | TDocVariantOptions::dvoIsObject));
  if (EndOfObject != nullptr) *EndOfObject = 0;
  if (JSON == nullptr) return nullptr;
  char* p = skip_spaces(JSON);
  char* after = nullptr;
  if (*p == '[' || *p == '{') {
    const bool isObject = *p == '{';
    Init(VOptions, isObject ? dvObject : dvArray);
    after = parse_container(*this, p + 1, isObject, VOptions, 1);
  } else if (IdemPChar(p, "NULL")) {
    after = p + 4;
    // The word must end there, so "nullx" fails.
    if ((JSON_CHARS[static_cast<unsigned char>(*after)] & jcEndOfJSONValueField) == 0) after = nullptr;
  }
  if (after == nullptr) {
    Clear();
    return nullptr;
  }
  after = skip_spaces(after);
  if (EndOfObject != nullptr) *EndOfObject = *after;
  return after;
}

bool TDocVariantData::InitJSON(std::string_view JSON, TDocVariantOptions aOptions) {
  // The parse writes into its text, and a string_view need not end with a zero, so it works on a
  // private copy.
  std::string copy(JSON);
  char end = 0;
  const char* after = InitJSONInPlace(copy.data(), aOptions, &end);
  if (after == nullptr) return false;
  // Nothing but spaces after the value (a zero byte inside the text ends it early).
  if (end != 0 || after != copy.data() + copy.size()) {
    Clear();
    return false;
  }
  return true;
}

// The first item decides the kind: an undefined document turns into an array here and into an
// object in the named form below.
int TDocVariantData::InternalAdd() {
  switch (Kind()) {
    case dvObject: throw EDocVariant("Add: Unexpected array item in an object");
    case dvUndefined: VOptions = VOptions | TDocVariantOptions::dvoIsArray; break;
    case dvArray: break;
  }
  if (VValue.size() == VValue.capacity()) VValue.reserve(static_cast<size_t>(NextGrow(Count())));
  VValue.emplace_back();
  return Count() - 1;
}

int TDocVariantData::InternalAdd(std::string_view aName) {
  switch (Kind()) {
    case dvArray: throw EDocVariant::CreateUTF8("Add: Unexpected [%] object property in an array", {aName});
    case dvUndefined: VOptions = VOptions | TDocVariantOptions::dvoIsObject; break;
    case dvObject: break;
  }
  // Looks the name up with the document's own case rule, the one later reads by name will use.
  if ((VOptions & TDocVariantOptions::dvoCheckForDuplicatedNames) && GetValueIndex(aName) >= 0)
    throw EDocVariant::CreateUTF8("Add: Duplicated [%] name", {aName});
  if (VValue.size() == VValue.capacity()) {
    const auto cap = static_cast<size_t>(NextGrow(Count()));
    VValue.reserve(cap);
    // Both vectors are reserved together, as the capacity of VValue alone is tested above.
    VName.reserve(cap);
  }
  if ((VOptions & TDocVariantOptions::dvoInternNames) && DocVariantType != nullptr) {
    VName.emplace_back();
    DocVariantType->InternNames().Unique(VName.back(), aName);
  } else {
    VName.emplace_back(aName);
  }
  VValue.emplace_back();
  return Count() - 1;
}

int TDocVariantData::AddItem(const TVariant& aValue) {
  const int i = InternalAdd();
  // Indexed after InternalAdd, since growing may have moved the items. KesVarCopy makes a nested
  // document independent unless its options ask for sharing.
  KesVarCopy(VValue[static_cast<size_t>(i)], aValue);
  return i;
}

int TDocVariantData::AddValue(std::string_view aName, const TVariant& aValue) {
  // An existing name gets its value replaced, so the duplicate error cannot arise from here. On an
  // array the lookup is skipped and InternalAdd raises.
  int i = Kind() == dvObject ? GetValueIndex(aName) : -1;
  if (i < 0) i = InternalAdd(aName);
  KesVarCopy(VValue[static_cast<size_t>(i)], aValue);
  return i;
}

bool TDocVariantData::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return false;
  VValue.erase(VValue.begin() + Index);
  // An array has no names, hence the separate test; in an object both vectors must lose the same
  // position.
  if (static_cast<size_t>(Index) < VName.size()) VName.erase(VName.begin() + Index);
  return true;
}

int TDocVariantData::GetValueIndex(const char* aName, size_t aNameLen, bool aCaseSensitive) const {
  // Arrays have no names to search, so they answer -1 like an unknown name.
  if (Kind() != dvObject) return -1;
  const ptrdiff_t i = aCaseSensitive
                          ? FindNonVoidRawUTF8(VName.data(), aName, aNameLen, static_cast<ptrdiff_t>(VName.size()))
                          : FindNonVoidRawUTF8I(VName.data(), aName, aNameLen, static_cast<ptrdiff_t>(VName.size()));
  return static_cast<int>(i);
}

int TDocVariantData::GetValueIndex(std::string_view aName) const {
  return GetValueIndex(aName.data(), aName.size(), VOptions & TDocVariantOptions::dvoNameCaseSensitive);
}

void TDocVariantData::RetrieveNameOrRaiseException(int Index, RawUTF8& Dest) const {
  // In an array VName is empty, so every index counts as out of range here.
  if (Index >= 0 && static_cast<size_t>(Index) < VName.size() && Index < Count()) {
    Dest = VName[static_cast<size_t>(Index)];
  } else if (VOptions & TDocVariantOptions::dvoReturnNullForUnknownProperty) {
    Dest.clear();
  } else {
    throw EDocVariant::CreateUTF8("Out of range Names[%] (count=%)", {Index, Count()});
  }
}

void TDocVariantData::RetrieveValueOrRaiseException(int Index, TVariant& Dest, bool DestByRef) {
  if (Index < 0 || Index >= Count()) {
    if (!(VOptions & TDocVariantOptions::dvoReturnNullForUnknownProperty))
      throw EDocVariant::CreateUTF8("Out of range Values[%] (count=%)", {Index, Count()});
    // An unknown index gives an empty variant, whereas an unknown name below gives Null.
    Dest.Clear();
  } else if (DestByRef) {
    // For a string, Dest then points into VValue; it becomes invalid as soon as items are added or
    // removed, or the document goes away.
    SetVariantByRef(VValue[static_cast<size_t>(Index)], Dest);
  } else {
    KesVarCopy(Dest, VValue[static_cast<size_t>(Index)]);
  }
}

// False is returned only when dvoReturnNullForUnknownProperty is set; otherwise an unknown name
// raises.
bool TDocVariantData::RetrieveValueOrRaiseException(const char* aName, size_t aNameLen, bool aCaseSensitive,
                                                     TVariant& Dest, bool DestByRef) {
  const int i = GetValueIndex(aName, aNameLen, aCaseSensitive);
  if (i < 0) {
    if (!(VOptions & TDocVariantOptions::dvoReturnNullForUnknownProperty))
      throw EDocVariant::CreateUTF8("[%] property not found", {std::string_view(aName, aNameLen)});
    Dest = TVariant::Null();
    return false;
  }
  RetrieveValueOrRaiseException(i, Dest, DestByRef);
  return true;
}

RawUTF8 TDocVariantData::ToJSON(std::string_view Prefix, std::string_view Suffix,
                                TTextWriterJSONFormat Format) const {
  RawUTF8 json;
  write_text(json, [this](TTextWriter& W) { write_doc(W, *this, 0); });
  if (Format != jsonCompact) {
    // Moved aside because write_text assigns to json while the reformatter reads the compact text.
    const RawUTF8 compact = std::move(json);
    write_text(json, [&](TTextWriter& W) { W.AddJSONReformat(compact.c_str(), Format); });
  }
  if (Prefix.empty() && Suffix.empty()) return json;
  RawUTF8 r;
  r.reserve(Prefix.size() + json.size() + Suffix.size());
  r.append(Prefix).append(json).append(Suffix);
  return r;
}

// ---------------------------------------------------------------------------------------------
// TKesInvokeableVariantType defaults

void TKesInvokeableVariantType::Clear(TVariant& V) const { V.Clear(); }

void TKesInvokeableVariantType::Copy(TVariant& Dest, const TVariant& Source, bool) const {
  if (&Dest != &Source) Dest = Source;
}

void TKesInvokeableVariantType::FixupIdent(RawUTF8&) const {}

bool TKesInvokeableVariantType::GetProperty(TVariant& Dest, const TVariant& V, std::string_view Name) const {
  // An unknown name is reported by an exception from IntGet, not through the result.
  IntGet(Dest, V, Name.data(), Name.size());
  return true;
}

bool TKesInvokeableVariantType::SetProperty(TVariant& V, std::string_view Name, const TVariant& Value) const {
  // Wide text, direct or by reference, is turned into UTF-8 before it is stored, so IntSet
  // receives a varString.
  if ((Value.VType & ~varByRef) == varOleStr) {
    TVariant text;
    RawUTF8ToVariant(VariantToUTF8(Value), text);
    IntSet(V, text, Name.data(), Name.size());
  } else {
    IntSet(V, Value, Name.data(), Name.size());
  }
  return true;
}

bool TKesInvokeableVariantType::DoFunction(TVariant&, TVariant&, std::string_view, std::span<const TVariant>) const {
  return false;
}

void TKesInvokeableVariantType::RaiseCastError(uint16_t From, uint16_t To) const {
  throw EDocVariant::CreateUTF8("Could not convert variant of type (%) into type (%)",
                                {static_cast<int>(From), static_cast<int>(To)});
}

void TKesInvokeableVariantType::Cast(TVariant&, const TVariant& Source) const { RaiseCastError(Source.VType, fVarType); }

void TKesInvokeableVariantType::CastTo(TVariant&, const TVariant& Source, uint16_t AVarType) const {
  RaiseCastError(Source.VType, AVarType);
}

int TKesInvokeableVariantType::Compare(const TVariant& Left, const TVariant& Right) const {
  // Nothing is returned, since the call raises in every case.
  RaiseCastError(Left.VType, Right.VType);
}

void TKesInvokeableVariantType::IntGet(TVariant&, const TVariant&, const char* Name, size_t NameLen) const {
  throw EKesException::CreateUTF8("Unexpected %.IntGet(%): this kind of custom variant does not support sub-fields",
                                  {this, std::string_view(Name, NameLen)});
}

void TKesInvokeableVariantType::IntSet(TVariant&, const TVariant&, const char* Name, size_t NameLen) const {
  throw EKesException::CreateUTF8("Unexpected %.IntSet(%): this kind of custom variant is read-only",
                                  {this, std::string_view(Name, NameLen)});
}

// False tells parse_value to try the next type.
bool TKesInvokeableVariantType::TryJSONToVariant(char*&, TVariant&, char*) const { return false; }

void TKesInvokeableVariantType::ToJSON(TTextWriter&, const TVariant&, TTextWriterKind) const {
  throw EKesException::CreateUTF8("%.ToJSON: unimplemented variant type", {this});
}

void TKesInvokeableVariantType::CopyByValue(TVariant& Dest, const TVariant& Source) const { Copy(Dest, Source, false); }

// -1 says that the value cannot be iterated; 0 would mean an empty array.
int TKesInvokeableVariantType::IterateCount(const TVariant&) const { return -1; }

void TKesInvokeableVariantType::Iterate(TVariant&, const TVariant&, int) const {}

// ---------------------------------------------------------------------------------------------
// TDocVariant

TDocVariant::TDocVariant(uint16_t aVarType) : TKesInvokeableVariantType(aVarType) {}
TDocVariant::~TDocVariant() = default;

// The returned reference stays valid while V, or another variant sharing the payload, holds the
// document. The payload is built before V is cleared, so a failure there leaves V unchanged.
TDocVariantData& TDocVariant::New(TVariant& V, TDocVariantOptions aOptions, TDocVariantKind aKind) {
  auto data = std::make_shared<TDocVariantData>();
  data->Init(aOptions, aKind);
  TDocVariantData& r = *data;
  V.Clear();
  V.VType = DocVariantVType;
  V.VCustom = std::move(data);
  return r;
}

TRawUTF8Interning& TDocVariant::InternNames() {
  static std::mutex m;
  // The lock covers the creation of the pool, so two threads asking first get the same one.
  std::lock_guard<std::mutex> g(m);
  if (!fInternNames) fInternNames = std::make_unique<TRawUTF8Interning>();
  return *fInternNames;
}

TRawUTF8Interning& TDocVariant::InternValues() {
  static std::mutex m;
  std::lock_guard<std::mutex> g(m);
  if (!fInternValues) fInternValues = std::make_unique<TRawUTF8Interning>();
  return *fInternValues;
}

void TDocVariant::Clear(TVariant& V) const { V.Clear(); }

// Three cases share instead of copying: an indirect copy, a source that is a reference or has no
// payload, and a document with dvoValueCopiedByReference. The rest go to CopyByValue.
void TDocVariant::Copy(TVariant& Dest, const TVariant& Source, bool Indirect) const {
  if (&Dest == &Source) return;
  const TDocVariantData* s = Source.IsByRef() ? nullptr : DocVariantData(Source);
  if (Indirect || s == nullptr || (s->VOptions & TDocVariantOptions::dvoValueCopiedByReference)) {
    Dest = Source;
  } else {
    CopyByValue(Dest, Source);
  }
}

void TDocVariant::CopyByValue(TVariant& Dest, const TVariant& Source) const {
  const TDocVariantData* s = DocVariantData(Source);
  if (s == nullptr) {
    if (&Dest != &Source) Dest = Source;
    return;
  }
  // Built completely before Dest is cleared, because Dest may be Source or hold the last reference
  // to its document.
  auto data = std::make_shared<TDocVariantData>();
  data->VOptions = s->VOptions;
  data->VName = s->VName;
  data->VValue.resize(s->VValue.size());
  // Nested documents follow their own options: one with dvoValueCopiedByReference remains shared
  // between both copies.
  for (size_t i = 0; i < s->VValue.size(); ++i) KesVarCopy(data->VValue[i], s->VValue[i]);
  Dest.Clear();
  Dest.VType = DocVariantVType;
  Dest.VCustom = std::move(data);
}

void TDocVariant::Cast(TVariant& Dest, const TVariant& Source) const { CastTo(Dest, Source, VarType()); }

// Works in two directions. To the document type it follows variant references, copies documents
// and parses text; from it, the result is JSON text, wide for varOleStr and UTF-8 for whatever
// other type was asked.
void TDocVariant::CastTo(TVariant& Dest, const TVariant& Source, uint16_t AVarType) const {
  if (AVarType == VarType()) {
    const uint16_t kind = Source.VType & ~varByRef;
    if (kind == varVariant && Source.IsByRef() && Source.VPointer != nullptr) {
      CastTo(Dest, *static_cast<const TVariant*>(Source.VPointer), AVarType);
      return;
    }
    if (kind == VarType()) {
      KesVarCopy(Dest, Source);
      return;
    }
    if (kind != varString && kind != varOleStr) RaiseCastError(Source.VType, AVarType);
    // Parsed aside, so Dest keeps its value when the text is no valid JSON.
    TVariant parsed;
    if (!_JsonFast(VariantToUTF8(Source), parsed)) RaiseCastError(Source.VType, AVarType);
    Dest = std::move(parsed);
    return;
  }
  const TDocVariantData* d = DocVariantData(Source);
  if (d == nullptr) RaiseCastError(Source.VType, AVarType);
  RawUTF8 json = d->ToJSON();
  if (AVarType == varOleStr) {
    TVariant r;
    RawUTF8ToVariant(json, r, varOleStr);
    Dest = std::move(r);
  } else {
    RawUTF8ToVariant(json, Dest);
  }
}

int TDocVariant::Compare(const TVariant& Left, const TVariant& Right) const {
  // Compares JSON texts, so the order of members counts: {"a":1,"b":2} and {"b":2,"a":1} are
  // different.
  const RawUTF8 l = VariantSaveJSON(Left), r = VariantSaveJSON(Right);
  const int c = StrComp(l.c_str(), r.c_str());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void TDocVariant::IntGet(TVariant& Dest, const TVariant& Instance, const char* Name, size_t NameLen) const {
  TDocVariantData* d = DocVariantData(Instance);
  if (d == nullptr) throw EDocVariant::CreateUTF8("Unexpected variant type %", {static_cast<int>(Instance.VType)});
  // The pseudo-properties _count, _kind and _json are matched in any letter case before the
  // members, so a member of that name is hidden here. The shortest has five characters, hence the
  // length test.
  if (NameLen > 4 && Name[0] == '_') {
    if (same_name("_COUNT", Name, NameLen, false)) {
      Dest = TVariant(d->Count());
      return;
    }
    if (same_name("_KIND", Name, NameLen, false)) {
      Dest = TVariant(static_cast<int32_t>(d->Kind()));
      return;
    }
    if (same_name("_JSON", Name, NameLen, false)) {
      Dest = TVariant(d->ToJSON());
      return;
    }
  }
  const int i = d->GetValueIndex(Name, NameLen, d->VOptions & TDocVariantOptions::dvoNameCaseSensitive);
  if (i < 0) {
    // The lookup either raises or yields Null; a separate variable keeps Dest unchanged when it
    // raises.
    TVariant r;
    d->RetrieveValueOrRaiseException(Name, NameLen, d->VOptions & TDocVariantOptions::dvoNameCaseSensitive, r, false);
    Dest = std::move(r);
    return;
  }
  // The value itself: a document comes shared, so what is changed through it changes here.
  Dest = d->VValue[static_cast<size_t>(i)];
}

void TDocVariant::IntSet(TVariant& Instance, const TVariant& Value, const char* Name, size_t NameLen) const {
  TDocVariantData* d = DocVariantData(Instance);
  if (d == nullptr) throw EDocVariant::CreateUTF8("Unexpected variant type %", {static_cast<int>(Instance.VType)});
  // On an array or a document without a kind, the name "_" appends an item; in an object it is an
  // ordinary member name.
  if (NameLen == 1 && Name[0] == '_' && d->Kind() != dvObject) {
    d->AddItem(Value);
    return;
  }
  d->AddValue(std::string_view(Name, NameLen), Value);
}

namespace {

bool argument_index(const TVariant& a, int& index) {
  int32_t v = 0;
  // A boolean is refused before the conversion so that True is not taken as index 1; the callers
  // then treat it as a name or give up.
  if ((a.VType & ~varByRef) == varBoolean || !VariantToInteger(a, v)) return false;
  index = v;
  return true;
}

}  // namespace

// Method names match in any letter case. False is returned for an unknown name and also for a
// wrong number of arguments, and Call raises the same error for both.
bool TDocVariant::DoFunction(TVariant& Dest, TVariant& V, std::string_view Name,
                             std::span<const TVariant> Arguments) const {
  TDocVariantData* d = DocVariantData(V);
  if (d == nullptr) return false;
  auto is = [&](std::string_view m) { return same_name(m, Name.data(), Name.size(), false); };
  const size_t n = Arguments.size();
  int index = 0;
  if (is("Add")) {
    if (n == 1) {
      Dest = TVariant(d->AddItem(Arguments[0]));
    } else if (n == 2) {
      Dest = TVariant(d->AddValue(VariantToUTF8(Arguments[0]), Arguments[1]));
    } else {
      return false;
    }
  } else if (is("Delete")) {
    if (n != 1) return false;
    if (argument_index(Arguments[0], index)) {
      Dest = TVariant(d->Delete(index));
    } else {
      // An unknown name gives index -1, which Delete refuses, so the answer is False and not an
      // error.
      Dest = TVariant(d->Delete(d->GetValueIndex(VariantToUTF8(Arguments[0]))));
    }
  } else if (is("Exists")) {
    if (n != 1) return false;
    Dest = TVariant(d->GetValueIndex(VariantToUTF8(Arguments[0])) >= 0);
  } else if (is("NameIndex")) {
    if (n != 1) return false;
    Dest = TVariant(static_cast<int32_t>(d->GetValueIndex(VariantToUTF8(Arguments[0]))));
  } else if (is("Clear")) {
    if (n != 0) return false;
    // Saved because Clear drops the kind; Init puts it back, so an emptied array is still an
    // array.
    const TDocVariantKind kind = d->Kind();
    d->Clear();
    d->Init(d->VOptions, kind);
    Dest.Clear();
  } else if (is("Value") || is("_")) {
    if (n != 1) return false;
    if (argument_index(Arguments[0], index)) {
      d->RetrieveValueOrRaiseException(index, Dest, false);
    } else {
      const RawUTF8 name = VariantToUTF8(Arguments[0]);
      d->RetrieveValueOrRaiseException(name.data(), name.size(),
                                       d->VOptions & TDocVariantOptions::dvoNameCaseSensitive, Dest, false);
    }
  } else if (is("Name")) {
    if (n != 1 || !argument_index(Arguments[0], index)) return false;
    RawUTF8 name;
    d->RetrieveNameOrRaiseException(index, name);
    RawUTF8ToVariant(name, Dest);
  } else {
    return false;
  }
  return true;
}

void TDocVariant::ToJSON(TTextWriter& W, const TVariant& Value, TTextWriterKind) const {
  const TDocVariantData* d = DocVariantData(Value);
  if (d != nullptr) {
    // Starts a new depth count; documents nested inside are then counted by write_value.
    write_doc(W, *d, 0);
  } else if (Value.VType == VarType()) {
    W.AddNull();  // no payload: an empty document of undefined kind
  } else {
    throw EDocVariant::CreateUTF8("Unexpected variant type %", {static_cast<int>(Value.VType)});
  }
}

int TDocVariant::IterateCount(const TVariant& V) const {
  const TDocVariantData* d = DocVariantData(V);
  // Only arrays can be iterated, so objects answer -1 as well.
  return d != nullptr && d->Kind() == dvArray ? d->Count() : -1;
}

void TDocVariant::Iterate(TVariant& Dest, const TVariant& V, int Index) const {
  const TDocVariantData* d = DocVariantData(V);
  if (d != nullptr && d->Kind() == dvArray && Index >= 0 && Index < d->Count()) {
    // Plain assignment: a nested document comes shared, and changes made through Dest reach the
    // array.
    Dest = d->VValue[static_cast<size_t>(Index)];
  } else {
    Dest.Clear();
  }
}

// ---------------------------------------------------------------------------------------------
// Registration

const std::vector<std::unique_ptr<TKesInvokeableVariantType>>& KesVariantTypes() { return registry().types; }

// Registering a class again returns its first instance. The lock is held while aCreate runs, so a
// constructor called there must not register a type itself, or it would wait for itself.
TKesInvokeableVariantType* KesRegisterCustomVariantTypeOf(const std::type_info& aClass,
                                                          TKesInvokeableVariantType* (*aCreate)(uint16_t)) {
  TypeRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  for (size_t i = 0; i < r.classes.size(); ++i)
    if (r.classes[i] == std::type_index(aClass)) return r.types[i].get();
  // The first type gets varFirstCustom and the next one a code higher, the numbering
  // FindCustomVariantType reverses.
  const auto code = static_cast<uint16_t>(varFirstCustom + r.types.size());
  r.types.emplace_back(aCreate(code));
  r.classes.emplace_back(aClass);
  RegisterTextWriterVariantJSON(code, &write_custom_variant);
  return r.types.back().get();
}

TKesInvokeableVariantType* FindCustomVariantType(uint16_t aVarType) {
  // Without the reference bit, a reference finds the same type as the value.
  const uint16_t code = aVarType & ~varByRef;
  const auto& types = registry().types;
  if (code < varFirstCustom || static_cast<size_t>(code - varFirstCustom) >= types.size()) return nullptr;
  return types[code - varFirstCustom].get();
}

void RegisterDocVariantType() {
  DocVariantType = KesRegisterCustomVariantType<TDocVariant>();
  DocVariantVType = DocVariantType->VarType();
  // The text of a custom value for VariantToUTF8 and VariantSave: its JSON. A type code no type
  // serves cannot be written, as the writer says.
  VariantCustomToUTF8 = [](const TVariant& V, RawUTF8& result) {
    // The second test lets a variant reference through: its own code belongs to no registered
    // type, but it may lead to a document.
    if (FindCustomVariantType(V.VType) == nullptr && DocVariantData(V) == nullptr)
      throw EKesException::CreateUTF8("TTextWriter.AddVariant VType=%", {static_cast<int>(V.VType)});
    VariantSaveJSON(V, twJSONEscape, result);
  };
}

// Follows variant references to the document. The count of hops ends a circle of references. The
// pointer does not own the payload and allows changes even though V is const; it can be null for a
// document variant without payload.
TDocVariantData* DocVariantData(const TVariant& V) {
  const TVariant* v = &V;
  for (int hops = 0; hops < kJsonMaxDepth; ++hops) {
    // Without this test a variant of type code 0 would pass for a document before registration.
    if (DocVariantVType == 0) return nullptr;
    if (v->VType == DocVariantVType) return static_cast<TDocVariantData*>(v->VCustom.get());
    if (v->VType == (DocVariantVType | varByRef)) return static_cast<TDocVariantData*>(v->VPointer);
    if (v->VType != (varVariant | varByRef) || v->VPointer == nullptr) return nullptr;
    v = static_cast<const TVariant*>(v->VPointer);
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Late-bound access

namespace {

// The registered type of V (variant references followed), or the error.
TKesInvokeableVariantType& type_of(const TVariant& V, const TVariant*& target) {
  // target receives the variant the references lead to, and callers must work on that one, not on
  // V.
  target = &V;
  for (int hops = 0; hops < kJsonMaxDepth && target->VType == (varVariant | varByRef) && target->VPointer != nullptr;
       ++hops)
    target = static_cast<const TVariant*>(target->VPointer);
  TKesInvokeableVariantType* t = FindCustomVariantType(target->VType);
  if (t == nullptr)
    throw EDocVariant::CreateUTF8("Invalid variant operation on type %", {static_cast<int>(target->VType)});
  return *t;
}

}  // namespace

TVariant Get(const TVariant& V, std::string_view Name) {
  const TVariant* target = nullptr;
  TKesInvokeableVariantType& t = type_of(V, target);
  TVariant r;
  t.GetProperty(r, *target, Name);
  return r;
}

void Set(TVariant& V, std::string_view Name, const TVariant& Value) {
  const TVariant* target = nullptr;
  TKesInvokeableVariantType& t = type_of(V, target);
  // The cast is needed because type_of hands back a const pointer. A change made through a
  // reference lands in the variant it points to.
  t.SetProperty(const_cast<TVariant&>(*target), Name, Value);
}

TVariant Call(TVariant& V, std::string_view Method, std::initializer_list<TVariant> Arguments) {
  const TVariant* target = nullptr;
  TKesInvokeableVariantType& t = type_of(V, target);
  TVariant r;
  if (!t.DoFunction(r, const_cast<TVariant&>(*target), Method, std::span<const TVariant>(Arguments.begin(), Arguments.size())))
    throw EDocVariant::CreateUTF8("Unknown method %.%", {&t, Method});
  return r;
}

// ---------------------------------------------------------------------------------------------
// Variant helpers

void KesVarCopy(TVariant& Dest, const TVariant& Source) {
  // Assigning a variant to itself ends here, before a type's Copy sees it.
  if (&Dest == &Source) return;
  if (Source.VType >= varFirstCustom && !Source.IsByRef()) {
    if (TKesInvokeableVariantType* t = FindCustomVariantType(Source.VType)) {
      // This is where a document becomes a copy of its own; the assignment below would share the
      // payload.
      t->Copy(Dest, Source, false);
      return;
    }
  }
  Dest = Source;
}

namespace {

// Types whose value lies within the variant itself. Strings, custom types and references are not
// among them, nor is a type missing from this list.
bool is_simple(uint16_t vtype) {
  switch (vtype) {
    case varEmpty:
    case varNull:
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varBoolean:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64: return true;
    default: return false;
  }
}

}  // namespace

void SetVariantByRef(const TVariant& Source, TVariant& Dest) {
  if (&Dest == &Source) return;
  // Simple values are copied, which costs no more than a reference, and an existing reference is
  // passed on, so no reference to a reference is built.
  if (Source.IsByRef() || is_simple(Source.VType)) {
    Dest = Source;
    return;
  }
  void* target = nullptr;
  uint16_t kind = Source.VType;
  auto& s = const_cast<TVariant&>(Source);
  if (Source.VType == varString) {
    target = &s.VString;
  } else if (Source.VType == varOleStr) {
    target = &s.VOleStr;
  } else if (DocVariantVType != 0 && Source.VType == DocVariantVType) {
    // Refers to the payload, not to the variant holding it, as DocVariantData expects for a
    // document reference. It shares no ownership, so the source document has to outlive Dest.
    target = s.VCustom.get();
  } else {
    kind = varVariant;
    target = &s;
  }
  Dest = TVariant::ByRef(kind, target);
}

// Resolves one level of reference and then copies by type. Documents go through CopyByValue, so
// the outer one is duplicated even with dvoValueCopiedByReference, which KesVarCopy would respect.
void SetVariantByValue(const TVariant& Source, TVariant& Dest) {
  if (&Dest == &Source) return;
  const TVariant* s = &Source;
  // Declared out here because s may point to it until the end.
  TVariant plain;
  if (Source.VType == (varVariant | varByRef) && Source.VPointer != nullptr) {
    s = static_cast<const TVariant*>(Source.VPointer);
  } else if (Source.IsByRef() && Source.VPointer != nullptr) {
    const uint16_t kind = Source.VType & ~varByRef;
    if (kind == DocVariantVType && DocVariantType != nullptr) {
      DocVariantType->CopyByValue(Dest, Source);
      return;
    }
    plain = dereference(kind, Source.VPointer);
    s = &plain;
  }
  if (is_simple(s->VType) || s->IsByRef()) {
    Dest = *s;
  } else if (s->VType == varString) {
    RawUTF8ToVariant(s->VString, Dest);
  } else if (s->VType == varOleStr) {
    // Wide text changes to UTF-8 on the way, so Dest becomes a varString.
    RawUTF8ToVariant(VariantToUTF8(*s), Dest);
  } else if (s->VType == DocVariantVType && DocVariantType != nullptr) {
    DocVariantType->CopyByValue(Dest, *s);
  } else {
    KesVarCopy(Dest, *s);
  }
}

void RawUTF8ToVariant(const RawUTF8& Txt, TVariant& Value) {
  // Assigning without Clear also works when Txt is the very string held by Value; clearing first
  // would destroy it.
  if (Value.VType == varString) {
    Value.VString = Txt;
    return;
  }
  Value.Clear();
  Value.VType = varString;
  Value.VString = Txt;
}

void RawUTF8ToVariant(const RawUTF8& Txt, TVariant& Value, uint16_t ExpectedValueType) {
  if (ExpectedValueType == varString) {
    RawUTF8ToVariant(Txt, Value);
  } else if (ExpectedValueType == varOleStr) {
    Value.Clear();
    Value.VType = varOleStr;
    UTF8ToWideString(Txt.data(), static_cast<ptrdiff_t>(Txt.size()), Value.VOleStr);
  } else {
    throw EDocVariant::CreateUTF8("RawUTF8ToVariant(ExpectedValueType=%)", {static_cast<int>(ExpectedValueType)});
  }
}

bool _Json(std::string_view JSON, TVariant& Value, TDocVariantOptions Options) {
  // Value is replaced after the parse, so JSON may be a view into the text Value holds.
  TVariant r;
  TDocVariantData& d = TDocVariant::New(r, Options);
  if (!d.InitJSON(JSON, Options)) {
    Value.Clear();
    return false;
  }
  Value = std::move(r);
  return true;
}

TVariant _Json(std::string_view JSON, TDocVariantOptions Options) {
  TVariant r;
  _Json(JSON, r, Options);
  return r;
}

bool _JsonFast(std::string_view JSON, TVariant& Value) { return _Json(JSON, Value, kDocVariantFastOptions); }

TVariant _JsonFast(std::string_view JSON) { return _Json(JSON, kDocVariantFastOptions); }

// Without TryCustomVariants an array or object is stored as its raw JSON text and not parsed. A
// nil answer alone does not mean failure, since after_value gives nil at the end of the text as
// well.
char* VariantLoadJSON(TVariant& Value, char* JSON, char* EndOfObject, const TDocVariantOptions* TryCustomVariants,
                      bool AllowDouble) {
  if (EndOfObject != nullptr) *EndOfObject = 0;
  Value.Clear();
  if (JSON == nullptr) return nullptr;
  char* p = skip_spaces(JSON);
  if (TryCustomVariants == nullptr && (*p == '[' || *p == '{')) {
    // Kept as its JSON text.
    const char* q = GotoNextJSONObjectOrArray(p);
    if (q == nullptr) return nullptr;
    RawUTF8ToVariant(RawUTF8(static_cast<const char*>(p), q), Value);
    char end = 0;
    bool ok = true;
    // q is const, so the same position is rebuilt from the writable p.
    char* r = after_value(p + (q - p), end, ok);
    if (!ok) Value.Clear();
    if (EndOfObject != nullptr) *EndOfObject = end;
    return r;
  }
  GetJSONToAnyVariant(Value, p, EndOfObject,
                      TryCustomVariants != nullptr ? *TryCustomVariants : TDocVariantOptions::None, AllowDouble);
  return p;
}

TVariant VariantLoadJSON(std::string_view JSON, const TDocVariantOptions* TryCustomVariants, bool AllowDouble) {
  std::string copy(JSON);
  TVariant r;
  VariantLoadJSON(r, copy.data(), nullptr, TryCustomVariants, AllowDouble);
  return r;
}

void VariantSaveJSON(const TVariant& Value, TTextWriterKind Escape, RawUTF8& result) {
  write_text(result, [&](TTextWriter& W) { write_value(W, Value, 0, Escape); });
}

RawUTF8 VariantSaveJSON(const TVariant& Value, TTextWriterKind Escape) {
  RawUTF8 r;
  VariantSaveJSON(Value, Escape, r);
  return r;
}

size_t VariantSaveJSONLength(const TVariant& Value, TTextWriterKind Escape) {
  // Runs the normal writer into a stream made for counting, so the length follows the same path as
  // the text.
  TFakeWriterStream fake;
  TTextWriterStackBuffer tmp;
  TTextWriter W(&fake, tmp, static_cast<int>(sizeof tmp));
  write_value(W, Value, 0, Escape);
  W.FlushFinal();
  return static_cast<size_t>(W.TextLength());
}

void GetJSONToAnyVariant(TVariant& Value, char*& JSON, char* EndOfObject, TDocVariantOptions Options,
                         bool AllowDouble, int Depth) {
  if (EndOfObject != nullptr) *EndOfObject = 0;
  Value.Clear();
  if (JSON == nullptr) return;
  if (AllowDouble) Options = Options | TDocVariantOptions::dvoAllowDoubleValue;
  char end = 0;
  bool ok = true;
  char* next = parse_value(JSON, Value, Options, Depth, end, ok);
  if (!ok) {
    // Drops a container that was begun before the error, so callers never see half a document.
    Value.Clear();
    end = 0;
  }
  // Becomes nil after an error, because parse_value answers nil in all those cases.
  JSON = next;
  if (EndOfObject != nullptr) *EndOfObject = end;
}

void GetVariantFromJSON(const char* JSON, bool wasString, TVariant& Value, const TDocVariantOptions* TryCustomVariants,
                        bool AllowDouble, ptrdiff_t Len) {
  // A negative length asks for the text to be measured up to its zero byte.
  if (JSON != nullptr && Len < 0) Len = static_cast<ptrdiff_t>(std::strlen(JSON));
  if (wasString) {
    Value.Clear();
    Value.VType = varString;
    if (JSON != nullptr) Value.VString.assign(JSON, static_cast<size_t>(Len));
    return;
  }
  if (TryCustomVariants != nullptr && JSON != nullptr) {
    const char* p = JSON;
    while (is_space(*p)) ++p;
    if (*p == '[' || *p == '{') {
      TDocVariantOptions opts = *TryCustomVariants;
      if (AllowDouble) opts = opts | TDocVariantOptions::dvoAllowDoubleValue;
      TVariant r;
      // If the parse fails, the text is handled below like any other unquoted value and ends up as
      // a string.
      if (_Json(std::string_view(JSON, static_cast<size_t>(Len)), r, opts)) {
        Value = std::move(r);
        return;
      }
    }
  }
  GetVariantFromNotStringJSON(JSON, Value, AllowDouble);
}

void GetVariantFromNotStringJSON(const char* JSON, TVariant& Value, bool AllowDouble) {
  // Exact, lower-case words are expected: " null" with a space would become text. A nil pointer
  // counts as null.
  if (JSON == nullptr || std::strcmp(JSON, "null") == 0) {
    Value.Clear();
    Value.VType = varNull;
  } else if (std::strcmp(JSON, "true") == 0 || std::strcmp(JSON, "false") == 0) {
    Value.Clear();
    Value.VType = varBoolean;
    Value.VBoolean = JSON[0] == 't';
  } else if (!number_to_variant(JSON, Value, AllowDouble)) {
    RawUTF8ToVariant(JSON, Value);
  }
}

bool GetNumericVariantFromJSON(const char* JSON, TVariant& Value, bool AllowVarDouble) {
  return number_to_variant(JSON, Value, AllowVarDouble);
}

// Reports varInt64 for an integer of any size, even where the conversion would choose varInteger.
uint16_t TextToVariantNumberType(const char* Json) { return guess_number(Json, true).type; }

// Here "1.23456" and "1e3" answer varString, as neither fits an integer or a currency.
uint16_t TextToVariantNumberTypeNoDouble(const char* Json) { return guess_number(Json, false).type; }

ptrdiff_t FindNonVoidRawUTF8(const RawUTF8* Values, const char* Value, size_t ValueLen, ptrdiff_t ValuesCount) {
  for (ptrdiff_t i = 0; i < ValuesCount; ++i) {
    const RawUTF8& v = Values[i];
    // Comparing lengths first rejects most candidates cheaply; with equal names the first position
    // is answered.
    if (v.size() == ValueLen && std::memcmp(v.data(), Value, ValueLen) == 0) return i;
  }
  return -1;
}

ptrdiff_t FindNonVoidRawUTF8I(const RawUTF8* Values, const char* Value, size_t ValueLen, ptrdiff_t ValuesCount) {
  for (ptrdiff_t i = 0; i < ValuesCount; ++i) {
    const RawUTF8& v = Values[i];
    if (v.size() == ValueLen && IdemPropNameUSameLen(v.data(), Value, static_cast<ptrdiff_t>(ValueLen))) return i;
  }
  return -1;
}

}  // namespace kes
