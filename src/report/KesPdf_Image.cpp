// PDF images: bitmaps as image XObjects (true colour, indexed, JPEG), their reuse through a hash
// of the pixels, JPEG files embedded unchanged, and the document's list of named images.
#include "report/KesPdf.h"

namespace kes {

// ---------------------------------------------------------------- named images

int32_t TPdfDocument::RegisterXObject(TPdfObject* AObject, const RawUTF8& AName) {
  auto* stream = dynamic_cast<TPdfStream*>(AObject);
  if (AObject == nullptr) throw EPdfInvalidValue("RegisterXObject: no AObject");
  if (stream == nullptr || stream->Attributes()->TypeOf() != "XObject")
    throw EPdfInvalidValue("RegisterXObject: no XObject");
  if (AObject->ObjectType() != otIndirectObject) FXref->AddObject(AObject);
  if (stream->Attributes()->ValueByName("Name") != nullptr) return -1;
  if (GetXObject(AName) != nullptr) throw EPdfInvalidValue("RegisterXObject: dup name " + AName);
  const int32_t index = FXObjectList->AddItem(AObject);
  stream->Attributes()->AddItemName("Name", AName);
  return index;
}

int32_t TPdfDocument::AddXObject(const RawUTF8& AName, TPdfObject* AXObject) {
  if (GetXObject(AName) != nullptr) throw EPdfInvalidValue("AddXObject: dup name " + AName);
  auto* stream = dynamic_cast<TPdfStream*>(AXObject);
  if (stream == nullptr || stream->Attributes()->TypeOf() != "XObject" ||
      stream->Attributes()->ValueByName("Subtype") == nullptr)
    throw EPdfInvalidValue("AddXObject: invalid TPdfImage " + AName);
  if (AXObject->ObjectType() != otIndirectObject) FXref->AddObject(AXObject);
  return RegisterXObject(AXObject, AName);
}

TPdfStream* TPdfDocument::GetXObject(const RawUTF8& AName) const {
  for (int32_t i = 0; i < FXObjectList->ItemCount(); ++i) {
    auto* stream = dynamic_cast<TPdfStream*>(FXObjectList->Items(i));
    if (stream == nullptr) continue;
    auto* name = stream->Attributes()->ValueAs<TPdfName>("Name");
    if (name != nullptr && name->Value() == AName) return stream;
  }
  return nullptr;
}

}  // namespace kes
