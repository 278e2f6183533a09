// String comparison, case folding, search, sorted arrays and the comparers of dynamic arrays.
#include "textlib/KesCommons_Strings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "textlib/KesCommons_Encoding.h"

namespace kes {

namespace {

using Table = std::array<uint8_t, 256>;

// Every byte maps to itself. The other builders start from this table, directly or through one
// another, so a byte they don't mention passes through unchanged.
constexpr Table make_norm() {
  Table t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
  return t;
}

constexpr Table make_upper7() {
  Table t = make_norm();
  // Only the 26 ASCII letters move, each by 32 ('a' 97 becomes 'A' 65). Bytes from 0x80 up stay as
  // they are, so multi-byte UTF-8 sequences survive a pass through this table.
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<uint8_t>(c - 32);
  return t;
}

// Windows-1252 letters with diacritics fold to their unaccented capital.
constexpr Table make_upper() {
  // Starting from the ASCII table means the entries below add only the high bytes. Several bytes
  // share one capital, so the mapping cannot be undone: 0xE8 to 0xEB and 0xC8 to 0xCB all give
  // 'E'.
  Table t = make_upper7();
  auto set = [&t](int from, int to, char v) {
    for (int b = from; b <= to; ++b) t[b] = static_cast<uint8_t>(v);
  };
  set(0x8A, 0x8A, 'S'); set(0x9A, 0x9A, 'S');        // Š š
  set(0x8E, 0x8E, 'Z'); set(0x9E, 0x9E, 'Z');        // Ž ž
  set(0x9F, 0x9F, 'Y'); set(0xDD, 0xDD, 'Y');        // Ÿ Ý
  set(0xFD, 0xFD, 'Y'); set(0xFF, 0xFF, 'Y');        // ý ÿ
  set(0xC0, 0xC5, 'A'); set(0xE0, 0xE5, 'A');        // À..Å à..å
  set(0xC7, 0xC7, 'C'); set(0xE7, 0xE7, 'C');        // Ç ç
  set(0xC8, 0xCB, 'E'); set(0xE8, 0xEB, 'E');        // È..Ë è..ë
  set(0xCC, 0xCF, 'I'); set(0xEC, 0xEF, 'I');        // Ì..Ï ì..ï
  set(0xD0, 0xD0, 'D'); set(0xF0, 0xF0, 'D');        // Ð ð
  set(0xD1, 0xD1, 'N'); set(0xF1, 0xF1, 'N');        // Ñ ñ
  set(0xD2, 0xD6, 'O'); set(0xD8, 0xD8, 'O');        // Ò..Ö Ø
  set(0xF2, 0xF6, 'O'); set(0xF8, 0xF8, 'O');        // ò..ö ø
  set(0xD9, 0xDC, 'U'); set(0xF9, 0xFC, 'U');        // Ù..Ü ù..ü
  // The ligatures and thorn have no single unaccented letter, so they fold to their own capital
  // form in the same code page.
  t[0xE6] = 0xC6;                                    // æ -> Æ
  t[0x9C] = 0x8C;                                    // œ -> Œ
  t[0xFE] = 0xDE;                                    // þ -> Þ
  return t;
}

constexpr Table make_lower() {
  // Built on the folded capitals, so this table strips accents too: 0xC9 becomes 'E' and then 'e'.
  // The ligatures and thorn are outside 'A'..'Z' and keep their capital byte, so 0xE6 ends as
  // 0xC6.
  Table t = make_upper();
  for (auto& v : t)
    if (v >= 'A' && v <= 'Z') v = static_cast<uint8_t>(v + 32);
  return t;
}

constexpr Table kNorm = make_norm();
constexpr Table kUpper7 = make_upper7();
constexpr Table kUpper = make_upper();
constexpr Table kLower = make_lower();

// Setting bit 0x20 folds the case before the range test. Callers need this test beside an XOR of
// 0x20, because pairs such as '[' (0x5B) and '{' (0x7B) also differ by exactly that bit without
// being letters.
inline bool is_ascii_letter(uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline uint8_t fold_lower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

// One code point of a zero-terminated UTF-8 text; invalid or over-long sequences read as 0,
// a bad continuation byte is left for the next call.
uint32_t next_code_point(const uint8_t*& p) {
  // The lead byte is accumulated with its marker bits still in it, and they are taken off at the
  // end in one subtraction. For C3 A9: 0xC3 x 64 + 0xA9 = 12649, and the markers amount to 0xC0 x
  // 64 + 0x80 = 12416, which leaves 233 (U+00E9).
  uint32_t c = *p++;
  if (c < 0x80) return c;
  const int n = UTF8_EXTRABYTES[c];
  // A byte from 0x80 up with no continuation count cannot start a sequence. It is consumed alone,
  // so the caller still moves forward.
  if (n == 0) return 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t b = *p;
    // The terminating zero fails this test as well, so a sequence cut short by the end of the text
    // never carries the pointer past the terminator.
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) + b;
    ++p;
  }
  c -= UTF8_EXTRA[n].offset;
  // The minimum for each length rejects values that a shorter sequence could have held.
  return c < UTF8_EXTRA[n].minimum ? 0 : c;
}

}  // namespace

// A plain array cannot be initialised from a std::array, so the macro spells out all 256 elements.
// The sources are constexpr, which makes the arrays constant-initialised: static initialisers in
// other files can already read them, whatever order those run in.
#define KES_TABLE(name, src) \
  const uint8_t name[256] = {  \
      src[0], src[1], src[2], src[3], src[4], src[5], src[6], src[7], src[8], src[9], src[10], src[11], \
      src[12], src[13], src[14], src[15], src[16], src[17], src[18], src[19], src[20], src[21], src[22], \
      src[23], src[24], src[25], src[26], src[27], src[28], src[29], src[30], src[31], src[32], src[33], \
      src[34], src[35], src[36], src[37], src[38], src[39], src[40], src[41], src[42], src[43], src[44], \
      src[45], src[46], src[47], src[48], src[49], src[50], src[51], src[52], src[53], src[54], src[55], \
      src[56], src[57], src[58], src[59], src[60], src[61], src[62], src[63], src[64], src[65], src[66], \
      src[67], src[68], src[69], src[70], src[71], src[72], src[73], src[74], src[75], src[76], src[77], \
      src[78], src[79], src[80], src[81], src[82], src[83], src[84], src[85], src[86], src[87], src[88], \
      src[89], src[90], src[91], src[92], src[93], src[94], src[95], src[96], src[97], src[98], src[99], \
      src[100], src[101], src[102], src[103], src[104], src[105], src[106], src[107], src[108], src[109], \
      src[110], src[111], src[112], src[113], src[114], src[115], src[116], src[117], src[118], src[119], \
      src[120], src[121], src[122], src[123], src[124], src[125], src[126], src[127], src[128], src[129], \
      src[130], src[131], src[132], src[133], src[134], src[135], src[136], src[137], src[138], src[139], \
      src[140], src[141], src[142], src[143], src[144], src[145], src[146], src[147], src[148], src[149], \
      src[150], src[151], src[152], src[153], src[154], src[155], src[156], src[157], src[158], src[159], \
      src[160], src[161], src[162], src[163], src[164], src[165], src[166], src[167], src[168], src[169], \
      src[170], src[171], src[172], src[173], src[174], src[175], src[176], src[177], src[178], src[179], \
      src[180], src[181], src[182], src[183], src[184], src[185], src[186], src[187], src[188], src[189], \
      src[190], src[191], src[192], src[193], src[194], src[195], src[196], src[197], src[198], src[199], \
      src[200], src[201], src[202], src[203], src[204], src[205], src[206], src[207], src[208], src[209], \
      src[210], src[211], src[212], src[213], src[214], src[215], src[216], src[217], src[218], src[219], \
      src[220], src[221], src[222], src[223], src[224], src[225], src[226], src[227], src[228], src[229], \
      src[230], src[231], src[232], src[233], src[234], src[235], src[236], src[237], src[238], src[239], \
      src[240], src[241], src[242], src[243], src[244], src[245], src[246], src[247], src[248], src[249], \
      src[250], src[251], src[252], src[253], src[254], src[255]}
KES_TABLE(NormToNorm, kNorm);
KES_TABLE(NormToUpperAnsi7, kUpper7);
KES_TABLE(NormToUpper, kUpper);
KES_TABLE(NormToLower, kLower);
#undef KES_TABLE

// ---------------------------------------------------------------------------------------------
// Case conversion and trimming

RawUTF8 Trim(const RawUTF8& S) {
  // The bounds close in on the half-open range [b, e). Everything up to the space counts as blank,
  // control characters included; the unsigned cast keeps bytes from 0x80 up from looking negative
  // and being trimmed. A text of blanks only ends with b == e and gives an empty result.
  size_t b = 0, e = S.size();
  while (b < e && static_cast<uint8_t>(S[b]) <= ' ') ++b;
  while (e > b && static_cast<uint8_t>(S[e - 1]) <= ' ') --e;
  if (b == 0 && e == S.size()) return S;
  return S.substr(b, e - b);
}

RawUTF8 TrimLeftLowerCaseShort(const std::string* V) {
  if (V == nullptr) return {};
  size_t i = 0;
  while (i < V->size() && (*V)[i] >= 'a' && (*V)[i] <= 'z') ++i;
  // A text made only of lower-case letters comes back whole instead of empty. With a prefix,
  // "abcName" gives "Name".
  if (i == 0 || i == V->size()) return *V;
  return V->substr(i);
}

void UpperCaseCopy(const char* Text, ptrdiff_t Len, RawUTF8& result) {
  // A null text or a length of zero or less still overwrites result, so no earlier content is left
  // in it.
  if (Text == nullptr || Len <= 0) {
    result.clear();
    return;
  }
  result.assign(Text, static_cast<size_t>(Len));
  for (char& c : result) c = static_cast<char>(kUpper7[static_cast<uint8_t>(c)]);
}

void UpperCaseSelf(RawUTF8& S) {
  for (char& c : S) c = static_cast<char>(kUpper7[static_cast<uint8_t>(c)]);
}

void LowerCaseSelf(RawUTF8& S) {
  for (char& c : S)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
}

// Writes no terminator: the result is the position after the last byte, where the caller ends the
// text or appends more. dest needs room for min(sourceLen, 248) bytes, and anything longer is cut
// without notice.
char* UpperCopy255BufPas(char* dest, const char* source, ptrdiff_t sourceLen) {
  if (sourceLen <= 0) return dest;
  // Most bytes one copy takes.
  constexpr ptrdiff_t kMaxCopy = 248;
  const ptrdiff_t n = std::min(sourceLen, kMaxCopy);
  for (ptrdiff_t i = 0; i < n; ++i) dest[i] = static_cast<char>(kUpper7[static_cast<uint8_t>(source[i])]);
  return dest + n;
}

char* UpperCopy255W(char* dest, const char16_t* source, ptrdiff_t L) {
  if (source == nullptr || L <= 0) return dest;
  // Most code units one copy takes.
  constexpr ptrdiff_t kMaxUnits = 250;
  L = std::min(L, kMaxUnits);
  for (ptrdiff_t i = 0; i < L; ++i) {
    // One byte comes out for each code unit, so the output length equals the clamped L. A
    // surrogate pair therefore becomes two '?'. Like the byte version, no terminator is written.
    const char16_t c = source[i];
    *dest++ = c > 254 ? '?' : static_cast<char>(kUpper7[c]);
  }
  return dest;
}

char* UpperCopy255W(char* dest, const WideString& source) {
  return UpperCopy255W(dest, source.data(), static_cast<ptrdiff_t>(source.size()));
}

// ---------------------------------------------------------------------------------------------
// Length and comparison

size_t StrLenW(const char16_t* S) {
  // Null counts as an empty text. The result is in 16-bit code units, not bytes or characters.
  if (S == nullptr) return 0;
  size_t n = 0;
  while (S[n] != 0) ++n;
  return n;
}

size_t StrLenPas(const void* S) {
  if (S == nullptr) return 0;
  return std::strlen(static_cast<const char*>(S));
}

int StrCompFast(const char* Str1, const char* Str2) {
  // Identical pointers, two nulls included, are equal without being read. A single null sorts
  // before everything, even before an empty text; the binary search below depends on that when it
  // looks for null.
  if (Str1 == Str2) return 0;
  if (Str1 == nullptr) return -1;
  if (Str2 == nullptr) return 1;
  auto a = reinterpret_cast<const uint8_t*>(Str1);
  auto b = reinterpret_cast<const uint8_t*>(Str2);
  // Testing one side for zero is enough, because the loop goes on only while both bytes are equal.
  // A prefix sorts first: "ab" against "abc" ends at 0 - 99 = -99. Only the sign of the result has
  // a meaning.
  while (*a == *b && *a != 0) {
    ++a;
    ++b;
  }
  return static_cast<int>(*a) - static_cast<int>(*b);
}

int StrIComp(const char* Str1, const char* Str2) {
  if (Str1 == Str2) return 0;
  if (Str1 == nullptr) return -1;
  if (Str2 == nullptr) return 1;
  auto a = reinterpret_cast<const uint8_t*>(Str1);
  auto b = reinterpret_cast<const uint8_t*>(Str2);
  for (;; ++a, ++b) {
    const uint8_t c1 = *a, c2 = *b;
    if (c1 != c2) {
      // Bytes that differ only in the case bit of a letter fall through to the next pair. Other
      // differences are ordered by lower case, which puts '_' (95) before 'A' (folded to 97).
      // AnsiICompW folds to upper case and orders these two the other way round, so an array
      // sorted with one comparer must not be searched with the other.
      if ((c1 ^ c2) != 0x20 || !is_ascii_letter(c1)) return fold_lower(c1) - fold_lower(c2);
    } else if (c1 == 0) {
      return 0;
    }
  }
}

int AnsiICompW(const char16_t* u1, const char16_t* u2) {
  if (u1 == u2) return 0;
  if (u1 == nullptr) return -1;
  if (u2 == nullptr) return 1;
  for (;; ++u1, ++u2) {
    const uint32_t c1 = *u1, c2 = *u2;
    if (c1 != c2) {
      // The table covers 256 entries, so a pair with a larger unit is ordered by its raw values.
      // Folding below that is ASCII only, which keeps accented letters of different case apart.
      if (c1 > 255 || c2 > 255) return static_cast<int>(c1) - static_cast<int>(c2);
      const int d = kUpper7[c1] - kUpper7[c2];
      if (d != 0) return d;
    }
    // Only zero folds to zero, so when c1 is zero at this point both texts have ended.
    if (c1 == 0) return 0;
  }
}

int UTF8IComp(const char* u1, const char* u2) {
  if (u1 == u2) return 0;
  if (u1 == nullptr) return -1;
  if (u2 == nullptr) return 1;
  auto a = reinterpret_cast<const uint8_t*>(u1);
  auto b = reinterpret_cast<const uint8_t*>(u2);
  for (;;) {
    // The end of each text is tested before decoding, because next_code_point would otherwise read
    // the terminator and step past it.
    if (*a == 0) return *b == 0 ? 0 : -1;
    uint32_t c1 = next_code_point(a);
    // Folding applies to the decoded code point, not to the bytes, so U+00E9 and a plain 'e' both
    // become 'E' and compare equal. Code points from 256 up are compared as they are, so U+0153
    // and U+0152 stay different.
    if (c1 < 256) c1 = kUpper[c1];
    if (*b == 0) return static_cast<int>(c1);
    uint32_t c2 = next_code_point(b);
    if (c2 < 256) c2 = kUpper[c2];
    const int d = static_cast<int>(c1) - static_cast<int>(c2);
    if (d != 0) return d;
  }
}

bool IdemPChar(const char* p, const char* up) {
  if (p == nullptr) return false;
  if (up == nullptr) return true;
  // Only p is folded, so up must already be in ASCII capitals: a lower-case letter in it can never
  // match. If p ends first, its zero differs from the current character of up and the loop stops
  // there. "select *" matches "SELECT".
  for (; *up != 0; ++p, ++up)
    if (kUpper7[static_cast<uint8_t>(*p)] != static_cast<uint8_t>(*up)) return false;
  return true;
}

int IdemPCharArray(const char* p, std::span<const char* const> upArray) {
  // A non-empty p guarantees that p[1] can be read, if only as the terminator.
  if (p == nullptr || p[0] == 0) return -1;
  const uint8_t f0 = kUpper7[static_cast<uint8_t>(p[0])];
  const uint8_t f1 = kUpper7[static_cast<uint8_t>(p[1])];
  for (size_t i = 0; i < upArray.size(); ++i) {
    const char* up = upArray[i];
    // Comparing two characters first rejects most entries cheaply. Each entry must hold at least
    // two characters, since the rest is read from up + 2. A one-character p has f1 = 0 and fails
    // here, so p + 2 is never read beyond its end. The first match wins, so a longer keyword must
    // come before its own prefix.
    if (static_cast<uint8_t>(up[0]) == f0 && static_cast<uint8_t>(up[1]) == f1 && IdemPChar(p + 2, up + 2))
      return static_cast<int>(i);
  }
  return -1;
}

int IdemPCharArray(const char* p, std::initializer_list<const char*> upArray) {
  // The span only borrows the list's array, which lives until the caller's full expression ends;
  // the index returned keeps no reference to it.
  return IdemPCharArray(p, std::span<const char* const>(upArray.begin(), upArray.size()));
}

bool IdemPropNameUSameLen(const char* P1, const char* P2, ptrdiff_t P1P2Len) {
  for (ptrdiff_t i = 0; i < P1P2Len; ++i) {
    const uint8_t x = static_cast<uint8_t>(P1[i]), y = static_cast<uint8_t>(P2[i]);
    if (x == y) continue;
    // Mismatches are forgiven only for the two cases of one ASCII letter. The length is trusted as
    // given: neither text is checked for a terminator, and a length of zero or less answers true.
    if ((x ^ y) != 0x20 || !is_ascii_letter(x)) return false;
  }
  return true;
}

bool IdemPropNameU(const RawUTF8& P1, const RawUTF8& P2) {
  // ASCII folding never changes a length, so different sizes settle the answer without reading the
  // texts.
  if (P1.size() != P2.size()) return false;
  return IdemPropNameUSameLen(P1.data(), P2.data(), static_cast<ptrdiff_t>(P1.size()));
}

// ---------------------------------------------------------------------------------------------
// Search

ptrdiff_t PosEx(const RawUTF8& SubStr, const RawUTF8& S, size_t Offset) {
  // Offset and the result are 1-based, which leaves 0 free to mean "not found". The size test also
  // protects the unsigned subtraction on the next line from wrapping.
  if (SubStr.empty() || S.empty() || Offset == 0 || SubStr.size() > S.size()) return 0;
  const size_t last = S.size() - SubStr.size();  // last 0-based start
  size_t i = Offset - 1;
  if (i > last) return 0;
  const char first = SubStr[0];
  while (i <= last) {
    // memchr covers only starts from which the whole of SubStr still fits. For "lo" in "hello",
    // last is 3: the 'l' at index 2 fails on its second character, the one at index 3 matches, and
    // the result is 4.
    const void* hit = std::memchr(S.data() + i, first, last - i + 1);
    if (hit == nullptr) return 0;
    i = static_cast<size_t>(static_cast<const char*>(hit) - S.data());
    if (std::memcmp(S.data() + i + 1, SubStr.data() + 1, SubStr.size() - 1) == 0)
      return static_cast<ptrdiff_t>(i + 1);
    ++i;
  }
  return 0;
}

const uint32_t* IntegerScan(const uint32_t* P, ptrdiff_t Count, uint32_t Value) {
  if (P == nullptr) return nullptr;
  for (ptrdiff_t i = 0; i < Count; ++i)
    if (P[i] == Value) return P + i;
  return nullptr;
}

ptrdiff_t IntegerScanIndex(const uint32_t* P, ptrdiff_t Count, uint32_t Value) {
  const uint32_t* r = IntegerScan(P, Count, Value);
  // The pointer difference is already in elements, not bytes.
  return r ? r - P : -1;
}

bool IntegerScanExists(const uint32_t* P, ptrdiff_t Count, uint32_t Value) {
  return IntegerScan(P, Count, Value) != nullptr;
}

ptrdiff_t FindRawUTF8(const RawUTF8* Values, const RawUTF8& Value, ptrdiff_t ValuesCount, bool CaseSensitive) {
  if (Values == nullptr) return -1;
  for (ptrdiff_t i = 0; i < ValuesCount; ++i) {
    const RawUTF8& v = Values[i];
    // Sizes are compared first, which is cheap and valid for both modes. The case-insensitive
    // comparison then works on zero-terminated texts, so it ignores whatever follows an embedded
    // zero.
    if (v.size() != Value.size()) continue;
    if (CaseSensitive ? v == Value : StrIComp(v.c_str(), Value.c_str()) == 0) return i;
  }
  return -1;
}

bool AddRawUTF8(std::vector<RawUTF8>& Values, const RawUTF8& Value, bool NoDuplicates, bool CaseSensitive) {
  // The duplicate check scans the whole list, so filling a long list this way takes quadratic
  // time. False means that the value was already there and nothing was added.
  if (NoDuplicates &&
      FindRawUTF8(Values.data(), Value, static_cast<ptrdiff_t>(Values.size()), CaseSensitive) >= 0)
    return false;
  Values.push_back(Value);
  return true;
}

bool IsZero(const void* P, ptrdiff_t Length) {
  auto p = static_cast<const uint8_t*>(P);
  for (ptrdiff_t i = 0; i < Length; ++i)
    if (p[i] != 0) return false;
  // An empty range, or a negative length, counts as zero.
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sorted arrays

ptrdiff_t FastFindPUTF8CharSorted(const char* const* P, ptrdiff_t R, const char* Value, TUTF8Compare Compare) {
  // R is the index of the last item, not the count, so -1 stands for an empty array. The items
  // must be sorted by this same Compare. Among equal items, the one returned is whichever the
  // halving meets first.
  if (Compare == nullptr || P == nullptr) return -1;
  ptrdiff_t L = 0;
  while (L <= R) {
    const ptrdiff_t i = (L + R) >> 1;
    const int cmp = Compare(P[i], Value);
    if (cmp == 0) return i;
    if (cmp < 0)
      L = i + 1;
    else
      R = i - 1;
  }
  return -1;
}

ptrdiff_t FastFindPUTF8CharSorted(const char* const* P, ptrdiff_t R, const char* Value) {
  if (R < 0 || P == nullptr) return -1;
  // In StrCompFast's order null comes before every text, so a null entry can only be found at the
  // front.
  if (Value == nullptr) return P[0] == nullptr ? 0 : -1;
  return FastFindPUTF8CharSorted(P, R, Value, &StrCompFast);
}

void QuickSortRawUTF8(std::vector<RawUTF8>& Values, ptrdiff_t ValuesCount, std::vector<int32_t>* CoValues,
                      TUTF8Compare Compare) {
  // Sorting and any later search must agree on the comparer, so remember this fallback when
  // Compare is left null.
  if (Compare == nullptr) Compare = StrComp;
  // The count is clamped to the items present. With zero or one item, Sort receives L >= R and
  // does nothing.
  ValuesCount = std::min<ptrdiff_t>(ValuesCount, static_cast<ptrdiff_t>(Values.size()));
  struct Sorter {
    std::vector<RawUTF8>& v;
    std::vector<int32_t>* co;
    TUTF8Compare cmp;
    void Sort(ptrdiff_t L, ptrdiff_t R) {
      while (L < R) {
        ptrdiff_t I = L, J = R, P = (L + R) >> 1;
        do {
          // The pivot is a copy because the swap below may move the item at P while it is still in
          // use. In {c, a, b} the pivot is 'a' at index 1: the first swap gives {a, c, b}, and the
          // second round, on indexes 1 and 2, gives {a, b, c}.
          const RawUTF8 pivot = v[static_cast<size_t>(P)];
          while (cmp(v[static_cast<size_t>(I)].c_str(), pivot.c_str()) < 0) ++I;
          while (cmp(v[static_cast<size_t>(J)].c_str(), pivot.c_str()) > 0) --J;
          if (I <= J) {
            if (I != J) {
              std::swap(v[static_cast<size_t>(I)], v[static_cast<size_t>(J)]);
              if (co) std::swap((*co)[static_cast<size_t>(I)], (*co)[static_cast<size_t>(J)]);
            }
            // The pivot is read again from v[P] on each pass, so P has to follow its item whenever
            // a swap moves it.
            if (P == I)
              P = J;
            else if (P == J)
              P = I;
            ++I;
            --J;
          }
        } while (I <= J);
        // Recurse into the smaller part, loop on the larger one.
        if (J - L < R - I) {
          if (L < J) Sort(L, J);
          L = I;
        } else {
          if (I < R) Sort(I, R);
          R = J;
        }
      }
    }
  } s{Values, CoValues, Compare};
  // The companion values move with their texts, so the list must reach ValuesCount before the
  // first swap; added entries are zero.
  if (CoValues && static_cast<ptrdiff_t>(CoValues->size()) < ValuesCount) CoValues->resize(static_cast<size_t>(ValuesCount));
  s.Sort(0, ValuesCount - 1);
}

ptrdiff_t FastFindWordSorted(const uint16_t* P, ptrdiff_t R, uint16_t Value) {
  ptrdiff_t L = 0;
  while (L <= R) {
    const ptrdiff_t i = (L + R) >> 1;
    if (P[i] == Value) return i;
    if (P[i] < Value)
      L = i + 1;
    else
      R = i - 1;
  }
  return -1;
}

// Two answers share one number: zero or more is the index where Value should be inserted, negative
// means it is present at index -result - 1. The extra 1 separates "found at 0" (-1) from "insert
// at 0" (0).
ptrdiff_t FastLocateWordSorted(const uint16_t* P, ptrdiff_t R, uint16_t Value) {
  if (R < 0) return 0;
  ptrdiff_t L = 0, i = 0;
  do {
    i = (L + R) >> 1;
    if (P[i] == Value) return -(i + 1);
    if (P[i] < Value)
      L = i + 1;
    else
      R = i - 1;
  } while (L <= R);
  while (i >= 0 && P[i] >= Value) --i;
  // The halving may stop on either side of the gap, so the loop above steps back to the last
  // smaller item. For 25 in {10, 20, 30} it stops at i = 2, steps back to 1 and returns 2.
  return i + 1;
}

ptrdiff_t TSortedWordArray::Add(uint16_t aValue) {
  ptrdiff_t pos;
  // Values arriving in ascending order are appended without a search. This test also handles the
  // empty array, where there is no last item to compare.
  if (Count == 0 || aValue > Values[static_cast<size_t>(Count - 1)]) {
    pos = Count;
  } else {
    pos = FastLocateWordSorted(Values.data(), Count - 1, aValue);
    // A duplicate changes nothing; the negative result still tells the caller where the value is.
    if (pos < 0) return pos;
  }
  // Values.size() is the capacity and Count the number in use, so slots from Count on hold no
  // valid data. Growth must come before the shift, which writes one slot past the current items.
  if (static_cast<ptrdiff_t>(Values.size()) == Count) Values.resize(static_cast<size_t>(NextGrow(Count)));
  // The ranges overlap and move to the right, so the copy runs from the end; a forward copy would
  // overwrite items before they had moved.
  std::copy_backward(Values.begin() + pos, Values.begin() + Count, Values.begin() + Count + 1);
  Values[static_cast<size_t>(pos)] = aValue;
  ++Count;
  return pos;
}

// Growth is by fixed steps while small, then by a quarter, then by an eighth, and finally by a
// flat 16 Mi items. From zero it gives 4, 8, 12, 28. The result is larger than any non-negative
// capacity given, which TSortedWordArray::Add needs for its extra slot.
ptrdiff_t NextGrow(ptrdiff_t capacity) {
  constexpr ptrdiff_t Mi = ptrdiff_t(1) << 20;
  if (capacity <= 8) return capacity + 4;
  if (capacity <= 128) return capacity + 16;
  if (capacity < 8 * Mi) return capacity + (capacity >> 2);
  if (capacity < 128 * Mi) return capacity + (capacity >> 3);
  return capacity + 16 * Mi;
}

// ---------------------------------------------------------------------------------------------
// Dynamic-array comparers

namespace {
template <typename T>
int cmp_num(const void* A, const void* B) {
  // A and B point at the items themselves. Comparing avoids the overflow a subtraction would risk:
  // INT32_MIN - 1 does not fit an int32_t.
  const T a = *static_cast<const T*>(A), b = *static_cast<const T*>(B);
  return a < b ? -1 : a > b ? 1 : 0;
}
}  // namespace

int SortDynArrayInteger(const void* A, const void* B) { return cmp_num<int32_t>(A, B); }
int SortDynArrayCardinal(const void* A, const void* B) { return cmp_num<uint32_t>(A, B); }
// Addresses are compared as unsigned integers, which gives an order even for pointers into
// unrelated objects.
int SortDynArrayPointer(const void* A, const void* B) { return cmp_num<uintptr_t>(A, B); }
int SortDynArrayInt64(const void* A, const void* B) { return cmp_num<int64_t>(A, B); }
int SortDynArrayQWord(const void* A, const void* B) { return cmp_num<uint64_t>(A, B); }

int SortDynArrayAnsiString(const void* A, const void* B) {
  const RawUTF8& a = *static_cast<const RawUTF8*>(A);
  const RawUTF8& b = *static_cast<const RawUTF8*>(B);
  // Empty texts are settled first, because the next step looks at the first character of both.
  if (a.empty()) return b.empty() ? 0 : -1;
  if (b.empty()) return 1;
  const auto a0 = static_cast<uint8_t>(a[0]), b0 = static_cast<uint8_t>(b[0]);
  if (a0 != b0) return a0 < b0 ? -1 : 1;
  const size_t n = std::min(a.size(), b.size());
  // Starts at 1, the first bytes being equal already. The sizes bound the loop, so zero bytes
  // inside a text are compared like any other, unlike in the case-insensitive comparer below.
  for (size_t i = 1; i < n; ++i) {
    const int d = static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]);
    if (d != 0) return d;
  }
  // With a common prefix the shorter text comes first: "ab" against "abc" gives -1.
  return static_cast<int>(static_cast<ptrdiff_t>(a.size()) - static_cast<ptrdiff_t>(b.size()));
}

int SortDynArrayRawByteString(const void* A, const void* B) { return SortDynArrayAnsiString(A, B); }

int SortDynArrayAnsiStringI(const void* A, const void* B) {
  return StrIComp(static_cast<const RawUTF8*>(A)->c_str(), static_cast<const RawUTF8*>(B)->c_str());
}

int SortDynArrayDouble(const void* A, const void* B) {
  const double a = *static_cast<const double*>(A), b = *static_cast<const double*>(B);
  // Both tests are false for a NaN, which then compares equal to everything; sorted arrays need
  // items without NaN to keep a consistent order.
  return a < b ? -1 : a > b ? 1 : 0;
}

int SortDynArraySingle(const void* A, const void* B) {
  const float a = *static_cast<const float*>(A), b = *static_cast<const float*>(B);
  return a < b ? -1 : a > b ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Other text routines

const char* UnQuoteSQLStringVar(const char* P, RawUTF8& Value) {
  // Value is cleared before P is read, so P must not point into Value's own text. It stays empty
  // on every failure, since the text is collected in r and moved over only once the closing quote
  // is found.
  Value.clear();
  if (P == nullptr) return nullptr;
  // Whatever character comes first serves as the quote, so single and double quotes both work.
  const char quote = *P;
  if (quote == 0) return nullptr;
  ++P;
  RawUTF8 r;
  for (;;) {
    if (*P == 0) return nullptr;
    if (*P == quote) {
      // A doubled quote stands for one quote inside the text: 'it''s' gives it's, and the result
      // points just after the final quote. Looking at P[1] is within bounds because *P is not the
      // terminator.
      if (P[1] == quote) {
        r += quote;
        P += 2;
        continue;
      }
      Value = std::move(r);
      return P + 1;
    }
    r += *P++;
  }
}

std::string GetFileNameWithoutExt(const std::string& FileName, std::string* Extension) {
  // Only the last characters are looked at for the extension's point.
  constexpr size_t kExtScan = 18;
  constexpr size_t kMaxExt = 19;
  const size_t len = FileName.size();
  const size_t stop = len > kExtScan ? len - kExtScan : 0;
  for (size_t i = len; i > stop; --i) {
    const char c = FileName[i - 1];
    if (c == '.') {
      // The extension includes its point, and only the last point counts: "archive.tar.gz" gives
      // "archive.tar" and ".gz". A name such as ".profile" is all extension and leaves an empty
      // name.
      if (Extension) *Extension = FileName.substr(i - 1, 1 + kMaxExt);
      return FileName.substr(0, i - 1);
    }
    // A separator ends the search, so a point in a directory name is not taken for an extension:
    // "v1.2/readme" comes back whole.
    if (c == '/' || c == '\\') break;
  }
  if (Extension) Extension->clear();
  return FileName;
}

}  // namespace kes
