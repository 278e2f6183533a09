// The buffered UTF-8 text writer: characters, numbers, dates, hexadecimal, Base64 and escaped
// text appended to a buffer flushed into a stream, and JSON output of variants, arrays, records
// and objects; the writer with echo listeners.
//
// Text written JSON-escaped is always valid UTF-8: a byte sequence that is not UTF-8 (a stray
// continuation byte, an over-long form, a cut sequence, a surrogate or a code point above
// U+10FFFF) is written as U+FFFD, and so is an unpaired surrogate of UTF-16 text. A text given
// with its length is written whole: a zero byte inside it becomes \u0000. The forms without a
// length stop at the zero byte.
//
// Floating-point values are written as the shortest text that reads back to the same value.
// JSON has no token for the special values: not-a-number and the infinities are written as the
// strings JSON_NAN gives ("NaN", "Infinity", "-Infinity", quotes included).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "textlib/KesCommons_Base64.h"
#include "textlib/KesCommons_Dates.h"
#include "textlib/KesCommons_DynArray.h"
#include "textlib/KesCommons_Numbers.h"
#include "textlib/KesCommons_TypeInfo.h"
#include "textlib/KesCommons_Variant.h"
#include "textlib/KesLZ.h"
#include "textlib/KesTypes.h"

namespace kes {

class TTextWriter;
class TRawUTF8List;
class TJSONRecordAbstract;

// Options of a writer, one bit each.
enum TTextWriterOption : uint16_t {
  twoStreamIsOwned = 1 << 0,              // the writer frees its stream
  twoFlushToStreamNoAutoResize = 1 << 1,  // a flush keeps the buffer's size
  twoEnumSetsAsTextInRecord = 1 << 2,     // enumerations and sets of records as their names
  twoEnumSetsAsBooleanInRecord = 1 << 3,  // sets of records as an object of Booleans
  twoFullSetsAsStar = 1 << 4,             // a set holding every value as ["*"]
  twoTrimLeftEnumSets = 1 << 5,           // enumeration names without their lower-case prefix
  twoForceJSONExtended = 1 << 6,          // property names without quotes where JSON allows it
  twoForceJSONStandard = 1 << 7,          // property names always quoted
  twoEndOfLineCRLF = 1 << 8,              // AddEndOfLine writes CR LF, else LF
  twoBufferIsExternal = 1 << 9,           // the buffer is the caller's: never freed here
  twoIgnoreDefaultInRecord = 1 << 10,     // record fields holding their default are left out
  twoDateTimeWithZ = 1 << 11,             // dates end with "Z" (UTC)
};
using TTextWriterOptions = uint16_t;

// When set, every new buffer adds twoTrimLeftEnumSets to its writer's options.
extern bool DefaultTextWriterTrimEnum;

// How text is added.
enum TTextWriterKind : uint8_t {
  twNone,        // as it is
  twJSONEscape,  // JSON-escaped (the content of a JSON string)
  twOnSameLine,  // control characters replaced by spaces, so that the text stays on one line
};

// Layouts AddJSONReformat writes.
enum TTextWriterJSONFormat : uint8_t {
  jsonCompact,                  // no spaces or line breaks
  jsonHumanReadable,            // one value a line, indented by tabs, ": " after names
  jsonUnquotedPropName,         // human-readable, names without quotes where JSON allows it
  jsonUnquotedPropNameCompact,  // compact, names without quotes where JSON allows it
};

// Options of WriteObject and of formatted adding, one bit each.
enum TTextWriterWriteObjectOption : uint16_t {
  woHumanReadable = 1 << 0,  // lists and arrays one item a line, indented
  woFullExpand = 1 << 1,     // objects written whole (the default of formatted adding)
};
using TTextWriterWriteObjectOptions = uint16_t;

// Smallest buffer a writer takes (a smaller size asked for is raised to it).
constexpr int kTextWriterMinBufSize = 256;
// Bytes kept free at the buffer's end: short values are written without an exact size check.
constexpr int kTextWriterSlack = 16;
// Below this size (48 KiB) a flush doubles the buffer once four times its size was flushed.
constexpr int kTextWriterGrowLimit = 0xC000;
// The size a buffer of less than 1 MiB takes once more than kTextWriterBigTotal was flushed.
constexpr int kTextWriterBigBufSize = 1 << 20;
constexpr int64_t kTextWriterBigTotal = 0x2800000;  // 40 MiB
// Room of the stack buffer of CreateOwnedStream.
constexpr int kTextWriterStackBufferSize = 8192;
// A type of its own, so that CreateOwnedStream tells it from a caller's buffer; it still passes
// as its bytes where a buffer is asked for (sizeof gives their number).
struct TTextWriterStackBuffer {
  char buf[kTextWriterStackBufferSize];
  operator char*() { return buf; }
};
static_assert(sizeof(TTextWriterStackBuffer) == kTextWriterStackBufferSize);

// Called with each flushed block before it is written to the stream.
using TOnTextWriterFlush = std::function<void(const char* Text, ptrdiff_t Len)>;
// Asked first by WriteObject: true when it wrote the object itself.
using TOnTextWriterObject =
    std::function<bool(TTextWriter& Sender, const TKesObject* Value, TTextWriterWriteObjectOptions Options)>;

// Hooks of the JSON output, filled by the code that knows the values.
//
// The JSON writer of a custom variant type (VType >= varFirstCustom): writes the value's JSON.
using TTextWriterVariantJSON = void (*)(TTextWriter& W, const TVariant& Value, TTextWriterKind Escape);
// Registers the writer of custom variant type VType; nullptr removes it. Registration happens at
// start-up, before writers run. Without a writer of its own, a custom variant is written as the
// JSON text of VariantCustomToUTF8 when that is set; else AddVariant raises.
void RegisterTextWriterVariantJSON(uint16_t VType, TTextWriterVariantJSON Writer);
TTextWriterVariantJSON TextWriterVariantJSON(uint16_t VType);

// Writes the value at Value of the described type with the JSON serializer registered for that
// type; false, with nothing written, when none is registered. Asked first by AddTypedJSON and
// AddDynArrayJSON(type, value), for arrays, records and every other kind.
using TTextWriterCustomTypedJSON = bool (*)(TTextWriter& W, const void* Value, const TTypeInfo* TypeInfo);
extern TTextWriterCustomTypedJSON TextWriterCustomTypedJSON;
// Writes the whole array (its Count() items, as a JSON array) with the serializer registered for
// its type; false, with nothing written, when none is. Asked first by AddDynArrayJSON(array).
using TTextWriterCustomDynArrayJSON = bool (*)(TTextWriter& W, TDynArray& Value);
extern TTextWriterCustomDynArrayJSON TextWriterCustomDynArrayJSON;

// The buffered UTF-8 text writer. B points at the last character written (one before the buffer
// when it is empty); BEnd is the buffer's end less kTextWriterSlack bytes. Every add checks the
// room it needs and flushes first when there is too little. The writer does not own its stream
// unless twoStreamIsOwned is set.
class TTextWriter : public TKesObject {
 public:
  // Attaches the stream (may be nullptr, then set later through SetStream) and allocates a
  // buffer of max(aBufSize, kTextWriterMinBufSize) bytes.
  explicit TTextWriter(TStream* aStream, int aBufSize = 8192);
  // Writes into the caller's buffer (twoBufferIsExternal) of aBufSize bytes.
  TTextWriter(TStream* aStream, char* aBuf, int aBufSize);
  ~TTextWriter() override;
  TTextWriter(const TTextWriter&) = delete;
  TTextWriter& operator=(const TTextWriter&) = delete;
  const char* ClassName() const override { return "TTextWriter"; }

  // A writer that creates and owns a TRawByteStringStream.
  static std::unique_ptr<TTextWriter> CreateOwnedStream(int aBufSize = 4096);
  // The same with a caller's buffer.
  static std::unique_ptr<TTextWriter> CreateOwnedStream(char* aBuf, int aBufSize);
  // The same over a stack buffer (which must outlive the writer): used for sizes up to its
  // kTextWriterStackBufferSize bytes, a heap buffer of aBufSize bytes for larger ones.
  static std::unique_ptr<TTextWriter> CreateOwnedStream(TTextWriterStackBuffer& aStackBuf,
                                                        int aBufSize = kTextWriterStackBufferSize);

  // A size of 16 or less raises EKesException "<class>.SetBuffer(size=<size>)". Without aBuf a
  // buffer of aBufSize bytes is allocated; with one the caller's buffer is used.
  void SetBuffer(char* aBuf, int aBufSize);
  // Frees an owned previous stream; the new one is not owned.
  void SetStream(TStream* aStream);
  TStream* Stream() const { return fStream; }

  // Writes the buffered text to the stream, then adapts the buffer's size.
  virtual void FlushToStream();
  // Sets twoFlushToStreamNoAutoResize, then flushes.
  void FlushFinal();
  // Calls OnFlushToStream, then writes the block to the stream.
  virtual void WriteToStream(const void* data, ptrdiff_t len);
  // All text written so far (reformatted when asked). The writer is flushed; with an owned
  // stream the text is taken out of it, so further text starts a new one.
  void SetText(RawUTF8& result, TTextWriterJSONFormat reformat = jsonCompact);
  RawUTF8 Text();
  // Forgets everything written since the stream was attached.
  void CancelAll();
  // Removes a trailing ",".
  void CancelLastComma();
  // Removes the last character written (when still in the buffer).
  void CancelLastChar();
  // The last character written, 0 when the buffer is empty.
  char LastChar() const;
  // Bytes written since the stream was attached (flushed and buffered).
  int64_t TextLength() const;
  // Bytes of the current buffer.
  int BufferSize() const { return fTempBufSize; }

  TTextWriterOptions CustomOptions() const { return fCustomOptions; }
  // Who owns the stream and the buffer (twoStreamIsOwned, twoBufferIsExternal) stays as it is.
  void SetCustomOptions(TTextWriterOptions o) {
    constexpr TTextWriterOptions ownership = twoStreamIsOwned | twoBufferIsExternal;
    fCustomOptions = static_cast<TTextWriterOptions>((o & ~ownership) | (fCustomOptions & ownership));
  }
  int HumanReadableLevel() const { return fHumanReadableLevel; }
  void SetHumanReadableLevel(int level) { fHumanReadableLevel = level; }
  void SetOnFlushToStream(TOnTextWriterFlush e) { fOnFlushToStream = std::move(e); }
  void SetOnWriteObject(TOnTextWriterObject e) { fOnWriteObject = std::move(e); }
  // A second writer for nested text, made on the first call and owned by this one; emptied.
  TTextWriter& InternalJSONWriter();

  // Characters.
  void Add(char c);
  void Add(char c1, char c2);
  void AddChars(char c, int count);
  // LF, or CR LF with twoEndOfLineCRLF.
  virtual void AddEndOfLine();
  // CR LF and one tab per depth level; nothing after a tab.
  void AddCRAndIndent();
  void AddNull() { AddShort("null"); }

  // Integers.
  void Add(int32_t Value);
  void Add(int64_t Value);
  void AddU(uint32_t Value);
  void AddQ(uint64_t Value);

  // Floating point. The shortest text that reads back to the same value (at most precision
  // significant digits when precision is below the type's own); noexp writes fixed notation.
  void Add(Extended Value, int precision, bool noexp = false);
  void AddDouble(double Value, bool noexp = false);
  void AddSingle(float Value, bool noexp = false);
  // The amount times 10,000 with its decimals, trailing zero decimals removed (1.5, 2).
  void AddCurr64(int64_t Value);

  void Add(bool Value);
  // A lone pointer (a text without its kind) would be taken as the Boolean true: refused.
  template <class T>
  void Add(const T*) = delete;
  // The 36 upper-case characters of the GUID.
  void Add(const TGUID& Value);

  // Dates: the expanded ISO-8601 text of a packed TTimeLogBits value.
  void AddTimeLog(int64_t Value);
  // Nothing for 0 without a quote; else the quote, the date (when its day is not 0), the time
  // after FirstChar (when it has one; milliseconds with WithMS), "Z" with twoDateTimeWithZ, the
  // quote.
  void AddDateTime(TDateTime Value, char FirstChar, char QuoteChar = 0, bool WithMS = false);
  void AddDateTime(TDateTime Value, bool WithMS = false) { AddDateTime(Value, 'T', 0, WithMS); }

  // UTF-8 text. The forms without a length stop at the zero byte.
  void Add(const char* Text, TTextWriterKind Escape);
  void Add(const char* Text, ptrdiff_t Len, TTextWriterKind Escape);
  void Add(std::string_view Text, TTextWriterKind Escape) { Add(Text.data(), static_cast<ptrdiff_t>(Text.size()), Escape); }
  void Add(const RawUTF8& Text, TTextWriterKind Escape) { Add(Text.data(), static_cast<ptrdiff_t>(Text.size()), Escape); }
  // UTF-16 text of Len code units.
  void AddW(const char16_t* Text, ptrdiff_t Len, TTextWriterKind Escape);
  // Text of the system code page.
  void AddAnsiString(const AnsiString& Text, TTextWriterKind Escape);
  // Text of the given code page (65001: UTF-8 already).
  void AddAnyAnsiString(const RawByteString& Text, TTextWriterKind Escape, uint32_t CodePage);
  void AddAnyAnsiBuffer(const char* Text, ptrdiff_t Len, TTextWriterKind Escape, uint32_t CodePage);
  // Text of a single-byte page, through its 256 UTF-16 values.
  void InternalAddFixedAnsi(const char* Source, ptrdiff_t SourceChars, const uint16_t* AnsiToWide,
                            TTextWriterKind Escape);
  // Short texts as they are.
  void AddShort(std::string_view Text);
  void AddString(const RawUTF8& Text) { AddShort(Text); }
  // The text without its leading lower-case letters (sllInfo gives Info); whole when all are.
  void AddTrimLeftLowerCase(std::string_view Text);
  void AddOnSameLine(const char* Text);
  void AddOnSameLine(const char* Text, ptrdiff_t Len);
  void AddOnSameLineW(const char16_t* Text, ptrdiff_t Len);
  void AddNoJSONEscape(const char* Text);
  void AddNoJSONEscape(const char* Text, ptrdiff_t Len);
  void AddNoJSONEscapeW(const char16_t* Text, ptrdiff_t Len);
  // The content of a JSON string: bytes 8, 9, 10, 12, 13, the backslash and the double quote as
  // their short escapes, other bytes below 32 as \u00XX (upper-case digits), invalid UTF-8 as
  // U+FFFD.
  void AddJSONEscape(const char* Text);
  void AddJSONEscape(const char* Text, ptrdiff_t Len);
  void AddJSONEscapeW(const char16_t* Text, ptrdiff_t Len);
  // System code page text, escaped.
  void AddJSONEscapeString(const AnsiString& Text);
  void AddJSONEscapeAnsiString(const AnsiString& Text);
  // JSON text as it is; null for an empty text.
  void AddRawJSON(std::string_view JSON);
  // A property name and its ":": quoted and escaped, or bare under twoForceJSONExtended when it
  // is a valid bare name. Nothing for an empty name.
  void AddProp(const char* PropName, ptrdiff_t PropNameLen);
  void AddFieldName(std::string_view FieldName) { AddProp(FieldName.data(), static_cast<ptrdiff_t>(FieldName.size())); }
  // The object's class name; nothing for nullptr.
  void AddClassName(const TKesObject* Instance);
  // "ClassName(hex address)" in quotes ("void(0)" for nullptr), then SepChar unless 0.
  void AddInstanceName(const TKesObject* Instance, char SepChar);
  // ClassName(hex address) without quotes, then SepChar unless 0.
  virtual void AddInstancePointer(const TKesObject* Instance, char SepChar, bool IncludePointer = true);

  // Binary.
  void AddBinToHex(const void* Bin, ptrdiff_t BinBytes);
  void AddBinToHexDisplayLower(const void* Bin, ptrdiff_t BinBytes);
  void AddBinToHexDisplayQuoted(const void* Bin, ptrdiff_t BinBytes);
  // Lower case, most significant byte first, leading zero bytes left out (at least one byte).
  void AddBinToHexDisplayMinChars(const void* Bin, ptrdiff_t BinBytes);
  void AddPointer(uintptr_t P);
  void AddByteToHex(uint8_t Value);
  // withMagic: null for no bytes, else the quoted JSON_BASE64_MAGIC and padded Base64 text;
  // without: the Base64 text alone.
  void WrBase64(const char* P, size_t Len, bool withMagic);
  // The record's binary form as quoted Base64 with the magic.
  void WrRecord(const void* Rec, const TTypeInfo* TypeInfo);

  // Structured values. Each "%" of the format takes the next argument, written in the kind;
  // once they run out, the rest is written as it stands.
  void Add(const char* Format, TVarRecs Values, TTextWriterKind Escape = twNone,
           TTextWriterWriteObjectOptions Options = woFullExpand);
  void Add(const char* Format, std::initializer_list<TVarRec> Values, TTextWriterKind Escape = twNone,
           TTextWriterWriteObjectOptions Options = woFullExpand) {
    Add(Format, TVarRecs(Values.begin(), Values.size()), Escape, Options);
  }
  // One argument: text in the kind (without quotes: the format holds them), numbers as
  // numbers, Booleans as true or false, objects through WriteObject.
  void Add(const TVarRec& V, TTextWriterKind Escape = twNone, TTextWriterWriteObjectOptions Options = woFullExpand);
  // Empty and null give null; numbers, Booleans, currency, dates (quoted ISO-8601), strings
  // (quoted when escaped as JSON); references followed; custom types through their registered
  // writer. Raises EKesException "<class>.AddVariant VType=<type>" for any other type.
  void AddVariant(const TVariant& Value, TTextWriterKind Escape = twJSONEscape);
  // Any described value as JSON: a registered serializer first, else by kind (records without
  // one as their binary form, WrRecord). Raises EKesException "AddDynArrayJSON unsupported
  // <kind>" for kinds without a JSON form (interfaces, methods, plain pointers).
  void AddTypedJSON(const void* Value, const TTypeInfo* TypeInfo);
  // A dynamic array (std::vector of the described type) as a JSON array.
  void AddDynArrayJSON(const TTypeInfo* aTypeInfo, const void* aValue);
  // The wrapped array's Count() items, by their kind or a registered serializer. Raises
  // EKesException "AddDynArrayJSON unsupported <kind>" for kinds it cannot write.
  void AddDynArrayJSON(TDynArray& aDynArray);
  // Exceptions as {"<class>":"<message>"}, string lists as arrays of strings, object lists as
  // arrays of their objects, nullptr as null; other objects as {"ClassName":"<class>"}.
  virtual void WriteObject(const TKesObject* Value, TTextWriterWriteObjectOptions Options = 0);
  // Re-writes the JSON value at JSON in the format; EndOfObject (when given) receives the
  // position after it. Returns false (what was written kept) on malformed text or nesting deeper
  // than kJsonMaxDepth.
  bool AddJSONReformat(const char* JSON, TTextWriterJSONFormat Format, const char** EndOfObject = nullptr);

  // Class-level registrations of JSON layouts (the registry lives in KesCommons_JsonRecords):
  // a record or dynamic-array type with its text definition (an empty one removes it); pairs of
  // type (const TTypeInfo*) and definition text, raising "RegisterCustomJSONSerializerFromText[?]"
  // for an odd count or a definition that is not text; a simple type name for text definitions.
  static TJSONRecordAbstract* RegisterCustomJSONSerializerFromText(const TTypeInfo* aTypeInfo,
                                                                   const RawUTF8& aRTTIDefinition);
  static void RegisterCustomJSONSerializerFromText(TVarRecs aTypeInfoTextDefinitionPairs);
  static void RegisterCustomJSONSerializerFromText(std::initializer_list<TVarRec> aTypeInfoTextDefinitionPairs) {
    RegisterCustomJSONSerializerFromText(TVarRecs(aTypeInfoTextDefinitionPairs.begin(), aTypeInfoTextDefinitionPairs.size()));
  }
  static void RegisterCustomJSONSerializerFromTextSimpleType(const TTypeInfo* aTypeInfo, const RawUTF8& aTypeName = {});

 protected:
  // Free bytes before the slack.
  ptrdiff_t Room() const { return BEnd - B; }
  // Flushes when fewer than n bytes are free.
  void Reserve(ptrdiff_t n) {
    if (BEnd - B <= n) FlushToStream();
  }
  void AddJSONEscapeRun(const char* P, const char* PEnd);
  void AddNoJSONEscapeRun(const char* P, const char* PEnd);
  void AddOnSameLineRun(const char* P, const char* PEnd);
  void AddUTF16(const char16_t* P, ptrdiff_t Len, TTextWriterKind Escape);
  bool AddJSONReformatValue(const char*& P, TTextWriterJSONFormat Format, int Depth);
  void AddTypedJSONByKind(const void* Value, const TTypeInfo* TypeInfo);

  char* B = nullptr;
  char* BEnd = nullptr;
  TStream* fStream = nullptr;
  int64_t fInitialStreamPosition = 0;
  int64_t fTotalFileSize = 0;
  TTextWriterOptions fCustomOptions = 0;
  int fTempBufSize = 0;
  char* fTempBuf = nullptr;
  TOnTextWriterFlush fOnFlushToStream;
  TOnTextWriterObject fOnWriteObject;
  std::unique_ptr<TTextWriter> fInternalJSONWriter;
  int fHumanReadableLevel = 0;
};

// Called with each line ended by AddEndOfLine (without the line break); false removes the
// listener.
using TOnTextWriterEcho = std::function<bool(TTextWriter& Sender, const RawUTF8& Text)>;

// A writer whose listeners see every line it writes.
class TTextWriterWithEcho : public TTextWriter {
 public:
  using TTextWriter::TTextWriter;
  const char* ClassName() const override { return "TTextWriterWithEcho"; }
  static std::unique_ptr<TTextWriterWithEcho> CreateOwnedStream(int aBufSize = 4096);

  void FlushToStream() override;
  // Ends the line and hands it to every listener.
  void AddEndOfLine() override;
  void EchoAdd(TOnTextWriterEcho aEcho);
  void EchoReset() { fEchos.clear(); }
  // Appends the text written since the line started (less a trailing CR and LF) to the pending
  // line.
  void EchoFlush();
  bool HasEcho() const { return !fEchos.empty(); }

 protected:
  ptrdiff_t fEchoStart = 0;  // offset in the buffer where the pending line's buffered part starts
  RawUTF8 fEchoBuf;
  std::vector<TOnTextWriterEcho> fEchos;
};

}  // namespace kes
