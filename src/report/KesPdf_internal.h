// The PDF writer's own tables, helper classes and helpers (KesPdf.h holds what the report engine
// and the tests use).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "report/KesCrypto.h"
#include "report/KesPdf.h"

namespace kes {

// Highest zoom factor of a destination.
constexpr int PDF_MAX_ZOOMSIZE = 10;
// Limits of the text state a page keeps for the canvas.
constexpr int PDF_MAX_FONTSIZE = 2000;
constexpr int PDF_MIN_HORIZONTALSCALING = 10;
constexpr int PDF_MAX_HORIZONTALSCALING = 300;
// Streams shorter than this are written without compression.
constexpr int64_t kPdfMinCompressLength = 100;

// A reference to the indirect object of the given number; never written as a value.
class TPdfVirtualObject : public TPdfObject {
 public:
  explicit TPdfVirtualObject(int32_t AObjectId);
  const char* ClassName() const override { return "TPdfVirtualObject"; }
};


class TPdfDictionaryElement : public TKesObject {
 public:
  // Raises EPdfInvalidValue "TPdfDictionaryElement" without a value; owns both.
  TPdfDictionaryElement(const RawUTF8& AKey, TPdfObject* AValue, bool AInternal = false);
  ~TPdfDictionaryElement() override;
  TPdfDictionaryElement(const TPdfDictionaryElement&) = delete;
  TPdfDictionaryElement& operator=(const TPdfDictionaryElement&) = delete;
  const char* ClassName() const override { return "TPdfDictionaryElement"; }
  const RawUTF8& Key() const { return FKey->Value(); }
  TPdfObject* Value() const { return FValue; }
  bool IsInternal() const { return FIsInternal; }

 private:
  friend class TPdfDictionary;
  TPdfName* FKey;
  TPdfObject* FValue;
  // Kept in the dictionary but never written.
  bool FIsInternal;
};

// True when any byte is a lead byte of a double-byte system code page (never, for 1252).
bool _HasMultiByteString(const AnsiString& Value);

// The current time in UTC as a date-time value.
TDateTime NowUTC();

// Header bytes per file format; the comment of high bytes marks the file as binary.
extern const char* const PDFHEADER[4];
extern const int PDFAPART[7];
extern const char PDFACONFORMANCE[7];
// Width and height in points per paper size (psUserDefined has none).
extern const uint32_t PAPERSIZE[8][2];
extern const char* const PDF_PAGE_LAYOUT_NAMES[4];
extern const char* const PDF_PAGE_MODE_NAMES[4];
extern const char* const PDF_PAGE_VIEWER_NAMES[6];
extern const char* const PDF_DESTINATION_TYPE_NAMES[8];
extern const char* const PDF_ANNOTATION_TYPE_NAMES[13];
extern const char PDF_ANNOTATION_BORDER_STYLES[5];

constexpr char PDF_IN_USE_ENTRY = 'n';
constexpr char PDF_FREE_ENTRY = 'f';
constexpr int32_t PDF_MAX_GENERATION_NUM = 65535;

// One row of the cross-reference table.
class TPdfXrefEntry : public TKesObject {
 public:
  explicit TPdfXrefEntry(TPdfObject* AValue);
  ~TPdfXrefEntry() override;
  const char* ClassName() const override { return "TPdfXrefEntry"; }
  char FEntryType;           // 'n' for an object, 'f' for the free row
  int64_t FByteOffset = -1;  // -1 until the object is written
  int32_t FGenerationNumber = 0;
  // The index inside the document's object stream; -1 for an object written on its own.
  int32_t FObjectStreamIndex = -1;
  TPdfObject* FValue;  // owned when in use
};

class TPdfTrailer : public TKesObject {
 public:
  explicit TPdfTrailer(TPdfObjectMgr* AObjectMgr);
  ~TPdfTrailer() override;
  const char* ClassName() const override { return "TPdfTrailer"; }
  // Classic form: "trailer\n", the dictionary, "\nstartxref\n", the address, "\n%%EOF\n".
  // Cross-reference stream form (after ToCrossReference): the rows as the binary content of the
  // stream, whose dictionary carries the trailer's keys, then "\nstartxref\n" and the rest.
  void WriteTo(TPdfWrite& W);
  // Registers the cross-reference stream of a PDF 1.5 file ("Type" /XRef, never enciphered);
  // without encryption also the object stream, into which every dictionary not yet written moves.
  void ToCrossReference(TPdfDocument* ADoc);
  TPdfDictionary* Attributes() const { return FAttributes; }
  TPdfStream* CrossReference() const { return FCrossReference; }
  // The object stream of a PDF 1.5 file without encryption, else nullptr.
  TPdfObjectStream* ObjectStream() const { return FObjectStream; }
  int64_t FXrefAddress = 0;

 private:
  TPdfDictionary* FAttributes;  // owned; holds "Size" first
  TPdfStream* FCrossReference = nullptr;  // owned by the cross-reference table
  TPdfObjectStream* FObjectStream = nullptr;  // owned by the cross-reference table
  TPdfXref* FXRef = nullptr;
};


class TPdfCatalog : public TPdfDictionaryWrapper {
 public:
  const char* ClassName() const override { return "TPdfCatalog"; }
  void SetPageLayout(TPdfPageLayout Value);
  TPdfPageLayout GetPageLayout() const;
  // Stores a dictionary of type "Pages" under "Pages".
  void SetPages(TPdfDictionary* APages);
  TPdfDictionary* GetPages() const;
  // "OpenAction" is the destination's array, or absent without a destination.
  void SaveOpenAction();
  TPdfDestination* FOpenAction = nullptr;  // owned by the document's auxiliary list
  TPdfDocument* FOwner = nullptr;
};


// Text show operators: show, and move to the next line and show.
extern const char* const SHOWTEXTCMD[2];
// The twelve standard PDF fonts: Times, Helvetica and Courier, each regular, bold, italic, bold
// italic (index 4 x family + style).
extern const char* const STANDARDFONTS[12];
// Ascent, descent and the widths of bytes 32 to 255 of a standard font (226 values), nullptr for
// the Courier faces (every width 600).
const int16_t* StandardFontWidthArray(int aIndex);
// The tables kept in a reduced embedded TrueType font.
extern const char* const TTF_SUBSET[10];
// The font with only its TTF_SUBSET tables (directory and checksum adjustment made anew) when it
// has more than seven of them, else the font unchanged. Raises platform::EFontFileError for
// bytes that are no TrueType file.
RawByteString ReduceTTF(const RawByteString& AFont);

// One of the twelve standard PDF fonts, used only when standard-font replacement is on.
class TPdfFontType1 : public TPdfFontWinAnsi {
 public:
  // AWidthArray: ascent, descent and the 224 widths, or nullptr (a Courier face).
  TPdfFontType1(TPdfXref* AXref, const RawUTF8& AName, const int16_t* AWidthArray);
  const char* ClassName() const override { return "TPdfFontType1"; }
};

// Reads the "cmap" format 4 map of a face into the Unicode font's arrays, with glyph widths in
// 1/1000 em (advance x 1000 / unitsPerEm, rounded).
class TPdfTTF {
 public:
  explicit TPdfTTF(TPdfFontTrueType* AUnicodeFont);
};

// The base font name of a face: the face name without blanks and other bytes outside 33..126
// (with the CRC-32C of a name that was not plain 7-bit text), then ",Bold", ",Italic" or
// ",BoldItalic"; for a name outside 7-bit text, the PostScript name of the face when it has one.
RawUTF8 TTFFontPostcriptName(int32_t aFontIndex, TPdfFontStyles AStyle, const RawUTF8& AFaceName,
                             const platform::TFontFace* AFace);

// The control-point distance of a quarter ellipse, as a fraction of its radius.
constexpr double BEZIER = 0.5522847771644592;


// Screen resolution the writer converts pixels with: a setting, never read from a display.
constexpr int32_t kPdfScreenLogPixels = 96;


// The Windows character map of a TrueType "cmap" table (format 4): codes ascending, each with
// its glyph (0: missing). Symbol is set when the map is the symbol encoding.
struct TCmapFormat4 {
  std::vector<uint16_t> Codes;
  std::vector<uint16_t> Glyphs;
  bool Symbol = false;
};

// Reads the map of platform 3, encoding 1 (or else 0); false, with no codes, when there is none,
// its offset is odd or outside the table, it is not format 4, or its arrays do not fit.
bool ReadCmapFormat4(const std::string& cmap, TCmapFormat4& map);

// The standard security handler, revisions 2 and 3.
class TPdfEncryptionRC4MD5 : public TPdfEncryption {
 public:
  // See TPdfEncryption: the level is elRC4_40 or elRC4_128.
  TPdfEncryptionRC4MD5(TPdfEncryptionLevel aLevel, TPdfEncryptionPermissions aPermissions,
                       const RawUTF8& aUserPassword, const RawUTF8& aOwnerPassword)
      : TPdfEncryption(aLevel, aPermissions, aUserPassword, aOwnerPassword, "TPdfEncryptionRC4MD5") {}
  const char* ClassName() const override { return "TPdfEncryptionRC4MD5"; }
  void EncodeBuffer(const void* BufIn, void* BufOut, size_t Count) override;
  void AttachDocument(TPdfDocument* aDoc) override;
  // The /O and /U values.
  const std::array<uint8_t, 32>& OwnerPass() const { return fOwnerPass; }
  const std::array<uint8_t, 32>& UserPass() const { return fUserPass; }

 private:
  // The object the prepared key belongs to; -1: none.
  int32_t fLastObjectNumber = -1;
  int32_t fLastGenerationNumber = -1;
  std::array<uint8_t, 32> fUserPass{};
  std::array<uint8_t, 32> fOwnerPass{};
  TRC4 fLastRC4Key{};
};

}  // namespace kes
