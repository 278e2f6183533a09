// Records and dynamic arrays of records as JSON: layouts from text definitions or from type
// descriptions, the registry of custom JSON parsers, and the reader and writer walking a record.
//
// Layout rule: a description knows where each field lies in the C++ record. A text definition
// ("Name:string Attr:Integer Size:Int64 Timestamp:TDateTime") only names the fields and their
// kinds; their offsets follow the compiler's rules (each field aligned for its kind, the record
// padded to its largest alignment) with this program's sizes (a string is one std::string, an
// extended a long double, a dynamic array one std::vector, a variant one TVariant). The layout is
// then checked field by field against the record's own description (TypeInfoTraits, whose
// offsets come from offsetof): every field at the same offset, of the same size and of a
// compatible kind, the record's size the same. A definition that does not fit is refused when it
// is registered, so the reader never writes a std::string over an integer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "textlib/KesCommons_DynArray.h"
#include "textlib/KesCommons_Lists.h"
#include "textlib/KesCommons_RawUTF8List.h"
#include "textlib/KesCommons_TypeInfo.h"
#include "textlib/KesCommons_Variant.h"
#include "textlib/KesTypes.h"

namespace kes {

class TTextWriter;

// Kind of one described field.
enum TJSONCustomParserRTTIType : uint8_t {
  ptArray,
  ptBoolean,
  ptByte,
  ptCardinal,
  ptCurrency,
  ptDouble,
  ptExtended,
  ptInt64,
  ptInteger,
  ptQWord,
  ptRawByteString,
  ptRawJSON,
  ptRawUTF8,
  ptRecord,
  ptSingle,
  ptString,
  ptKesUnicode,
  ptDateTime,
  ptDateTimeMS,
  ptGUID,
  ptID,
  ptTimeLog,
  ptVariant,
  ptWideString,
  ptWord,
  ptCustom,
};
constexpr int kJSONRTTITypeCount = ptCustom + 1;

// Bytes a field of each kind takes in this program's memory (0: the record's fields, or the
// custom type's size), and its alignment.
extern const uint8_t JSONRTTI_SIZE[kJSONRTTITypeCount];
extern const uint8_t JSONRTTI_ALIGN[kJSONRTTITypeCount];
// The name of a kind ("ptRawUTF8").
const char* ToText(TJSONCustomParserRTTIType k);

// How records are read and written.
enum class TJSONCustomParserSerializationOptions : uint8_t {
  None = 0,
  // A property the layout does not know is skipped (else the read fails).
  soReadIgnoreUnknownFields = 1,
  // New lines and indentation, a space after each ":".
  soWriteHumanReadable = 2,
  // Variants read from JSON keep references to their values instead of copies.
  soCustomVariantCopiedByReference = 4,
  // A field holding its kind's default (0, empty, False, an all-zero GUID...) is left out.
  soWriteIgnoreDefault = 8,
};
constexpr TJSONCustomParserSerializationOptions operator|(TJSONCustomParserSerializationOptions a,
                                                          TJSONCustomParserSerializationOptions b) {
  return static_cast<TJSONCustomParserSerializationOptions>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool operator&(TJSONCustomParserSerializationOptions a, TJSONCustomParserSerializationOptions b) {
  return (static_cast<uint8_t>(a) & static_cast<uint8_t>(b)) != 0;
}
inline constexpr auto soReadIgnoreUnknownFields = TJSONCustomParserSerializationOptions::soReadIgnoreUnknownFields;
inline constexpr auto soWriteHumanReadable = TJSONCustomParserSerializationOptions::soWriteHumanReadable;
inline constexpr auto soCustomVariantCopiedByReference =
    TJSONCustomParserSerializationOptions::soCustomVariantCopiedByReference;
inline constexpr auto soWriteIgnoreDefault = TJSONCustomParserSerializationOptions::soWriteIgnoreDefault;

// What closes the list of fields being parsed in a text definition.
enum TJSONCustomParserRTTIExpectedEnd : uint8_t { eeNothing, eeSquare, eeCurly, eeEndKeyWord };

// Reader of one JSON value into a value in memory: answers the position after the value and the
// separator after it, or nullptr on malformed input (aValid is then False). EndOfObject receives
// the separator ("," "]" "}" ":"; 0 at the end of the text). The text is read in place: strings
// are unescaped where they lie.
using TDynArrayJSONCustomReader =
    std::function<char*(char* P, void* aValue, bool& aValid, char* EndOfObject)>;
// Writer of one value as JSON.
using TDynArrayJSONCustomWriter = std::function<void(TTextWriter& aWriter, const void* aValue)>;

class TJSONRecordAbstract;

// One field (or array item) description; a record's fields and an array's item are its nested
// descriptions. Every description is owned by the TJSONRecordAbstract that made it (its fItems);
// fNestedProperty only refers to them.
class TJSONCustomParserRTTI : public TKesObject {
 public:
  TJSONCustomParserRTTI(const RawUTF8& aPropertyName, TJSONCustomParserRTTIType aPropertyType);
  const char* ClassName() const override { return "TJSONCustomParserRTTI"; }

  // The description of a field from its type: a simple kind becomes its pt kind; enumerations,
  // sets and static arrays a TJSONCustomParserCustomSimple; a dynamic array ptArray over its item;
  // a registered record a TJSONCustomParserCustomRecord, another record ptRecord over its
  // fields. nullptr Info: a fixed byte array of ItemSize bytes ("Fixed%Byte"). Raises
  // "%.CreateFromRTTI(\"%\") unsupported %" for classes, methods, interfaces and pointers (a
  // number read from JSON never becomes an address). Owner owns the result and what it made.
  static TJSONCustomParserRTTI* CreateFromRTTI(const RawUTF8& PropertyName, const TTypeInfo* Info, int ItemSize,
                                               TJSONRecordAbstract* Owner);
  // A simple type registered by JSONSerializerFromTextSimpleTypeAdd, else a registered record,
  // else nullptr.
  static TJSONCustomParserRTTI* CreateFromTypeName(const RawUTF8& aPropertyName,
                                                   const RawUTF8& aCustomRecordTypeName, TJSONRecordAbstract* Owner);
  // The kind of a type name of the 34-name table (case ignored); ptCustom for any other name.
  static TJSONCustomParserRTTIType TypeNameToSimpleRTTIType(const char* Name, int NameLen);
  static TJSONCustomParserRTTIType TypeNameToSimpleRTTIType(const RawUTF8& Name);
  // The kind of a type by its kind and size; ptCustom for the others (enumerations included).
  static TJSONCustomParserRTTIType TypeInfoToSimpleRTTIType(const TTypeInfo* Info);

  // Fills fDataSize and fAlign (a record: its fields laid out by the compiler's rules, their
  // fOffset set), then fNestedDataSize.
  virtual void ComputeDataSizeAfterAdd();
  void ComputeNestedDataSize();
  // Fills the dotted full names and the written names of the nested descriptions.
  void ComputeFullPropertyName();

  // Reads the value at P into Data (this description's value) with the separator after it; see
  // TDynArrayJSONCustomReader. null resets the value to its default. depth counts the arrays and
  // objects around the value; past kJsonMaxDepth the read fails.
  virtual bool ReadOneLevel(char*& P, void* Data, TJSONCustomParserSerializationOptions Options, int depth,
                            char& EndOfObject);
  // Writes the value at Data; nullptr Data writes null.
  virtual void WriteOneLevel(TTextWriter& aWriter, const void* Data, TJSONCustomParserSerializationOptions Options,
                             int depth);
  // Back to the kind's default: strings and arrays emptied, numbers zero.
  virtual void ClearValue(void* Data) const;
  // True when the value is its kind's default (custom kinds: never).
  virtual bool IsDefault(const void* Data) const;

  RawUTF8 fPropertyName;
  // The name as the writer writes it, quoted and escaped, with its ":" (ComputeFullPropertyName).
  RawUTF8 fJSONName;
  RawUTF8 fFullPropertyName;
  TJSONCustomParserRTTIType fPropertyType;
  RawUTF8 fCustomTypeName;
  // A record's fields, or an array's single item description.
  std::vector<TJSONCustomParserRTTI*> fNestedProperty;
  int fDataSize = 0;
  int fNestedDataSize = 0;
  // Alignment of the value in memory and its offset inside the record that holds it.
  int fAlign = 1;
  uint32_t fOffset = 0;
  // ptArray: the operations on the std::vector in memory (from the record's description).
  const TDynArrayTypeInfo* fArrayInfo = nullptr;
  // The type this description was made from or checked against, when known.
  const TTypeInfo* fTypeInfo = nullptr;

 protected:
  bool ReadRecord(char*& P, void* Data, TJSONCustomParserSerializationOptions Options, int depth, char& EndOfObject);
  bool ReadArray(char*& P, void* Data, TJSONCustomParserSerializationOptions Options, int depth, char& EndOfObject);
  bool ProcessValue(char*& P, void* Data, TJSONCustomParserSerializationOptions Options, int depth,
                    char& EndOfObject);
  // ptByte and ptWord made from a signed C++ type (int8_t, int16_t): read and written signed.
  bool signed_small() const { return fTypeInfo != nullptr && fTypeInfo->Signed && fTypeInfo->Kind == tkInteger; }
};

// The kinds of TJSONCustomParserCustomSimple.
enum TJSONCustomParserCustomSimpleKnownType : uint8_t {
  ktNone,
  ktEnumeration,
  ktSet,
  ktGUID,
  ktFixedArray,
  ktStaticArray,
  ktDynamicArray,
  ktBinary,
};

// A field of a kind read and written by its own code (ptCustom).
class TJSONCustomParserCustom : public TJSONCustomParserRTTI {
 public:
  TJSONCustomParserCustom(const RawUTF8& aPropertyName, const RawUTF8& aCustomTypeName);
  const char* ClassName() const override { return "TJSONCustomParserCustom"; }
  void ComputeDataSizeAfterAdd() override {}
  bool ReadOneLevel(char*& P, void* Data, TJSONCustomParserSerializationOptions Options, int depth,
                    char& EndOfObject) override;
  void WriteOneLevel(TTextWriter& aWriter, const void* Data, TJSONCustomParserSerializationOptions Options,
                     int depth) override;
  bool IsDefault(const void*) const override { return false; }
  virtual void CustomWriter(TTextWriter& aWriter, const void* aValue, int depth) = 0;
  virtual char* CustomReader(char* P, void* aValue, bool& aValid, char& EndOfObject, int depth) = 0;
  virtual void FinalizeItem(void* Data) const;
  void ClearValue(void* Data) const override { FinalizeItem(Data); }

  const TTypeInfo* fCustomTypeInfo = nullptr;
};

// Enumerations and sets by name, GUIDs, fixed byte arrays, static arrays and binary types.
class TJSONCustomParserCustomSimple : public TJSONCustomParserCustom {
 public:
  // From a type: an enumeration, a set, a TGUID, a static array (one dimension) or a dynamic
  // array of items this code cannot describe. Raises "%.Create(\"%\") unsupported type: % (%)"
  // for other kinds and "%.Create(\"%\") supports only single dimension static array)".
  TJSONCustomParserCustomSimple(const RawUTF8& aPropertyName, const RawUTF8& aCustomTypeName,
                                const TTypeInfo* aCustomType, TJSONRecordAbstract* Owner);
  // aDataSize bytes in memory of which the first aFieldSize are written as hexadecimal
  // ("BinHex%Byte"); aFixedArray: a fixed byte array written as plain hexadecimal.
  TJSONCustomParserCustomSimple(const RawUTF8& aPropertyName, const RawUTF8& aCustomTypeName, int aDataSize,
                                int aFieldSize, int aAlign, bool aFixedArray);
  static TJSONCustomParserCustomSimple* CreateBinary(const RawUTF8& aPropertyName, int aDataSize, int aFieldSize,
                                                     int aAlign);
  const char* ClassName() const override { return "TJSONCustomParserCustomSimple"; }
  void CustomWriter(TTextWriter& aWriter, const void* aValue, int depth) override;
  char* CustomReader(char* P, void* aValue, bool& aValid, char& EndOfObject, int depth) override;
  void FinalizeItem(void* Data) const override;

  TJSONCustomParserCustomSimpleKnownType fKnownType = ktNone;
  int fFixedSize = 0;
  // ktStaticArray: the item's description (owned by the record layout's fItems).
  TJSONCustomParserRTTI* fNestedArray = nullptr;
};

// A field whose type is a registered record: read and written by that registration.
class TJSONCustomParserCustomRecord : public TJSONCustomParserCustom {
 public:
  TJSONCustomParserCustomRecord(const RawUTF8& aPropertyName, int aCustomTypeIndex);
  const char* ClassName() const override { return "TJSONCustomParserCustomRecord"; }
  void CustomWriter(TTextWriter& aWriter, const void* aValue, int depth) override;
  char* CustomReader(char* P, void* aValue, bool& aValid, char& EndOfObject, int depth) override;
  void FinalizeItem(void* Data) const override;

  // Index of the registration; looked up again by name when the registry has changed.
  mutable int fCustomTypeIndex;

 private:
  // The registration's layout; raises "%: [%] type should not have been un-registered".
  TJSONRecordAbstract& Layout() const;
};

// A record layout: the root description and every description made for it.
class TJSONRecordAbstract : public TKesObject {
 public:
  TJSONRecordAbstract();
  ~TJSONRecordAbstract() override;
  const char* ClassName() const override { return "TJSONRecordAbstract"; }

  // A new description owned by fItems; a ptCustom name that is neither a registered simple type
  // nor a registered record raises "Unregistered ptCustom for %.AddItem(%: %)".
  TJSONCustomParserRTTI* AddItem(const RawUTF8& aPropertyName, TJSONCustomParserRTTIType aPropertyType,
                                 const RawUTF8& aCustomRecordTypeName);
  // Takes ownership of a description made elsewhere.
  TJSONCustomParserRTTI* Own(TJSONCustomParserRTTI* aItem);

  // Reads the record at P into aValue (a dynamic array's registration reads one item); see
  // TDynArrayJSONCustomReader.
  char* CustomReader(char* P, void* aValue, bool& aValid, char* EndOfObject = nullptr, int depth = 0);
  void CustomWriter(TTextWriter& aWriter, const void* aValue, int depth = 0);

  TJSONCustomParserRTTI* Root() const { return fRoot; }
  // Takes over every description the other layout made.
  void AdoptItemsOf(TJSONRecordAbstract& aOther);
  TJSONCustomParserSerializationOptions fOptions = TJSONCustomParserSerializationOptions::None;

 protected:
  std::vector<std::unique_ptr<TJSONCustomParserRTTI>> fItems;
  TJSONCustomParserRTTI* fRoot = nullptr;
};

// A layout from a text definition, checked against the record's description.
class TJSONRecordTextDefinition : public TJSONRecordAbstract {
 public:
  // Parses aDefinition and lays it out; raises when it does not fit the record (see the file
  // comment): "%.Create: % text definition is not accurate, or the type has not been defined as
  // PACKED record: RTTI size is % bytes but text definition covers % bytes".
  TJSONRecordTextDefinition(const TTypeInfo* aRecordTypeInfo, const RawUTF8& aDefinition);
  const char* ClassName() const override { return "TJSONRecordTextDefinition"; }
  // The layout of this record type and definition, made once and then shared.
  static std::shared_ptr<TJSONRecordTextDefinition> FromCache(const TTypeInfo* aRecordTypeInfo,
                                                              const RawUTF8& aDefinition);
  const RawUTF8& Definition() const { return fDefinition; }

 protected:
  // Parses the entries from P up to the expected end into Props (see the grammar in the .cpp).
  void Parse(TJSONCustomParserRTTI* Props, const char*& P, TJSONCustomParserRTTIExpectedEnd PEnd, int depth);

  RawUTF8 fDefinition;
};

// A layout made from a record's own description (its fields and their types).
class TJSONRecordRTTI : public TJSONRecordAbstract {
 public:
  // Raises "%.Create with no enhanced RTTI for %" without a root description.
  TJSONRecordRTTI(const TTypeInfo* aRecordTypeInfo, TJSONCustomParserRTTI* aRoot);
  const char* ClassName() const override { return "TJSONRecordRTTI"; }

  const TTypeInfo* fRecordTypeInfo;
};

// One registered record type.
struct TJSONCustomParserRegistration {
  RawUTF8 RecordTypeName;
  RawUTF8 RecordTextDefinition;
  const TTypeInfo* DynArrayTypeInfo = nullptr;
  const TTypeInfo* RecordTypeInfo = nullptr;
  TDynArrayJSONCustomReader Reader;
  TDynArrayJSONCustomWriter Writer;
  std::shared_ptr<TJSONRecordAbstract> RecordCustomParser;
};

// Reader and writer of a custom variant type.
using TVariantJSONCustomReader = std::function<char*(char* P, TVariant& aValue, bool& aValid, char* EndOfObject)>;
using TVariantJSONCustomWriter = std::function<void(TTextWriter& aWriter, const TVariant& aValue)>;

// The registry of custom JSON parsers: record types by name, and custom variant types.
class TJSONCustomParsers : public TKesObject {
 public:
  TJSONCustomParsers();
  const char* ClassName() const override { return "TJSONCustomParsers"; }

  // Finds or adds the registration of a record or dynamic-array type and, with a definition,
  // attaches its TJSONRecordTextDefinition; an empty definition removes the registration (nullptr).
  TJSONRecordAbstract* RegisterFromText(const TTypeInfo* aTypeInfo, const RawUTF8& aRTTIDefinition);
  // Fills Reg from the type (for a dynamic array: its item record) and answers its index, -1 when
  // absent and not added. Raises "%.Search: % not a tkDynArray/tkRecord" and
  // "%.Search(%) has no type name".
  int Search(const TTypeInfo* aTypeInfo, TJSONCustomParserRegistration& Reg, bool AddIfNotExisting);
  int DynArraySearch(const TTypeInfo* aDynArrayTypeInfo, const TTypeInfo* aRecordTypeInfo,
                     bool AddIfNotExisting = true);
  int RecordSearch(const TTypeInfo* aRecordTypeInfo, bool AddIfNotExisting = true);
  int RecordSearch(const RawUTF8& aTypeName);
  // The reader of a record type, and its layout through Parser; False when none.
  bool RecordSearch(const TTypeInfo* aRecordTypeInfo, TDynArrayJSONCustomReader& Reader,
                    TJSONRecordAbstract** Parser = nullptr);
  // Registers a TJSONRecordRTTI layout for the item type of a dynamic array or for a record; its
  // index, or -1.
  int TryToGetFromRTTI(const TTypeInfo* aDynArrayTypeInfo, const TTypeInfo* aRecordTypeInfo);

  // Custom variant types by their variant type code.
  void RegisterVariant(uint16_t aVarType, TVariantJSONCustomReader aReader, TVariantJSONCustomWriter aWriter);
  int VariantSearch(uint16_t aVarType) const;
  // The registered writer; else the variant's text, in double quotes when aEscapeAsJSONString.
  void VariantWrite(uint16_t aVarType, TTextWriter& aWriter, const TVariant& aValue, bool aEscapeAsJSONString);

  // The registration of index i (nullptr outside the list); valid until the next registration.
  const TJSONCustomParserRegistration* Registration(int i) const;
  int Count() const { return fParsersCount; }

 private:
  struct TVariantEntry {
    uint16_t VarType;
    TVariantJSONCustomReader Reader;
    TVariantJSONCustomWriter Writer;
  };
  int fLastDynArrayIndex = -1;
  int fLastRecordIndex = -1;
  std::vector<TJSONCustomParserRegistration> fParser;
  int32_t fParsersCount = 0;
  TDynArrayHashed fParsers;
  std::vector<TVariantEntry> fVariants;
};

// The registry, created on first need and freed at shutdown.
TJSONCustomParsers& GlobalJSONCustomParsers();

// A simple type name usable in text definitions.
struct TJSONSerializerFromTextSimple {
  const TTypeInfo* TypeInfo = nullptr;
  // A binary type: bytes in memory, and the bytes written (0: not binary).
  int BinaryDataSize = 0;
  int BinaryFieldSize = 0;
};
// The simple type names (upper case), made at start-up.
extern TKesDictionary<RawUTF8, TJSONSerializerFromTextSimple>* GlobalCustomJSONSerializerFromTextSimpleType;

// Registers a simple type name (upper-cased; the type's own name when empty). With aDataSize,
// a binary type: aFieldSize larger than it raises "JSONSerializerFromTextSimpleTypeAdd(%)
// fieldsize=%>%", 0 takes aDataSize. A name already present raises
// "JSONSerializerFromTextSimpleTypeAdd(%) duplicated".
void JSONSerializerFromTextSimpleTypeAdd(const RawUTF8& aTypeName, const TTypeInfo* aTypeInfo, int aDataSize,
                                         int aFieldSize);

// The length of the item type's name inside a dynamic-array type's name: length - 8 for a name
// of at least 13 characters ending in DynArray (any case), length - 1 for a name longer than 3
// characters ending in "s" or "S", else 0.
int DynArrayItemTypeLen(const RawUTF8& aDynArrayTypeName);

// A file found by a directory search.
struct TFindFiles {
  RawUTF8 Name;
  int32_t Attr = 0;
  int64_t Size = 0;
  double Timestamp = 0;  // TDateTime
};
using TFindFilesDynArray = std::vector<TFindFiles>;

template <>
struct TDynArrayTraits<TFindFiles> {
  static constexpr const char* name = "TFindFilesDynArray";
  static constexpr TDynArrayKind kind = djNone;
};
template <>
struct TypeInfoTraits<TFindFiles> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TFindFiles, Name), KES_FIELD(TFindFiles, Attr),
                                          KES_FIELD(TFindFiles, Size), KES_FIELD(TFindFiles, Timestamp)};
  static constexpr TTypeInfo info = RecordTypeInfo<TFindFiles>("TFindFiles", fields);
};
static_assert(RecordLayoutIsSound(TypeInfoTraits<TFindFiles>::info));

// The text definition of TFindFiles registered at start-up.
inline constexpr const char* kFindFilesDefinition = "Name:string Attr:Integer Size:Int64 Timestamp:TDateTime";

// The registrations made at start-up: the simple type names, "TGUID" and TFindFiles.
void InitJSONRecordRegistrations();

}  // namespace kes
