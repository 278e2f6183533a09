// The buffered UTF-8 text writer and its JSON output.
#include "textlib/KesCommons_TextWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "textlib/KesCommons_Encoding.h"
#include "textlib/KesCommons_JsonRead.h"
#include "textlib/KesCommons_Lists.h"
#include "textlib/KesCommons_RawUTF8List.h"
#include "textlib/KesCommons_RecordSave.h"
#include "textlib/KesCommons_Tables.h"

namespace kes {

// Builds UTF-8 text and JSON in a memory buffer that is emptied into a stream whenever it fills
// up. The Add methods turn numbers, dates, text of other encodings, variants and typed values into
// characters; text goes through one of three runs (unchanged, JSON-escaped or kept on one line)
// that copy in chunks and flush between them. B, BEnd and fTempBuf are shared by all of them, and
// a flush may replace the buffer, so a pointer into it must not be kept across one. FlushFinal has
// to run before the stream is read directly; SetText does that itself and can also reformat the
// JSON. The echo writer collects finished lines for callbacks.
bool DefaultTextWriterTrimEnum = false;
// Asked before the standard output of a typed value. True means that the hook has written the
// whole value; after false the standard form follows, so the hook must not have written anything
// then.
TTextWriterCustomTypedJSON TextWriterCustomTypedJSON = nullptr;
TTextWriterCustomDynArrayJSON TextWriterCustomDynArrayJSON = nullptr;

namespace {

// The UTF-8 form of U+FFFD, written for every invalid sequence.
constexpr char kReplacementUTF8[3] = {'\xEF', '\xBF', '\xBD'};

// Most levels of by-reference variants followed before AddVariant gives up.
constexpr int kMaxVariantRefDepth = 16;

// The longest shortest-form text of a double or float (sign, 17 digits, point, exponent).
constexpr int kMaxFloatText = 32;
// Room for a double in fixed notation: 309 integer digits, or 324 decimals of a denormal.
constexpr int kMaxFixedFloatText = 400;

struct TCustomVariantWriter {
  uint16_t VType;
  TTextWriterVariantJSON Writer;
};
// A local static is built on the first call, so a registration made during static initialisation
// finds the list ready.
std::vector<TCustomVariantWriter>& CustomVariantWriters() {
  static std::vector<TCustomVariantWriter> writers;
  return writers;
}

// The length of the valid UTF-8 sequence at P (P < E, *P >= 0x80), or, negated, the length of
// its longest valid beginning (at least 1) to replace by one U+FFFD: the "maximal subpart"
// practice of the Unicode standard (chapter 3, U+FFFD substitution).
inline int Utf8SequenceLength(const uint8_t* P, const uint8_t* E) {
  const uint8_t c = P[0];
  int n;
  uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;        // over-long forms
    else if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;        // over-long forms
    else if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return -1;
  }
  // A wrong second byte gives -1: only the first byte is replaced and the second is read again as
  // a new start. The surrogate ED A0 80 thus fails at each byte and becomes three U+FFFD.
  if (E - P < 2 || P[1] < lo || P[1] > hi) return -1;
  // E2 82 followed by 'A' stops at k = 2 and answers -2, so both bytes make one U+FFFD and the 'A'
  // survives. E - P is tested first, so a sequence cut by the end of the text is not read beyond
  // it.
  for (int k = 2; k < n; ++k)
    if (E - P <= k || P[k] < 0x80 || P[k] > 0xBF) return -k;
  return n;
}

// Encodes the code point at S (one unit or a surrogate pair; an unpaired surrogate gives
// U+FFFD), moves S past it and answers the bytes written to D (1 to 4).
inline int Utf16ToUtf8(char* D, const char16_t*& S, const char16_t* E) {
  uint32_t c = *S++;
  if (c < 0x80) {
    *D = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    D[0] = static_cast<char>(0xC0 | (c >> 6));
    D[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c >= 0xD800 && c <= 0xDFFF) {
    // S is already past the high surrogate and moves on only when a low one follows; otherwise the
    // next unit stays to be encoded by itself. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600, written as F0 9F 98 80.
    if (c <= 0xDBFF && S < E && *S >= 0xDC00 && *S <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(*S++) - 0xDC00);
      D[0] = static_cast<char>(0xF0 | (c >> 18));
      D[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      D[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      D[3] = static_cast<char>(0x80 | (c & 0x3F));
      return 4;
    }
    c = 0xFFFD;
  }
  D[0] = static_cast<char>(0xE0 | (c >> 12));
  D[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  D[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}

// True when one of the eight bytes of w is below 32, at or above 128, a double quote or a
// backslash: the bytes a JSON string cannot take as they are, or UTF-8 to check.
inline bool NeedsEscapeOrCheck(uint64_t w) {
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  const auto hasZeroByte = [](uint64_t v) { return (v - ones) & ~v & highs; };
  // Subtracting 32 from a byte below 32 sets its top bit: 0x0A becomes 0xEA and is caught, 'A'
  // becomes 0x21 and passes. A borrow can only start at a byte that is itself a hit, so it may
  // mark a neighbour too but does not change the yes or no answer.
  const uint64_t below32 = (w - ones * 0x20) & ~w & highs;
  return ((w & highs) | below32 | hasZeroByte(w ^ (ones * '"')) | hasZeroByte(w ^ (ones * '\\'))) != 0;
}

inline bool IsBareNameFirst(uint8_t c) { return (JSON_CHARS[c] & jcJsonIdentifierFirstChar) != 0; }
inline bool IsBareName(uint8_t c) { return (JSON_CHARS[c] & jcJsonIdentifier) != 0; }

// True when the name may be written without quotes in the extended syntax.
bool BareNameValid(const char* P, ptrdiff_t Len) {
  // A leading digit passes, and '$' passes in first place only: $a and 1a may stand bare, a$ and
  // the empty name may not.
  if (Len <= 0 || !IsBareNameFirst(static_cast<uint8_t>(P[0]))) return false;
  for (ptrdiff_t i = 1; i < Len; ++i)
    if (!IsBareName(static_cast<uint8_t>(P[i]))) return false;
  return true;
}

inline const char* SkipBlanks(const char* P) {
  while (*P != 0 && static_cast<uint8_t>(*P) <= ' ') ++P;
  return P;
}

}  // namespace

// Keeps one entry per VType: a second registration replaces the writer and nullptr removes it. The
// loop returns right after erase, as the iterator is no longer valid then. AddVariant looks here
// only for types from varFirstCustom upwards.
void RegisterTextWriterVariantJSON(uint16_t VType, TTextWriterVariantJSON Writer) {
  auto& w = CustomVariantWriters();
  for (auto it = w.begin(); it != w.end(); ++it)
    if (it->VType == VType) {
      if (Writer == nullptr) w.erase(it);
      else it->Writer = Writer;
      return;
    }
  if (Writer != nullptr) w.push_back({VType, Writer});
}

TTextWriterVariantJSON TextWriterVariantJSON(uint16_t VType) {
  for (const auto& c : CustomVariantWriters())
    if (c.VType == VType) return c.Writer;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Creation, buffer and stream

TTextWriter::TTextWriter(TStream* aStream, int aBufSize) {
  SetStream(aStream);
  SetBuffer(nullptr, std::max(aBufSize, kTextWriterMinBufSize));
}

TTextWriter::TTextWriter(TStream* aStream, char* aBuf, int aBufSize) {
  SetStream(aStream);
  SetBuffer(aBuf, aBufSize);
}

// Does not flush: text still in the buffer is lost unless FlushFinal or SetText ran before. Stream
// and buffer are deleted only when the option flags say that the writer owns them.
TTextWriter::~TTextWriter() {
  if ((fCustomOptions & twoStreamIsOwned) != 0) delete fStream;
  if ((fCustomOptions & twoBufferIsExternal) == 0) delete[] fTempBuf;
}

std::unique_ptr<TTextWriter> TTextWriter::CreateOwnedStream(int aBufSize) {
  auto w = std::make_unique<TTextWriter>(new TRawByteStringStream(), aBufSize);
  w->fCustomOptions |= twoStreamIsOwned;
  return w;
}

std::unique_ptr<TTextWriter> TTextWriter::CreateOwnedStream(char* aBuf, int aBufSize) {
  auto w = std::make_unique<TTextWriter>(new TRawByteStringStream(), aBuf, aBufSize);
  w->fCustomOptions |= twoStreamIsOwned;
  return w;
}

// A request larger than the stack buffer goes to the heap; a smaller one still gets the whole
// stack buffer. aStackBuf must outlive the writer, which keeps pointers into it.
std::unique_ptr<TTextWriter> TTextWriter::CreateOwnedStream(TTextWriterStackBuffer& aStackBuf, int aBufSize) {
  if (aBufSize > kTextWriterStackBufferSize) return CreateOwnedStream(aBufSize);
  return CreateOwnedStream(aStackBuf.buf, kTextWriterStackBufferSize);
}

std::unique_ptr<TTextWriterWithEcho> TTextWriterWithEcho::CreateOwnedStream(int aBufSize) {
  auto w = std::make_unique<TTextWriterWithEcho>(new TRawByteStringStream(), aBufSize);
  w->fCustomOptions |= twoStreamIsOwned;
  return w;
}

// Installs an empty buffer, allocated here when aBuf is nullptr. Text not yet flushed is dropped,
// so it has to be flushed before. The new block is allocated before the old one is deleted, which
// leaves the writer intact if new throws. A buffer supplied by a caller is replaced but not
// deleted.
void TTextWriter::SetBuffer(char* aBuf, int aBufSize) {
  if (aBufSize <= kTextWriterSlack)
    throw EKesException::CreateUTF8("%.SetBuffer(size=%)", {ClassName(), aBufSize});
  char* const fresh = aBuf != nullptr ? aBuf : new char[static_cast<size_t>(aBufSize)];
  if ((fCustomOptions & twoBufferIsExternal) == 0) delete[] fTempBuf;
  fTempBuf = fresh;
  fTempBufSize = aBufSize;
  if (aBuf != nullptr) fCustomOptions |= twoBufferIsExternal;
  else fCustomOptions &= static_cast<TTextWriterOptions>(~twoBufferIsExternal);
  // B stands on the last byte written, so it is one below the start when the buffer is empty and
  // the pending length is B - fTempBuf + 1. The slack behind BEnd takes steps that write several
  // bytes after one check.
  B = fTempBuf - 1;
  BEnd = fTempBuf + aBufSize - kTextWriterSlack;
  if (DefaultTextWriterTrimEnum) fCustomOptions |= twoTrimLeftEnumSets;
}

// Deletes an owned stream; the new one belongs to the caller until a flag says otherwise. Its
// position at this moment marks the start of this writer's text, so what the stream held before is
// neither counted by TextLength nor removed by CancelAll. The buffer is not flushed here.
void TTextWriter::SetStream(TStream* aStream) {
  if (fStream != nullptr && (fCustomOptions & twoStreamIsOwned) != 0) {
    delete fStream;
    fCustomOptions &= static_cast<TTextWriterOptions>(~twoStreamIsOwned);
  }
  fStream = aStream;
  fInitialStreamPosition = aStream != nullptr ? aStream->Position() : 0;
  fTotalFileSize = fInitialStreamPosition;
}

void TTextWriter::WriteToStream(const void* data, ptrdiff_t len) {
  if (fOnFlushToStream) fOnFlushToStream(static_cast<const char*>(data), len);
  if (fStream == nullptr) throw EKesException::CreateUTF8("%.WriteToStream: no stream", {ClassName()});
  // Appending straight to the string is right only if the stream stands at the end of it and at
  // the count kept here. If someone has moved the position, the stream's own Write is used.
  if (auto* s = dynamic_cast<TRawByteStringStream*>(fStream); s != nullptr && s->Position() == fTotalFileSize &&
                                                              fTotalFileSize == static_cast<int64_t>(s->DataString().size())) {
    // Appended in place: the string grows without filling its new room with zeros first, and
    // four-fold, so that less of it is copied on the way (room never written takes no memory).
    RawByteString& str = s->DataString();
    if (str.capacity() - str.size() < static_cast<size_t>(len))
      str.reserve(std::max(str.size() + static_cast<size_t>(len), 4 * str.capacity()));
    str.append(static_cast<const char*>(data), static_cast<size_t>(len));
    s->Seek(0, soEnd);
  } else {
    fStream->Write(data, len);
  }
  fTotalFileSize += len;
}

// Empties the buffer and may enlarge it: a 4096-byte buffer still under kTextWriterGrowLimit
// becomes 8192 once more than 16384 bytes have gone out. Past kTextWriterBigTotal a smaller one
// jumps to kTextWriterBigBufSize. SetBuffer frees or abandons the old block, so callers must take
// B afresh after a flush; even a caller's own buffer gives way to an allocated one.
void TTextWriter::FlushToStream() {
  const ptrdiff_t len = B - fTempBuf + 1;
  if (len > 0) WriteToStream(fTempBuf, len);
  B = fTempBuf - 1;
  if ((fCustomOptions & twoFlushToStreamNoAutoResize) != 0) return;
  const int64_t flushed = fTotalFileSize - fInitialStreamPosition;
  if (fTempBufSize < kTextWriterGrowLimit && flushed > 4 * static_cast<int64_t>(fTempBufSize))
    SetBuffer(nullptr, fTempBufSize * 2);
  else if (fTempBufSize < kTextWriterBigBufSize && flushed > kTextWriterBigTotal)
    SetBuffer(nullptr, kTextWriterBigBufSize);
}

// Switches resizing off first, since the last write has no use for a larger buffer. The flag is
// not cleared here, so later flushes keep the size as well.
void TTextWriter::FlushFinal() {
  fCustomOptions |= twoFlushToStreamNoAutoResize;
  FlushToStream();
}

// Returns what was written since fInitialStreamPosition. An owned string stream that started at 0
// gives its string away without a copy, which leaves the writer empty; in the other cases the text
// is copied and stays in the stream. A stream of unknown kind is read back and its position
// restored.
void TTextWriter::SetText(RawUTF8& result, TTextWriterJSONFormat reformat) {
  FlushFinal();
  result.clear();
  const int64_t len = fTotalFileSize - fInitialStreamPosition;
  if (len > 0) {
    if (auto* s = dynamic_cast<TRawByteStringStream*>(fStream); s != nullptr && (fCustomOptions & twoStreamIsOwned)) {
      if (fInitialStreamPosition == 0) {
        result = std::move(s->DataString());
        s->DataString().clear();
        // The four-fold growth may leave much unused room: given back where that is cheap.
        if (result.size() < kTextWriterBigBufSize && result.capacity() > 2 * result.size()) result.shrink_to_fit();
        s->Seek(0, soBeginning);
        fTotalFileSize = 0;
      } else {
        result.assign(s->DataString(), static_cast<size_t>(fInitialStreamPosition), static_cast<size_t>(len));
      }
    } else if (auto* m = dynamic_cast<TMemoryStream*>(fStream); m != nullptr) {
      result.assign(static_cast<const char*>(m->Memory()) + fInitialStreamPosition, static_cast<size_t>(len));
    } else if (fStream != nullptr) {
      const int64_t pos = fStream->Position();
      fStream->Seek(fInitialStreamPosition, soBeginning);
      result.resize(static_cast<size_t>(len));
      result.resize(static_cast<size_t>(std::max<ptrdiff_t>(0, fStream->Read(result.data(), static_cast<ptrdiff_t>(len)))));
      fStream->Seek(pos, soBeginning);
    }
  }
  if (reformat != jsonCompact && !result.empty()) {
    const RawUTF8 source = std::move(result);
    // The first text has to leave the stream before the reformatted one is written, since both go
    // through this writer. The SetText at the end passes jsonCompact, which stops the recursion
    // after one step.
    CancelAll();
    if (!AddJSONReformat(source.c_str(), reformat)) {
      // Not JSON: handed back as it was written.
      CancelAll();
      result = source;
      return;
    }
    SetText(result, jsonCompact);
  }
}

RawUTF8 TTextWriter::Text() {
  RawUTF8 result;
  SetText(result);
  return result;
}

// Takes back everything since SetStream: the buffer is emptied and the stream cut to its initial
// position, so earlier content stays. The stream is touched only if something was flushed.
void TTextWriter::CancelAll() {
  B = fTempBuf - 1;
  if (fStream != nullptr && fTotalFileSize != fInitialStreamPosition) {
    fStream->Seek(fInitialStreamPosition, soBeginning);
    fStream->SetSize(fInitialStreamPosition);
  }
  fTotalFileSize = fInitialStreamPosition;
}

// Works on the buffer alone. Add(char) flushes before it stores and not after, so a comma just
// written is still here; after an explicit flush it is out of reach.
void TTextWriter::CancelLastComma() {
  if (B >= fTempBuf && *B == ',') --B;
}

void TTextWriter::CancelLastChar() {
  if (B >= fTempBuf) --B;
}

char TTextWriter::LastChar() const { return B >= fTempBuf ? *B : '\0'; }

int64_t TTextWriter::TextLength() const { return fTotalFileSize - fInitialStreamPosition + (B - fTempBuf + 1); }

// One helper writer is created on first use and emptied on later calls. The reference is shared,
// so a caller must be done with its text before the helper is asked for again.
TTextWriter& TTextWriter::InternalJSONWriter() {
  if (!fInternalJSONWriter) fInternalJSONWriter = CreateOwnedStream();
  else fInternalJSONWriter->CancelAll();
  return *fInternalJSONWriter;
}

// ---------------------------------------------------------------------------------------------
// Characters and numbers

void TTextWriter::Add(char c) {
  if (B >= BEnd) FlushToStream();
  *++B = c;
}

void TTextWriter::Add(char c1, char c2) {
  if (BEnd - B <= 2) FlushToStream();
  B[1] = c1;
  B[2] = c2;
  B += 2;
}

void TTextWriter::AddChars(char c, int count) {
  while (count > 0) {
    if (B >= BEnd) FlushToStream();
    const int n = static_cast<int>(std::min<ptrdiff_t>(count, BEnd - B));
    std::memset(B + 1, c, static_cast<size_t>(n));
    B += n;
    count -= n;
  }
}

void TTextWriter::AddEndOfLine() {
  if ((fCustomOptions & twoEndOfLineCRLF) != 0) Add('\r', '\n');
  else Add('\n');
}

void TTextWriter::AddCRAndIndent() {
  if (B >= fTempBuf && *B == '\t') return;  // an indentation was just written
  // A level out of range writes nothing, not even the line break. Level 0 writes the break alone,
  // so two calls in a row give two breaks, while a deeper level leaves a tab that stops the second
  // call.
  if (fHumanReadableLevel < 0 || fHumanReadableLevel >= fTempBufSize) return;
  Add('\r', '\n');
  AddChars('\t', fHumanReadableLevel);
}

void TTextWriter::Add(int32_t Value) {
  // The room asked for covers the 11 characters of -2147483648, so to_chars can write straight
  // into the buffer. It answers the position after the last digit, hence the - 1 that puts B back
  // on the last byte.
  Reserve(12);
  B = std::to_chars(B + 1, B + 13, Value).ptr - 1;
}

void TTextWriter::Add(int64_t Value) {
  Reserve(21);
  B = std::to_chars(B + 1, B + 22, Value).ptr - 1;
}

void TTextWriter::AddU(uint32_t Value) {
  Reserve(11);
  B = std::to_chars(B + 1, B + 12, Value).ptr - 1;
}

void TTextWriter::AddQ(uint64_t Value) {
  Reserve(21);
  B = std::to_chars(B + 1, B + 22, Value).ptr - 1;
}

// Writes the shortest text that reads back as the same double, in fixed or exponent form. noexp
// forces the fixed form, where 1e300 takes 301 digits, so that text is built in a local buffer and
// copied in chunks. Infinities and not-a-number have no JSON number form and use the texts of
// JSON_NAN.
void TTextWriter::AddDouble(double Value, bool noexp) {
  if (!std::isfinite(Value)) {
    AddShort(JSON_NAN[std::isnan(Value) ? fnNan : Value > 0 ? fnInf : fnNegInf]);
    return;
  }
  if (Value == 0) {
    // "-0" reads back as the integer 0 in many readers: the sign needs a decimal.
    AddShort(std::signbit(Value) ? std::string_view("-0.0") : std::string_view("0"));
    return;
  }
  if (noexp) {
    char tmp[kMaxFixedFloatText];
    const char* e = std::to_chars(tmp, tmp + sizeof tmp, Value, std::chars_format::fixed).ptr;
    AddNoJSONEscape(tmp, e - tmp);
    return;
  }
  Reserve(kMaxFloatText);
  B = std::to_chars(B + 1, B + 1 + kMaxFloatText, Value).ptr - 1;
}

void TTextWriter::AddSingle(float Value, bool noexp) {
  if (!std::isfinite(Value) || Value == 0) {
    AddDouble(Value, noexp);
    return;
  }
  // The float overload of to_chars finds the shortest text among floats: 0.1f is written as 0.1,
  // whereas widening it to double first would give 0.10000000149011612.
  char tmp[kMaxFixedFloatText];
  const char* e = noexp ? std::to_chars(tmp, tmp + sizeof tmp, Value, std::chars_format::fixed).ptr
                        : std::to_chars(tmp, tmp + sizeof tmp, Value).ptr;
  AddNoJSONEscape(tmp, e - tmp);
}

void TTextWriter::Add(Extended Value, int precision, bool noexp) {
  if (precision == DOUBLE_PRECISION || !std::isfinite(Value) || Value == 0) {
    AddDouble(static_cast<double>(Value), noexp);
  } else if (precision > DOUBLE_PRECISION) {
    // The widest form: the shortest text that reads back to the same extended value.
    char tmp[6000];
    const char* e = noexp ? std::to_chars(tmp, tmp + sizeof tmp, Value, std::chars_format::fixed).ptr
                          : std::to_chars(tmp, tmp + sizeof tmp, Value).ptr;
    AddNoJSONEscape(tmp, e - tmp);
  } else {
    std::string tmp;
    AddShort(ExtendedToJSON(tmp, Value, precision, noexp));
  }
}

// Value counts ten-thousandths, so integer arithmetic is enough and nothing is rounded: -12500
// gives 1 and a rest of 2500, cut to 25 with two digits, written as -1.25. A whole amount gets no
// decimal point.
void TTextWriter::AddCurr64(int64_t Value) {
  Reserve(24);
  char* P = B + 1;
  uint64_t mag = static_cast<uint64_t>(Value);
  if (Value < 0) {
    *P++ = '-';
    // Negating as unsigned also works for the lowest int64, whose positive counterpart does not
    // fit in int64.
    mag = 0 - mag;
  }
  P = std::to_chars(P, P + 21, mag / 10000).ptr;
  uint32_t frac = static_cast<uint32_t>(mag % 10000);
  if (frac != 0) {
    *P++ = '.';
    int digits = 4;
    while (frac % 10 == 0) {
      frac /= 10;
      --digits;
    }
    // Writes from the right so that leading zeros of the fraction are kept: Value 50 leaves 5 with
    // three digits and gives 0.005.
    for (int k = digits - 1; k >= 0; --k) {
      P[k] = static_cast<char>('0' + frac % 10);
      frac /= 10;
    }
    P += digits;
  }
  B = P - 1;
}

void TTextWriter::Add(bool Value) { AddShort(BOOL_UTF8[Value ? 1 : 0]); }

void TTextWriter::Add(const TGUID& Value) {
  Reserve(kGUIDTextLen);
  B = GUIDToText(B + 1, Value) - 1;
}

// ---------------------------------------------------------------------------------------------
// Dates

void TTextWriter::AddTimeLog(int64_t Value) {
  Reserve(32);
  B += TTimeLogBits{Value}.Text(B + 1, true, 'T');
}

void TTextWriter::AddDateTime(TDateTime Value, char FirstChar, char QuoteChar, bool WithMS) {
  // Zero counts as no date. AddVariant passes no quote character and writes its own quotes around
  // the call, so a zero date becomes an empty string there.
  if (Value == 0 && QuoteChar == 0) return;
  Reserve(kIso8601MaxLen + 4);
  char* P = B + 1;
  if (QuoteChar != 0) *P++ = QuoteChar;
  if (Value != 0) {
    // The whole part is the day and the fraction the time: 45000.0 is written as a date, 0.25 as a
    // time alone (six o'clock) and 45000.25 as both.
    if (std::trunc(Value) == Value) P = DateToIso8601PChar(Value, P, true);
    else if (std::trunc(Value) == 0) P = TimeToIso8601PChar(Value, P, true, FirstChar, WithMS);
    else P += DateTimeToIso8601(P, Value, true, FirstChar, WithMS, 0);
  }
  if ((fCustomOptions & twoDateTimeWithZ) != 0) *P++ = 'Z';
  if (QuoteChar != 0) *P++ = QuoteChar;
  B = P - 1;
}

// ---------------------------------------------------------------------------------------------
// Text

void TTextWriter::AddNoJSONEscapeRun(const char* P, const char* PEnd) {
  while (P < PEnd) {
    if (B >= BEnd) FlushToStream();
    const ptrdiff_t n = std::min<ptrdiff_t>(PEnd - P, BEnd - B);
    std::memcpy(B + 1, P, static_cast<size_t>(n));
    B += n;
    P += n;
  }
}

// Works in rounds: flush if full, write through D until the input or the room ends, then set B
// once. Invalid UTF-8 becomes U+FFFD. A sequence has to be whole within one call, because the
// halves of a split one would be replaced separately.
void TTextWriter::AddJSONEscapeRun(const char* Text, const char* TextEnd) {
  const uint8_t* P = reinterpret_cast<const uint8_t*>(Text);
  const uint8_t* const E = reinterpret_cast<const uint8_t*>(TextEnd);
  while (P < E) {
    if (B >= BEnd) FlushToStream();
    char* D = B + 1;
    // Each step writes at most 6 bytes: the slack after BEnd holds them.
    char* const DEnd = BEnd + 1;
    while (P < E && D < DEnd) {
      // Eight plain ASCII characters at a time (each step may write 8 bytes: the slack holds
      // them too).
      while (E - P >= 8 && D < DEnd) {
        uint64_t w;
        std::memcpy(&w, P, 8);
        if (NeedsEscapeOrCheck(w)) break;
        std::memcpy(D, &w, 8);
        D += 8;
        P += 8;
      }
      if (P >= E || D >= DEnd) break;
      const uint8_t c = *P;
      if (c < 0x80) {
        const uint8_t esc = JSON_ESCAPE[c];
        if (esc == 0) {
          *D++ = static_cast<char>(c);
        } else if (esc <= 2) {
          // A zero byte inside the text, or a control character without a short form.
          std::memcpy(D, "\\u00", 4);
          D[4] = HexChars[c >> 4];
          D[5] = HexChars[c & 15];
          D += 6;
        } else {
          D[0] = '\\';
          D[1] = static_cast<char>(esc);
          D += 2;
        }
        ++P;
      } else {
        // A positive n copies a checked sequence; a negative one skips that many bad bytes and
        // writes one U+FFFD for them. Either way P moves on by at least one byte, so the loop
        // ends.
        const int n = Utf8SequenceLength(P, E);
        if (n > 0) {
          std::memcpy(D, P, static_cast<size_t>(n));
          D += n;
          P += n;
        } else {
          std::memcpy(D, kReplacementUTF8, 3);
          D += 3;
          P += -n;
        }
      }
    }
    B = D - 1;
  }
}

// Puts a space for each byte below 32, one for one, so the length stays the same and a CR LF pair
// becomes two spaces. The cast to unsigned keeps the UTF-8 bytes from 128 upwards from comparing
// as negative and being replaced.
void TTextWriter::AddOnSameLineRun(const char* P, const char* PEnd) {
  while (P < PEnd) {
    if (B >= BEnd) FlushToStream();
    const ptrdiff_t n = std::min<ptrdiff_t>(PEnd - P, BEnd - B);
    for (ptrdiff_t i = 0; i < n; ++i) {
      const char c = P[i];
      B[1 + i] = static_cast<uint8_t>(c) < ' ' ? ' ' : c;
    }
    B += n;
    P += n;
  }
}

void TTextWriter::Add(const char* Text, TTextWriterKind Escape) {
  if (Text != nullptr) Add(Text, static_cast<ptrdiff_t>(std::strlen(Text)), Escape);
}

void TTextWriter::Add(const char* Text, ptrdiff_t Len, TTextWriterKind Escape) {
  if (Text == nullptr || Len <= 0) return;
  switch (Escape) {
    case twNone: AddNoJSONEscapeRun(Text, Text + Len); break;
    case twJSONEscape: AddJSONEscapeRun(Text, Text + Len); break;
    case twOnSameLine: AddOnSameLineRun(Text, Text + Len); break;
  }
}

void TTextWriter::AddUTF16(const char16_t* P, ptrdiff_t Len, TTextWriterKind Escape) {
  if (P == nullptr || Len <= 0) return;
  const char16_t* const E = P + Len;
  // The text is converted in pieces through this local buffer. Its last 4 bytes stay free for the
  // longest sequence, and a piece ends between code points, which AddJSONEscapeRun depends on.
  char tmp[1024];
  while (P < E) {
    char* D = tmp;
    while (P < E && D < tmp + sizeof tmp - 4) D += Utf16ToUtf8(D, P, E);
    Add(tmp, D - tmp, Escape);
  }
}

void TTextWriter::AddW(const char16_t* Text, ptrdiff_t Len, TTextWriterKind Escape) { AddUTF16(Text, Len, Escape); }

void TTextWriter::AddAnsiString(const AnsiString& Text, TTextWriterKind Escape) {
  AddAnyAnsiBuffer(Text.data(), static_cast<ptrdiff_t>(Text.size()), Escape, kSystemCodePage);
}

void TTextWriter::AddAnyAnsiString(const RawByteString& Text, TTextWriterKind Escape, uint32_t CodePage) {
  AddAnyAnsiBuffer(Text.data(), static_cast<ptrdiff_t>(Text.size()), Escape, CodePage);
}

void TTextWriter::AddAnyAnsiBuffer(const char* Text, ptrdiff_t Len, TTextWriterKind Escape, uint32_t CodePage) {
  if (Text == nullptr || Len <= 0) return;
  TKesAnsiConvert::Engine(CodePage == 0 ? kSystemCodePage : CodePage)
      ->InternalAppendUTF8(Text, static_cast<size_t>(Len), *this, Escape);
}

void TTextWriter::InternalAddFixedAnsi(const char* Source, ptrdiff_t SourceChars, const uint16_t* AnsiToWide,
                                       TTextWriterKind Escape) {
  char tmp[1024];
  const char* const E = Source + SourceChars;
  while (Source < E) {
    char* D = tmp;
    while (Source < E && D < tmp + sizeof tmp - 4) {
      const char16_t w = static_cast<char16_t>(AnsiToWide[static_cast<uint8_t>(*Source++)]);
      const char16_t* s = &w;
      D += Utf16ToUtf8(D, s, s + 1);
    }
    Add(tmp, D - tmp, Escape);
  }
}

// A text that fits before BEnd takes one copy; a longer one goes to the run that flushes between
// chunks. Nothing is escaped, so inside JSON the caller must pass text that needs no escaping.
void TTextWriter::AddShort(std::string_view Text) {
  if (static_cast<ptrdiff_t>(Text.size()) < BEnd - B) {
    std::memcpy(B + 1, Text.data(), Text.size());
    B += Text.size();
  } else {
    AddNoJSONEscapeRun(Text.data(), Text.data() + Text.size());
  }
}

void TTextWriter::AddTrimLeftLowerCase(std::string_view Text) {
  size_t i = 0;
  while (i < Text.size() && Text[i] >= 'a' && Text[i] <= 'z') ++i;
  AddShort(i == Text.size() ? Text : Text.substr(i));
}

void TTextWriter::AddOnSameLine(const char* Text) { Add(Text, twOnSameLine); }
void TTextWriter::AddOnSameLine(const char* Text, ptrdiff_t Len) { Add(Text, Len, twOnSameLine); }
void TTextWriter::AddOnSameLineW(const char16_t* Text, ptrdiff_t Len) { AddUTF16(Text, Len, twOnSameLine); }
void TTextWriter::AddNoJSONEscape(const char* Text) { Add(Text, twNone); }
void TTextWriter::AddNoJSONEscape(const char* Text, ptrdiff_t Len) { Add(Text, Len, twNone); }
void TTextWriter::AddNoJSONEscapeW(const char16_t* Text, ptrdiff_t Len) { AddUTF16(Text, Len, twNone); }
void TTextWriter::AddJSONEscape(const char* Text) { Add(Text, twJSONEscape); }
void TTextWriter::AddJSONEscape(const char* Text, ptrdiff_t Len) { Add(Text, Len, twJSONEscape); }
void TTextWriter::AddJSONEscapeW(const char16_t* Text, ptrdiff_t Len) { AddUTF16(Text, Len, twJSONEscape); }
void TTextWriter::AddJSONEscapeString(const AnsiString& Text) { AddAnsiString(Text, twJSONEscape); }
void TTextWriter::AddJSONEscapeAnsiString(const AnsiString& Text) { AddAnsiString(Text, twJSONEscape); }

void TTextWriter::AddRawJSON(std::string_view JSON) {
  // An empty text becomes null, so that a property name written before it still gets a value.
  if (JSON.empty()) AddNull();
  else AddNoJSONEscapeRun(JSON.data(), JSON.data() + JSON.size());
}

// Writes the name and its colon. The bare form needs both twoForceJSONExtended and a name that
// BareNameValid accepts; otherwise the name is quoted and escaped. nullptr counts as an empty name
// and gives "":
void TTextWriter::AddProp(const char* PropName, ptrdiff_t PropNameLen) {
  if (PropName == nullptr) PropNameLen = 0;
  if ((fCustomOptions & twoForceJSONExtended) != 0 && BareNameValid(PropName, PropNameLen)) {
    AddNoJSONEscapeRun(PropName, PropName + PropNameLen);
    Add(':');
    return;
  }
  Add('"');
  if (PropNameLen > 0) AddJSONEscapeRun(PropName, PropName + PropNameLen);
  Add('"', ':');
}

void TTextWriter::AddClassName(const TKesObject* Instance) {
  if (Instance != nullptr) AddShort(Instance->ClassName());
}

void TTextWriter::AddInstanceName(const TKesObject* Instance, char SepChar) {
  Add('"');
  if (Instance == nullptr) AddShort("void");
  else AddShort(Instance->ClassName());
  Add('(');
  AddPointer(reinterpret_cast<uintptr_t>(Instance));
  Add(')', '"');
  if (SepChar != 0) Add(SepChar);
}

void TTextWriter::AddInstancePointer(const TKesObject* Instance, char SepChar, bool IncludePointer) {
  AddShort(Instance == nullptr ? "void" : Instance->ClassName());
  if (IncludePointer) {
    Add('(');
    AddPointer(reinterpret_cast<uintptr_t>(Instance));
    Add(')');
  }
  if (SepChar != 0) Add(SepChar);
}

// ---------------------------------------------------------------------------------------------
// Binary

void TTextWriter::AddBinToHex(const void* Bin, ptrdiff_t BinBytes) {
  const uint8_t* P = static_cast<const uint8_t*>(Bin);
  while (BinBytes > 0) {
    if (BEnd - B < 2) FlushToStream();
    const ptrdiff_t n = std::min<ptrdiff_t>(BinBytes, (BEnd - B) / 2);
    for (ptrdiff_t i = 0; i < n; ++i) std::memcpy(B + 1 + 2 * i, TwoDigitsHex[P[i]], 2);
    B += 2 * n;
    P += n;
    BinBytes -= n;
  }
}

// Walks from the last byte to the first, so a little-endian integer reads in the usual order: the
// bytes 34 12 give 1234. P keeps its place when a flush splits the work.
void TTextWriter::AddBinToHexDisplayLower(const void* Bin, ptrdiff_t BinBytes) {
  const uint8_t* P = static_cast<const uint8_t*>(Bin) + BinBytes;
  while (BinBytes > 0) {
    if (BEnd - B < 2) FlushToStream();
    const ptrdiff_t n = std::min<ptrdiff_t>(BinBytes, (BEnd - B) / 2);
    for (ptrdiff_t i = 0; i < n; ++i) std::memcpy(B + 1 + 2 * i, TwoDigitsHexLower[*--P], 2);
    B += 2 * n;
    BinBytes -= n;
  }
}

void TTextWriter::AddBinToHexDisplayQuoted(const void* Bin, ptrdiff_t BinBytes) {
  Add('"');
  AddBinToHexDisplayLower(Bin, BinBytes);
  Add('"');
}

// Drops zero bytes at the high end but keeps at least one byte: 0x12345 in eight bytes gives
// 012345, and zero gives 00, which is how AddPointer writes nullptr.
void TTextWriter::AddBinToHexDisplayMinChars(const void* Bin, ptrdiff_t BinBytes) {
  const uint8_t* P = static_cast<const uint8_t*>(Bin);
  while (BinBytes > 1 && P[BinBytes - 1] == 0) --BinBytes;
  AddBinToHexDisplayLower(Bin, BinBytes);
}

void TTextWriter::AddPointer(uintptr_t P) { AddBinToHexDisplayMinChars(&P, sizeof P); }

void TTextWriter::AddByteToHex(uint8_t Value) { Add(TwoDigitsHex[Value][0], TwoDigitsHex[Value][1]); }

// With withMagic the output is a JSON string that begins with the three bytes of
// JSON_BASE64_MAGIC_TEXT, or null for empty input. Without it the bare characters are written, and
// nothing at all for empty input.
void TTextWriter::WrBase64(const char* P, size_t Len, bool withMagic) {
  if (withMagic) {
    if (Len == 0) {
      AddNull();
      return;
    }
    Add('"');
    AddShort(std::string_view(JSON_BASE64_MAGIC_TEXT, 3));
  }
  while (Len >= 3) {
    if (BEnd - B < 4) FlushToStream();
    // Takes only whole groups of 3 bytes, each giving 4 characters, so no padding appears before
    // the end of the data even when a flush splits it.
    const size_t groups = std::min<size_t>(Len / 3, static_cast<size_t>(BEnd - B) / 4);
    Base64EncodeMain(B + 1, P, static_cast<uint32_t>(groups * 3));
    B += groups * 4;
    P += groups * 3;
    Len -= groups * 3;
  }
  if (Len > 0) {
    Reserve(4);
    // The one or two bytes left are filled up with zero bits, and '=' marks what is missing. In
    // standard Base64 the byte 4D gives TQ== and the pair 4D 61 gives TWE=
    const uint8_t b0 = static_cast<uint8_t>(P[0]);
    const uint8_t b1 = Len > 1 ? static_cast<uint8_t>(P[1]) : 0;
    B[1] = b64enc[b0 >> 2];
    B[2] = b64enc[((b0 & 3) << 4) | (b1 >> 4)];
    B[3] = Len > 1 ? b64enc[(b1 & 15) << 2] : '=';
    B[4] = '=';
    B += 4;
  }
  if (withMagic) Add('"');
}

void TTextWriter::WrRecord(const void* Rec, const TTypeInfo* TypeInfo) {
  const RawByteString bin = RecordSave(Rec, TypeInfo);
  WrBase64(bin.data(), bin.size(), true);
}

// ---------------------------------------------------------------------------------------------
// Structured values

void TTextWriter::Add(const char* Format, TVarRecs Values, TTextWriterKind Escape,
                      TTextWriterWriteObjectOptions Options) {
  // The text of Format goes out unescaped; Escape applies to the values. Each % takes the next
  // value and surplus values are ignored. With the single value 5, "a=%, b=%" gives "a=5, b=", as
  // the % without a value is dropped.
  if (Format == nullptr) return;
  size_t argN = 0;
  const char* P = Format;
  while (*P != 0) {
    const char* run = P;
    while (*P != 0 && *P != '%') ++P;
    AddNoJSONEscapeRun(run, P);
    if (*P == 0) break;
    ++P;  // the "%"
    if (argN >= Values.size()) {
      // Out of arguments: the rest stands as it is.
      AddNoJSONEscape(P);
      break;
    }
    Add(Values[argN++], Escape, Options);
  }
}

// Puts no quotes around text, so a format that builds JSON has to supply them. Null text pointers
// and kinds not listed write nothing, whereas a null object still goes to WriteObject.
void TTextWriter::Add(const TVarRec& V, TTextWriterKind Escape, TTextWriterWriteObjectOptions Options) {
  switch (V.VType) {
    case vtInteger: Add(V.VInteger); break;
    case vtBoolean: Add(V.VBoolean); break;
    case vtChar: Add(&V.VChar, 1, Escape); break;
    case vtExtended: AddDouble(V.VExtended); break;
    case vtString:
      if (V.VString != nullptr) Add(*V.VString, Escape);
      break;
    case vtPointer:
    case vtInterface: AddPointer(reinterpret_cast<uintptr_t>(V.VPointer)); break;
    case vtPChar: Add(V.VPChar, Escape); break;
    case vtObject: WriteObject(V.VObject, Options); break;
    case vtClass:
      if (V.VClassName != nullptr) AddShort(V.VClassName);
      break;
    case vtWideChar: AddUTF16(&V.VWideChar, 1, Escape); break;
    case vtPWideChar:
      if (V.VPWideChar != nullptr) {
        ptrdiff_t n = 0;
        while (V.VPWideChar[n] != 0) ++n;
        AddUTF16(V.VPWideChar, n, Escape);
      }
      break;
    case vtAnsiString:
      if (V.VAnsiString != nullptr) Add(*V.VAnsiString, Escape);
      break;
    case vtCurrency: AddCurr64(V.VCurrency); break;
    case vtWideString:
      if (V.VWideString != nullptr) AddUTF16(V.VWideString->data(), static_cast<ptrdiff_t>(V.VWideString->size()), Escape);
      break;
    case vtInt64: Add(static_cast<int64_t>(V.VInt64)); break;
    default: break;
  }
}

namespace {

// The value a by-reference variant addresses, as a variant of its own.
bool DerefVariant(const TVariant& V, TVariant& Value, const TVariant*& Inner) {
  const uint16_t t = V.VType & varTypeMask;
  const void* p = V.VPointer;
  // Inner is set only for a reference to another variant, which is followed in place; other kinds
  // are copied into Value. False means a null address or a type without a case here, and
  // AddVariant turns it into an exception.
  Inner = nullptr;
  if (p == nullptr) return false;
  switch (t) {
    case varSmallint: Value = TVariant::Of(varSmallint); Value.VSmallInt = *static_cast<const int16_t*>(p); return true;
    case varInteger: Value = TVariant(*static_cast<const int32_t*>(p)); return true;
    case varSingle: Value = TVariant::Single(*static_cast<const float*>(p)); return true;
    case varDouble: Value = TVariant(*static_cast<const double*>(p)); return true;
    case varCurrency: Value = TVariant::Currency(*static_cast<const int64_t*>(p)); return true;
    case varDate: Value = TVariant::Date(*static_cast<const double*>(p)); return true;
    case varOleStr: Value = TVariant(*static_cast<const WideString*>(p)); return true;
    case varBoolean: Value = TVariant(*static_cast<const bool*>(p)); return true;
    case varShortInt: Value = TVariant::Of(varShortInt); Value.VShortInt = *static_cast<const int8_t*>(p); return true;
    case varByte: Value = TVariant::Of(varByte); Value.VByte = *static_cast<const uint8_t*>(p); return true;
    case varWord: Value = TVariant::Of(varWord); Value.VWord = *static_cast<const uint16_t*>(p); return true;
    case varLongWord: Value = TVariant::Of(varLongWord); Value.VLongWord = *static_cast<const uint32_t*>(p); return true;
    case varInt64: Value = TVariant(*static_cast<const int64_t*>(p)); return true;
    case varUInt64: Value = TVariant(*static_cast<const uint64_t*>(p)); return true;
    case varString: Value = TVariant(*static_cast<const RawUTF8*>(p)); return true;
    case varVariant: Inner = static_cast<const TVariant*>(p); return true;
    default: return false;
  }
}

}  // namespace

void TTextWriter::AddVariant(const TVariant& Value, TTextWriterKind Escape) {
  const TVariant* V = &Value;
  TVariant deref;
  // Follows references until a plain value is reached. A variant that refers to itself would loop
  // for ever, so the count ends in an exception after kMaxVariantRefDepth steps. A value copied
  // into deref is not a reference, so it ends the loop.
  for (int depth = 0; V->IsByRef(); ++depth) {
    const TVariant* inner = nullptr;
    if (depth == kMaxVariantRefDepth || !DerefVariant(*V, deref, inner))
      throw EKesException::CreateUTF8("%.AddVariant VType=%", {ClassName(), static_cast<int32_t>(V->VType)});
    V = inner != nullptr ? inner : &deref;
  }
  switch (V->VType) {
    case varEmpty:
    case varNull: AddNull(); return;
    case varSmallint: Add(static_cast<int32_t>(V->VSmallInt)); return;
    case varShortInt: Add(static_cast<int32_t>(V->VShortInt)); return;
    case varByte: Add(static_cast<int32_t>(V->VByte)); return;
    case varWord: Add(static_cast<int32_t>(V->VWord)); return;
    case varInteger: Add(V->VInteger); return;
    case varLongWord: AddU(V->VLongWord); return;
    case varInt64: Add(V->VInt64); return;
    case varUInt64: AddQ(V->VUInt64); return;
    case varBoolean: Add(V->VBoolean); return;
    case varSingle: AddSingle(V->VSingle); return;
    case varDouble: AddDouble(V->VDouble); return;
    case varCurrency: AddCurr64(V->VCurrency); return;
    case varDate:
      if (Escape == twJSONEscape) Add('"');
      AddDateTime(V->VDate, 'T', 0);
      if (Escape == twJSONEscape) Add('"');
      return;
    case varString:
      if (Escape == twJSONEscape) Add('"');
      Add(std::string_view(V->VString), Escape);
      if (Escape == twJSONEscape) Add('"');
      return;
    case varOleStr:
      if (Escape == twJSONEscape) Add('"');
      AddUTF16(V->VOleStr.data(), static_cast<ptrdiff_t>(V->VOleStr.size()), Escape);
      if (Escape == twJSONEscape) Add('"');
      return;
    default: break;
  }
  // A writer registered for the type comes before the general VariantCustomToUTF8 hook, whose text
  // is taken as finished JSON and not escaped. With neither, the exception below is thrown.
  if (V->VType >= varFirstCustom) {
    if (TTextWriterVariantJSON w = TextWriterVariantJSON(V->VType); w != nullptr) {
      w(*this, *V, Escape);
      return;
    }
    if (VariantCustomToUTF8 != nullptr) {
      RawUTF8 json;
      VariantCustomToUTF8(*V, json);
      AddRawJSON(json);
      return;
    }
  }
  throw EKesException::CreateUTF8("%.AddVariant VType=%", {ClassName(), static_cast<int32_t>(V->VType)});
}

namespace {

// An integer of the given size and signedness at P.
int64_t ReadOrdinal(const void* P, uint32_t Size, bool Signed) {
  switch (Size) {
    case 1: return Signed ? *static_cast<const int8_t*>(P) : *static_cast<const uint8_t*>(P);
    case 2: return Signed ? *static_cast<const int16_t*>(P) : *static_cast<const uint16_t*>(P);
    case 4: return Signed ? *static_cast<const int32_t*>(P) : *static_cast<const uint32_t*>(P);
    default: return *static_cast<const int64_t*>(P);
  }
}

}  // namespace

void TTextWriter::AddTypedJSON(const void* Value, const TTypeInfo* TypeInfo) {
  if (TypeInfo == nullptr || Value == nullptr) {
    AddNull();
    return;
  }
  // AddTypedJSONByKind does not ask the hook for the value itself, but it sends the elements of an
  // array back through AddTypedJSON, so the hook gets a say on each of them.
  if (TextWriterCustomTypedJSON != nullptr && TextWriterCustomTypedJSON(*this, Value, TypeInfo)) return;
  AddTypedJSONByKind(Value, TypeInfo);
}

void TTextWriter::AddTypedJSONByKind(const void* Value, const TTypeInfo* T) {
  switch (T->Kind) {
    case tkInteger:
      if (T->Size == 4 && !T->Signed) AddU(*static_cast<const uint32_t*>(Value));
      else Add(ReadOrdinal(Value, T->Size, T->Signed));
      return;
    case tkInt64:
      if (T->Signed) Add(*static_cast<const int64_t*>(Value));
      else AddQ(*static_cast<const uint64_t*>(Value));
      return;
    case tkFloat:
      if (T->Size == sizeof(float)) AddSingle(*static_cast<const float*>(Value));
      else if (T->Size == sizeof(double)) AddDouble(*static_cast<const double*>(Value));
      else Add(*static_cast<const Extended*>(Value), EXTENDED_PRECISION);
      return;
    case tkChar:
      Add('"');
      Add(static_cast<const char*>(Value), 1, twJSONEscape);
      Add('"');
      return;
    case tkWChar:
      Add('"');
      AddUTF16(static_cast<const char16_t*>(Value), 1, twJSONEscape);
      Add('"');
      return;
    case tkLString: {
      const RawUTF8& s = *static_cast<const RawUTF8*>(Value);
      Add('"');
      Add(std::string_view(s), twJSONEscape);
      Add('"');
      return;
    }
    case tkWString: {
      const WideString& s = *static_cast<const WideString*>(Value);
      Add('"');
      AddUTF16(s.data(), static_cast<ptrdiff_t>(s.size()), twJSONEscape);
      Add('"');
      return;
    }
    case tkVariant: AddVariant(*static_cast<const TVariant*>(Value)); return;
    case tkEnumeration: {
      // Read as unsigned, since an ordinal above 127 in one byte would otherwise turn negative. A
      // value outside MinValue..MaxValue has no name and is written as its number whatever the
      // options.
      const int64_t v = ReadOrdinal(Value, T->Size, false);
      if (T == TypeInfoOf<bool>()) {
        Add(v != 0);
      } else if ((fCustomOptions & twoEnumSetsAsTextInRecord) != 0 && v >= T->MinValue && v <= T->MaxValue) {
        Add('"');
        const std::string_view name = *GetEnumName(T, static_cast<int>(v));
        if ((fCustomOptions & twoTrimLeftEnumSets) != 0) AddTrimLeftLowerCase(name);
        else Add(name, twJSONEscape);
        Add('"');
      } else {
        Add(v);
      }
      return;
    }
    case tkSet: {
      const uint64_t bits = static_cast<uint64_t>(ReadOrdinal(Value, T->Size, false));
      const TTypeInfo* e = T->Elem;
      const int maxv = e != nullptr ? std::min(e->MaxValue, 63) : -1;
      if ((fCustomOptions & (twoEnumSetsAsTextInRecord | twoEnumSetsAsBooleanInRecord)) == 0 || maxv < 0) {
        AddQ(bits);
        return;
      }
      const bool asBool = (fCustomOptions & twoEnumSetsAsBooleanInRecord) != 0;
      // One bit for each element up to maxv: maxv = 2 gives (2 << 2) - 1 = 7. Comparing under this
      // mask ignores bits beyond the last element.
      const uint64_t all = maxv == 63 ? ~0ull : (2ull << maxv) - 1;
      if (!asBool && (fCustomOptions & twoFullSetsAsStar) != 0 && (bits & all) == all) {
        AddShort("[\"*\"]");
        return;
      }
      Add(asBool ? '{' : '[');
      // With elements a, b, c and bits 5, the text form gives ["a","c"] and the Boolean form
      // {"a":true,"b":false,"c":true}; the Boolean form wins when both options are set. A comma
      // follows each entry and the last one is taken back after the loop; an empty set has none
      // and stays [].
      for (int k = 0; k <= maxv; ++k) {
        const bool on = (bits >> k) & 1;
        if (!asBool && !on) continue;
        const std::string_view name = *GetEnumName(e, k);
        Add('"');
        if ((fCustomOptions & twoTrimLeftEnumSets) != 0) AddTrimLeftLowerCase(name);
        else Add(name, twJSONEscape);
        Add('"');
        if (asBool) {
          Add(':');
          Add(on);
        }
        Add(',');
      }
      CancelLastComma();
      Add(asBool ? '}' : ']');
      return;
    }
    case tkArray: {
      Add('[');
      const char* p = static_cast<const char*>(Value);
      for (uint32_t k = 0; k < T->ElemCount; ++k) {
        if (k > 0) Add(',');
        AddTypedJSON(p + static_cast<size_t>(k) * T->Elem->Size, T->Elem);
      }
      Add(']');
      return;
    }
    case tkDynArray: AddDynArrayJSON(T, Value); return;
    case tkRecord: WrRecord(Value, T); return;
    case tkClass: WriteObject(*static_cast<const TKesObject* const*>(Value)); return;
    default: break;
  }
  throw EKesException::CreateUTF8("AddDynArrayJSON unsupported %", {RawUTF8(*ToText(T->Kind))});
}

void TTextWriter::AddDynArrayJSON(const TTypeInfo* aTypeInfo, const void* aValue) {
  if (aTypeInfo == nullptr || aValue == nullptr || aTypeInfo->Kind != tkDynArray || aTypeInfo->DynArray == nullptr ||
      aTypeInfo->Elem == nullptr) {
    RawUTF8 name;
    TypeInfoToName(aTypeInfo, name, "nil");
    throw EKesException::CreateUTF8("AddDynArrayJSON unsupported %", {name});
  }
  if (TextWriterCustomTypedJSON != nullptr && TextWriterCustomTypedJSON(*this, aValue, aTypeInfo)) return;
  const TDynArrayTypeInfo& arr = aTypeInfo->DynArray();
  const size_t n = arr.length(aValue);
  const char* items = static_cast<const char*>(arr.data(const_cast<void*>(aValue)));
  Add('[');
  for (size_t k = 0; k < n; ++k) {
    if (k > 0) Add(',');
    AddTypedJSON(items + k * aTypeInfo->Elem->Size, aTypeInfo->Elem);
  }
  Add(']');
}

void TTextWriter::AddDynArrayJSON(TDynArray& aDynArray) {
  if (TextWriterCustomDynArrayJSON != nullptr && TextWriterCustomDynArrayJSON(*this, aDynArray)) return;
  // The kind is worked out once and the elements are then read as that type, so p advances by the
  // array's own element size. Kinds without a JSON form throw before the opening bracket is
  // written.
  const TDynArrayKind kind = aDynArray.GuessKnownType();
  switch (kind) {
    case djNone:
    case djInterface:
    case djCustom: throw EKesException::CreateUTF8("AddDynArrayJSON unsupported %", {DynArrayKindName(kind)});
    default: break;
  }
  const int32_t n = aDynArray.Count();
  const char* p = aDynArray.Data();
  const size_t step = aDynArray.fElemSize;
  Add('[');
  for (int32_t k = 0; k < n; ++k, p += step) {
    if (k > 0) Add(',');
    switch (kind) {
      case djBoolean: Add(*reinterpret_cast<const bool*>(p)); break;
      case djByte: Add(static_cast<int32_t>(*reinterpret_cast<const uint8_t*>(p))); break;
      case djWord: Add(static_cast<int32_t>(*reinterpret_cast<const uint16_t*>(p))); break;
      case djInteger: Add(*reinterpret_cast<const int32_t*>(p)); break;
      case djCardinal: AddU(*reinterpret_cast<const uint32_t*>(p)); break;
      case djSingle: AddSingle(*reinterpret_cast<const float*>(p)); break;
      case djInt64: Add(*reinterpret_cast<const int64_t*>(p)); break;
      case djQWord: AddQ(*reinterpret_cast<const uint64_t*>(p)); break;
      case djDouble: AddDouble(*reinterpret_cast<const double*>(p)); break;
      case djCurrency: AddCurr64(*reinterpret_cast<const int64_t*>(p)); break;
      case djTimeLog:
        Add('"');
        AddTimeLog(*reinterpret_cast<const int64_t*>(p));
        Add('"');
        break;
      case djDateTime:
      case djDateTimeMS: AddDateTime(*reinterpret_cast<const double*>(p), 'T', '"', kind == djDateTimeMS); break;
      case djRawUTF8:
      case djString:
      case djWinAnsi: {
        const std::string& s = *reinterpret_cast<const std::string*>(p);
        Add('"');
        if (kind == djRawUTF8) Add(std::string_view(s), twJSONEscape);
        else AddAnyAnsiString(s, twJSONEscape, kind == djWinAnsi ? 1252 : kSystemCodePage);
        Add('"');
        break;
      }
      case djRawByteString: {
        const std::string& s = *reinterpret_cast<const std::string*>(p);
        WrBase64(s.data(), s.size(), true);
        break;
      }
      case djWideString:
      case djKesUnicode: {
        const std::u16string& s = *reinterpret_cast<const std::u16string*>(p);
        Add('"');
        AddUTF16(s.data(), static_cast<ptrdiff_t>(s.size()), twJSONEscape);
        Add('"');
        break;
      }
      case djHash128:
      case djHash256:
      case djHash512:
        Add('"');
        AddBinToHexDisplayLower(p, static_cast<ptrdiff_t>(KNOWNTYPE_SIZE[kind]));
        Add('"');
        break;
      case djVariant: AddVariant(*reinterpret_cast<const TVariant*>(p)); break;
      default: break;
    }
  }
  Add(']');
}

// The hook is asked first, also for nullptr. Then the classes are tested in turn: an exception
// gives its class name and message, a string list an array of strings, an object list an array of
// its objects by recursion, and other classes just their class name. Options is passed down, so
// nested lists are indented like the outer one.
void TTextWriter::WriteObject(const TKesObject* Value, TTextWriterWriteObjectOptions Options) {
  if (fOnWriteObject && fOnWriteObject(*this, Value, Options)) return;
  if (Value == nullptr) {
    AddNull();
    return;
  }
  const bool human = (Options & woHumanReadable) != 0;
  if (const auto* e = dynamic_cast<const EKesException*>(Value); e != nullptr) {
    Add('{', '"');
    AddJSONEscape(e->ClassName());
    Add('"', ':');
    Add('"');
    Add(std::string_view(e->Message()), twJSONEscape);
    Add('"', '}');
    return;
  }
  if (const auto* list = dynamic_cast<const TRawUTF8List*>(Value); list != nullptr) {
    Add('[');
    ++fHumanReadableLevel;
    for (int32_t k = 0; k < list->Count(); ++k) {
      if (k > 0) Add(',');
      if (human) AddCRAndIndent();
      Add('"');
      Add(std::string_view(list->Strings(k)), twJSONEscape);
      Add('"');
    }
    --fHumanReadableLevel;
    if (human && list->Count() > 0) AddCRAndIndent();
    Add(']');
    return;
  }
  if (const auto* objs = dynamic_cast<const TKesObjectList*>(Value); objs != nullptr) {
    Add('[');
    ++fHumanReadableLevel;
    for (int32_t k = 0; k < objs->Count(); ++k) {
      if (k > 0) Add(',');
      if (human) AddCRAndIndent();
      WriteObject(objs->Object(k), Options);
    }
    --fHumanReadableLevel;
    if (human && objs->Count() > 0) AddCRAndIndent();
    Add(']');
    return;
  }
  AddShort("{\"ClassName\":\"");
  AddJSONEscape(Value->ClassName());
  Add('"', '}');
}

// ---------------------------------------------------------------------------------------------
// Reformatting JSON text

namespace {

// The end of the JSON string or single-quoted name starting at P (its opening quote), just past
// the closing quote; nullptr when it is not closed. A single-quoted name knows no escapes and no
// byte below 32, as the readers take it.
const char* StringEnd(const char* P) {
  const char q = *P++;
  if (q == '\'') {
    while (*P != '\'') {
      // The final zero is below 32 as well, so this test also stops at the end of an unclosed
      // name.
      if (static_cast<uint8_t>(*P) < ' ') return nullptr;
      ++P;
    }
    return P + 1;
  }
  for (;;) {
    const char c = *P;
    if (c == 0) return nullptr;
    if (c == q) return P + 1;
    // A backslash takes the next character with it, so an escaped quote does not end the string.
    // If the next one is the final zero, stepping over both would leave the text.
    if (c == '\\') {
      if (P[1] == 0) return nullptr;
      P += 2;
    } else {
      ++P;
    }
  }
}

}  // namespace

bool TTextWriter::AddJSONReformat(const char* JSON, TTextWriterJSONFormat Format, const char** EndOfObject) {
  if (JSON == nullptr) return false;
  const char* P = JSON;
  // Saved because a failing value returns from deep inside with the level still raised. On failure
  // the output written so far stays in the writer; a caller that wants none of it has to cancel,
  // as SetText does.
  const int level = fHumanReadableLevel;
  const bool ok = AddJSONReformatValue(P, Format, 0);
  fHumanReadableLevel = level;
  if (EndOfObject != nullptr) *EndOfObject = ok ? P : nullptr;
  return ok;
}

// Parses and writes one value in a single pass and calls itself for members and elements. P moves
// past what was read. False means malformed text or too deep nesting; P may be nullptr then and
// must not be used.
bool TTextWriter::AddJSONReformatValue(const char*& P, TTextWriterJSONFormat Format, int Depth) {
  const bool human = Format == jsonHumanReadable || Format == jsonUnquotedPropName;
  const bool unquoted = Format == jsonUnquotedPropName || Format == jsonUnquotedPropNameCompact;
  P = SkipBlanks(P);
  const char c = *P;
  if (c == '{' || c == '[') {
    // Bounds the recursion, so a long row of opening brackets gives false instead of using up the
    // stack.
    if (Depth >= kJsonMaxDepth) return false;
    const char close = c == '{' ? '}' : ']';
    P = SkipBlanks(P + 1);
    Add(c);
    if (*P == close) {
      ++P;
      Add(close);
      return true;
    }
    ++fHumanReadableLevel;
    for (;;) {
      if (human) AddCRAndIndent();
      if (c == '{') {
        // The property name: quoted, single-quoted or bare (then ":" or "=").
        const char* name = P;
        const char* nameEnd;
        bool quoted = *P == '"' || *P == '\'';
        if (quoted) {
          nameEnd = StringEnd(P);
          if (nameEnd == nullptr) return false;
          P = nameEnd;
          ++name;
          --nameEnd;
        } else {
          while (IsBareName(static_cast<uint8_t>(*P)) || *P == '$') ++P;
          nameEnd = P;
          if (nameEnd == name) return false;
        }
        P = SkipBlanks(P);
        // An equals sign is accepted only after a bare name; a quoted name needs a colon. The
        // output gets a colon in both cases.
        if (*P != ':' && !(*P == '=' && !quoted)) return false;
        P = SkipBlanks(P + 1);
        const bool plain = std::find(name, nameEnd, '\\') == nameEnd;
        if (unquoted && plain && BareNameValid(name, nameEnd - name)) {
          AddNoJSONEscape(name, nameEnd - name);
        } else if (*(name - 1) == '"' && quoted) {
          // The name still holds its escapes as they were read, so it is copied unchanged;
          // escaping it again would double its backslashes.
          Add('"');
          AddNoJSONEscape(name, nameEnd - name);
          Add('"');
        } else {
          // A single-quoted or bare name becomes a JSON string.
          Add('"');
          AddJSONEscape(name, nameEnd - name);
          Add('"');
        }
        Add(':');
        if (human) Add(' ');
      }
      if (!AddJSONReformatValue(P, Format, Depth + 1)) return false;
      P = SkipBlanks(P);
      if (*P == ',') {
        ++P;
        // The next round expects another entry and does not test for the closing bracket, so a
        // trailing comma as in [1,] fails on the empty value.
        P = SkipBlanks(P);
        Add(',');
        continue;
      }
      if (*P != close) return false;
      ++P;
      --fHumanReadableLevel;
      if (human) AddCRAndIndent();
      Add(close);
      return true;
    }
  }
  // A simple value is only delimited here and then copied as it stands, which keeps the digits of
  // numbers and the escapes of strings.
  const char* start = P;
  if (c == '"') {
    P = StringEnd(P);
    if (P == nullptr) return false;
  } else if (c == '/') {
    // A /pattern/ value of the extended syntax.
    const char* q = P + 1;
    while (*q != 0 && *q != '/') q += (*q == '\\' && q[1] != 0) ? 2 : 1;
    if (*q == 0) return false;
    P = q + 1;
  } else {
    while (*P != 0 && static_cast<uint8_t>(*P) > ' ' && *P != ',' && *P != ']' && *P != '}' && *P != ':' &&
           *P != '(')
      ++P;
    if (*P == '(') {
      // A name("text") call of the extended syntax: up to its closing parenthesis.
      ++P;
      while (*P != ')') {
        if (*P == 0) return false;
        if (*P == '"' || *P == '\'') {
          P = StringEnd(P);
          if (P == nullptr) return false;
        } else {
          ++P;
        }
      }
      ++P;
    }
    // Nothing was read: P stands on a comma, a colon, a closing bracket or the end of the text
    // where a value is due.
    if (P == start) return false;
  }
  AddNoJSONEscape(start, P - start);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The writer with echo

void TTextWriterWithEcho::FlushToStream() {
  // The pending text is taken for the echo before the base method runs, as that resets B and may
  // free the buffer. Afterwards the buffer is empty and the next text starts at offset 0.
  if (!fEchos.empty()) {
    EchoFlush();
    fEchoStart = 0;
  }
  TTextWriter::FlushToStream();
}

// Moves the text between fEchoStart and B into fEchoBuf without its trailing line ends. fEchoStart
// advances over the dropped line ends too, so no byte is taken twice.
void TTextWriterWithEcho::EchoFlush() {
  const char* start = fTempBuf + fEchoStart;
  const char* end = B + 1;
  const ptrdiff_t buffered = end - start;
  while (end > start && (end[-1] == '\r' || end[-1] == '\n')) --end;
  if (end > start) fEchoBuf.append(start, static_cast<size_t>(end - start));
  fEchoStart += buffered;
}

void TTextWriterWithEcho::AddEndOfLine() {
  // Writing the line end may itself flush; the part of the line taken then is already in fEchoBuf
  // and EchoFlush adds the rest. The callbacks get the line without its line end. One that answers
  // false is removed, and k stays because the next has moved into its place.
  TTextWriter::AddEndOfLine();
  if (fEchos.empty()) return;
  EchoFlush();
  for (size_t k = 0; k < fEchos.size();) {
    if (fEchos[k](*this, fEchoBuf)) ++k;
    else fEchos.erase(fEchos.begin() + static_cast<ptrdiff_t>(k));
  }
  fEchoBuf.clear();
}

void TTextWriterWithEcho::EchoAdd(TOnTextWriterEcho aEcho) {
  if (aEcho) {
    // The first echo starts at the current place, so text buffered earlier is not repeated to it.
    // Later ones share fEchoStart and fEchoBuf and also get the part of the current line already
    // collected.
    if (fEchos.empty()) fEchoStart = B - fTempBuf + 1;
    fEchos.push_back(std::move(aEcho));
  }
}

}  // namespace kes
