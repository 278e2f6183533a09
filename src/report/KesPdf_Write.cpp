// The buffered PDF writer: numbers, strings, names and hexadecimal text in the exact forms every
// PDF of the program uses, and the PDF date texts.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/Graphics.h"
#include "report/KesPdf_internal.h"
#include "textlib/KesCommons_Encoding.h"
#include "textlib/KesCommons_Numbers.h"

namespace kes {

namespace {

// Room the number forms ask for before writing (integers, padded integers, reals).
constexpr ptrdiff_t kIntRoom = 24;
// The longest int32_t with its blank is "-2147483648 ", 12 characters. The zero-padded form asks
// for this room on top of its digit count.
constexpr ptrdiff_t kPaddedRoom = 16;
constexpr ptrdiff_t kRealRoom = 32;
// Widest zero-padded number and most decimals a real is written with.
constexpr int32_t kMaxPadDigits = 64;
constexpr int kMaxDecimals = 20;
// Days from 30 December 1899 to 1 January 1970.
constexpr double kUnixDateDelta = 25569.0;

// Magnitude below which a real's two-decimal form is taken from its hundredfold in a long double;
// above, std::to_chars writes it.
constexpr double kFastRealLimit = 1e15;

// The two-decimal form of a real: fixed notation rounded to two decimals, then ".00" or one
// trailing zero dropped. Answers the text length in buf (room for any double).
//
// Every page coordinate, width and colour component goes through here. Where the long double has
// a 64-bit mantissa (x86-64), Value x 100 is exact in it (53 + 7 bits), and rounding that product
// to the nearest integer, ties to even, picks the digits std::to_chars picks for the exact binary
// value, without its general-purpose cost.
int TwoDecimals(double Value, char (&buf)[400]) {
  // Not-a-number and infinities have no PDF form: 0 keeps the file readable.
  if (!std::isfinite(Value)) Value = 0;
  // With a shorter mantissa the product by 100 would already be rounded, and a second rounding
  // could pick another digit, so such platforms use only std::to_chars below.
  if constexpr (std::numeric_limits<long double>::digits >= 64) {
    if (std::fabs(Value) < kFastRealLimit) {
      // Below the limit the product stays under 1e17, which fits the 64-bit result. Example: 0.125
      // gives 12.5, the tie goes to the even 12, and the text is "0.12".
      const auto hundredths = static_cast<uint64_t>(std::llrint(std::fabs(static_cast<long double>(Value) * 100)));
      char digits[24];
      char* end = std::to_chars(digits, digits + sizeof(digits), hundredths / 100).ptr;
      const auto cents = static_cast<unsigned>(hundredths % 100);
      // 1250 hundredths give "12.5", 1205 give "12.05" and 1200 give "12".
      if (cents != 0) {
        *end++ = '.';
        *end++ = static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) *end++ = static_cast<char>('0' + cents % 10);
      }
      int len = 0;
      // The sign comes from the value, not from the rounded digits: -0.001 gives "-0", as the
      // std::to_chars path does after its zeros are cut.
      if (std::signbit(Value)) buf[len++] = '-';
      std::memcpy(buf + len, digits, static_cast<size_t>(end - digits));
      return len + static_cast<int>(end - digits);
    }
  }
  auto r = std::to_chars(buf, buf + sizeof(buf), Value, std::chars_format::fixed, 2);
  int len = static_cast<int>(r.ptr - buf);
  // "12.00" loses three characters, point included, and "12.50" loses one; "12.05" stays whole.
  if (len >= 2 && buf[len - 1] == '0') len -= buf[len - 2] == '0' ? 3 : 1;
  return len;
}

}  // namespace

// Positions count from where the stream stands now, so a writer may start in the middle of a
// stream. Without a document the system code page decodes text.
TPdfWrite::TPdfWrite(TPdfDocument* Doc, TStream* DestStream)
    : fDestStream(DestStream),
      fDestStreamPosition(DestStream->Position()),
      fCodePage(Doc ? Doc->CodePage() : GetACP()),
      fDoc(Doc) {
  B = Tmp.data();
  BEnd = Tmp.data() + Tmp.size() - 1;
  // A loop that writes at most four bytes a turn needs one test against this mark: below it, four
  // more bytes still end before BEnd.
  BEnd4 = BEnd - 4;
}

TPdfWrite& TPdfWrite::Save() {
  const ptrdiff_t n = B - Tmp.data();
  if (n > 0) {
    // The buffer is emptied before the write, so after a failed write its bytes are gone and a
    // later Save does not send them again.
    B = Tmp.data();
    if (fDestStream->Write(Tmp.data(), n) != n) throw EStreamError("Stream write error");
    fDestStreamPosition += n;
  }
  return *this;
}

// Buffered bytes are dropped, not written. Call Save first if they are still wanted.
void TPdfWrite::Restart() {
  B = Tmp.data();
  fDestStreamPosition = fDestStream->Position();
}

TPdfWrite& TPdfWrite::Add(int32_t Value) {
  Room(kIntRoom);
  B = std::to_chars(B, BEnd, Value).ptr;
  return *this;
}

TPdfWrite& TPdfWrite::AddWithSpace(int32_t Value) {
  Room(kPaddedRoom);
  B = std::to_chars(B, BEnd, Value).ptr;
  *B++ = ' ';
  return *this;
}

// Writes the number and a blank: 1234 with 10 digits gives "0000001234 ". A number longer than
// DigitCount is written in full, so fixed-width rows hold only while values fit.
TPdfWrite& TPdfWrite::Add(int64_t Value, int32_t DigitCount) {
  DigitCount = std::clamp(DigitCount, 0, kMaxPadDigits);
  Room(kPaddedRoom + DigitCount);
  // An offset still at -1, for an object not yet written, becomes zeros instead of a minus sign
  // that would break the row.
  if (Value < 0) Value = 0;
  char digits[24];
  const int len = static_cast<int>(std::to_chars(digits, digits + sizeof(digits), Value).ptr - digits);
  for (int i = len; i < DigitCount; ++i) *B++ = '0';
  std::memcpy(B, digits, static_cast<size_t>(len));
  B += len;
  *B++ = ' ';
  return *this;
}

TPdfWrite& TPdfWrite::AddRealText(double Value) {
  char buf[400];
  const int len = TwoDecimals(Value, buf);
  // Short text is copied straight into the buffer; a long number or a nearly full buffer takes the
  // general Add, which can flush first.
  if (BEnd - B <= kRealRoom || len >= kRealRoom) return Add(std::string_view(buf, static_cast<size_t>(len)));
  std::memcpy(B, buf, static_cast<size_t>(len));
  B += len;
  return *this;
}

TPdfWrite& TPdfWrite::Add(double Value) { return AddRealText(Value); }

TPdfWrite& TPdfWrite::AddWithSpace(double Value) {
  // This cuts off rather than rounds: 0.006 gives "0 " here but "0.01" through Add. It also keeps
  // "-0" out of the operands.
  if (std::fabs(Value) < 0.01) return Add("0 ");
  return AddRealText(Value).Add(' ');
}

// Unlike the two-decimal form, trailing zeros stay: 1.5 with 4 decimals gives "1.5000 ". The
// largest double with 20 decimals takes about 331 characters, so buf holds it and the blank.
TPdfWrite& TPdfWrite::AddWithSpace(double Value, int Decimals) {
  char buf[400];
  if (!std::isfinite(Value)) Value = 0;
  const auto r = std::to_chars(buf, buf + sizeof(buf) - 1, Value, std::chars_format::fixed,
                               std::clamp(Decimals, 0, kMaxDecimals));
  *r.ptr = ' ';
  return Add(std::string_view(buf, static_cast<size_t>(r.ptr - buf + 1)));
}

TPdfWrite& TPdfWrite::Add(const void* Data, ptrdiff_t Count) {
  if (Count <= 0) return *this;
  if (Count < BEnd - B) {
    std::memcpy(B, Data, static_cast<size_t>(Count));
    B += Count;
  } else {
    // What is buffered must reach the stream before this block, or the bytes would change order.
    // The block then bypasses the buffer, whatever its size.
    Save();
    if (fDestStream->Write(Data, Count) != Count) throw EStreamError("Stream write error");
    fDestStreamPosition += Count;
  }
  return *this;
}

TPdfWrite& TPdfWrite::Add(std::string_view Text) { return Add(Text.data(), static_cast<ptrdiff_t>(Text.size())); }

// Only the low 16 bits are written: 0x41 gives "0041".
TPdfWrite& TPdfWrite::AddHex4(uint32_t Value) {
  Room(4);
  for (int shift = 12; shift >= 0; shift -= 4) *B++ = HexChars[(Value >> shift) & 15];
  return *this;
}

TPdfWrite& TPdfWrite::AddToUnicodeHex(const AnsiString& Text) {
  const KesUnicode w = ToWideChar(Text);
  return AddUnicodeHex(w.data(), static_cast<ptrdiff_t>(w.size()));
}

// A character outside the basic plane arrives as two surrogates and gives eight digits. The angle
// brackets are left to the caller.
TPdfWrite& TPdfWrite::AddUnicodeHex(const char16_t* PW, ptrdiff_t WideCharCount) {
  for (ptrdiff_t i = 0; i < WideCharCount; ++i) {
    if (B >= BEnd4) Save();
    const uint32_t u = PW[i];
    for (int shift = 12; shift >= 0; shift -= 4) *B++ = HexChars[(u >> shift) & 15];
  }
  return *this;
}

TPdfWrite& TPdfWrite::AddEscapeContent(const RawByteString& Text) {
  TPdfEncryption* e = fDoc != nullptr ? fDoc->Encryption() : nullptr;
  if (e == nullptr || Text.empty()) return AddEscape(Text.data(), static_cast<ptrdiff_t>(Text.size()));
  std::string enciphered(Text.size(), '\0');
  // Enciphering comes before escaping, since the cipher can yield parentheses, backslashes or
  // control bytes. The key follows the document's current object number, which must be set before
  // this call.
  e->EncodeBuffer(Text.data(), enciphered.data(), Text.size());
  return AddEscape(enciphered.data(), static_cast<ptrdiff_t>(enciphered.size()));
}

TPdfWrite& TPdfWrite::AddHexContent(const RawByteString& Bytes) {
  TPdfEncryption* e = fDoc != nullptr ? fDoc->Encryption() : nullptr;
  std::string enciphered;
  const RawByteString* src = &Bytes;
  if (e != nullptr && !Bytes.empty()) {
    enciphered.resize(Bytes.size());
    e->EncodeBuffer(Bytes.data(), enciphered.data(), Bytes.size());
    // The raw bytes are enciphered, not their hexadecimal digits; a reader decodes the digits
    // first and deciphers afterwards.
    src = &enciphered;
  }
  Add('<');
  for (char c : *src) {
    if (B >= BEnd4) Save();
    *B++ = HexChars[static_cast<uint8_t>(c) >> 4];
    *B++ = HexChars[static_cast<uint8_t>(c) & 15];
  }
  return Add('>');
}

TPdfWrite& TPdfWrite::AddEscape(const void* Text, ptrdiff_t Count) {
  const auto* p = static_cast<const uint8_t*>(Text);
  for (ptrdiff_t i = 0; i < Count; ++i) {
    if (B >= BEnd4) Save();
    const uint8_t c = p[i];
    switch (c) {
      // Three octal digits are needed: with fewer, a digit following in the text would be read as
      // part of the escape.
      case 0: std::memcpy(B, "\\000", 4); B += 4; break;
      case 8: *B++ = '\\'; *B++ = 'b'; break;
      case 9: *B++ = '\\'; *B++ = 't'; break;
      case 10: *B++ = '\\'; *B++ = 'n'; break;
      case 12: *B++ = '\\'; *B++ = 'f'; break;
      // A bare carriage return inside a PDF string is read back as a line feed, which would
      // corrupt enciphered bytes above all.
      case 13: *B++ = '\\'; *B++ = 'r'; break;
      case '(': case ')': case '\\': *B++ = '\\'; *B++ = static_cast<char>(c); break;
      default: *B++ = static_cast<char>(c);
    }
  }
  return *this;
}

// "A B" becomes "A#20B". The leading slash is not written here, and a slash in Text is escaped.
TPdfWrite& TPdfWrite::AddEscapeName(std::string_view Text) {
  for (const char ch : Text) {
    if (B >= BEnd4) Save();
    const uint8_t c = static_cast<uint8_t>(ch);
    // A blank or a NUL would end the name: they are escaped with the delimiters.
    if (c <= 32 || c >= 127 || std::strchr("#%()/<>[]{}", c) != nullptr) {
      *B++ = '#';
      *B++ = HexChars[c >> 4];
      *B++ = HexChars[c & 15];
    } else {
      *B++ = static_cast<char>(c);
    }
  }
  return *this;
}

TPdfWrite& TPdfWrite::AddColorStr(int32_t Color) {
  uint32_t c = static_cast<uint32_t>(Color);
  // A negative value is a system colour, turned into plain components first. Red is the lowest
  // byte: 0x0080FF gives "1 0.5 0 ".
  if (Color < 0) c = platform::ColorToRGB(c);
  return AddWithSpace((c & 0xFF) / 255.0).AddWithSpace(((c >> 8) & 0xFF) / 255.0).AddWithSpace(((c >> 16) & 0xFF) / 255.0);
}

// Source pixels hold blue, green, red and are written red first. PInc is the distance between
// pixels, so with 4 the fourth byte is skipped.
TPdfWrite& TPdfWrite::AddRGB(const void* P, ptrdiff_t PInc, ptrdiff_t Count) {
  const auto* p = static_cast<const char*>(P);
  for (ptrdiff_t i = 0; i < Count; ++i, p += PInc) {
    if (B >= BEnd4) Save();
    *B++ = p[2];
    *B++ = p[1];
    *B++ = p[0];
  }
  return *this;
}

TPdfWrite& TPdfWrite::AddIso8601(TDateTime DateTime) { return Add(DateTimeToIso8601(DateTime, true, 'T', false)); }

// Most significant byte first: 0x1234 in 3 bytes gives 00 12 34. Higher bytes are dropped without
// notice, so the width must fit the value; -1 fills any width with FF.
TPdfWrite& TPdfWrite::AddIntegerBin(int64_t Value, int ByteSize) {
  Room(ByteSize);
  for (int i = ByteSize - 1; i >= 0; --i) *B++ = static_cast<char>((Value >> (8 * i)) & 0xFF);
  return *this;
}

KesUnicode TPdfWrite::ToWideChar(const AnsiString& Text) const {
  KesUnicode result(Text.size() + 1, u'\0');
  char16_t* end = TKesAnsiConvert::Engine(fCodePage)->AnsiBufferToUnicode(result.data(), Text.data(), Text.size(), true);
  // The text was given one unit per byte and one spare; it is cut to where the conversion stopped.
  result.resize(static_cast<size_t>(end - result.data()));
  return result;
}

RawByteString TPdfWrite::ToPDFString() {
  // Nothing has reached the stream yet, so the buffer is the whole text. Otherwise the stream is
  // read back from its start, including bytes that were there before this writer.
  if (fDestStreamPosition == 0) return RawByteString(Tmp.data(), static_cast<size_t>(B - Tmp.data()));
  Save();
  RawByteString result(static_cast<size_t>(fDestStreamPosition), '\0');
  fDestStream->Seek(0, soBeginning);
  fDestStream->Read(result.data(), static_cast<ptrdiff_t>(result.size()));
  return result;
}

// ---------------------------------------------------------------- dates

RawUTF8 _DateTimeToPdfDate(TDateTime ADate) {
  // Rounding once to whole milliseconds keeps day and time consistent: 1.5 gives day 1 and
  // 43200000 ms, noon. Dates before day 0 become day 0, and fractions of a second are dropped
  // below.
  int64_t ms = std::llround(ADate * kMSecsPerDay);
  if (ms < 0) ms = 0;
  TKesSystemTime t;
  t.FromDate(static_cast<double>(ms / kMSecsPerDay));
  t.FromMS(static_cast<uint32_t>(ms % kMSecsPerDay));
  char buf[24];
  char* p = buf;
  *p++ = 'D';
  *p++ = ':';
  p = DateToIso8601PChar(p, false, t.Year, t.Month, t.Day);
  p = TimeToIso8601PChar(p, false, t.Hour, t.Minute, t.Second, 0, 0, false);
  *p++ = 'Z';
  return RawUTF8(buf, static_cast<size_t>(p - buf));
}

// Reads 14 digits after two characters that are not checked. Whatever follows is ignored, so a
// zone offset does not shift the result.
TDateTime _PdfDateToDateTime(const RawUTF8& AText) {
  auto fail = [] { return EConvertError("Invalid argument to date encode"); };
  if (AText.size() <= 15) throw fail();
  uint32_t v[6];
  const int width[6] = {4, 2, 2, 2, 2, 2};
  size_t pos = 2;
  for (int i = 0; i < 6; ++i) {
    v[i] = 0;
    for (int k = 0; k < width[i]; ++k, ++pos) {
      const char c = AText[pos];
      if (c < '0' || c > '9') throw fail();
      v[i] = v[i] * 10 + static_cast<uint32_t>(c - '0');
    }
  }
  static const uint8_t days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes the table, so the order of these conditions matters. The
  // table allows 29 February; the leap year test then refuses it in other years.
  if (v[0] == 0 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > days[v[1] - 1] ||
      (v[1] == 2 && v[2] == 29 && !IsLeapYear(v[0])) || v[3] >= 24 || v[4] >= 60 || v[5] >= 60)
    throw fail();
  // The time is a fraction of the day: 18:00:00 is 64800 seconds and adds 0.75.
  return EncodeDateKes(v[0], v[1], v[2]) + (v[3] * 3600 + v[4] * 60 + v[5]) / 86400.0;
}

bool _HasMultiByteString(const AnsiString& Value) {
  (void)Value;
  return false;  // the system code page is single-byte
}

RawUTF8 UInt32ToPDFString(uint32_t Value) { return std::to_string(Value); }

// Half a day after the Unix epoch gives 0.5 + 25569 = 25569.5.
TDateTime NowUTC() { return static_cast<double>(UnixMSTimeUTCFast()) / kMSecsPerDay + kUnixDateDelta; }

}  // namespace kes
