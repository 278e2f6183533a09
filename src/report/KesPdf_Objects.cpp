// PDF objects: numbers, reals, strings, names, arrays, dictionaries and streams, and how each
// writes itself.
#include <algorithm>

#include "report/KesPdf_internal.h"
#include "report/KesZip.h"
#include "textlib/KesCommons_Encoding.h"
#include "textlib/KesCommons_Hash.h"

namespace kes {

// ---------------------------------------------------------------- TPdfObject

void TPdfObject::InternalWriteTo(TPdfWrite& W) {
  // The security handler keys the strings and streams inside an object by its number.
  if (FObjectNumber > 0 && W.Doc() != nullptr) {
    // An object without a positive number leaves these values alone, so a direct dictionary or
    // array nested in an indirect object keeps the number of the object around it.
    W.Doc()->fCurrentObjectNumber = FObjectNumber;
    W.Doc()->fCurrentGenerationNumber = FGenerationNumber;
  }
}

// The number decides the kind: a positive one makes the object indirect, while zero or less makes
// it direct again.
void TPdfObject::SetObjectNumber(int32_t Value) {
  FObjectNumber = Value;
  FObjectType = Value > 0 ? otIndirectObject : otDirectObject;
}

// Writes the object as seen from its container. A direct object appears in full; an indirect or
// virtual one appears as a reference such as "12 0 R", and its value is written separately by
// WriteValueTo.
void TPdfObject::WriteTo(TPdfWrite& W) {
  if (FObjectType == otDirectObject) {
    InternalWriteTo(W);
  } else {
    W.AddWithSpace(FObjectNumber).AddWithSpace(FGenerationNumber).Add('R');
  }
}

void TPdfObject::WriteValueTo(TPdfWrite& W) {
  // A direct object has no number to be defined under, and a virtual one merely points to an
  // object that is defined elsewhere.
  if (FObjectType != otIndirectObject) throw EPdfInvalidOperation("WriteValueTo");
  W.AddWithSpace(FObjectNumber).AddWithSpace(FGenerationNumber).Add("obj\n");
  InternalWriteTo(W);
  W.Add("\nendobj\n");
}

TPdfVirtualObject::TPdfVirtualObject(int32_t AObjectId) {
  FObjectNumber = AObjectId;
  // Set directly and not through SetObjectNumber, which would make the placeholder indirect and
  // let WriteValueTo define the same number twice.
  FObjectType = otVirtualObject;
}

void TPdfNull::InternalWriteTo(TPdfWrite& W) { W.Add("null"); }

void TPdfNumber::InternalWriteTo(TPdfWrite& W) { W.Add(FValue); }

void TPdfReal::InternalWriteTo(TPdfWrite& W) { W.Add(FValue); }

void TPdfText::InternalWriteTo(TPdfWrite& W) {
  W.Add('(').AddEscapeContent(FValue).Add(')');
}

namespace {

// True for a character that a PDF reader decodes from the same single byte: readers take the
// bytes of a literal string as PDFDocEncoding, which agrees with Unicode only on tab, line feed,
// carriage return, 32 to 126, and 161 to 255 but 173. Windows-1252's 128 to 159 (the euro sign,
// typographic quotes, dashes) mean other characters there.
bool SameInPdfDocEncoding(char16_t c) {
  return c == 9 || c == 10 || c == 13 || (c >= 32 && c <= 126) || (c >= 161 && c <= 255 && c != 173);
}

}  // namespace

// Picks the shortest form readers decode correctly. "Café" fits in single bytes and becomes a
// literal string; one euro sign, U+20AC, turns the whole text into UTF-16 hex, FEFF20AC. An empty
// text passes the test and gives an empty literal.
void TPdfTextUTF8::InternalWriteTo(TPdfWrite& W) {
  const KesUnicode u = UTF8ToKesUnicode(FValue);
  bool single = true;
  for (char16_t c : u) single = single && SameInPdfDocEncoding(c);
  if (single) {
    RawByteString bytes(u.size(), '\0');
    // The narrowing loses nothing, because the test above let through no character over 255.
    for (size_t i = 0; i < u.size(); ++i) bytes[i] = static_cast<char>(u[i]);
    W.Add('(').AddEscapeContent(bytes).Add(')');
  } else if (W.Doc() != nullptr && W.Doc()->Encryption() != nullptr) {
    // The UTF-16 form is a string like any other: enciphered with its byte order mark.
    RawByteString bytes("\xFE\xFF", 2);
    bytes.reserve(2 + 2 * u.size());
    for (char16_t c : u) {
      // High byte first, as the byte order mark FE FF announces. Characters outside the basic
      // plane are already two UTF-16 units and need no special step.
      bytes += static_cast<char>(c >> 8);
      bytes += static_cast<char>(c & 0xFF);
    }
    W.AddHexContent(bytes);
  } else {
    W.Add("<FEFF").AddUnicodeHex(u.data(), static_cast<ptrdiff_t>(u.size())).Add('>');
  }
}

TPdfTextString::TPdfTextString(const AnsiString& AValue) { SetValue(AValue); }

AnsiString TPdfTextString::GetValue() const { return TKesAnsiConvert::Engine(0)->UTF8ToAnsi(FValue); }

// The text is held as UTF-8 whatever the setter received. GetValue converts back with the same
// engine, so both directions use one code page.
void TPdfTextString::SetValue(const AnsiString& AValue) { FValue = TKesAnsiConvert::Engine(0)->AnsiToUTF8(AValue); }

void TPdfRawText::InternalWriteTo(TPdfWrite& W) { W.Add(FValue); }

TPdfClearText::TPdfClearText(const void* Buffer, ptrdiff_t Len)
    : TPdfText(RawByteString(static_cast<const char*>(Buffer), static_cast<size_t>(Len))) {}

void TPdfClearText::InternalWriteTo(TPdfWrite& W) {
  W.Add('(').AddEscape(FValue.data(), static_cast<ptrdiff_t>(FValue.size())).Add(')');
}

void TPdfName::InternalWriteTo(TPdfWrite& W) { W.Add('/').AddEscapeName(FValue); }

// Puts six letters and a plus sign before the name, the form PDF uses for the name of a font
// subset. The stored value itself changes, so a second call would add a second prefix.
RawUTF8 TPdfName::AppendPrefix() {
  uint32_t r = Random32();
  char prefix[7];
  for (int i = 0; i < 6; ++i) {
    // Four random bits choose a letter from A to P, and six letters use 24 of the 32 bits. Low
    // bits of 0x21 give B, then C, then A for the zeros above: BCAAAA+.
    prefix[i] = static_cast<char>('A' + (r & 15));
    r >>= 4;
  }
  prefix[6] = '+';
  // The length is passed because the seven characters have no terminating zero.
  FValue.insert(0, prefix, 7);
  return FValue;
}

// ---------------------------------------------------------------- TPdfArray

TPdfArray::TPdfArray(TPdfObjectMgr* AObjectMgr, std::initializer_list<int32_t> AArray) : FObjectMgr(AObjectMgr) {
  for (int32_t v : AArray) FArray.push_back(new TPdfNumber(v));
}

TPdfArray::TPdfArray(TPdfObjectMgr* AObjectMgr, const uint16_t* AArray, ptrdiff_t ACount) : FObjectMgr(AObjectMgr) {
  for (ptrdiff_t i = 0; i < ACount; ++i) FArray.push_back(new TPdfNumber(AArray[i]));
}

TPdfArray* TPdfArray::CreateNames(TPdfObjectMgr* AObjectMgr, std::initializer_list<const char*> AArray) {
  // AObjectMgr may be null, as it is for image colour spaces: Items needs it only to look up
  // placeholders, and names are stored directly.
  auto* a = new TPdfArray(AObjectMgr);
  for (const char* n : AArray) a->FArray.push_back(new TPdfName(n));
  return a;
}

TPdfArray* TPdfArray::CreateReals(TPdfObjectMgr* AObjectMgr, std::initializer_list<double> AArray) {
  auto* a = new TPdfArray(AObjectMgr);
  for (double v : AArray) a->FArray.push_back(new TPdfReal(v));
  return a;
}

TPdfArray::~TPdfArray() {
  // The array owns what it stores. For an indirect object that is just the placeholder made by
  // AddItem, so the object itself survives.
  for (TPdfObject* o : FArray) delete o;
}

int32_t TPdfArray::AddItem(TPdfObject* AItem) {
  // The search compares pointers. A direct item stored twice would be deleted twice by the
  // destructor, so a repeated one gives its existing index. AItem must not be null.
  const auto it = std::find(FArray.begin(), FArray.end(), AItem);
  if (it != FArray.end()) return static_cast<int32_t>(it - FArray.begin());
  // An indirect object has its owner elsewhere, so the array keeps a placeholder with its number.
  // An object must therefore get its number before it is added; otherwise the array takes it as
  // its own.
  if (AItem->ObjectType() != otDirectObject) AItem = new TPdfVirtualObject(AItem->ObjectNumber());
  FArray.push_back(AItem);
  return static_cast<int32_t>(FArray.size()) - 1;
}

// Placeholders are resolved here, so callers see the real object. Null comes back for an index out
// of range and for a placeholder when there is no manager to ask.
TPdfObject* TPdfArray::Items(int32_t Index) const {
  if (Index < 0 || Index >= ItemCount()) return nullptr;
  TPdfObject* o = FArray[static_cast<size_t>(Index)];
  if (o->ObjectType() == otVirtualObject) return FObjectMgr ? FObjectMgr->GetObject(o->ObjectNumber()) : nullptr;
  return o;
}

void TPdfArray::InternalWriteTo(TPdfWrite& W) {
  TPdfObject::InternalWriteTo(W);
  W.Add('[');
  for (size_t i = 0; i < FArray.size(); ++i) {
    TPdfObject* o = FArray[i];
    // The first item follows the bracket and needs no separator; later ones get a space unless
    // they report that they can do without.
    if (i > 0 && !o->SpaceNotNeeded()) W.Add(' ');
    o->WriteTo(W);
  }
  W.Add(']');
}

// ---------------------------------------------------------------- TPdfDictionary

TPdfDictionaryElement::TPdfDictionaryElement(const RawUTF8& AKey, TPdfObject* AValue, bool AInternal)
    : FKey(nullptr), FValue(AValue), FIsInternal(AInternal) {
  // Checked before the key is allocated, since a constructor that throws does not run its
  // destructor and the key would be lost.
  if (AValue == nullptr) throw EPdfInvalidValue("TPdfDictionaryElement");
  FKey = new TPdfName(AKey);
}

TPdfDictionaryElement::~TPdfDictionaryElement() {
  delete FKey;
  delete FValue;
}

TPdfDictionary::~TPdfDictionary() {
  for (TPdfDictionaryElement* e : FArray) delete e;
}

void TPdfDictionary::AddItem(const RawUTF8& AKey, TPdfObject* AValue, bool AInternal) {
  // Tested before the old entry is removed, so a null value leaves the dictionary unchanged.
  if (AValue == nullptr) throw EPdfInvalidValue("TPdfDictionaryElement");
  // A key stands once: the old entry goes and the new one is appended at the end. This must
  // precede the switch to a placeholder, because DetachItem compares the stored pointer with the
  // one the caller passed.
  DetachItem(AKey, AValue);
  if (AValue->ObjectType() != otDirectObject) AValue = new TPdfVirtualObject(AValue->ObjectNumber());
  FArray.push_back(new TPdfDictionaryElement(AKey, AValue, AInternal));
}

void TPdfDictionary::RemoveItem(const RawUTF8& AKey) { DetachItem(AKey, nullptr); }

void TPdfDictionary::DetachItem(const RawUTF8& AKey, const TPdfObject* Keep) {
  for (auto it = FArray.begin(); it != FArray.end(); ++it) {
    if ((*it)->Key() == AKey) {
      // The element's destructor deletes its value. Clearing the pointer first keeps alive a value
      // that is about to be stored again.
      if ((*it)->FValue == Keep) (*it)->FValue = nullptr;  // stored again under the same key
      delete *it;
      FArray.erase(it);
      return;
    }
  }
}

TPdfObject* TPdfDictionary::ValueByName(const RawUTF8& AKey) const {
  for (TPdfDictionaryElement* e : FArray) {
    if (e->Key() != AKey) continue;
    TPdfObject* v = e->Value();
    // A dictionary made without a manager, such as that of a stream created with DontAddToFXref,
    // cannot resolve references. Such an entry reads as null although it is still written.
    if (v->ObjectType() == otVirtualObject) return FObjectMgr ? FObjectMgr->GetObject(v->ObjectNumber()) : nullptr;
    return v;
  }
  return nullptr;
}

RawUTF8 TPdfDictionary::TypeOf() const {
  const auto* n = ValueAs<TPdfName>("Type");
  return n ? n->Value() : RawUTF8();
}

// Writes the entries of both dictionaries between one pair of brackets. Secondary may be null, and
// entries marked internal are left out of the output.
void TPdfDictionary::DirectWriteto(TPdfWrite& W, TPdfDictionary* Secondary) {
  W.Add("<<");
  for (TPdfDictionary* d : {this, Secondary}) {
    if (d == nullptr) continue;
    for (TPdfDictionaryElement* e : d->FArray) {
      if (e->FIsInternal) continue;
      e->FKey->WriteTo(W);
      if (!e->FValue->SpaceNotNeeded()) W.Add(' ');
      e->FValue->WriteTo(W);
    }
  }
  W.Add(">>");
}

void TPdfDictionary::InternalWriteTo(TPdfWrite& W) {
  TPdfObject::InternalWriteTo(W);
  DirectWriteto(W, nullptr);
}

// ---------------------------------------------------------------- TPdfStream

TPdfStream::TPdfStream(TPdfDocument* ADoc, bool DontAddToFXref) : FSecondaryAttributes(nullptr) {
  TPdfObjectMgr* mgr = nullptr;
  if (ADoc != nullptr && !DontAddToFXref) {
    // Added to the table first, which makes the stream indirect and gives its dictionary a
    // manager. Otherwise the stream stays direct until someone adds it.
    ADoc->Xref()->AddObject(this);
    mgr = ADoc->Xref();
  }
  FAttributes = new TPdfDictionary(mgr);
  // A provisional value that keeps Length first in the dictionary; InternalWriteTo sets the real
  // size.
  FAttributes->AddItem("Length", 0);
  if (ADoc != nullptr && ADoc->FCompressionMethod == cmFlateDecode) FFilter = "FlateDecode";
  FData = new THeapMemoryStream();
  FWriter = new TPdfWrite(ADoc, FData);
}

TPdfStream::~TPdfStream() {
  // The writer goes before the memory stream it was built on.
  delete FWriter;
  delete FData;
  delete FAttributes;
}

void TPdfStream::InternalWriteTo(TPdfWrite& W) {
  TPdfObject::InternalWriteTo(W);
  auto* length = FAttributes->ValueAs<TPdfNumber>("Length");
  // Saved before the memory is read, so that the data pointer and the length cover everything
  // added to the writer.
  FWriter->Save();
  const char* data = static_cast<const char*>(FData->Memory());
  int64_t len = FWriter->Position();
  THeapMemoryStream packed;
  if (FFilter == "FlateDecode") {
    // Content below the minimum is written as it is, and the filter is cleared so that no Filter
    // entry announces a compression that did not happen. Other filters, such as DCTDecode,
    // describe data that is already encoded.
    if (len >= kPdfMinCompressLength) {
      len = CompressStream(data, len, &packed, kPdfCompressionLevel, true);
      data = static_cast<const char*>(packed.Memory());
    } else {
      FFilter.clear();
    }
  }
  if (len > INT32_MAX) throw EPdfInvalidOperation("A PDF stream above 2 GB cannot be written");
  // The dictionary stands before the data in the file, so the final size must be set now, after
  // compression and before DirectWriteto.
  if (length != nullptr) length->SetValue(static_cast<int32_t>(len));
  if (!FFilter.empty()) FAttributes->AddItemName("Filter", FFilter);
  FAttributes->DirectWriteto(W, FSecondaryAttributes);
  // Enciphered after compression, in place: the bytes are this stream's own (its memory or the
  // packed copy), with the key of this object, recorded above.
  TPdfEncryption* e = W.Doc() != nullptr ? W.Doc()->Encryption() : nullptr;
  if (len > 0 && e != nullptr && !FDoNotEncrypt) {
    e->EncodeBuffer(data, const_cast<char*>(data), static_cast<size_t>(len));
  }
  W.Add("\nstream\n").Add(data, static_cast<ptrdiff_t>(len)).Add("\nendstream");
  // The content is gone once written.
  FData->Clear();
  // With the memory cleared, the writer starts again from the beginning. A stream can thus be
  // written once with its content; a second write would find it empty.
  FWriter->Restart();
}

}  // namespace kes
