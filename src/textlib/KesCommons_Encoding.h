// Text encodings: UTF-8/UTF-16 primitives, the shared code-page converters and the scratch
// buffer used by conversions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "textlib/KesTypes.h"

namespace kes {

// The system code page: fixed at start-up. Windows-1252 makes every 8-bit output byte-identical
// to what a Western system writes.
constexpr uint32_t kSystemCodePage = 1252;
uint32_t GetACP();

// UTF-16 values of the bytes 128..159 of Windows-1252; the five bytes the page leaves undefined
// (129, 141, 143, 144, 157) map to themselves.
extern const uint16_t WinAnsiUnicodeChars[32];
// Upper halves (bytes 128..255) of the Windows code pages 1250 to 1258.
extern const uint16_t WinCodePageHighHalf[9][128];

// Continuation bytes announced by each lead byte (0 for bytes below 0xC0, 0xFE and 0xFF).
extern const uint8_t UTF8_EXTRABYTES[256];
// Indexed by the number n of continuation bytes: value := value shl 6 + byte over the whole
// sequence, minus offset, is the code point; below minimum it is an over-long form.
struct TUTF8Extra {
  uint32_t offset, minimum;
};
extern const TUTF8Extra UTF8_EXTRA[7];
// Lead-byte prefixes, indexed by the sequence length 2..6.
extern const uint8_t UTF8_FIRSTBYTE[7];

enum class TCharConversionFlags : uint8_t {
  None = 0,
  ccfNoTrailingZero = 1,
  ccfReplacementCharacterForUnmatchedSurrogate = 2,
};
constexpr TCharConversionFlags operator|(TCharConversionFlags a, TCharConversionFlags b) {
  return static_cast<TCharConversionFlags>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool operator&(TCharConversionFlags a, TCharConversionFlags b) {
  return (static_cast<uint8_t>(a) & static_cast<uint8_t>(b)) != 0;
}
constexpr TCharConversionFlags NOTRAILING[2] = {TCharConversionFlags::None,
                                                TCharConversionFlags::ccfNoTrailingZero};

// Scratch room for one conversion: 4,080 bytes inline, a heap block beyond; 16 spare bytes
// past len in either case allow a terminator.
class TKesTempBuffer {
 public:
  ptrdiff_t len = 0;
  void* buf = nullptr;
  alignas(16) uint8_t tmp[4096];

  TKesTempBuffer() = default;
  TKesTempBuffer(const TKesTempBuffer&) = delete;
  TKesTempBuffer& operator=(const TKesTempBuffer&) = delete;
  ~TKesTempBuffer() { Done(); }

  void* Init(ptrdiff_t SourceLen);
  // Copies the bytes and writes a 32-bit zero after them.
  void* Init(const void* Source, ptrdiff_t SourceLen);
  void* Init(const RawByteString& Source) { return Init(Source.data(), static_cast<ptrdiff_t>(Source.size())); }
  // Dest := the bytes from buf up to EndBuf (empty for nullptr), then releases.
  void Done(const void* EndBuf, RawUTF8& Dest);
  void Done();
};

// A new string holding a copy of len bytes from p; nullptr gives len zero bytes. A std::string
// carries no code-page tag, so FastSetStringCP only documents the page of its bytes.
void FastSetString(RawUTF8& s, const void* p, ptrdiff_t len);
void FastSetStringCP(RawByteString& s, const void* p, ptrdiff_t len, uint32_t codepage);

// UTF-8 and UTF-16 primitives. Malformed UTF-8 ends a decoding at that point; code points
// above U+10FFFF become U+FFFD.

// Decodes sourceBytes bytes (0: zero-terminated); returns the BYTES written to dest (twice the
// code units), terminator not counted. dest holds one code unit per source byte plus one.
int UTF8ToWideChar(char16_t* dest, const char* source, ptrdiff_t sourceBytes, bool NoTrailingZero = false);
// L 0 means zero-terminated.
RawUnicode Utf8DecodeToRawUnicode(const char* P, ptrdiff_t L);
// Dest gets 2 x length(S) + 2 bytes (not trimmed) holding the text and a zero unit; returns
// the bytes written.
int Utf8DecodeToRawUnicodeUI(const RawUTF8& S, RawUnicode& Dest);
RawUnicode Utf8DecodeToRawUnicodeUI(const RawUTF8& S, int* DestLen);
// Encodes SourceLen code units into at most DestLen bytes; returns the bytes written. The
// terminator goes after them unless ccfNoTrailingZero (reserve one byte beyond DestLen).
int RawUnicodeToUtf8(char* Dest, ptrdiff_t DestLen, const char16_t* Source, ptrdiff_t SourceLen,
                     TCharConversionFlags Flags);
void RawUnicodeToUtf8(const char16_t* WideChar, ptrdiff_t WideCharCount, RawUTF8& result,
                      TCharConversionFlags Flags);
// The vector steps of RawUnicodeToUtf8: converts whole steps of eight units that hold no
// surrogate, moving Source and Dest past them, while 28 bytes of room remain before DestEnd
// (bytes past the converted ones may be written within that room). Set by the start-up's
// routine table: Utf16ToUtf8BlocksSSSE3 where the processor has SSSE3, else nil.
using TUtf16ToUtf8Blocks = void (*)(const char16_t*& Source, const char16_t* SourceEnd, uint8_t*& Dest,
                                    const uint8_t* DestEnd);
extern TUtf16ToUtf8Blocks Utf16ToUtf8Blocks;
#if defined(__x86_64__) || defined(__i386__)
void Utf16ToUtf8BlocksSSSE3(const char16_t*& Source, const char16_t* SourceEnd, uint8_t*& Dest,
                            const uint8_t* DestEnd);
#endif
// Encodes the code point at Source (a unit or a surrogate pair) and advances Source past it;
// returns the bytes (1 to 4). A surrogate without its partner before SourceEnd gives U+FFFD.
int UTF16CharToUtf8(char* Dest, const char16_t*& Source, const char16_t* SourceEnd);
// 1 to 4 bytes; a value above U+10FFFF gives U+FFFD (3 bytes).
int UCS4ToUTF8(uint32_t ucs4, char* Dest);
// Empty for nullptr text or zero length (zero does not mean zero-terminated here).
void UTF8ToWideString(const char* Text, ptrdiff_t Len, WideString& result);
void UTF8ToKesUnicode(const char* Text, ptrdiff_t Len, KesUnicode& result);
KesUnicode UTF8ToKesUnicode(const RawUTF8& Text);
void UTF8ToKesUnicode(const RawUTF8& Text, KesUnicode& result);
// UTF-8 to the system code page.
void UTF8DecodeToString(const char* P, ptrdiff_t L, AnsiString& result);
// System code page to Windows-1252.
WinAnsiString StringToWinAnsi(const AnsiString& Text);
// The GDI character set of a Windows code page (0, the ANSI set, for pages not listed).
int CodePageToCharSet(uint32_t CodePage);

class TKesAnsiFixedWidth;
class TKesAnsiUTF8;
class TTextWriter;
enum TTextWriterKind : uint8_t;

// Converter between the 8-bit text of one code page, UTF-8 and UTF-16. One shared object per
// page, from Engine; converters never change after construction, so any thread may use them.
// Buffer conversions return the position after the last character written and never allocate;
// string forms allocate once. Source counts are in characters of the source encoding.
// This base class serves pages without a built-in table through the C library's iconv.
class TKesAnsiConvert : public TKesObject {
 public:
  explicit TKesAnsiConvert(uint32_t aCodePage);
  const char* ClassName() const override { return "TKesAnsiConvert"; }
  uint32_t CodePage() const { return fCodePage; }
  // The most bytes one UTF-16 code unit takes in this page's 8-bit text.
  int MaxAnsiBytes() const { return fMaxAnsiBytes; }

  // The shared converter of a page; 0 means the system code page. Never nullptr, never freed
  // by the caller.
  static TKesAnsiConvert* Engine(uint32_t aCodePage);

  // Appends the UTF-8 form of SourceChars characters of this page's text to the writer, added in
  // the kind Escape (the writer's Add): converted through a scratch buffer of 3 bytes a
  // character, by the single-byte pages through the writer's InternalAddFixedAnsi and their
  // table, added as it is by page 65001.
  virtual void InternalAppendUTF8(const char* Source, size_t SourceChars, TTextWriter& DestTextWriter,
                                  TTextWriterKind Escape) const;
  // Dest holds SourceChars + 1 code units.
  virtual char16_t* AnsiBufferToUnicode(char16_t* Dest, const char* Source, size_t SourceChars,
                                        bool NoTrailingZero = false) const;
  // Dest holds 3 bytes per source byte plus one.
  virtual char* AnsiBufferToUTF8(char* Dest, const char* Source, size_t SourceChars,
                                 bool NoTrailingZero = false) const;
  virtual RawUnicode AnsiToRawUnicode(const char* Source, size_t SourceChars) const;
  virtual RawUTF8 AnsiToUTF8(const RawByteString& AnsiText) const;
  virtual RawUTF8 AnsiBufferToRawUTF8(const char* Source, size_t SourceChars) const;
  // Dest holds MaxAnsiBytes() bytes per source code unit; no terminator.
  virtual char* UnicodeBufferToAnsi(char* Dest, const char16_t* Source, size_t SourceChars) const;
  virtual RawByteString UnicodeBufferToAnsi(const char16_t* Source, size_t SourceChars) const;
  // Dest holds MaxAnsiBytes() bytes per source byte; no terminator.
  virtual char* UTF8BufferToAnsi(char* Dest, const char* Source, size_t SourceChars) const;
  virtual void UTF8BufferToAnsi(const char* Source, size_t SourceChars, RawByteString& result) const;
  virtual RawByteString UTF8ToAnsi(const RawUTF8& UTF8) const;

  RawByteString AnsiToAnsi(const TKesAnsiConvert* From, const RawByteString& Source) const;
  RawByteString AnsiToAnsi(const TKesAnsiConvert* From, const char* Source, size_t SourceChars) const;

 protected:
  uint32_t fCodePage;
  uint8_t fAnsiCharShift = 1;
  int fMaxAnsiBytes = 8;  // four-byte GB 18030 forms and the escapes of stateful pages fit
  // Bytes below 0x80 are ASCII both ways and skip the converter; false for EBCDIC, UTF-7 and
  // the ISO-2022 pages.
  bool fSevenBitAscii = true;
};

// A single-byte Windows page (819, 1250 to 1258, 65535), converted by table lookup.
class TKesAnsiFixedWidth : public TKesAnsiConvert {
 public:
  explicit TKesAnsiFixedWidth(uint32_t aCodePage);
  const char* ClassName() const override { return "TKesAnsiFixedWidth"; }

  using TKesAnsiConvert::UnicodeBufferToAnsi;
  using TKesAnsiConvert::UTF8BufferToAnsi;
  void InternalAppendUTF8(const char* Source, size_t SourceChars, TTextWriter& DestTextWriter,
                          TTextWriterKind Escape) const override;
  char16_t* AnsiBufferToUnicode(char16_t* Dest, const char* Source, size_t SourceChars,
                                bool NoTrailingZero = false) const override;
  char* AnsiBufferToUTF8(char* Dest, const char* Source, size_t SourceChars,
                         bool NoTrailingZero = false) const override;
  RawUnicode AnsiToRawUnicode(const char* Source, size_t SourceChars) const override;
  char* UnicodeBufferToAnsi(char* Dest, const char16_t* Source, size_t SourceChars) const override;
  char* UTF8BufferToAnsi(char* Dest, const char* Source, size_t SourceChars) const override;

  // The byte of one code unit on this page, or -1 when the page lacks it.
  int WideCharToAnsiChar(uint32_t wc) const;
  // True when the zero-terminated UTF-8 text holds only code points below 256 that this page
  // holds (at any byte); nullptr gives true.
  bool IsValidAnsiU8Bit(const char* UTF8Text) const;

  const std::vector<uint16_t>& AnsiToWide() const { return fAnsiToWide; }
  const std::vector<uint8_t>& WideToAnsi() const { return fWideToAnsi; }

 private:
  std::vector<uint16_t> fAnsiToWide;  // 256 entries
  std::vector<uint8_t> fWideToAnsi;   // 65,536 entries, "?" where the page has none
};

// Page 65001: the 8-bit text is already UTF-8.
class TKesAnsiUTF8 : public TKesAnsiConvert {
 public:
  explicit TKesAnsiUTF8(uint32_t aCodePage);
  const char* ClassName() const override { return "TKesAnsiUTF8"; }

  void InternalAppendUTF8(const char* Source, size_t SourceChars, TTextWriter& DestTextWriter,
                          TTextWriterKind Escape) const override;
  char16_t* AnsiBufferToUnicode(char16_t* Dest, const char* Source, size_t SourceChars,
                                bool NoTrailingZero = false) const override;
  char* AnsiBufferToUTF8(char* Dest, const char* Source, size_t SourceChars,
                         bool NoTrailingZero = false) const override;
  RawUnicode AnsiToRawUnicode(const char* Source, size_t SourceChars) const override;
  RawUTF8 AnsiToUTF8(const RawByteString& AnsiText) const override;
  RawUTF8 AnsiBufferToRawUTF8(const char* Source, size_t SourceChars) const override;
  // Writes at most SourceChars bytes: stops before a character that would not fit.
  char* UnicodeBufferToAnsi(char* Dest, const char16_t* Source, size_t SourceChars) const override;
  RawByteString UnicodeBufferToAnsi(const char16_t* Source, size_t SourceChars) const override;
  char* UTF8BufferToAnsi(char* Dest, const char* Source, size_t SourceChars) const override;
  void UTF8BufferToAnsi(const char* Source, size_t SourceChars, RawByteString& result) const override;
  RawByteString UTF8ToAnsi(const RawUTF8& UTF8) const override;

  char* UnicodeBufferToUTF8(char* Dest, size_t DestChars, const char16_t* Source, size_t SourceChars) const;
};

// Page 1200: the 8-bit text is UTF-16 bytes; its source counts are byte counts.
class TKesAnsiUTF16 : public TKesAnsiConvert {
 public:
  explicit TKesAnsiUTF16(uint32_t aCodePage);
  const char* ClassName() const override { return "TKesAnsiUTF16"; }

  using TKesAnsiConvert::UnicodeBufferToAnsi;
  using TKesAnsiConvert::UTF8BufferToAnsi;
  // Through the writer's UTF-16 path (AddW): an unpaired surrogate becomes U+FFFD and the text
  // after it is written too (AnsiBufferToUTF8 would end the text there).
  void InternalAppendUTF8(const char* Source, size_t SourceChars, TTextWriter& DestTextWriter,
                          TTextWriterKind Escape) const override;
  char16_t* AnsiBufferToUnicode(char16_t* Dest, const char* Source, size_t SourceChars,
                                bool NoTrailingZero = false) const override;
  char* AnsiBufferToUTF8(char* Dest, const char* Source, size_t SourceChars,
                         bool NoTrailingZero = false) const override;
  RawUnicode AnsiToRawUnicode(const char* Source, size_t SourceChars) const override;
  char* UnicodeBufferToAnsi(char* Dest, const char16_t* Source, size_t SourceChars) const override;
  char* UTF8BufferToAnsi(char* Dest, const char* Source, size_t SourceChars) const override;
};

// The three converters made on the first Engine call.
extern TKesAnsiConvert* CurrentAnsiConvert;
extern TKesAnsiFixedWidth* WinAnsiConvert;
extern TKesAnsiUTF8* UTF8AnsiConvert;

}  // namespace kes
