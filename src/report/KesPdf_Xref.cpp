// The cross-reference table that owns every indirect object, the trailer, and the PDF 1.5
// object stream and cross-reference stream.
#include "report/KesPdf_internal.h"

namespace kes {

namespace {

// Byte widths of the cross-reference stream's fields: the offset (or the object stream's
// number) by the address of the stream itself, the last thing written; the generation (or the
// index inside the object stream) by the number of objects held in the object stream.
int OffsetWidth(int64_t XrefAddress) { return XrefAddress <= 59999 ? 2 : XrefAddress > 13421771 ? 4 : 3; }
int IndexWidth(int32_t ObjectCount) { return ObjectCount > 65534 ? 3 : ObjectCount > 254 ? 2 : 1; }

}  // namespace

TPdfXrefEntry::TPdfXrefEntry(TPdfObject* AValue)
    : FEntryType(AValue ? PDF_IN_USE_ENTRY : PDF_FREE_ENTRY), FValue(AValue) {}

TPdfXrefEntry::~TPdfXrefEntry() {
  if (FEntryType == PDF_IN_USE_ENTRY) delete FValue;
}

TPdfXref::TPdfXref() {
  auto* root = new TPdfXrefEntry(nullptr);
  root->FByteOffset = 0;
  root->FGenerationNumber = PDF_MAX_GENERATION_NUM;
  FXrefEntries.push_back(root);
}

TPdfXref::~TPdfXref() {
  for (TPdfXrefEntry* e : FXrefEntries) delete e;
}

void TPdfXref::AddObject(TPdfObject* AObject) {
  if (AObject == nullptr || AObject->ObjectType() != otDirectObject) throw EPdfInvalidOperation("AddObject");
  FXrefEntries.push_back(new TPdfXrefEntry(AObject));
  AObject->SetObjectNumber(static_cast<int32_t>(FXrefEntries.size()) - 1);
}

TPdfObject* TPdfXref::GetObject(int32_t ObjectID) const {
  if (ObjectID < 0 || ObjectID >= ItemCount()) return nullptr;
  return FXrefEntries[static_cast<size_t>(ObjectID)]->FValue;
}

void TPdfXref::WriteTo(TPdfWrite& W) {
  W.Add("xref\n0 ").Add(ItemCount()).Add('\n');
  for (TPdfXrefEntry* e : FXrefEntries) {
    // Each row is exactly 20 bytes: offset, generation, type, blank, line feed.
    W.Add(e->FByteOffset, 10).Add(static_cast<int64_t>(e->FGenerationNumber), 5).Add(e->FEntryType).Add(" \n");
  }
}

TPdfTrailer::TPdfTrailer(TPdfObjectMgr* AObjectMgr) : FAttributes(new TPdfDictionary(AObjectMgr)) {
  FAttributes->AddItem("Size", 0);
}

TPdfTrailer::~TPdfTrailer() { delete FAttributes; }

void TPdfTrailer::ToCrossReference(TPdfDocument* ADoc) {
  FXRef = ADoc->Xref();
  FCrossReference = new TPdfStream(ADoc);
  FCrossReference->FDoNotEncrypt = true;
  FCrossReference->Attributes()->AddItemName("Type", "XRef");
  FCrossReference->SetSecondaryAttributes(FAttributes);
  // With encryption every object is written on its own (an object stream's content would be
  // enciphered as a whole, which readers do not expect of the objects inside).
  if (ADoc->Encryption() != nullptr) return;
  FObjectStream = new TPdfObjectStream(ADoc);
  FObjectStream->FDoNotEncrypt = true;
  for (int32_t i = 1; i < FXRef->ItemCount(); ++i) {
    TPdfXrefEntry* e = FXRef->Items(i);
    if (e->FByteOffset >= 0 || e->FObjectStreamIndex >= 0 || dynamic_cast<TPdfDictionary*>(e->FValue) == nullptr)
      continue;
    e->FObjectStreamIndex = FObjectStream->AddObject(e->FValue);
  }
}

void TPdfTrailer::WriteTo(TPdfWrite& W) {
  if (FCrossReference == nullptr) {
    W.Add("trailer\n");
    FAttributes->WriteTo(W);
  } else {
    // Rows, big-endian: type (1 byte), offset or object stream number (a bytes), generation or
    // index (b bytes); row 0 is the free row.
    const int a = OffsetWidth(FXrefAddress);
    const int b = IndexWidth(FObjectStream != nullptr ? FObjectStream->ObjectCount() : 0);
    FCrossReference->Attributes()->AddItem("W", new TPdfArray(nullptr, {1, a, b}));
    FXRef->Items(FCrossReference->ObjectNumber())->FByteOffset = FXrefAddress;
    TPdfWrite& rows = FCrossReference->Writer();
    rows.AddIntegerBin(0, 1).AddIntegerBin(0, a).AddIntegerBin(-1, b);
    for (int32_t i = 1; i < FXRef->ItemCount(); ++i) {
      const TPdfXrefEntry* e = FXRef->Items(i);
      if (e->FObjectStreamIndex >= 0)
        rows.AddIntegerBin(2, 1).AddIntegerBin(FObjectStream->ObjectNumber(), a).AddIntegerBin(e->FObjectStreamIndex, b);
      else
        rows.AddIntegerBin(1, 1).AddIntegerBin(e->FByteOffset, a).AddIntegerBin(e->FGenerationNumber, b);
    }
    FCrossReference->WriteValueTo(W);
  }
  W.Add("\nstartxref\n").Add(std::to_string(FXrefAddress)).Add("\n%%EOF\n");
}

TPdfObjectStream::TPdfObjectStream(TPdfDocument* aDoc)
    : TPdfStream(aDoc), fAddingData(new THeapMemoryStream()), fAddingStream(new TPdfWrite(aDoc, fAddingData)) {
  Attributes()->AddItemName("Type", "ObjStm");
}

TPdfObjectStream::~TPdfObjectStream() {
  delete fAddingStream;
  delete fAddingData;
}

int32_t TPdfObjectStream::AddObject(TPdfObject* Obj) {
  if (fObject.size() == fObject.capacity()) fObject.reserve(fObject.size() + 16);
  fObject.push_back({Obj->ObjectNumber(), fAddingStream->Position()});
  Obj->InternalWriteTo(*fAddingStream);
  return fObjectCount++;
}

void TPdfObjectStream::InternalWriteTo(TPdfWrite& W) {
  RawUTF8 index;
  for (const TEntry& e : fObject) index += std::to_string(e.Number) + ' ' + std::to_string(e.Offset) + ' ';
  Attributes()->AddItem("N", fObjectCount);
  Attributes()->AddItem("First", static_cast<int32_t>(index.size()));
  fAddingStream->Save();
  Writer().Add(index).Add(fAddingData->Memory(), static_cast<ptrdiff_t>(fAddingData->Size()));
  TPdfStream::InternalWriteTo(W);
}

}  // namespace kes
