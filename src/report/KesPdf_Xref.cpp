// The cross-reference table that owns every indirect object, and the trailer.
#include "report/KesPdf_internal.h"

namespace kes {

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
  // Objects are not gathered into an object stream: every row is an offset in the file.
}

void TPdfTrailer::WriteTo(TPdfWrite& W) {
  if (FCrossReference == nullptr) {
    W.Add("trailer\n");
    FAttributes->WriteTo(W);
  } else {
    // Field widths: type 1 byte, offset a bytes (enough for the address of the stream itself,
    // the last object), generation b bytes.
    const int a = FXrefAddress <= 59999 ? 2 : FXrefAddress > 13421771 ? 4 : 3;
    const int b = 1;
    FCrossReference->Attributes()->AddItem("W", new TPdfArray(nullptr, {1, a, b}));
    FXRef->Items(FCrossReference->ObjectNumber())->FByteOffset = FXrefAddress;
    TPdfWrite& rows = FCrossReference->Writer();
    rows.AddIntegerBin(0, 1).AddIntegerBin(0, a).AddIntegerBin(-1, b);
    for (int32_t i = 1; i < FXRef->ItemCount(); ++i) {
      const TPdfXrefEntry* e = FXRef->Items(i);
      rows.AddIntegerBin(1, 1).AddIntegerBin(e->FByteOffset, a).AddIntegerBin(e->FGenerationNumber, b);
    }
    FCrossReference->WriteValueTo(W);
  }
  W.Add("\nstartxref\n").Add(std::to_string(FXrefAddress)).Add("\n%%EOF\n");
}

}  // namespace kes
