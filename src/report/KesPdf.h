// The PDF writer: the object model (numbers, reals, strings, names, arrays, dictionaries,
// streams, references), the buffered writer TPdfWrite, and the document with its catalog, page
// tree, pages, outline, destinations, links, cross-reference table and trailer.
//
// Coordinates are PDF points (1/72 inch), y growing upwards from the page's lower left corner.
// Text kinds follow the base library: RawUTF8 is UTF-8, AnsiString the system code page.
// What the report engine and the tests use; the writer's own tables and helper classes are in
// KesPdf_internal.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Fonts.h"
#include "report/KesPdf_Security.h"
#include "report/KesGdiPlus.h"
#include "platform/Graphics.h"
#include "platform/Metafile.h"
#include "textlib/KesCommons_Dates.h"
#include "textlib/KesCommons_Strings.h"
#include "textlib/KesCommons_Lists.h"
#include "textlib/KesCommons_RawUTF8List.h"
#include "textlib/KesLZ.h"
#include "textlib/KesTypes.h"

namespace kes {

class TPdfDocument;
class TPdfWrite;
class TPdfObjectMgr;
class TPdfCanvas;
class TPdfFont;
class TPdfPage;
class TPdfArray;
class TPdfXrefEntry;
class TPdfTrailer;
class TPdfCatalog;

// ---------------------------------------------------------------- errors

// Misuse of a value: the message is the bare text given by the raiser.
class EPdfInvalidValue : public EKesException {
 public:
  using EKesException::EKesException;
  const char* ClassName() const override { return "EPdfInvalidValue"; }
};

// Misuse of an operation (a call out of order, a missing page or file).
class EPdfInvalidOperation : public EKesException {
 public:
  using EKesException::EKesException;
  const char* ClassName() const override { return "EPdfInvalidOperation"; }
};

// ---------------------------------------------------------------- objects

enum TPdfObjectType {
  otDirectObject = 0,    // written in place
  otIndirectObject = 1,  // numbered, written once with "obj" and "endobj"
  otVirtualObject = 2,   // a proxy carrying the number of an indirect object, written as a reference
};


class TPdfObject : public TKesObject {
 public:
  TPdfObject() = default;
  ~TPdfObject() override = default;
  TPdfObject(const TPdfObject&) = delete;
  TPdfObject& operator=(const TPdfObject&) = delete;
  const char* ClassName() const override { return "TPdfObject"; }

  // Writes the object's value. The base records, for an indirect object, its number as the
  // document's object being written.
  virtual void InternalWriteTo(TPdfWrite& W);
  // True when the written value begins with a delimiter, so no blank is needed before it.
  virtual bool SpaceNotNeeded() const { return false; }

  // Stores the number: above 0 the object becomes indirect, else direct.
  void SetObjectNumber(int32_t Value);
  // A direct object writes its value, any other a reference ("6 0 R").
  void WriteTo(TPdfWrite& W);
  // Writes a whole indirect object: "12 0 obj\n", the value, "\nendobj\n". Raises
  // EPdfInvalidOperation "WriteValueTo" for any other object.
  void WriteValueTo(TPdfWrite& W);

  int32_t ObjectNumber() const { return FObjectNumber; }
  int32_t GenerationNumber() const { return FGenerationNumber; }
  TPdfObjectType ObjectType() const { return FObjectType; }

  // Set for objects written only when the document ends (catalog, page tree, pages, outline).
  bool FSaveAtTheEnd = false;

 protected:
  TPdfObjectType FObjectType = otDirectObject;
  int32_t FObjectNumber = -1;
  int32_t FGenerationNumber = 0;
};

class TPdfNull : public TPdfObject {
 public:
  const char* ClassName() const override { return "TPdfNull"; }
  void InternalWriteTo(TPdfWrite& W) override;
};

class TPdfNumber : public TPdfObject {
 public:
  explicit TPdfNumber(int32_t AValue) : FValue(AValue) {}
  const char* ClassName() const override { return "TPdfNumber"; }
  void InternalWriteTo(TPdfWrite& W) override;
  int32_t Value() const { return FValue; }
  void SetValue(int32_t AValue) { FValue = AValue; }

 private:
  int32_t FValue;
};

// A real written with at most two decimals.
class TPdfReal : public TPdfObject {
 public:
  explicit TPdfReal(double AValue) : FValue(AValue) {}
  const char* ClassName() const override { return "TPdfReal"; }
  void InternalWriteTo(TPdfWrite& W) override;
  double Value() const { return FValue; }
  void SetValue(double AValue) { FValue = AValue; }

 private:
  double FValue;
};

// A string of system code page bytes, written "(" escaped ")". The system code page has no
// double-byte characters, so the UTF-16 form of double-byte locales never applies.
class TPdfText : public TPdfObject {
 public:
  explicit TPdfText(RawByteString AValue = {}) : FValue(std::move(AValue)) {}
  const char* ClassName() const override { return "TPdfText"; }
  void InternalWriteTo(TPdfWrite& W) override;
  bool SpaceNotNeeded() const override { return true; }
  const RawByteString& Value() const { return FValue; }
  void SetValue(const RawByteString& AValue) { FValue = AValue; }

 protected:
  RawByteString FValue;
};

// UTF-8 text: "(" escaped single bytes ")" when every character reads back the same from its
// byte (Latin-1 letters and signs), else "<FEFF" and four hexadecimal digits per UTF-16 code
// unit ">" (the euro sign, Greek, a NUL ...).
class TPdfTextUTF8 : public TPdfObject {
 public:
  explicit TPdfTextUTF8(RawUTF8 AValue = {}) : FValue(std::move(AValue)) {}
  const char* ClassName() const override { return "TPdfTextUTF8"; }
  void InternalWriteTo(TPdfWrite& W) override;
  bool SpaceNotNeeded() const override { return true; }
  const RawUTF8& Value() const { return FValue; }
  void SetValue(const RawUTF8& AValue) { FValue = AValue; }

 protected:
  RawUTF8 FValue;
};

// System code page text kept as UTF-8 and written as TPdfTextUTF8.
class TPdfTextString : public TPdfTextUTF8 {
 public:
  explicit TPdfTextString(const AnsiString& AValue);
  const char* ClassName() const override { return "TPdfTextString"; }
  AnsiString GetValue() const;
  void SetValue(const AnsiString& AValue);
};

// Bytes written verbatim (pre-formatted fragments such as "<</Marked true>>" or "<0a1b...>").
class TPdfRawText : public TPdfText {
 public:
  using TPdfText::TPdfText;
  const char* ClassName() const override { return "TPdfRawText"; }
  void InternalWriteTo(TPdfWrite& W) override;
  bool SpaceNotNeeded() const override { return false; }
};

// A string from a buffer, written escaped and never enciphered.
class TPdfClearText : public TPdfText {
 public:
  TPdfClearText(const void* Buffer, ptrdiff_t Len);
  const char* ClassName() const override { return "TPdfClearText"; }
  void InternalWriteTo(TPdfWrite& W) override;
};

// A name, held without its slash.
class TPdfName : public TPdfText {
 public:
  using TPdfText::TPdfText;
  const char* ClassName() const override { return "TPdfName"; }
  void InternalWriteTo(TPdfWrite& W) override;
  // Puts a random subset prefix before the name ("ABCDEF+", six letters A to P) and answers
  // the new name.
  RawUTF8 AppendPrefix();
};

// The owner of indirect objects (the document's cross-reference table).
class TPdfObjectMgr : public TKesObject {
 public:
  const char* ClassName() const override { return "TPdfObjectMgr"; }
  virtual void AddObject(TPdfObject* AObject) = 0;
  virtual TPdfObject* GetObject(int32_t ObjectID) const = 0;
};

// An array of owned objects; an indirect object is held through a reference proxy.
class TPdfArray : public TPdfObject {
 public:
  explicit TPdfArray(TPdfObjectMgr* AObjectMgr = nullptr) : FObjectMgr(AObjectMgr) {}
  TPdfArray(TPdfObjectMgr* AObjectMgr, std::initializer_list<int32_t> AArray);
  TPdfArray(TPdfObjectMgr* AObjectMgr, const uint16_t* AArray, ptrdiff_t ACount);
  static TPdfArray* CreateNames(TPdfObjectMgr* AObjectMgr, std::initializer_list<const char*> AArray);
  static TPdfArray* CreateReals(TPdfObjectMgr* AObjectMgr, std::initializer_list<double> AArray);
  ~TPdfArray() override;
  const char* ClassName() const override { return "TPdfArray"; }
  void InternalWriteTo(TPdfWrite& W) override;
  bool SpaceNotNeeded() const override { return true; }

  // Takes AItem (a direct object becomes owned; an indirect one is held by a new proxy) and
  // answers its index; the very same object added again answers its index and adds nothing.
  int32_t AddItem(TPdfObject* AItem);
  int32_t ItemCount() const { return static_cast<int32_t>(FArray.size()); }
  // The item at Index, a reference resolved through the manager; nullptr outside the array.
  TPdfObject* Items(int32_t Index) const;
  TPdfObjectMgr* ObjectMgr() const { return FObjectMgr; }

 private:
  std::vector<TPdfObject*> FArray;  // owned
  TPdfObjectMgr* FObjectMgr;
};

class TPdfDictionaryElement;

// A dictionary whose elements keep their insertion order.
class TPdfDictionary : public TPdfObject {
 public:
  explicit TPdfDictionary(TPdfObjectMgr* AObjectMgr = nullptr) : FObjectMgr(AObjectMgr) {}
  ~TPdfDictionary() override;
  const char* ClassName() const override { return "TPdfDictionary"; }
  void InternalWriteTo(TPdfWrite& W) override;
  bool SpaceNotNeeded() const override { return true; }

  // Removes any element of that key, then appends AKey with AValue (taken as TPdfArray::AddItem
  // takes its items), so a replaced key moves to the end.
  void AddItem(const RawUTF8& AKey, TPdfObject* AValue, bool AInternal = false);
  // Short forms: a TPdfNumber, a TPdfReal, a TPdfName.
  void AddItem(const RawUTF8& AKey, int32_t AValue) { AddItem(AKey, new TPdfNumber(AValue)); }
  void AddItemReal(const RawUTF8& AKey, double AValue) { AddItem(AKey, new TPdfReal(AValue)); }
  void AddItemName(const RawUTF8& AKey, const RawUTF8& AName) { AddItem(AKey, new TPdfName(AName)); }
  void AddItemText(const RawUTF8& AKey, const RawByteString& AValue) { AddItem(AKey, new TPdfText(AValue)); }
  void AddItemTextUTF8(const RawUTF8& AKey, const RawUTF8& AValue) { AddItem(AKey, new TPdfTextUTF8(AValue)); }
  void AddItemTextString(const RawUTF8& AKey, const AnsiString& AValue) {
    AddItem(AKey, new TPdfTextString(AValue));
  }
  void RemoveItem(const RawUTF8& AKey);
  // The value stored under the key (case-sensitive), a reference resolved through the manager;
  // nullptr when absent. Callers holding a dictionary that may be missing test it first.
  TPdfObject* ValueByName(const RawUTF8& AKey) const;
  // ValueByName cast to the expected class; nullptr for a value of another class.
  template <class T>
  T* ValueAs(const RawUTF8& AKey) const {
    return dynamic_cast<T*>(ValueByName(AKey));
  }
  // The name stored under "Type", or empty.
  RawUTF8 TypeOf() const;
  int32_t ItemCount() const { return static_cast<int32_t>(FArray.size()); }
  TPdfDictionaryElement* Items(int32_t Index) const { return FArray[static_cast<size_t>(Index)]; }
  TPdfObjectMgr* ObjectMgr() const { return FObjectMgr; }
  // "<<", the elements that are not internal, those of Secondary when given, ">>".
  void DirectWriteto(TPdfWrite& W, TPdfDictionary* Secondary);

 protected:
  // Frees the element of that key, but not its value when that is Keep.
  void DetachItem(const RawUTF8& AKey, const TPdfObject* Keep);
  std::vector<TPdfDictionaryElement*> FArray;  // owned
  TPdfObjectMgr* FObjectMgr;
};

// A stream: its attributes and the bytes its own writer collects until it is written.
class TPdfStream : public TPdfObject {
 public:
  // Registered with the document's cross-reference table unless DontAddToFXref; "FlateDecode"
  // when the document compresses.
  explicit TPdfStream(TPdfDocument* ADoc, bool DontAddToFXref = false);
  ~TPdfStream() override;
  const char* ClassName() const override { return "TPdfStream"; }
  void InternalWriteTo(TPdfWrite& W) override;

  TPdfDictionary* Attributes() const { return FAttributes; }
  // Written after the attributes in the same dictionary; not owned.
  void SetSecondaryAttributes(TPdfDictionary* A) { FSecondaryAttributes = A; }
  TPdfWrite& Writer() const { return *FWriter; }
  const RawUTF8& Filter() const { return FFilter; }
  void SetFilter(const RawUTF8& AFilter) { FFilter = AFilter; }
  bool FDoNotEncrypt = false;

 private:
  TPdfDictionary* FAttributes;           // owned
  TPdfDictionary* FSecondaryAttributes;  // borrowed
  RawUTF8 FFilter;
  THeapMemoryStream* FData;  // owned: where FWriter collects the bytes
  TPdfWrite* FWriter;        // owned
};

// A PDF 1.5 object stream: objects written one after another without "obj" and "endobj", behind
// an index of "number offset " pairs; /First is the index length, offsets count from there.
class TPdfObjectStream : public TPdfStream {
 public:
  explicit TPdfObjectStream(TPdfDocument* aDoc);
  ~TPdfObjectStream() override;
  const char* ClassName() const override { return "TPdfObjectStream"; }
  // Writes the object's value into the stream and answers its index there (0-based).
  int32_t AddObject(TPdfObject* Obj);
  void InternalWriteTo(TPdfWrite& W) override;
  int32_t ObjectCount() const { return fObjectCount; }

 private:
  struct TEntry {
    int32_t Number;
    int64_t Offset;
  };
  int32_t fObjectCount = 0;
  THeapMemoryStream* fAddingData;  // owned
  TPdfWrite* fAddingStream;        // owned: collects the serialised objects
  std::vector<TEntry> fObject;
};

// ---------------------------------------------------------------- writer

enum TPdfAddGlyphFont { fNone, fMain, fFallBack };

class TPdfFontTrueType;

// Visual attributes of a shaped glyph, as text shaping gives them: bits 0-3 justification,
// 4 cluster start, 5 diacritic, 6 zero width.
struct TScriptVisAttr {
  uint16_t Bits = 0;
  bool Diacritic() const { return (Bits & 0x20) != 0; }
  bool ZeroWidth() const { return (Bits & 0x40) != 0; }
};

// Size of the writer's buffer.
constexpr int kPdfWriteBufSize = 512;

// The buffered writer: appends into a 512-byte buffer and flushes it to the destination stream;
// large blocks go straight to the stream. Every operation answers the writer, so calls chain.
class TPdfWrite : public TKesObject {
 public:
  // DestStream is borrowed; its current position becomes the position of the first byte.
  TPdfWrite(TPdfDocument* Doc, TStream* DestStream);
  ~TPdfWrite() override = default;
  TPdfWrite(const TPdfWrite&) = delete;
  TPdfWrite& operator=(const TPdfWrite&) = delete;
  const char* ClassName() const override { return "TPdfWrite"; }

  TPdfWrite& Add(char c) {
    if (B >= BEnd) Save();
    *B++ = c;
    return *this;
  }
  // The signed decimal integer.
  TPdfWrite& Add(int32_t Value);
  TPdfWrite& AddWithSpace(int32_t Value);
  // Value zero-padded on the left to DigitCount digits, then a blank; a negative value is 0.
  TPdfWrite& Add(int32_t Value, int32_t DigitCount) { return Add(static_cast<int64_t>(Value), DigitCount); }
  TPdfWrite& Add(int64_t Value, int32_t DigitCount);
  // A real in two-decimal form: 12, 12.5, 12.25, 0.33, -7.1.
  TPdfWrite& Add(double Value);
  // 0 for |Value| < 0.01, else the two-decimal form; then a blank.
  TPdfWrite& AddWithSpace(double Value);
  // The real with exactly Decimals decimals, then a blank.
  TPdfWrite& AddWithSpace(double Value, int Decimals);
  TPdfWrite& Add(const void* Data, ptrdiff_t Count);
  TPdfWrite& Add(std::string_view Text);
  // Four upper-case hexadecimal digits.
  TPdfWrite& AddHex4(uint32_t Value);
  // System code page text as UTF-16 hexadecimal.
  TPdfWrite& AddToUnicodeHex(const AnsiString& Text);
  // Four upper-case hexadecimal digits per code unit, high byte first.
  TPdfWrite& AddUnicodeHex(const char16_t* PW, ptrdiff_t WideCharCount);
  // A string's bytes escaped as AddEscape does, enciphered first for the object being written
  // when the document has a security handler.
  TPdfWrite& AddEscapeContent(const RawByteString& Text);
  // A hexadecimal string "<...>" of the bytes (upper-case digits), enciphered first as
  // AddEscapeContent does.
  TPdfWrite& AddHexContent(const RawByteString& Bytes);
  // String escaping: NUL as \000, \b \t \n \f \r, and a backslash before ( ) and \.
  TPdfWrite& AddEscape(const void* Text, ptrdiff_t Count);
  // Name escaping: NUL to 32, # % ( ) / < > [ ] { } and 127 to 255 as "#" and two digits.
  TPdfWrite& AddEscapeName(std::string_view Text);
  // Red, green and blue, each component / 255 with a blank; red in the low byte, a system
  // colour resolved first.
  TPdfWrite& AddColorStr(int32_t Color);
  // Count pixels stored blue, green, red (PInc bytes apart) written red, green, blue.
  TPdfWrite& AddRGB(const void* P, ptrdiff_t PInc, ptrdiff_t Count);
  // "2024-01-02T03:04:05".
  TPdfWrite& AddIso8601(TDateTime DateTime);
  // The lowest ByteSize bytes of Value, most significant first.
  TPdfWrite& AddIntegerBin(int64_t Value, int ByteSize);

  // A UTF-16 copy of system code page text.
  KesUnicode ToWideChar(const AnsiString& Text) const;
  // Flushes the pending bytes to the destination stream.
  TPdfWrite& Save();
  // The destination position of the next byte.
  int64_t Position() const { return fDestStreamPosition + (B - Tmp.data()); }
  // Everything written so far.
  RawByteString ToPDFString();
  // Drops the pending bytes: the next byte goes to the destination's current position.
  void Restart();
  TStream* DestStream() const { return fDestStream; }
  TPdfDocument* Doc() const { return fDoc; }

  // Text of the page's font into the content stream: code page 1252 runs as strings with the
  // WinAnsi font, other characters as glyph strings of the Unicode companion (or of the
  // fall-back face); NextLine asks the first show operator to move to the next line.
  TPdfWrite& AddUnicodeHexText(const char16_t* PW, bool NextLine, TPdfCanvas& Canvas);
  // Glyph numbers already shaped, with the Unicode companion of the page's TrueType font;
  // glyphs whose attributes mark them zero-width and not diacritic are left out.
  TPdfWrite& AddGlyphs(const uint16_t* Glyphs, ptrdiff_t GlyphsCount, TPdfCanvas& Canvas,
                       const TScriptVisAttr* AVisAttrsPtr = nullptr);

  TPdfAddGlyphFont fAddGlyphFont = fNone;

 private:
  // Flushes unless more than Need bytes are free.
  void Room(ptrdiff_t Need) {
    if (BEnd - B <= Need) Save();
  }
  TPdfWrite& AddRealText(double Value);
  void AddUnicodeHexTextNoUniScribe(const char16_t* PW, bool NextLine, TPdfCanvas& Canvas);
  void AddGlyphFromChar(char16_t Char, TPdfCanvas& Canvas, TPdfFontTrueType* TTF, bool& NextLine);
  void AddGlyphFlush(bool& NextLine);

  char* B;
  char* BEnd;
  char* BEnd4;
  TStream* fDestStream;
  int64_t fDestStreamPosition;
  uint32_t fCodePage;
  TPdfDocument* fDoc;
  std::array<char, kPdfWriteBufSize> Tmp;
};

// "D:" + year, month, day, hour, minute, second + "Z" (17 characters): DateTime is UTC.
RawUTF8 _DateTimeToPdfDate(TDateTime ADate);
// The reverse; raises EConvertError "Invalid argument to date encode" for a malformed date.
TDateTime _PdfDateToDateTime(const RawUTF8& AText);
RawUTF8 UInt32ToPDFString(uint32_t Value);

// ---------------------------------------------------------------- security

// The security handler of a document: made by New, handed to the document, which attaches it
// before anything is written and owns it.
class TPdfEncryption : public TKesObject {
 public:
  ~TPdfEncryption() override = default;
  TPdfEncryption(const TPdfEncryption&) = delete;
  TPdfEncryption& operator=(const TPdfEncryption&) = delete;
  const char* ClassName() const override { return "TPdfEncryption"; }

  // The handler of a level: RC4 with MD5 for elRC4_40 and elRC4_128, nullptr for elNone.
  static std::unique_ptr<TPdfEncryption> New(TPdfEncryptionLevel aLevel, const RawUTF8& aUserPassword,
                                             const RawUTF8& aOwnerPassword,
                                             TPdfEncryptionPermissions aPermissions = PDF_PERMISSION_ALL);
  // A fresh owner password for a file whose caller gives none: 32 printable ASCII characters
  // drawn from the system's random source, so no two files share one.
  static RawUTF8 RandomOwnerPassword();

  // Enciphers Count bytes for the indirect object the document is writing.
  virtual void EncodeBuffer(const void* BufIn, void* BufOut, size_t Count) = 0;
  // Computes the keys for the document (its file identifier exists) and enters the encryption
  // dictionary; the document calls it whenever it (re)starts.
  virtual void AttachDocument(TPdfDocument* aDoc);

  TPdfEncryptionLevel Level() const { return fLevel; }
  TPdfEncryptionPermissions Permissions() const { return fPermissions; }
  // The /P value.
  int32_t Flags() const { return fFlags; }

 protected:
  // Passwords are UTF-8 text; the file holds them in Windows-1252. Raises EPdfInvalidOperation
  // "<class> expect a non void owner password" for an empty owner password, and
  // EPdfInvalidValue for a password holding a character that Windows-1252 lacks.
  TPdfEncryption(TPdfEncryptionLevel aLevel, TPdfEncryptionPermissions aPermissions,
                 const RawUTF8& aUserPassword, const RawUTF8& aOwnerPassword, const char* aClassName);
  TPdfEncryptionLevel fLevel;
  int32_t fFlags = 0;
  std::vector<uint8_t> fInternalKey;  // the file key, 5 or 16 bytes
  TPdfEncryptionPermissions fPermissions;
  RawByteString fUserPassword;   // Windows-1252
  RawByteString fOwnerPassword;  // Windows-1252
  TPdfDocument* fDoc = nullptr;
};

// ---------------------------------------------------------------- document

enum TPdfFileFormat { pdf13, pdf14, pdf15, pdf16 };
enum TPdfALevel { pdfaNone, pdfa1A, pdfa1B, pdfa2A, pdfa2B, pdfa3A, pdfa3B };
enum TPDFPaperSize { psA4, psA5, psA3, psA2, psA1, psA0, psLetter, psLegal, psUserDefined };
enum TPdfPageLayout { plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight };
enum TPdfPageMode { pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen };
enum TPdfDestinationType { dtXYZ, dtFit, dtFitH, dtFitV, dtFitR, dtFitB, dtFitBH, dtFitBV };
enum TPdfAnnotationSubType { asTextNotes, asLink };
enum TPdfAnnotationBorder { abSolid, abDashed, abBeveled, abInset, abUnderline };
enum TPdfCompressionMethod { cmNone, cmFlateDecode };


// A rectangle in points (Top above Bottom).
struct TPdfRect {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
};


// The cross-reference table: owns every registered object; row 0 is the free row.
class TPdfXref : public TPdfObjectMgr {
 public:
  TPdfXref();
  ~TPdfXref() override;
  const char* ClassName() const override { return "TPdfXref"; }
  // Appends a row for the object and gives it the row's number; raises EPdfInvalidOperation
  // "AddObject" for nullptr or an object that is already indirect.
  void AddObject(TPdfObject* AObject) override;
  // The object of row ObjectID, nullptr outside the table.
  TPdfObject* GetObject(int32_t ObjectID) const override;
  TPdfXrefEntry* Items(int32_t ObjectID) const { return FXrefEntries[static_cast<size_t>(ObjectID)]; }
  int32_t ItemCount() const { return static_cast<int32_t>(FXrefEntries.size()); }
  // "xref\n0 <rows>\n", then 20 bytes per row.
  void WriteTo(TPdfWrite& W);

 private:
  std::vector<TPdfXrefEntry*> FXrefEntries;  // owned
};

// A wrapper over a dictionary written at the end of the document.
class TPdfDictionaryWrapper : public TKesPersistent {
 public:
  const char* ClassName() const override { return "TPdfDictionaryWrapper"; }
  TPdfDictionary* Data() const { return FData; }
  // Marks the dictionary to be saved at the end.
  void SetData(TPdfDictionary* AData);
  bool HasData() const { return FData != nullptr; }

 protected:
  TPdfDictionary* FData = nullptr;  // owned by the cross-reference table
};

// The document information. Its texts are UTF-8: a text string of the file holds any
// character (as UTF-16 when PDFDocEncoding cannot hold it).
class TPdfInfo : public TPdfDictionaryWrapper {
 public:
  const char* ClassName() const override { return "TPdfInfo"; }
  void SetAuthor(const RawUTF8& Value) { FData->AddItemTextUTF8("Author", Value); }
  void SetCreationDate(TDateTime Value) { FData->AddItemText("CreationDate", _DateTimeToPdfDate(Value)); }
  void SetModDate(TDateTime Value) { FData->AddItemText("ModDate", _DateTimeToPdfDate(Value)); }
  void SetCreator(const RawUTF8& Value) { FData->AddItemTextUTF8("Creator", Value); }
  void SetTitle(const RawUTF8& Value) { FData->AddItemTextUTF8("Title", Value); }
  void SetSubject(const RawUTF8& Value) { FData->AddItemTextUTF8("Subject", Value); }
  void SetKeywords(const RawUTF8& Value) { FData->AddItemTextUTF8("Keywords", Value); }
  RawUTF8 GetAuthor() const { return GetText("Author"); }
  RawUTF8 GetCreator() const { return GetText("Creator"); }
  RawUTF8 GetTitle() const { return GetText("Title"); }
  RawUTF8 GetSubject() const { return GetText("Subject"); }
  RawUTF8 GetKeywords() const { return GetText("Keywords"); }
  RawUTF8 GetProducer() const { return GetText("Producer"); }
  // 0 when missing or malformed.
  TDateTime GetCreationDate() const { return GetDate("CreationDate"); }
  TDateTime GetModDate() const { return GetDate("ModDate"); }

 private:
  RawUTF8 GetText(const char* Key) const;
  TDateTime GetDate(const char* Key) const;
};

class TPdfDestination;

// A place in the document: a page, a fit type and up to four coordinates.
class TPdfDestination : public TKesObject {
 public:
  // On the document's current page; raises EPdfInvalidOperation "TPdfDestination" without a
  // document, "GetPage" without a current page.
  explicit TPdfDestination(TPdfDocument* APdfDoc);
  const char* ClassName() const override { return "TPdfDestination"; }
  // A new array: the page, the type, then the type's coordinates (a coordinate below -100 as
  // null).
  TPdfArray* GetValue() const;
  // Any negative value is kept as -1.
  void SetElement(int Index, int32_t Value);
  int32_t GetElement(int Index) const { return FValues[static_cast<size_t>(Index)]; }
  // Raises EPdfInvalidValue "Zoom<0" below 0, "Zoom>10" above 10.
  void SetZoom(float Value);
  float Zoom() const { return FZoom; }
  void SetLeft(int32_t V) { SetElement(0, V); }
  void SetTop(int32_t V) { SetElement(1, V); }
  void SetRight(int32_t V) { SetElement(2, V); }
  void SetBottom(int32_t V) { SetElement(3, V); }
  TPdfDestinationType FType = dtXYZ;
  TPdfPage* Page() const { return FPage; }

 private:
  TPdfDocument* FDoc;
  TPdfPage* FPage;
  std::array<int32_t, 4> FValues{};  // Left, Top, Right, Bottom
  float FZoom = 1.0f;
};

// An entry of the outline; entries link to their parent, siblings and children.
class TPdfOutlineEntry : public TPdfDictionaryWrapper {
 public:
  // Raises EPdfInvalidValue "CreateEntry" without a parent; with TopPosition >= 0 a destination
  // on the current page (EPdfInvalidOperation "TPdfDocument.Document is null" without one).
  TPdfOutlineEntry(TPdfOutlineEntry* AParent, int32_t TopPosition = -1);
  const char* ClassName() const override { return "TPdfOutlineEntry"; }
  // Counts the child in this entry and every ancestor and appends it after the last child.
  TPdfOutlineEntry* AddChild(int32_t TopPosition = -1);
  // Fills the dictionary (and those of the first child and the next sibling).
  virtual void Save();

  TPdfOutlineEntry* Parent() const { return FParent; }
  TPdfOutlineEntry* Next() const { return FNext; }
  TPdfOutlineEntry* Prev() const { return FPrev; }
  TPdfOutlineEntry* First() const { return FFirst; }
  TPdfOutlineEntry* Last() const { return FLast; }
  TPdfDestination* Dest() const { return FDest; }
  TPdfDocument* Doc() const { return FDoc; }
  int32_t Count() const { return FCount; }

  RawUTF8 FTitle;  // UTF-8
  bool FOpened = false;
  int32_t FLevel = 0;

 protected:
  // The root's own construction: no parent.
  explicit TPdfOutlineEntry(TPdfDocument* ADoc);
  TPdfOutlineEntry* FParent = nullptr;
  TPdfOutlineEntry* FNext = nullptr;
  TPdfOutlineEntry* FPrev = nullptr;
  TPdfOutlineEntry* FFirst = nullptr;
  TPdfOutlineEntry* FLast = nullptr;
  TPdfDestination* FDest = nullptr;  // owned by the document's auxiliary list
  TPdfDocument* FDoc = nullptr;
  int32_t FCount = 0;
};

class TPdfOutlineRoot : public TPdfOutlineEntry {
 public:
  explicit TPdfOutlineRoot(TPdfDocument* ADoc);
  const char* ClassName() const override { return "TPdfOutlineRoot"; }
  void Save() override;
};

// A page: a dictionary with its media box and the text state the canvas keeps.
class TPdfPage : public TPdfDictionary {
 public:
  explicit TPdfPage(TPdfDocument* ADoc);
  const char* ClassName() const override { return "TPdfPage"; }
  virtual void SetPageWidth(int32_t AValue);
  virtual void SetPageHeight(int32_t AValue);
  int32_t GetPageWidth() const;
  int32_t GetPageHeight() const;
  // The named sub-dictionary of "Resources".
  TPdfDictionary* GetResources(const RawUTF8& AName) const;
  // The page's content stream.
  TPdfStream* Contents() const { return ValueAs<TPdfStream>("Contents"); }
  TPdfDocument* Doc() const { return fDoc; }

  float FWordSpace = 0, FCharSpace = 0, FFontSize = 0;
  TPdfFont* FFont = nullptr;
  float FLeading = 0, FHorizontalScaling = 100;

 private:
  TPdfDocument* fDoc;
  TPdfArray* FMediaBox;  // owned by the dictionary
};

// ---------------------------------------------------------------- fonts

// Font styles as a set of flags.
enum class TPdfFontStyles : uint8_t { None = 0, pfsBold = 1, pfsItalic = 2, pfsUnderline = 4, pfsStrikeOut = 8 };
constexpr TPdfFontStyles operator|(TPdfFontStyles a, TPdfFontStyles b) {
  return static_cast<TPdfFontStyles>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr TPdfFontStyles operator&(TPdfFontStyles a, TPdfFontStyles b) {
  return static_cast<TPdfFontStyles>(static_cast<uint8_t>(a) & static_cast<uint8_t>(b));
}
constexpr bool Has(TPdfFontStyles set, TPdfFontStyles flag) { return (set & flag) != TPdfFontStyles::None; }


// The logical font of a TrueType font: its height is -1000, so that every metric comes in
// 1/1000 em.
struct TPdfLogFont {
  int32_t lfHeight = -1000;
  int32_t lfWeight = 400;
  bool lfItalic = false, lfUnderline = false, lfStrikeOut = false;
  uint8_t lfCharSet = 0;
  RawUTF8 lfFaceName;
};

// A font of the document: a dictionary written at the end of the file, its short-cut resource
// name ("F0", "F1" ...), and the bytes drawn with it. Widths are in 1/1000 em.
class TPdfFont : public TPdfDictionaryWrapper {
 public:
  // Stores the base name and creates and registers the dictionary.
  TPdfFont(TPdfXref* AXref, const RawUTF8& AName);
  const char* ClassName() const override { return "TPdfFont"; }
  // Width of the byte at APos of AText (0 here).
  virtual int32_t GetAnsiCharWidth(const RawByteString& AText, size_t APos) const;
  void AddUsedWinAnsiChar(uint8_t aChar) { fWinAnsiUsed[aChar] = true; }
  const RawUTF8& Name() const { return fName; }
  const RawUTF8& ShortCut() const { return fShortCut; }
  bool IsTrueType() const { return fTrueTypeFontsIndex != 0; }

  RawUTF8 fName;
  RawUTF8 fShortCut;
  int32_t fFirstChar = 0, fLastChar = 0;
  uint16_t fDefaultWidth = 0;
  int32_t fAscent = 0, fDescent = 0;
  // This is the Unicode companion of a TrueType pair.
  bool fUnicode = false;
  // 1 + the face's index in the document's installed-face list; 0 for a font that is not TrueType.
  int32_t fTrueTypeFontsIndex = 0;
  std::array<bool, 256> fWinAnsiUsed{};
};

// A font of code page 1252 bytes, with the widths of bytes 32 to 255.
class TPdfFontWinAnsi : public TPdfFont {
 public:
  using TPdfFont::TPdfFont;
  const char* ClassName() const override { return "TPdfFontWinAnsi"; }
  int32_t GetAnsiCharWidth(const RawByteString& AText, size_t APos) const override;
  // Width of a code page 1252 byte: the default width below 32 or without a width table.
  uint16_t WinAnsiByteWidth(uint8_t b) const {
    return b < 32 || !fWinAnsiWidth ? fDefaultWidth : (*fWinAnsiWidth)[static_cast<size_t>(b - 32)];
  }
  std::unique_ptr<std::array<uint16_t, 224>> fWinAnsiWidth;
};


// Width and glyph of a used character (Int() 0: the character has no glyph).
struct TUsedWide {
  uint16_t Width = 0;
  uint16_t Glyph = 0;
  uint32_t Int() const { return static_cast<uint32_t>(Width) | (static_cast<uint32_t>(Glyph) << 16); }
};

// A TrueType font of the system, referenced by name. It comes as a pair: the WinAnsi font
// (code page 1252 strings) and, on first need, its Unicode companion (Type0 over a
// CIDFontType2 with Identity-H encoding, written as glyph numbers).
class TPdfFontTrueType : public TPdfFontWinAnsi {
 public:
  // The WinAnsi font of a face (AWinAnsiFont nullptr) or the Unicode companion of AWinAnsiFont.
  // AFontIndex is the face's index in the document's installed-face list.
  TPdfFontTrueType(TPdfDocument* ADoc, int32_t AFontIndex, TPdfFontStyles AStyle, const TPdfLogFont& AFont,
                   TPdfFontTrueType* AWinAnsiFont);
  ~TPdfFontTrueType() override;
  const char* ClassName() const override { return "TPdfFontTrueType"; }

  // Width of a UTF-16 character (on the WinAnsi font). Code page 1252 keeps ASCII as it is, so
  // an ASCII character is its own byte.
  uint16_t GetWideCharWidth(char16_t aWideChar) {
    return aWideChar < 0x80 ? fWinAnsiFont->WinAnsiByteWidth(static_cast<uint8_t>(aWideChar))
                            : NonAsciiCharWidth(aWideChar);
  }
  // Index of the character in the used-character arrays of the WinAnsi font, added when new.
  ptrdiff_t FindOrAddUsedWideChar(char16_t aWideChar);
  // For a glyph from text shaping: the glyph when known or mapped by the face, else 0.
  uint16_t GetAndMarkGlyphAsUsed(uint16_t aGlyph);
  // Creates the Unicode companion.
  void CreateAssociatedUnicodeFont();
  // Writes widths, descendant, ToUnicode (and the embedded file) into the dictionaries.
  void PrepareForSaving();

  TPdfFontTrueType* UnicodeFont() const { return fUnicodeFont; }
  TPdfFontTrueType* WinAnsiFont() const { return fWinAnsiFont; }
  TPdfFontStyles Style() const { return fStyle; }
  const TPdfLogFont& LogFont() const { return fLogFont; }
  bool IsSymbolFont() const { return fIsSymbolFont; }
  bool FixedWidth() const { return fFixedWidth; }
  const platform::TFontFace& Face() const { return *fHGDI; }

  TPdfFontStyles fStyle;
  TPdfDocument* fDoc;
  // Used characters (sorted) and, parallel, their widths and glyphs; on the WinAnsi font. The
  // Unicode companion holds here the face's whole character map.
  TSortedWordArray fUsedWideChar;
  std::vector<TUsedWide> fUsedWide;
  bool fFixedWidth = false;
  TPdfDictionary* fFontDescriptor = nullptr;  // owned by the cross-reference table
  TPdfStream* fFontFile2 = nullptr;           // owned by the cross-reference table
  TPdfFontTrueType* fUnicodeFont = nullptr;   // owned by the document's font list
  TPdfFontTrueType* fWinAnsiFont = nullptr;   // itself on the WinAnsi font
  bool fIsSymbolFont = false;
  TPdfLogFont fLogFont;
  // Metrics in 1/1000 em: outline ascent, descent and box, italic angle in degrees.
  int32_t fBBox[4] = {0, 0, 0, 0};
  double fItalicAngle = 0;

 private:
  uint16_t NonAsciiCharWidth(char16_t aWideChar);
  // Enters the face's file in the descriptor: reduced to the characters and glyphs drawn, the
  // pair then named with a subset prefix, unless the document asks for whole files (or the
  // face cannot be reduced); a face of a collection as a file of its own.
  void EmbedFontFile();

  std::shared_ptr<platform::TFontFace> fHGDI;  // the face, shared by the pair
};


// ---------------------------------------------------------------- images

// An external object drawn by name: an image or a form.
class TPdfXObject : public TPdfStream {
 public:
  using TPdfStream::TPdfStream;
  const char* ClassName() const override { return "TPdfXObject"; }
};

// An image XObject: 8 bits per component, DeviceRGB, indexed over DeviceRGB, or DCT (JPEG).
class TPdfImage : public TPdfXObject {
 public:
  // An image from a bitmap: true colour, or indexed for 1-, 4- and 8-bit bitmaps (raises
  // EPdfInvalidValue "TPdfImage" when the palette does not give 256 entries).
  TPdfImage(TPdfDocument* ADoc, const platform::TBitmap& AImage, bool DontAddToFXref);
  // An image of any picture: a JPEG picture keeps its encoded bytes (or is re-encoded at the
  // document's forced JPEG quality), any other is drawn onto a bitmap first.
  TPdfImage(TPdfDocument* ADoc, const TKesPicture& AImage, bool DontAddToFXref);
  const char* ClassName() const override { return "TPdfImage"; }
  // The JPEG file's bytes unchanged; an empty stream when no frame header is found. The file
  // form raises EFOpenError for a file that cannot be read.
  static TPdfImage* CreateJpegDirect(TPdfDocument* ADoc, const std::string& aJpegFileName, bool DontAddToFXref);
  static TPdfImage* CreateJpegDirect(TPdfDocument* ADoc, THeapMemoryStream& aJpegStream, bool DontAddToFXref);
  int32_t PixelWidth() const { return fPixelWidth; }
  int32_t PixelHeight() const { return fPixelHeight; }

  int32_t fPixelHeight = 0, fPixelWidth = 0;
  // Hash of the pixels; all zero: never reused.
  std::array<uint32_t, 4> fHash{};

 private:
  friend class TPdfDocument;
  TPdfImage(TPdfDocument* ADoc, bool DontAddToFXref);
  void FromBitmap(const platform::TBitmap& AImage);
  // DCTDecode data of a picture of that size.
  void FromJpeg(const std::string& AJpegBytes, int32_t AWidth, int32_t AHeight);
  // The frame header of JPEG bytes: the stream's data and entries; false when none is found.
  bool FromJpegFile(const std::string& AJpegBytes);
};

// ---------------------------------------------------------------- canvas

enum TLineCapStyle { lcButt_End = 0, lcRound_End = 1, lcProjectingSquareEnd = 2 };
enum TPdfCanvasArcType { acArc, acArcTo, acArcAngle, acPie, acChoord };
enum TPdfCanvasRenderMetaFileTextPositioning {
  tpKerningFromAveragePosition,
  tpSetTextJustification,
  tpExactTextCharacterPositining
};
enum TPdfCanvasRenderMetaFileTextClipping { tcClipReference, tcClipExplicit, tcAlwaysClip, tcNeverClip };

// A box in points: its left and top corner and its size.
struct TPdfBox {
  float Left = 0, Top = 0, Width = 0, Height = 0;
};

// A point with real coordinates.
struct TPdfPointF {
  float X = 0, Y = 0;
};

// Width and height in logical units.
struct TPdfSize {
  int32_t cx = 0, cy = 0;
};

// One step of an arc path: a move, a line, a curve (three points: two control points and the
// end) or the new current position.
enum tcaRes { caMoveto, caLine, caCurve, caPosition };
struct teaDrawtype {
  tcaRes res = caMoveto;
  std::array<TPdfPointF, 3> pts{};
};
using teaDrawArray = std::vector<teaDrawtype>;

class TPdfFont;
class TPdfFontTrueType;

// Writes the page description operators into the content stream of the current page; the
// document points it at every new page. Coordinates of the plain operators are PDF points, y
// upwards; the "I" variants take logical units of a metafile and convert them through the
// window/viewport mapping, the world transform and the device scale (y turned upwards). With
// no page every drawing call writes nothing.
class TPdfCanvas : public TKesObject {
 public:
  explicit TPdfCanvas(TPdfDocument* APdfDoc);
  const char* ClassName() const override { return "TPdfCanvas"; }
  virtual void SetPage(TPdfPage* APage);
  // The page, nullptr when there is none.
  TPdfPage* Page() const { return FPage; }
  // The page; raises EPdfInvalidOperation "GetPage" when there is none.
  TPdfPage* GetPage() const;
  TPdfStream* Contents() const { return FContents; }
  TPdfDictionary* PageFontList() const { return FPageFontList; }
  TPdfDocument* Doc() const { return FDoc; }

  // Graphics state, path construction and painting (PDF operators q Q cm J d w M m l c re h n
  // S f f* B B* W).
  void GSave();
  void GRestore();
  void ConcatToCTM(double a, double b, double c, double d, double e, double f, int Decimals = 2);
  void SetLineCap(TLineCapStyle linecap);
  // Each non-zero dash length with a blank; an array starting with 0 writes none.
  void SetDash(const std::vector<int>& aarray, int phase);
  void SetLineWidth(double linewidth);
  void SetMiterLimit(double miterlimit);
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveToC(double x1, double y1, double x2, double y2, double x3, double y3);
  void Rectangle(double x, double y, double width, double height);
  void Closepath();
  void NewPath();
  void Stroke();
  void Fill();
  void EoFill();
  void FillStroke();
  void EofillStroke();
  void Clip();
  // Text state and text positioning (Tw Tz Tf Tm T*); Tw and Tz only when the value changes.
  void SetWordSpace(double wordspace);
  void SetHorizontalScaling(double hScaling);
  void SetFontAndSize(const RawUTF8& fontshortcut, double size);
  void SetTextMatrix(double a, double b, double c, double d, double x, double y);
  void MoveToNextLine();
  void ExecuteXObject(const RawUTF8& xObject);
  // Colours as Windows values (red in the low byte; a system colour resolved first).
  void SetRGBFillColor(int32_t Value);
  void SetRGBStrokeColor(int32_t Value);

  // The ellipse inscribed in the box, as one move and four curves (no close).
  void Ellipse(double x, double y, double width, double height);
  // A rectangle with corners rounded by ellipses of cx by cy, closed.
  void RoundRect(double x1, double y1, double x2, double y2, double cx, double cy);

  // Logical coordinates: window to viewport, then world transform and device scale. A window
  // extent of 0 raises platform::EZeroDivide.
  double ViewOffsetX(double X) const;
  double ViewOffsetY(double Y) const;
  double I2X(double X) const;
  double I2Y(double Y) const;
  void MoveToI(double x, double y);
  void LineToI(double x, double y);
  void CurveToCI(double x1, double y1, double x2, double y2, double x3, double y3);
  void RoundRectI(double x1, double y1, double x2, double y2, double cx, double cy);
  // The device rectangle (right and bottom exclusive) in points; Normalize orders the edges so
  // that Left <= Right and Top <= Bottom.
  TPdfRect RectI(const platform::TRect& Rect, bool Normalize) const;
  // The elliptic arc of the box centred at (centerx, centery), W by H, from the radial through
  // (Sx, Sy) to the radial through (Ex, Ey), as a path of the given kind; acArcTo stores the
  // arc's end, rounded, in Position.
  void ARCI(double centerx, double centery, double W, double H, double Sx, double Sy, double Ex, double Ey,
            bool clockwise, TPdfCanvasArcType arctype, platform::TPoint& Position);

  // Marked content of an optional content group of the document ("/OC /oc<n> BDC", the group
  // entered in the page's "Properties" resources), ended by EndMarkedContent ("EMC"); nothing
  // for nullptr. An EndMarkedContent without an open BeginMarkedContent writes nothing.
  void BeginMarkedContent(TPdfDictionary* Group);
  void EndMarkedContent();

  // Draws the named image or form into the box (X, Y lower left, in points).
  void DrawXObject(double X, double Y, double AWidth, double AHeight, const RawUTF8& AXObjectName);
  // The same, clipped to the clip box.
  void DrawXObjectEx(double X, double Y, double AWidth, double AHeight, double ClipX, double ClipY,
                     double ClipWidth, double ClipHeight, const RawUTF8& AXObjectName);

  // The font of a face, size and style, selected on the page unless AForceTTF is a face index;
  // nullptr when no face can be found. ACharSet below 0 means the document's character set.
  TPdfFont* SetFont(const RawUTF8& AName, double ASize, TPdfFontStyles AStyle, int32_t ACharSet = -1,
                    int32_t AForceTTF = -1, bool AIsFixedWidth = false);
  // The form for metafile text: an equal registered font is reused; APitchAndFamily is the text
  // metrics' byte, whose bit 0 marks a variable-pitch font.
  TPdfFont* SetFont(const platform::TLogFont& ALogFont, double ASize, uint8_t APitchAndFamily);
  // Selects the font on the page at that size ("/F0 12 Tf"); nothing for nullptr or no change.
  void SetPDFFont(TPdfFont* AFont, double ASize);
  // Width of UTF-16 text in the page's font, in text space units.
  double UnicodeTextWidth(const char16_t* PW);

  // Replays a metafile page onto the page: one metafile pixel becomes ScaleX (ScaleY, or ScaleX
  // when 0) screen pixels; text is fitted, clipped and kerned as the last four say. Raises
  // platform::EMetafileError for a malformed metafile; the page's "q" is closed with "Q" even so.
  void RenderMetaFile(const platform::TMetafile& MF, float ScaleX = 1, float ScaleY = 0, float XOff = 0,
                      float YOff = 0,
                      TPdfCanvasRenderMetaFileTextPositioning TextPositioning = tpSetTextJustification,
                      float KerningHScaleBottom = 99.0f, float KerningHScaleTop = 101.0f,
                      TPdfCanvasRenderMetaFileTextClipping TextClipping = tcNeverClip);

  // Mapping state set by the metafile renderer.
  float FFactor, FFactorX, FFactorY;
  float FOffsetX = 0, FOffsetY = 0, FOffsetXDef = 0, FOffsetYDef = 0;
  float FWorldFactorX = 1, FWorldFactorY = 1, FWorldOffsetX = 0, FWorldOffsetY = 0;
  float FAngle = 0, FWorldCos = 1, FWorldSin = 0;
  float FDevScaleX = 1, FDevScaleY = 1;
  TPdfSize FWinSize{1, 1}, FViewSize{1, 1};
  platform::TPoint FWinOrg, FViewOrg;
  int32_t FMappingMode = 1;
  platform::TRect FEmfBounds;
  platform::TPoint FPrinterPxPerInch;
  // A path has been started with "n" and not yet used.
  bool FNewPath = false;
  bool fRightToLeftText = false;
  TPdfCanvasRenderMetaFileTextPositioning fUseMetaFileTextPositioning = tpSetTextJustification;
  TPdfCanvasRenderMetaFileTextClipping fUseMetaFileTextClipping = tcClipReference;
  float fKerningHScaleBottom = 99.0f, fKerningHScaleTop = 101.0f;
  // The last substituted face name and its face index.
  RawUTF8 FPreviousRasterFontName;
  int32_t FPreviousRasterFontIndex = 0;

 protected:
  // The content writer, nullptr without a page.
  TPdfWrite* W() const;
  // Checks the image name and enters the object in the page's resources.
  void DrawXObjectPrepare(const RawUTF8& AXObjectName);

  TPdfStream* FContents = nullptr;
  TPdfPage* FPage = nullptr;
  // Marked content sequences begun and not yet ended on the page.
  int32_t fMarkedContentDepth = 0;
  TPdfDictionary* FPageFontList = nullptr;
  TPdfDocument* FDoc;
};

// The Bezier path of an elliptic arc (see TPdfCanvas::ARCI); false when fewer than two steps
// result.
bool CalcCurveArcData(double centerx, double centery, double W, double H, double Sx, double Sy, double Ex, double Ey,
                      bool clockwise, TPdfCanvasArcType arctype, teaDrawArray& res);

// The PDF file being written; owner of every object through its cross-reference table.
class TPdfDocument : public TKesObject {
 public:
  // ACodePage 0 takes the system code page; APDFA1 makes a PDF/A-1b document; AEncryption, when
  // given, enciphers the file (EPdfInvalidOperation "PDF/A not allowed when encryption is
  // enabled" together with APDFA1); AUseOptionalContent gives the catalog its optional content
  // properties, so that groups (layers) can be made, and makes the file PDF 1.5 at least.
  explicit TPdfDocument(bool AUseOutlines = false, uint32_t ACodePage = 0, bool APDFA1 = false,
                        std::unique_ptr<TPdfEncryption> AEncryption = nullptr, bool AUseOptionalContent = false);
  ~TPdfDocument() override;
  TPdfDocument(const TPdfDocument&) = delete;
  TPdfDocument& operator=(const TPdfDocument&) = delete;
  const char* ClassName() const override { return "TPdfDocument"; }

  // Restarts the document: frees its content and builds the skeleton again (catalog, outline
  // root, information, page tree); a new file identifier and new keys with encryption.
  void NewDoc();
  // Appends a page of the default size and points the canvas at it; EPdfInvalidOperation
  // "AddPage" without a page tree.
  virtual TPdfPage* AddPage();
  // A page tree node under AParent, or the catalog's "Pages" without one.
  TPdfDictionary* CreatePages(TPdfDictionary* AParent);
  void CreateInfo();
  // Writes the whole document; EPdfInvalidOperation "GetPage" without a page.
  virtual void SaveToStream(TStream* AStream, TDateTime ForceModDate = 0);
  // Opens the file: "ModDate" (ForceModDate, or now), the header.
  void SaveToStreamDirectBegin(TStream* AStream, TDateTime ForceModDate = 0);
  // Writes every object not yet written that need not wait for the end; with
  // FlushCurrentPageNow the current page dictionary too.
  virtual void SaveToStreamDirectPageFlush(bool FlushCurrentPageNow = false);
  // Writes the rest, the cross-reference table and the trailer, and closes the file.
  void SaveToStreamDirectEnd();

  // Outline entry of the given level under the last one made; nullptr without outlines.
  // The title is UTF-8 text.
  TPdfOutlineEntry* CreateOutline(const RawUTF8& Title, int32_t Level, double TopPosition);
  // Optional content (PDF 1.5, 4.10): a group a viewer lists as a layer and may hide (its title is
  // UTF-8 text), entered in
  // the catalog's "OCProperties": among its "OCGs", in the "Order" of the layer list (under
  // ParentContentGroup, a group made before, when given) and, unless Visible, among the groups
  // the default configuration turns "OFF". Page content joins it between the canvas's
  // BeginMarkedContent and EndMarkedContent. EPdfInvalidOperation "CreateOptionalContentGroup"
  // when the document has no optional content.
  TPdfDictionary* CreateOptionalContentGroup(TPdfDictionary* ParentContentGroup, const RawUTF8& Title,
                                             bool Visible = true);
  // Groups of which a viewer shows one at a time (a radio-button group of "RBGroups").
  void CreateOptionalContentRadioGroup(const std::vector<TPdfDictionary*>& ContentGroups);
  bool UseOptionalContent() const { return FUseOptionalContent; }
  // A named destination on the current page; EPdfInvalidValue
  // "Duplicated or void bookmark name "<name>"" for an empty or used name.
  void CreateBookMark(int32_t TopPosition, const RawUTF8& aBookmarkName);
  // A link annotation to the named destination (waiting when the name is not yet known).
  TPdfDictionary* CreateLink(const TPdfRect& ARect, const RawUTF8& aBookmarkName,
                             TPdfAnnotationBorder BorderStyle = abSolid, float BorderWidth = 1);
  TPdfDictionary* CreateAnnotation(TPdfAnnotationSubType AType, const TPdfRect& ARect,
                                   TPdfAnnotationBorder BorderStyle = abSolid, float BorderWidth = 1);
  // Registers an auxiliary object (outline entries, destinations) for the document to free.
  void RegisterAux(TKesObject* AObject) { FObjectList->Add(AObject); }

  void SetDefaultPaperSize(TPDFPaperSize Value);
  void SetDefaultPageWidth(uint32_t Value);
  void SetDefaultPageHeight(uint32_t Value);
  TPDFPaperSize DefaultPaperSize() const { return FDefaultPaperSize; }
  uint32_t DefaultPageWidth() const { return FDefaultPageWidth; }
  uint32_t DefaultPageHeight() const { return FDefaultPageHeight; }
  // pdf15 when Value, else pdf14; a pdf16 document stays so.
  void SetGeneratePDF15File(bool Value);

  TPdfCatalog* Root() const { return FRoot; }
  TPdfInfo* Info() const { return FInfo; }
  TPdfXref* Xref() const { return FXref; }
  TPdfTrailer* Trailer() const { return FTrailer; }
  TPdfCanvas* Canvas() const { return FCanvas; }
  TPdfOutlineRoot* OutlineRoot() const { return FOutlineRoot; }
  TPdfArray* XObjectList() const { return FXObjectList; }
  const std::vector<TPdfPage*>& RawPages() const { return fRawPages; }
  uint32_t CodePage() const { return FCodePage; }
  int32_t CharSet() const { return FCharSet; }

  // Fonts. The installed face names, sorted without regard to case.
  const std::vector<RawUTF8>& TrueTypeFonts() const { return FTrueTypeFonts; }
  // The face index of a name (any case), -1 when not installed; the last hit is cached.
  int32_t GetTrueTypeFontIndex(const RawUTF8& AName);
  // Sets the fall-back face; -1 when the name is not installed.
  void SetFontFallBackName(const RawUTF8& AName);
  RawUTF8 FontFallBackName() const;
  // Takes the font, gives it its short-cut "F" + the number of fonts before it, stored as
  // "Name" in its dictionary.
  void RegisterFont(TPdfFont* AFont);
  const std::vector<std::unique_ptr<TPdfFont>>& FontList() const { return FFontList; }
  // The face of an installed name in a style, opened once.
  std::shared_ptr<platform::TFontFace> FontFace(int32_t AFontIndex, TPdfFontStyles AStyle);

  // Images. The name of the image of bitmap B, created when no equal one exists; drawn into
  // DrawAt when given (clipped to ClipRc when given). Empty without a bitmap.
  RawUTF8 CreateOrGetImage(const platform::TBitmap* B, const TPdfBox* DrawAt = nullptr,
                           const TPdfBox* ClipRc = nullptr);
  int32_t RegisterXObject(TPdfObject* AObject, const RawUTF8& AName);
  int32_t AddXObject(const RawUTF8& AName, TPdfObject* AXObject);
  // The image or form of that name, nullptr when there is none.
  TPdfStream* GetXObject(const RawUTF8& AName) const;
  // The name of a registered image of that size and non-zero hash, or empty.
  RawUTF8 GetXObjectImageName(const std::array<uint32_t, 4>& Hash, int32_t Width, int32_t Height) const;

  // Options of fonts and images (the report engine keeps these defaults).
  bool FStandardFontsReplace = false;
  bool fEmbeddedTTF = false;
  bool fEmbeddedWholeTTF = false;
  TRawUTF8List fEmbeddedTTFIgnore;
  bool fUseUniscribe = false;
  bool fUseFontFallBack = true;
  int32_t fFontFallBackIndex = -1;
  int32_t fForceJPEGCompression = 0;
  bool fForceNoBitmapReuse = false;
  int32_t ScreenLogPixels() const { return FScreenLogPixels; }
  // The printer resolution metafile pages are recorded at: read on the first rendering.
  platform::TPoint FPrinterPxPerInch;
  TPdfFileFormat FileFormat() const { return fFileFormat; }
  TPdfALevel PDFA() const { return fPDFA; }
  bool UseOutlines() const { return FUseOutlines; }
  // The file identifier (PDF/A or encryption only; zeros otherwise).
  const std::array<uint8_t, 16>& FileID() const { return fFileID; }
  // The security handler, nullptr without encryption.
  TPdfEncryption* Encryption() const { return fEncryption.get(); }
  // The encryption dictionary, created when missing; entered in the trailer as "Encrypt".
  TPdfDictionary* EncryptionObject();
  bool FileOpen() const { return fSaveToStreamWriter != nullptr; }

  TPdfCompressionMethod FCompressionMethod = cmFlateDecode;
  // The indirect object being written.
  int32_t fCurrentObjectNumber = 0;
  int32_t fCurrentGenerationNumber = 0;

 private:
  void FreeDoc();
  // The installed faces and the fall-back face.
  void InitTrueTypeFonts();
  void WriteObjectsFrom(int32_t FirstRow, bool SkipSavedAtTheEnd);
  void CreatePdfA();
  // MD5 of 16 random bytes, entered twice in the trailer as "ID".
  void CreateFileID();
  RawUTF8 XmpMetadata() const;
  // The catalog's "OCProperties"; nullptr when the document has no optional content.
  TPdfDictionary* OptionalContentProperties() const;
  // The "Order" of the layer list from the groups made: each group, followed by the array of
  // its child groups when it has any.
  void SaveOptionalContentOrder();

  TPdfCatalog* FRoot = nullptr;           // owned by FObjectList
  TPdfDictionary* FCurrentPages = nullptr;  // owned by FXref
  TPdfArray* FOutputIntents = nullptr;
  TPdfStream* FMetaData = nullptr;
  TPdfCanvas* FCanvas = nullptr;  // owned
  TPdfTrailer* FTrailer = nullptr;  // owned
  TPdfXref* FXref = nullptr;        // owned
  TPdfInfo* FInfo = nullptr;        // owned by FObjectList
  TKesObjectList* FObjectList = nullptr;  // owned: wrappers, outline entries, destinations
  TPdfOutlineRoot* FOutlineRoot = nullptr;  // owned by FObjectList
  TPdfDictionary* FStructTree = nullptr;
  TPdfArray* FXObjectList = nullptr;  // owned
  std::vector<std::unique_ptr<TPdfFont>> FFontList;
  std::vector<RawUTF8> FTrueTypeFonts;
  RawUTF8 FTrueTypeFontLastName;
  int32_t FTrueTypeFontLastIndex = -1;
  uint32_t FDefaultPageWidth = 0;
  uint32_t FDefaultPageHeight = 0;
  TPDFPaperSize FDefaultPaperSize = psA4;
  bool FUseOutlines;
  bool FUseOptionalContent = false;
  // The optional content groups in the order made, each with its parent (nullptr at the top);
  // the dictionaries are owned by FXref.
  std::vector<std::pair<TPdfDictionary*, TPdfDictionary*>> fOptionalContentGroups;
  int32_t FCharSet = 0;
  uint32_t FCodePage = 0;
  int32_t FScreenLogPixels;
  std::vector<TPdfPage*> fRawPages;  // owned by FXref
  TRawUTF8List fBookMarks;          // name -> TPdfDestination (not owned)
  TRawUTF8List fMissingBookmarks;   // name -> link annotation waiting for its destination
  TPdfOutlineEntry* fLastOutline = nullptr;
  TPdfFileFormat fFileFormat = pdf13;
  TPdfALevel fPDFA;
  std::unique_ptr<TPdfWrite> fSaveToStreamWriter;
  std::array<uint8_t, 16> fFileID{};
  std::unique_ptr<TPdfEncryption> fEncryption;
  TPdfDictionary* fEncryptionObject = nullptr;  // owned by FXref
};

// The sRGB ICC profile of PDF/A output intents.
const std::vector<uint8_t>& SRGBIccProfile();

}  // namespace kes
