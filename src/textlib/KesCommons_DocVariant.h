// Document variants (JSON objects and arrays held in a TVariant), the library's custom variant
// types, and the helpers that turn JSON values into variants and variants into JSON.
//
// How a TVariant holds a document: VType is DocVariantVType and VCustom owns a TDocVariantData
// (the payload). A plain C++ copy of such a TVariant shares the payload; the copies of the
// variant type (TDocVariant::Copy, and the library's own copies of values) follow the options:
// a document with dvoValueCopiedByReference is shared, any other is copied value by value. A
// by-reference document (DocVariantVType | varByRef) holds in VPointer the address of the payload,
// owned by the variant it was taken from.
//
// C++ has no late binding: the property reads, writes and method calls of the variant type are
// reached through Get, Set and Call, which look up the value's registered type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "textlib/KesCommons_Interning.h"
#include "textlib/KesCommons_TextWriter.h"
#include "textlib/KesCommons_Variant.h"
#include "textlib/KesTypes.h"

namespace kes {

// The options of a document.
enum class TDocVariantOptions : uint16_t {
  None = 0,
  dvoIsArray = 1 << 0,   // the kind: an array of values
  dvoIsObject = 1 << 1,  // the kind: an object of names and values
  dvoNameCaseSensitive = 1 << 2,
  dvoCheckForDuplicatedNames = 1 << 3,  // adding (or parsing) a name present twice fails
  dvoReturnNullForUnknownProperty = 1 << 4,
  dvoValueCopiedByReference = 1 << 5,
  dvoJSONParseDoNotTryCustomVariants = 1 << 6,
  dvoJSONObjectParseWithinString = 1 << 7,  // "[...]" or "{...}" inside a JSON string is parsed
  dvoSerializeAsExtendedJson = 1 << 8,      // identifier names are written without quotes
  dvoAllowDoubleValue = 1 << 9,
  dvoInternNames = 1 << 10,
  dvoInternValues = 1 << 11,
};
constexpr TDocVariantOptions operator|(TDocVariantOptions a, TDocVariantOptions b) {
  return static_cast<TDocVariantOptions>(static_cast<uint16_t>(a) | static_cast<uint16_t>(b));
}
constexpr bool operator&(TDocVariantOptions a, TDocVariantOptions b) {
  return (static_cast<uint16_t>(a) & static_cast<uint16_t>(b)) != 0;
}
// a without the options of b.
constexpr TDocVariantOptions Without(TDocVariantOptions a, TDocVariantOptions b) {
  return static_cast<TDocVariantOptions>(static_cast<uint16_t>(a) & ~static_cast<uint16_t>(b));
}
// The options of _JsonFast: unknown names read as null, documents shared when copied.
constexpr TDocVariantOptions kDocVariantFastOptions =
    TDocVariantOptions::dvoReturnNullForUnknownProperty | TDocVariantOptions::dvoValueCopiedByReference;

// The kind of a document, read from its two kind options.
enum TDocVariantKind { dvUndefined = 0, dvObject = 1, dvArray = 2 };

// Errors of documents: wrong additions, access out of range, unknown names, casts.
class EDocVariant : public EKesException {
 public:
  using EKesException::EKesException;
  static EDocVariant CreateUTF8(const RawUTF8& format, std::initializer_list<TVarRec> args);
  const char* ClassName() const override { return "EDocVariant"; }
};

// A JSON object (names and values) or array (values), nested to any depth; an empty document of
// undefined kind takes the kind of its first addition and is written as null.
class TDocVariantData {
 public:
  TDocVariantOptions VOptions = TDocVariantOptions::None;
  // The names of an object, index-aligned with VValue; empty for an array.
  std::vector<RawUTF8> VName;
  // The items: VValue.size() is the count in use, its capacity the room.
  std::vector<TVariant> VValue;

  int32_t Count() const { return static_cast<int32_t>(VValue.size()); }
  TDocVariantKind Kind() const;

  // An empty document with the given options, whose kind options give way to aKind unless it
  // is dvUndefined.
  void Init(TDocVariantOptions aOptions = TDocVariantOptions::None, TDocVariantKind aKind = dvUndefined);
  // Parses the JSON array or object at JSON (modified in place: strings are unescaped where
  // they lie) with the given options; "null" in any letter case gives an empty document of
  // undefined kind. Answers the position after the value with the following spaces skipped, and
  // EndOfObject receives the character there; nil on error, the document then cleared. Nesting
  // deeper than kJsonMaxDepth is an error.
  char* InitJSONInPlace(char* JSON, TDocVariantOptions aOptions = TDocVariantOptions::None,
                        char* EndOfObject = nullptr);
  // The same on a private copy of the text; only spaces may follow the value.
  bool InitJSON(std::string_view JSON, TDocVariantOptions aOptions = TDocVariantOptions::None);
  // Releases every name and value; the kind is undefined again, the other options stay.
  void Clear();

  // Adds an empty slot and answers its index: a named one to an object, a nameless one to an
  // array (an undefined document takes the kind of its first addition). Raises EDocVariant
  // "Add: Unexpected [%] object property in an array" or "Add: Unexpected array item in an
  // object"; with dvoCheckForDuplicatedNames a present name raises "Add: Duplicated [%] name".
  int InternalAdd(std::string_view aName);
  int InternalAdd();
  // Appends a value to an array; adds or replaces a named value of an object. Documents are
  // copied as their options say. Answer the index.
  int AddItem(const TVariant& aValue);
  int AddValue(std::string_view aName, const TVariant& aValue);
  // False outside 0..Count-1; else the item goes and the following ones move down.
  bool Delete(int Index);
  // The index of the name, or -1; case-insensitive comparison folds the ASCII letters only.
  int GetValueIndex(const char* aName, size_t aNameLen, bool aCaseSensitive) const;
  int GetValueIndex(std::string_view aName) const;
  // The name at Index; out of range raises EDocVariant "Out of range Names[%] (count=%)", or
  // gives the empty text with dvoReturnNullForUnknownProperty.
  void RetrieveNameOrRaiseException(int Index, RawUTF8& Dest) const;
  // The value at Index (DestByRef: a reference to it, which must not outlive this document nor
  // its next addition); out of range raises "Out of range Values[%] (count=%)", or gives an
  // empty value with dvoReturnNullForUnknownProperty.
  void RetrieveValueOrRaiseException(int Index, TVariant& Dest, bool DestByRef);
  // The value of a name; False and null when absent with dvoReturnNullForUnknownProperty, else
  // EDocVariant "[%] property not found".
  bool RetrieveValueOrRaiseException(const char* aName, size_t aNameLen, bool aCaseSensitive, TVariant& Dest,
                                     bool DestByRef);
  // The JSON text between Prefix and Suffix, laid out in Format. Nesting deeper than
  // kJsonMaxDepth (or a document holding itself) raises EDocVariant.
  RawUTF8 ToJSON(std::string_view Prefix = {}, std::string_view Suffix = {},
                 TTextWriterJSONFormat Format = jsonCompact) const;
};

// The base of the library's custom variant types: each instance serves one type code. The
// defaults suit a read-only type without sub-fields.
class TKesInvokeableVariantType : public TKesObject {
 public:
  explicit TKesInvokeableVariantType(uint16_t aVarType) : fVarType(aVarType) {}
  const char* ClassName() const override { return "TKesInvokeableVariantType"; }
  uint16_t VarType() const { return fVarType; }

  // Back to an empty variant.
  virtual void Clear(TVariant& V) const;
  // A plain copy (the payload shared); Indirect asks for a deep copy, which is the same here.
  virtual void Copy(TVariant& Dest, const TVariant& Source, bool Indirect) const;
  // The name a property or method call uses (kept as it is).
  virtual void FixupIdent(RawUTF8& Name) const;
  // Calls IntGet; True.
  virtual bool GetProperty(TVariant& Dest, const TVariant& V, std::string_view Name) const;
  // A wide-string value becomes UTF-8 text first; calls IntSet; True.
  virtual bool SetProperty(TVariant& V, std::string_view Name, const TVariant& Value) const;
  // A method call: False for a name the type does not know.
  virtual bool DoFunction(TVariant& Dest, TVariant& V, std::string_view Name, std::span<const TVariant> Arguments) const;
  // Conversions to and from the type; the defaults raise the cast error.
  virtual void Cast(TVariant& Dest, const TVariant& Source) const;
  virtual void CastTo(TVariant& Dest, const TVariant& Source, uint16_t AVarType) const;
  // -1, 0 or 1; the default raises the cast error.
  virtual int Compare(const TVariant& Left, const TVariant& Right) const;
  // Raise EKesException "Unexpected %.IntGet(%): this kind of custom variant does not support
  // sub-fields" and "Unexpected %.IntSet(%): this kind of custom variant is read-only".
  virtual void IntGet(TVariant& Dest, const TVariant& Instance, const char* Name, size_t NameLen) const;
  virtual void IntSet(TVariant& Instance, const TVariant& Value, const char* Name, size_t NameLen) const;
  // Offered every unquoted JSON value while parsing: True when the text at JSON (moved past the
  // value and its separator, which goes to EndOfObject) is a value of this type. False.
  virtual bool TryJSONToVariant(char*& JSON, TVariant& Value, char* EndOfObject) const;
  // Writes the JSON text of a value of this type; raises EKesException "%.ToJSON:
  // unimplemented variant type".
  virtual void ToJSON(TTextWriter& W, const TVariant& Value, TTextWriterKind Escape) const;
  // Calls Copy.
  virtual void CopyByValue(TVariant& Dest, const TVariant& Source) const;
  // The number of items for an iteration, -1 when the value cannot be iterated.
  virtual int IterateCount(const TVariant& V) const;
  // Dest gets the item at Index; the default leaves it alone.
  virtual void Iterate(TVariant& Dest, const TVariant& V, int Index) const;

 protected:
  // Raises EDocVariant "Could not convert variant of type (%) into type (%)".
  [[noreturn]] void RaiseCastError(uint16_t From, uint16_t To) const;

 private:
  uint16_t fVarType;
};

// The document variant type.
class TDocVariant : public TKesInvokeableVariantType {
 public:
  explicit TDocVariant(uint16_t aVarType);
  ~TDocVariant() override;
  const char* ClassName() const override { return "TDocVariant"; }

  // V becomes a new empty document (payload owned by V) and its payload is answered.
  static TDocVariantData& New(TVariant& V, TDocVariantOptions aOptions = TDocVariantOptions::None,
                              TDocVariantKind aKind = dvUndefined);

  void Clear(TVariant& V) const override;
  // Indirect: the plain copy; a source with dvoValueCopiedByReference is shared; else CopyByValue.
  void Copy(TVariant& Dest, const TVariant& Source, bool Indirect) const override;
  // A new payload: the names copied, every value copied as its own type copies it.
  void CopyByValue(TVariant& Dest, const TVariant& Source) const override;
  void Cast(TVariant& Dest, const TVariant& Source) const override;
  // To the document type: the source's text (a UTF-8 or wide string) parsed with _JsonFast;
  // text that is not a JSON array or object raises the cast error. To another type: the
  // document's JSON as a UTF-8 string (a wide string for varOleStr).
  void CastTo(TVariant& Dest, const TVariant& Source, uint16_t AVarType) const override;
  // Both JSON texts compared with StrComp.
  int Compare(const TVariant& Left, const TVariant& Right) const override;
  // "_COUNT", "_KIND" (0 undefined, 1 object, 2 array), "_JSON" in any letter case, else the
  // named value (as RetrieveValueOrRaiseException; a document comes shared).
  void IntGet(TVariant& Dest, const TVariant& Instance, const char* Name, size_t NameLen) const override;
  // "_" appends to an array; else the named value is set, the name added when absent.
  void IntSet(TVariant& Instance, const TVariant& Value, const char* Name, size_t NameLen) const override;
  // "Add", "Delete", "Exists", "NameIndex", "Clear", "Value", "_", "Name", in any letter case.
  bool DoFunction(TVariant& Dest, TVariant& V, std::string_view Name, std::span<const TVariant> Arguments) const override;
  // Raises EDocVariant "Unexpected variant type %" for a value that is not a document.
  // Objects as {"name":value,...} (identifier names bare when the writer is set to extended JSON,
  // which dvoSerializeAsExtendedJson selects), arrays as [value,...], an empty document of
  // undefined kind as null.
  void ToJSON(TTextWriter& W, const TVariant& Value, TTextWriterKind Escape) const override;
  int IterateCount(const TVariant& V) const override;
  void Iterate(TVariant& Dest, const TVariant& V, int Index) const override;

  // The interning pools of names and string values, made on first use.
  TRawUTF8Interning& InternNames();
  TRawUTF8Interning& InternValues();

 private:
  std::unique_ptr<TRawUTF8Interning> fInternNames, fInternValues;
};

// The registered custom variant types, the first one serving the code varFirstCustom.
const std::vector<std::unique_ptr<TKesInvokeableVariantType>>& KesVariantTypes();
// The one instance of a custom variant type class, registered (with the next free type code)
// on first request.
template <class T>
T* KesRegisterCustomVariantType();
// The registered type serving a type code (the by-reference flag ignored), or nullptr.
TKesInvokeableVariantType* FindCustomVariantType(uint16_t aVarType);

// The document type and its code, set at library start-up by RegisterDocVariantType.
extern TDocVariant* DocVariantType;
extern uint16_t DocVariantVType;
// Registers the document type, sets the two globals and lets VariantToUTF8 and VariantSave
// write documents as JSON.
void RegisterDocVariantType();

// The document a variant holds (by value, by reference, or through variant references), or
// nullptr.
TDocVariantData* DocVariantData(const TVariant& V);

// Named property access and method calls on a custom variant (references followed). A value
// that is not of a registered custom type raises EDocVariant "Invalid variant operation on type
// %"; an unknown method "Unknown method %.%".
TVariant Get(const TVariant& V, std::string_view Name);
void Set(TVariant& V, std::string_view Name, const TVariant& Value);
TVariant Call(TVariant& V, std::string_view Method, std::initializer_list<TVariant> Arguments = {});

// Copies a variant the way its type copies (documents as their options say).
void KesVarCopy(TVariant& Dest, const TVariant& Source);
// Simple values are copied; strings and custom values become a reference to Source, which must
// outlive Dest.
void SetVariantByRef(const TVariant& Source, TVariant& Dest);
// One reference followed; simple values copied; wide and byte strings become UTF-8 strings;
// documents copied by value; anything else copied by its type.
void SetVariantByValue(const TVariant& Source, TVariant& Dest);
// A UTF-8 string variant.
void RawUTF8ToVariant(const RawUTF8& Txt, TVariant& Value);
// A UTF-8 string (varString) or a wide string (varOleStr); another type raises EDocVariant
// "RawUTF8ToVariant(ExpectedValueType=%)".
void RawUTF8ToVariant(const RawUTF8& Txt, TVariant& Value, uint16_t ExpectedValueType);

// Value becomes the document parsed from JSON (only spaces may follow it), or is cleared when
// the text is not a JSON array, object or null.
bool _Json(std::string_view JSON, TVariant& Value, TDocVariantOptions Options = TDocVariantOptions::None);
TVariant _Json(std::string_view JSON, TDocVariantOptions Options = TDocVariantOptions::None);
// _Json with kDocVariantFastOptions.
bool _JsonFast(std::string_view JSON, TVariant& Value);
TVariant _JsonFast(std::string_view JSON);

// Reads the JSON value at JSON in place into Value and answers the position after it and its
// separator (which goes to EndOfObject), or nil on error. With TryCustomVariants an array or
// object becomes a document of those options, else its JSON text as a string.
char* VariantLoadJSON(TVariant& Value, char* JSON, char* EndOfObject = nullptr,
                      const TDocVariantOptions* TryCustomVariants = nullptr, bool AllowDouble = false);
// The same on a private copy of the text; an error gives an empty value.
TVariant VariantLoadJSON(std::string_view JSON, const TDocVariantOptions* TryCustomVariants = nullptr,
                         bool AllowDouble = false);
// The JSON text of a variant, through a TTextWriter (AddVariant) of 8 KB.
RawUTF8 VariantSaveJSON(const TVariant& Value, TTextWriterKind Escape = twJSONEscape);
void VariantSaveJSON(const TVariant& Value, TTextWriterKind Escape, RawUTF8& result);
// The byte length of that text, written into a TFakeWriterStream.
size_t VariantSaveJSONLength(const TVariant& Value, TTextWriterKind Escape = twJSONEscape);

// Reads one JSON value at JSON into Value (spaces skipped first) and moves JSON past it and its
// separator (to nil on error), which goes to EndOfObject. Numbers, null, true and false become
// plain values (doubles with AllowDouble); a string stays a string unless Options has
// dvoJSONObjectParseWithinString and it holds an array or object; unquoted text is offered to
// the registered custom types (unless dvoJSONParseDoNotTryCustomVariants), then an array or
// object becomes a nested document of Options. Depth counts the enclosing arrays and objects.
void GetJSONToAnyVariant(TVariant& Value, char*& JSON, char* EndOfObject, TDocVariantOptions Options,
                         bool AllowDouble, int Depth = 0);
// One value already cut out by GetJSONField (nil for null; Len its length, -1: up to the zero
// byte): a string when wasString; else null, true, false, a number or, failing those, a string.
// With TryCustomVariants, unquoted text holding an array or object becomes a document.
void GetVariantFromJSON(const char* JSON, bool wasString, TVariant& Value,
                        const TDocVariantOptions* TryCustomVariants = nullptr, bool AllowDouble = false,
                        ptrdiff_t Len = -1);
// The same for a value that is not a string.
void GetVariantFromNotStringJSON(const char* JSON, TVariant& Value, bool AllowDouble);
// Value gets the number the text holds (integer, Int64, currency or double, as the guess
// decides); False, Value left alone, when it holds none.
bool GetNumericVariantFromJSON(const char* JSON, TVariant& Value, bool AllowVarDouble);
// The number type the text holds, or varString:
//   - a number starts with a digit or "-" and a digit; "0" must be the whole integer part or
//     be followed by "." or an exponent (01 stays text), while "-01" is -1;
//   - digits only: varInt64 when the value fits a 64-bit integer, else varDouble;
//   - "." and 1 to 4 digits ending the text: varCurrency when the value fits a currency, else
//     varDouble;
//   - "." and 5 or more digits, or an exponent (e or E, optional sign, digits) after digits
//     with or without a fraction: varDouble when the value is finite (1e400 stays text).
// The NoDouble form answers varString wherever the other answers varDouble.
uint16_t TextToVariantNumberType(const char* Json);
uint16_t TextToVariantNumberTypeNoDouble(const char* Json);

// The index of the name of ValueLen bytes in the first ValuesCount names, or -1; byte for byte,
// or with the ASCII letters folded (the I form).
ptrdiff_t FindNonVoidRawUTF8(const RawUTF8* Values, const char* Value, size_t ValueLen, ptrdiff_t ValuesCount);
ptrdiff_t FindNonVoidRawUTF8I(const RawUTF8* Values, const char* Value, size_t ValueLen, ptrdiff_t ValuesCount);

// ---------------------------------------------------------------------------------------------

// Registers a factory under its class; answers the one instance.
TKesInvokeableVariantType* KesRegisterCustomVariantTypeOf(const std::type_info& aClass,
                                                          TKesInvokeableVariantType* (*aCreate)(uint16_t));

template <class T>
T* KesRegisterCustomVariantType() {
  return static_cast<T*>(KesRegisterCustomVariantTypeOf(
      typeid(T), [](uint16_t code) -> TKesInvokeableVariantType* { return new T(code); }));
}

}  // namespace kes
