// Reading JSON text in place: values, property names, skipping and counting.
#include "textlib/KesCommons_JsonRead.h"

#include <cstdint>
#include <cstring>

#include "textlib/KesCommons_Tables.h"

namespace kes {

namespace {

inline unsigned char byte(const char* p) { return static_cast<unsigned char>(*p); }
inline bool is_space(unsigned char c) { return c >= 1 && c <= 32; }
inline bool json_class(const char* p, uint8_t cls) { return (JSON_CHARS[byte(p)] & cls) != 0; }

// Classes of the bytes the value reader meets most, in one table of its own (the shared tables are
// reached through a reference, one more load on every byte): the bytes that end the plain part of
// a string (the zero byte, the controls, '"' and '\\') and the separators after a value.
enum : uint8_t { kStringStop = 1, kSeparator = 2 };
constexpr struct ValueBytes {
  uint8_t c[256] = {};
  constexpr ValueBytes() {
    for (int i = 0; i < 0x20; ++i) c[i] |= kStringStop;
    c[static_cast<unsigned char>('"')] |= kStringStop;
    c[static_cast<unsigned char>('\\')] |= kStringStop;
    for (const char sep : {',', ':', ']', '}'}) c[static_cast<unsigned char>(sep)] |= kSeparator;
  }
} kValueBytes;
inline bool value_byte(const char* p, uint8_t cls) { return (kValueBytes.c[byte(p)] & cls) != 0; }

// The first byte at or after p that ends a string's plain part (one of kStringStop).
template <class C>
inline C* plain_end(C* p) {
  while (!value_byte(p, kStringStop)) ++p;
  return p;
}

// Where reading stops: the zero byte, and PMax when one is given.
struct Bound {
  const char* max = nullptr;
  bool in(const char* p) const { return (max == nullptr || p < max) && *p != 0; }
};

const char* skip_spaces(const char* p, const Bound& b) {
  while (b.in(p) && is_space(byte(p))) ++p;
  return p;
}

// The value of the four hexadecimal digits at p, or -1; stops at the first byte that is none
// (the zero byte among them), so it never reads past the text.
int hex4(const char* p) {
  int v = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t h = ConvertHexToBin[byte(p + i)];
    if (h > 15) return -1;
    v = v << 4 | h;
  }
  return v;
}

template <class Put>
void put_utf8(uint32_t cp, Put& put) {
  if (cp < 0x80) {
    put(static_cast<char>(cp));
  } else if (cp < 0x800) {
    put(static_cast<char>(0xC0 | cp >> 6));
    put(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    put(static_cast<char>(0xE0 | cp >> 12));
    put(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    put(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    put(static_cast<char>(0xF0 | cp >> 18));
    put(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
    put(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    put(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Unescapes the string whose opening quote lies just before r into `put`, and answers the
// position after its closing quote, or nil: unterminated, a byte below 32 (RFC 8259 wants those
// escaped), or \u without four hexadecimal digits. \u0000 gives a zero byte; a surrogate not in
// a high-low pair gives U+FFFD. Every escape is at least as long as what it gives, so `put` may
// write into the text being read, behind r.
template <class Put>
const char* unescape_string(const char* r, Put& put) {
  for (;;) {
    const unsigned char c = byte(r);
    if (!value_byte(r, kStringStop)) {
      put(static_cast<char>(c));
      ++r;
      continue;
    }
    if (c == '"') return r + 1;
    if (c < 0x20) return nullptr;
    const char e = r[1];
    switch (e) {
      case 0:
        return nullptr;
      case 'b':
        put('\b');
        break;
      case 'f':
        put('\f');
        break;
      case 'n':
        put('\n');
        break;
      case 'r':
        put('\r');
        break;
      case 't':
        put('\t');
        break;
      case 'u': {
        const int u = hex4(r + 2);
        if (u < 0) return nullptr;
        uint32_t cp = static_cast<uint32_t>(u);
        if (u >= 0xD800 && u <= 0xDBFF) {
          const int low = r[6] == '\\' && r[7] == 'u' ? hex4(r + 8) : -1;
          if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<uint32_t>(low - 0xDC00);
            r += 6;
          } else {
            cp = 0xFFFD;
          }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
          cp = 0xFFFD;
        }
        put_utf8(cp, put);
        r += 6;
        continue;
      }
      default:
        // \" \\ \/, and any other character escaped, stand for themselves.
        put(e);
        break;
    }
    r += 2;
  }
}

// The end of the RFC 8259 number at p, or nil when p holds none. The digits are told by
// arithmetic, not by a table: a run's end is a mispredicted branch, found one load sooner.
inline bool is_digit(const char* p) { return static_cast<unsigned>(byte(p) - '0') <= 9; }
inline const char* number_end(const char* p) {
  p += *p == '-';
  if (*p == '0') {
    ++p;
  } else if (*p >= '1' && *p <= '9') {
    do ++p; while (is_digit(p));
  } else {
    return nullptr;
  }
  if (*p == '.') {
    ++p;
    if (!is_digit(p)) return nullptr;
    do ++p; while (is_digit(p));
  }
  if ((*p | 0x20) == 'e') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!is_digit(p)) return nullptr;
    do ++p; while (is_digit(p));
  }
  return p;
}

// Passes over a string whose opening quote (`quote`) lies just before p; a backslash takes the
// byte after it along. Answers the position after the closing quote, or nil.
const char* skip_string(const char* p, const Bound& b, char quote = '"') {
  while (b.in(p)) {
    if (*p == quote) return p + 1;
    if (*p == '\\') {
      ++p;
      if (!b.in(p)) return nullptr;
    }
    ++p;
  }
  return nullptr;
}

// Passes over a name in single quotes (opening quote just before p): no byte below 32 inside.
const char* skip_single_quoted(const char* p, const Bound& b) {
  while (b.in(p) && *p != '\'') {
    if (byte(p) < 32) return nullptr;
    ++p;
  }
  return b.in(p) ? p + 1 : nullptr;
}

bool is_word(const char* p, const char* end, const char* word) {
  const std::size_t n = std::strlen(word);
  return static_cast<std::size_t>(end - p) == n && std::memcmp(p, word, n) == 0;
}

// A name without quotes may hold "[" and "]" (as in "items[0]"); a word such as true, which
// a "]" may close, may not.
const char* skip_identifier(const char* p, const Bound& b) {
  while (b.in(p) && json_class(p, jcJsonIdentifier)) ++p;
  return p;
}
const char* skip_word(const char* p, const Bound& b) {
  while (b.in(p) && json_class(p, jcJsonIdentifier) && *p != '[' && *p != ']') ++p;
  return p;
}
bool is_value_word(const char* p, const char* end) {
  return is_word(p, end, "true") || is_word(p, end, "false") || is_word(p, end, "null");
}

// Passes over a property name at p (spaces first) and its ":" (or "=" after a name without
// quotes); answers the position after them, or nil.
const char* skip_name(const char* p, const Bound& b) {
  p = skip_spaces(p, b);
  if (!b.in(p)) return nullptr;
  bool bare = false;
  if (*p == '"') {
    p = skip_string(p + 1, b);
  } else if (*p == '\'') {
    p = skip_single_quoted(p + 1, b);
  } else if (json_class(p, jcJsonIdentifierFirstChar)) {
    p = skip_identifier(p + 1, b);
    bare = true;
  } else {
    return nullptr;
  }
  if (p == nullptr) return nullptr;
  p = skip_spaces(p, b);
  if (!b.in(p)) return nullptr;
  if (*p == ':' || (bare && *p == '=')) return p + 1;
  return nullptr;
}

// Passes over one item that is not an array or object, as far as the next "," ":" "]" "}"
// or the end; a string is passed over with its escapes.
const char* skip_loose_item(const char* p, const Bound& b) {
  if (b.in(p) && *p == '"') return skip_string(p + 1, b);
  while (b.in(p) && !json_class(p, jcEndOfJSONField)) ++p;
  return p;
}

// Passes over one item at p (spaces first skipped): a string, array or object whole, else as
// skip_loose_item. Nil for malformed text.
const char* skip_item(const char* p, const Bound& b) {
  p = skip_spaces(p, b);
  if (!b.in(p)) return nullptr;
  if (*p == '[') return GotoNextJSONObjectOrArrayInternal(p + 1, b.max, ']');
  if (*p == '{') return GotoNextJSONObjectOrArrayInternal(p + 1, b.max, '}');
  return skip_loose_item(p, b);
}

// Counts the items (or properties) of the array (object) whose opening character lies just
// before p, up to the closing `end`; -1 unless the text stops there.
int count_items(const char* p, const Bound& b, char end, bool names) {
  p = skip_spaces(p, b);
  if (!b.in(p)) return -1;
  if (*p == end) return 0;
  int count = 0;
  for (;;) {
    if (names) {
      p = skip_name(p, b);
      if (p == nullptr) return -1;
    }
    p = skip_item(p, b);
    if (p == nullptr) return -1;
    p = skip_spaces(p, b);
    if (!b.in(p)) return -1;
    ++count;
    if (*p == end) return count;
    if (*p != ',') return -1;
    ++p;
  }
}

}  // namespace

char* GetJSONField(char* P, char*& PDest, bool* wasString, char* EndOfObject, int* Len) {
  PDest = nullptr;
  if (wasString != nullptr) *wasString = false;
  if (EndOfObject != nullptr) *EndOfObject = 0;
  if (Len != nullptr) *Len = 0;
  if (P == nullptr) return nullptr;
  while (is_space(byte(P))) ++P;
  if (*P == 0) return nullptr;

  char* value = P;  // what the caller gets: nil for null
  char* after = nullptr;  // the byte after the value as written
  int length = 0;
  if (*P == '"') {
    value = P + 1;
    // Up to the first escape nothing moves: only the end is looked for.
    char* out = plain_end(value);
    if (*out == '"') {
      after = out + 1;
    } else {
      auto put = [&out](char c) { *out++ = c; };
      const char* end = unescape_string(out, put);
      if (end == nullptr) return nullptr;
      after = P + (end - P);
    }
    length = static_cast<int>(out - value);
    *out = 0;  // the unescaped text may end before the closing quote
    if (wasString != nullptr) *wasString = true;
  } else if (*P == '-' || (*P >= '0' && *P <= '9')) {
    const char* end = number_end(P);
    if (end == nullptr) return nullptr;
    after = P + (end - P);
    length = static_cast<int>(after - P);
  } else {
    // Each byte compared stops at the zero byte, so nothing past the text is read.
    std::size_t n = 0;
    if (P[0] == 't' && P[1] == 'r' && P[2] == 'u' && P[3] == 'e') {
      n = 4;
    } else if (P[0] == 'f' && P[1] == 'a' && P[2] == 'l' && P[3] == 's' && P[4] == 'e') {
      n = 5;
    } else if (P[0] == 'n' && P[1] == 'u' && P[2] == 'l' && P[3] == 'l') {
      n = 4;
    } else {
      return nullptr;
    }
    after = P + n;
    if (!json_class(after, jcEndOfJSONValueField)) return nullptr;
    if (P[0] == 'n') {
      value = nullptr;
    } else {
      length = static_cast<int>(after - P);
    }
  }

  // Only spaces may lie between the value and its separator.
  char* sep = after;
  if (!value_byte(sep, kSeparator)) {
    while (is_space(byte(sep))) ++sep;
    if (*sep != 0 && !value_byte(sep, kSeparator)) return nullptr;
  }
  if (EndOfObject != nullptr) *EndOfObject = *sep;
  if (*sep != 0) PDest = sep + 1;
  if (value != nullptr && value != P + 1) *after = 0;  // a number or word ends here
  *sep = 0;
  if (Len != nullptr) *Len = length;
  return value;
}

char* GetJSONPropName(char*& P, int* Len) {
  if (Len != nullptr) *Len = 0;
  char* p = P;
  P = nullptr;
  if (p == nullptr) return nullptr;
  while (is_space(byte(p))) ++p;
  if (*p == '"') {
    // The usual name: no escape, ":" right after the closing quote or after spaces. Anything
    // else goes the value reader's way below.
    char* name = p + 1;
    char* close = plain_end(name);
    if (*close == '"') {
      char* colon = close + 1;
      while (is_space(byte(colon))) ++colon;
      if (*colon == ':') {
        *close = 0;
        *colon = 0;
        P = colon + 1;
        if (Len != nullptr) *Len = static_cast<int>(close - name);
        return name;
      }
    }
    bool was = false;
    char sep = 0;
    char* next = nullptr;
    int n = 0;
    char* field = GetJSONField(p, next, &was, &sep, &n);
    if (field == nullptr || !was || sep != ':') return nullptr;
    P = next;
    if (Len != nullptr) *Len = n;
    return field;
  }
  char* name = p;
  char* end = nullptr;
  bool bare = false;
  if (*p == '\'') {
    ++name;
    const char* q = skip_single_quoted(name, Bound{});
    if (q == nullptr) return nullptr;
    end = p + (q - p) - 1;  // the closing quote
    p = end + 1;
  } else if (json_class(p, jcJsonIdentifierFirstChar)) {
    end = p + (skip_identifier(p + 1, Bound{}) - p);
    p = end;
    bare = true;
  } else {
    return nullptr;
  }
  while (is_space(byte(p))) ++p;
  if (*p != ':' && !(bare && *p == '=')) return nullptr;
  *end = 0;
  *p = 0;
  P = p + 1;
  if (Len != nullptr) *Len = static_cast<int>(end - name);
  return name;
}

void GetJSONPropName(const char*& P, RawUTF8& PropName) {
  PropName.clear();
  const char* p = P;
  P = nullptr;
  if (p == nullptr) return;
  const Bound b;
  p = skip_spaces(p, b);
  RawUTF8 name;
  bool bare = false;
  if (*p == '"') {
    auto put = [&name](char c) { name += c; };
    p = unescape_string(p + 1, put);
  } else if (*p == '\'') {
    const char* q = skip_single_quoted(p + 1, b);
    if (q != nullptr) name.assign(p + 1, q - 1);
    p = q;
  } else if (json_class(p, jcJsonIdentifierFirstChar)) {
    const char* q = skip_identifier(p + 1, b);
    name.assign(p, q);
    p = q;
    bare = true;
  } else {
    return;
  }
  if (p == nullptr || name.size() > kJsonShortNameMax) return;
  p = skip_spaces(p, b);
  if (*p != ':' && !(bare && *p == '=')) return;
  PropName = std::move(name);
  P = p + 1;
}

const char* GotoNextJSONPropName(const char* P) {
  if (P == nullptr) return nullptr;
  const Bound b;
  const char* p = skip_name(P, b);
  return p == nullptr ? nullptr : skip_spaces(p, b);
}

const char* GotoEndJSONItem(const char* P, bool strict) {
  if (P == nullptr) return nullptr;
  const Bound b;
  const char* p = skip_spaces(P, b);
  if (!b.in(p)) return nullptr;
  if (*p == '"' || *p == '[' || *p == '{' || !strict) {
    p = skip_item(p, b);
  } else if (*p == '-' || (*p >= '0' && *p <= '9')) {
    p = number_end(p);
  } else {
    const char* end = skip_word(p, b);
    if (!is_value_word(p, end)) return nullptr;
    p = end;
  }
  return p == nullptr ? nullptr : skip_spaces(p, b);
}

const char* GotoNextJSONItem(const char* P, int NumberOfItemsToJump, char* EndOfObject) {
  if (EndOfObject != nullptr) *EndOfObject = 0;
  const char* p = P;
  for (int k = 0; k < NumberOfItemsToJump; ++k) {
    p = GotoEndJSONItem(p);
    if (p == nullptr || !json_class(p, jcEndOfJSONField)) return nullptr;
    const bool closing = *p == ']' || *p == '}';
    if (closing && k + 1 < NumberOfItemsToJump) return nullptr;
    if (EndOfObject != nullptr) *EndOfObject = *p;
    ++p;
  }
  return p;
}

const char* GotoNextJSONObjectOrArrayInternal(const char* P, const char* PMax, char EndChar) {
  if (P == nullptr) return nullptr;
  const Bound b{PMax};
  char closers[kJsonMaxDepth];  // what each open array or object waits for, innermost last
  int depth = 0;
  closers[depth++] = EndChar;
  const char* p = P;
  while (b.in(p)) {
    const char c = *p;
    switch (c) {
      case '"':
        p = skip_string(p + 1, b);
        break;
      case '\'':
        // A name in single quotes, followed by its ":".
        p = skip_single_quoted(p + 1, b);
        if (p == nullptr) return nullptr;
        p = skip_spaces(p, b);
        if (!b.in(p) || *p != ':') return nullptr;
        ++p;
        break;
      case '[':
      case '{':
        if (depth == kJsonMaxDepth) return nullptr;
        closers[depth++] = c == '[' ? ']' : '}';
        ++p;
        break;
      case ']':
      case '}':
        if (c != closers[depth - 1]) return nullptr;
        ++p;
        if (--depth == 0) return p;
        break;
      case ',':
        ++p;
        break;
      case ':':
        if (closers[depth - 1] != '}') return nullptr;
        ++p;
        break;
      case '/':
        // A /pattern/ value: up to the next slash not escaped.
        p = skip_string(p + 1, b, '/');
        break;
      default:
        if (is_space(byte(p))) {
          ++p;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
          while (b.in(p) && json_class(p, jcDigitFloatChar)) ++p;
        } else if (json_class(p, jcJsonIdentifierFirstChar)) {
          const char* word = skip_word(p + 1, b);
          if (is_value_word(p, word)) {
            p = word;
            break;
          }
          // A name followed by ":", or a call such as name("text").
          p = skip_spaces(skip_identifier(p + 1, b), b);
          if (!b.in(p)) return nullptr;
          if (*p == ':') {
            ++p;
          } else if (*p == '(') {
            p = skip_spaces(p + 1, b);
            if (b.in(p) && *p == '"') p = skip_string(p + 1, b);
            if (p == nullptr) return nullptr;
            p = skip_spaces(p, b);
            if (!b.in(p) || *p != ')') return nullptr;
            ++p;
          } else {
            return nullptr;
          }
        } else {
          return nullptr;
        }
    }
    if (p == nullptr) return nullptr;
  }
  return nullptr;
}

const char* GotoNextJSONObjectOrArray(const char* P, char EndChar) {
  return GotoNextJSONObjectOrArrayInternal(P, nullptr, EndChar);
}

const char* GotoNextJSONObjectOrArrayMax(const char* P, const char* PMax) {
  if (P == nullptr) return nullptr;
  const Bound b{PMax};
  P = skip_spaces(P, b);
  if (!b.in(P) || (*P != '[' && *P != '{')) return nullptr;
  return GotoNextJSONObjectOrArrayInternal(P + 1, PMax, *P == '[' ? ']' : '}');
}

const char* GotoNextJSONObjectOrArray(const char* P) { return GotoNextJSONObjectOrArrayMax(P, nullptr); }

void GetJSONItemAsRawJSON(const char*& P, RawUTF8& Item, char* EndOfObject) {
  Item.clear();
  if (EndOfObject != nullptr) *EndOfObject = 0;
  const Bound b;
  const char* start = P == nullptr ? nullptr : skip_spaces(P, b);
  const char* end = start == nullptr || !b.in(start) ? nullptr : skip_item(start, b);
  P = nullptr;
  if (end == nullptr) return;
  const char* sep = skip_spaces(end, b);
  if (*sep != 0 && !json_class(sep, jcEndOfJSONField)) return;
  while (end > start && is_space(static_cast<unsigned char>(end[-1]))) --end;
  Item.assign(start, end);
  if (EndOfObject != nullptr) *EndOfObject = *sep;
  if (*sep != 0) P = sep + 1;
}

int JSONArrayCount(const char* P) { return JSONArrayCount(P, nullptr); }

int JSONArrayCount(const char* P, const char* PMax) {
  if (P == nullptr) return -1;
  return count_items(P, Bound{PMax}, ']', false);
}

int JSONObjectPropCount(const char* P) {
  if (P == nullptr) return -1;
  return count_items(P, Bound{}, '}', true);
}

bool JsonPropNameValid(const char* P) {
  if (P == nullptr || !json_class(P, jcJsonIdentifierFirstChar)) return false;
  for (++P; *P != 0; ++P) {
    if (!json_class(P, jcJsonIdentifier)) return false;
  }
  return true;
}

bool GetNextFieldProp(const char*& P, RawUTF8& Prop) {
  Prop.clear();
  if (P == nullptr) return false;
  const char* p = P;
  while (is_space(byte(p))) ++p;
  const char* start = p;
  while ((TEXT_CHARS[byte(p)] & tcIdentifier) != 0) ++p;
  Prop.assign(start, p);
  while (is_space(byte(p))) ++p;
  P = p;
  return !Prop.empty();
}

}  // namespace kes
