// The PDF document: skeleton (catalog, information, page tree), pages, page-by-page saving,
// the cross-reference table and trailer at the end.
#include <algorithm>
#include <cmath>
#include <functional>

#include "report/KesPdf_internal.h"
#include "textlib/KesCommons_Encoding.h"
#include "textlib/KesCommons_Hash.h"
#include "textlib/KesCommons_Numbers.h"

namespace kes {

// Builds a PDF document in memory and writes it out, at once or page by page. NewDoc sets up the
// catalog, information and page tree, and AddPage hangs each page into the tree and gives it to
// the canvas. Saving starts with SaveToStreamDirectBegin, may go through
// SaveToStreamDirectPageFlush any number of times and finishes with SaveToStreamDirectEnd;
// SaveToStream does the first and last in one go. The table of objects in FXref ties this
// together: an entry with a byte offset has been written, and FSaveAtTheEnd holds an object back
// until the final pass.
const char* const PDFHEADER[4] = {
    "%PDF-1.3\n",
    "%PDF-1.4\n%\xE4\xE5\xE6\xF0\n",
    "%PDF-1.5\n%\xF1\xF2\xF3\xF4\n",
    "%PDF-1.6\n%\xF5\xF6\xF7\xF8\n",
};
const int PDFAPART[7] = {0, 1, 1, 2, 2, 3, 3};
const char PDFACONFORMANCE[7] = {' ', 'A', 'B', 'A', 'B', 'A', 'B'};
// Page width and height in points, upright. The rows are picked by the TPDFPaperSize value, so
// their order must follow that type.
const uint32_t PAPERSIZE[8][2] = {{595, 842},   {419, 595},   {842, 1190}, {1190, 1683},
                                  {1683, 2382}, {2382, 3369}, {612, 792},  {612, 1008}};
// The position in this table is the TPdfPageLayout value, used both for writing the name and for
// finding the value again.
const char* const PDF_PAGE_LAYOUT_NAMES[4] = {"SinglePage", "OneColumn", "TwoColumnLeft", "TwoColumnRight"};
const char* const PDF_PAGE_MODE_NAMES[4] = {"UseNone", "UseOutlines", "UseThumbs", "FullScreen"};
const char* const PDF_PAGE_VIEWER_NAMES[6] = {"HideToolbar", "HideMenubar", "HideWindowUI",
                                              "FitWindow",   "CenterWindow", "PrintScaling"};
const char* const PDF_DESTINATION_TYPE_NAMES[8] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
const char* const PDF_ANNOTATION_TYPE_NAMES[13] = {"Text",      "Link",      "Sound",     "FreeText", "Stamp",
                                                   "Square",    "Circle",    "StrikeOut", "Highlight", "Underline",
                                                   "Ink",       "FileAttachment", "Popup"};
const char PDF_ANNOTATION_BORDER_STYLES[5] = {'S', 'D', 'B', 'I', 'U'};

// ---------------------------------------------------------------- wrappers

void TPdfDictionaryWrapper::SetData(TPdfDictionary* AData) {
  FData = AData;
  // The catalog and the information can still change while pages are being flushed, so they are
  // written in the final pass.
  if (FData) FData->FSaveAtTheEnd = true;
}

// Text may be stored as either of two object types, and both are tried. A missing key or another
// type gives an empty string.
RawUTF8 TPdfInfo::GetText(const char* Key) const {
  TPdfObject* v = FData->ValueByName(Key);
  if (auto* u = dynamic_cast<TPdfTextUTF8*>(v)) return u->Value();
  if (auto* t = dynamic_cast<TPdfText*>(v)) return t->Value();
  return {};
}

// Returns 0 when the date is missing and also when its text cannot be read, so callers need not
// handle a conversion error.
TDateTime TPdfInfo::GetDate(const char* Key) const {
  auto* t = FData->ValueAs<TPdfText>(Key);
  if (t == nullptr) return 0;
  try {
    return _PdfDateToDateTime(t->Value());
  } catch (const EConvertError&) {
    return 0;
  }
}

void TPdfCatalog::SetPageLayout(TPdfPageLayout Value) {
  // An existing entry is changed in place; only a catalog without one gets a new item.
  if (auto* n = FData->ValueAs<TPdfName>("PageLayout"))
    n->SetValue(PDF_PAGE_LAYOUT_NAMES[Value]);
  else
    FData->AddItemName("PageLayout", PDF_PAGE_LAYOUT_NAMES[Value]);
}

TPdfPageLayout TPdfCatalog::GetPageLayout() const {
  if (auto* n = FData->ValueAs<TPdfName>("PageLayout"))
    for (int i = 0; i < 4; ++i)
      if (n->Value() == PDF_PAGE_LAYOUT_NAMES[i]) return static_cast<TPdfPageLayout>(i);
  // Also the answer when the entry is missing or holds a name outside the table.
  return plSinglePage;
}

void TPdfCatalog::SetPages(TPdfDictionary* APages) {
  // Anything but a dictionary of type Pages is silently ignored, so the type must be set before
  // the call.
  if (APages != nullptr && APages->TypeOf() == "Pages") FData->AddItem("Pages", APages);
}

TPdfDictionary* TPdfCatalog::GetPages() const { return FData->ValueAs<TPdfDictionary>("Pages"); }

// Brings the catalog in line with FOpenAction at the start of a save. Without an action the entry
// is removed, so one from an earlier save does not stay behind.
void TPdfCatalog::SaveOpenAction() {
  if (FOpenAction != nullptr)
    FData->AddItem("OpenAction", FOpenAction->GetValue());
  else
    FData->RemoveItem("OpenAction");
}

// ---------------------------------------------------------------- pages

TPdfPage::TPdfPage(TPdfDocument* ADoc) : TPdfDictionary(ADoc->Xref()), fDoc(ADoc) {
  // The box is [0 0 width height] with the document's default size at this moment; later changes
  // of the default leave the page as it is.
  FMediaBox = new TPdfArray(ADoc->Xref(), {0, 0, static_cast<int32_t>(ADoc->DefaultPageWidth()),
                                           static_cast<int32_t>(ADoc->DefaultPageHeight())});
  AddItem("MediaBox", FMediaBox);
}

// Items 2 and 3 of the box are width and height. They are changed in place, and the casts rely on
// both remaining number objects.
void TPdfPage::SetPageWidth(int32_t AValue) { static_cast<TPdfNumber*>(FMediaBox->Items(2))->SetValue(AValue); }

void TPdfPage::SetPageHeight(int32_t AValue) { static_cast<TPdfNumber*>(FMediaBox->Items(3))->SetValue(AValue); }

int32_t TPdfPage::GetPageWidth() const { return static_cast<TPdfNumber*>(FMediaBox->Items(2))->Value(); }

int32_t TPdfPage::GetPageHeight() const { return static_cast<TPdfNumber*>(FMediaBox->Items(3))->Value(); }

// Null when the page has no resources yet or none of this kind, so callers must test the result.
TPdfDictionary* TPdfPage::GetResources(const RawUTF8& AName) const {
  auto* res = ValueAs<TPdfDictionary>("Resources");
  return res ? res->ValueAs<TPdfDictionary>(AName) : nullptr;
}

// ---------------------------------------------------------------- document

TPdfDocument::TPdfDocument(bool AUseOutlines, uint32_t ACodePage, bool APDFA1,
                           std::unique_ptr<TPdfEncryption> AEncryption, bool AUseOptionalContent)
    : FUseOutlines(AUseOutlines),
      FUseOptionalContent(AUseOptionalContent),
      FScreenLogPixels(kPdfScreenLogPixels),
      fBookMarks(fCaseSensitive | fNoDuplicate),
      fMissingBookmarks(fCaseSensitive),
      fPDFA(APDFA1 ? pdfa1B : pdfaNone),
      fEncryption(std::move(AEncryption)) {
  // Code page 0 stands for the system's own code page.
  FCodePage = ACodePage != 0 ? ACodePage : GetACP();
  FCharSet = CodePageToCharSet(FCodePage);
  SetDefaultPaperSize(psA4);
  // Must exist before NewDoc, since the canvas keeps a pointer to this document and AddPage relies
  // on it. The resolution it reads was set in the initialiser list.
  FCanvas = new TPdfCanvas(this);
  InitTrueTypeFonts();
  try {
    NewDoc();
  } catch (...) {
    // A constructor that throws gets no destructor call, so what NewDoc had built so far and the
    // canvas are released here.
    FreeDoc();
    delete FCanvas;
    throw;
  }
}

TPdfDocument::~TPdfDocument() {
  FreeDoc();
  delete FCanvas;
}

// Can run on a document that is empty or half built: deleting null does nothing, and each pointer
// is cleared after use. FRoot and FInfo are only reset, because they were handed to FObjectList.
void TPdfDocument::FreeDoc() {
  // Comes first, since the canvas holds pointers into a page that is about to be freed.
  if (FCanvas) FCanvas->SetPage(nullptr);
  fSaveToStreamWriter.reset();
  delete FXObjectList;
  FXObjectList = nullptr;
  FFontList.clear();
  if (FObjectList) {
    FObjectList->ClearFromLast();
    delete FObjectList;
    FObjectList = nullptr;
  }
  delete FXref;
  FXref = nullptr;
  delete FTrailer;
  FTrailer = nullptr;
  FRoot = nullptr;
  FInfo = nullptr;
  FOutlineRoot = nullptr;
  FCurrentPages = nullptr;
  FOutputIntents = nullptr;
  FMetaData = nullptr;
  FStructTree = nullptr;
  fEncryptionObject = nullptr;
  fRawPages.clear();
  fOptionalContentGroups.clear();
  fBookMarks.Clear();
  fMissingBookmarks.Clear();
}

void TPdfDocument::NewDoc() {
  fLastOutline = nullptr;
  // Drops any former content, so a second NewDoc starts from an empty document; pointers to its
  // pages and groups are no longer valid afterwards.
  FreeDoc();
  FXref = new TPdfXref();
  FTrailer = new TPdfTrailer(FXref);
  FXObjectList = new TPdfArray(FXref);
  FXObjectList->FSaveAtTheEnd = true;
  FObjectList = new TKesObjectList(true);
  auto* catalog = new TPdfDictionary(FXref);
  FXref->AddObject(catalog);
  catalog->AddItemName("Type", "Catalog");
  FTrailer->Attributes()->AddItem("Root", catalog);
  FRoot = new TPdfCatalog();
  FObjectList->Add(FRoot);
  FRoot->FOwner = this;
  // The wrapper needs its dictionary before SetPageLayout and, further on, CreatePages can write
  // through it.
  FRoot->SetData(catalog);
  FRoot->SetPageLayout(plSinglePage);
  if (FUseOutlines) {
    FOutlineRoot = new TPdfOutlineRoot(this);
    catalog->AddItem("Outlines", FOutlineRoot->Data());
  }
  CreateInfo();
  FInfo->SetCreationDate(NowUTC());
  FCurrentPages = CreatePages(nullptr);
  if (FUseOptionalContent) {
    // Raises the version if needed but does not lower it. The arrays made below start empty:
    // groups fill OCGs and OFF as they are created, radio groups fill RBGroups, and Order is
    // filled when saving ends.
    if (fFileFormat < pdf15) fFileFormat = pdf15;
    auto* properties = new TPdfDictionary(FXref);
    properties->AddItem("OCGs", new TPdfArray(FXref));
    auto* config = new TPdfDictionary(FXref);
    config->AddItemName("BaseState", "ON");
    config->AddItem("OFF", new TPdfArray(FXref));
    config->AddItem("Order", new TPdfArray(FXref));
    config->AddItemName("ListMode", "AllPages");
    config->AddItem("RBGroups", new TPdfArray(FXref));
    properties->AddItem("D", config);
    catalog->AddItem("OCProperties", properties);
  }
  if (fPDFA != pdfaNone) {
    // PDF/A forbids encryption, so the combination is refused before anything for either is built.
    if (fEncryption) throw EPdfInvalidOperation("PDF/A not allowed when encryption is enabled");
    CreatePdfA();
  }
  // Has to come before AttachDocument, so that the file identifier exists when the encryption is
  // attached.
  if (fPDFA != pdfaNone || fEncryption) CreateFileID();
  if (fEncryption) {
    if (fFileFormat < pdf14) fFileFormat = pdf14;
    fEncryption->AttachDocument(this);
  }
}

void TPdfDocument::CreateFileID() {
  // 16 random bytes, hashed: written twice in lower-case hexadecimal.
  uint32_t seed[4] = {0, 0, 0, 0};
  FillRandom(seed, 4);
  // One hash serves for both entries of the ID array. PDF keeps the first for the original file
  // and the second for its latest state, and they are equal in a newly made file.
  fFileID = MD5Buf(seed, sizeof(seed));
  RawUTF8 hex;
  BinToHexLower(fFileID.data(), 16, hex);
  auto* ids = new TPdfArray(FXref);
  ids->AddItem(new TPdfRawText("<" + hex + ">"));
  ids->AddItem(new TPdfRawText("<" + hex + ">"));
  FTrailer->Attributes()->AddItem("ID", ids);
}

// Created at the first call and returned again after that, so the trailer refers to a single
// Encrypt dictionary.
TPdfDictionary* TPdfDocument::EncryptionObject() {
  if (fEncryptionObject == nullptr) {
    fEncryptionObject = new TPdfDictionary(FXref);
    FXref->AddObject(fEncryptionObject);
    FTrailer->Attributes()->AddItem("Encrypt", fEncryptionObject);
  }
  return fEncryptionObject;
}

void TPdfDocument::CreateInfo() {
  auto* info = new TPdfDictionary(FXref);
  FXref->AddObject(info);
  info->AddItemTextUTF8("Producer", "Kestrane PDF engine 1.0");
  FTrailer->Attributes()->AddItem("Info", info);
  FInfo = new TPdfInfo();
  FObjectList->Add(FInfo);
  FInfo->SetData(info);
}

TPdfDictionary* TPdfDocument::CreatePages(TPdfDictionary* AParent) {
  auto* pages = new TPdfDictionary(FXref);
  FXref->AddObject(pages);
  // Kids and Count grow with each page added, so the node must not go out with an early page
  // flush.
  pages->FSaveAtTheEnd = true;
  pages->AddItemName("Type", "Pages");
  pages->AddItem("Kids", new TPdfArray(FXref));
  pages->AddItem("Count", 0);
  if (AParent == nullptr || AParent->TypeOf() != "Pages") {
    // SetPages checks the type, which is why Type is added above before this call. A parent of any
    // other type is treated like none, and the new node becomes the root of the tree.
    FRoot->SetPages(pages);
  } else {
    auto* kids = AParent->ValueAs<TPdfArray>("Kids");
    kids->AddItem(pages);
    AParent->ValueAs<TPdfNumber>("Count")->SetValue(kids->ItemCount());
    pages->AddItem("Parent", AParent);
  }
  return pages;
}

// The page's size comes from the defaults in force now, so a different paper size has to be set
// before the call. The canvas draws on the new page from here on.
TPdfPage* TPdfDocument::AddPage() {
  if (FCurrentPages == nullptr) throw EPdfInvalidOperation("AddPage");
  auto* page = new TPdfPage(this);
  // Keeps an unfinished page in memory. SaveToStreamDirectPageFlush clears this mark when the page
  // is to be written.
  page->FSaveAtTheEnd = true;
  FXref->AddObject(page);
  fRawPages.push_back(page);
  auto* kids = FCurrentPages->ValueAs<TPdfArray>("Kids");
  kids->AddItem(page);
  FCurrentPages->ValueAs<TPdfNumber>("Count")->SetValue(kids->ItemCount());
  page->AddItemName("Type", "Page");
  page->AddItem("Parent", FCurrentPages);
  auto* resources = new TPdfDictionary(FXref);
  resources->AddItem("Font", new TPdfDictionary(FXref));
  resources->AddItem("XObject", new TPdfDictionary(FXref));
  resources->AddItem("ProcSet", TPdfArray::CreateNames(FXref, {"PDF", "Text", "ImageC"}));
  page->AddItem("Resources", resources);
  page->AddItem("Contents", new TPdfStream(this));
  // Must stay after the resources and contents are added: SetPage takes both from the page, and
  // without them the canvas would write nothing.
  FCanvas->SetPage(page);
  return page;
}

void TPdfDocument::SetDefaultPaperSize(TPDFPaperSize Value) {
  FDefaultPaperSize = Value;
  // A user defined size has no dimensions of its own, so the current width and height stay as they
  // are.
  if (Value != psUserDefined) {
    FDefaultPageWidth = PAPERSIZE[Value][0];
    FDefaultPageHeight = PAPERSIZE[Value][1];
  }
}

// Setting one side makes the size user defined and keeps the other: after 595 by 842, a width of
// 400 gives 400 by 842.
void TPdfDocument::SetDefaultPageWidth(uint32_t Value) {
  FDefaultPageWidth = Value;
  FDefaultPaperSize = psUserDefined;
}

void TPdfDocument::SetDefaultPageHeight(uint32_t Value) {
  FDefaultPageHeight = Value;
  FDefaultPaperSize = psUserDefined;
}

void TPdfDocument::SetGeneratePDF15File(bool Value) {
  // Version 1.6 is left alone. Otherwise false means 1.4, even if the document stood at 1.3.
  if (fFileFormat != pdf16) fFileFormat = Value ? pdf15 : pdf14;
  // Optional content came with PDF 1.5: a file holding it never claims an older version.
  if (FUseOptionalContent && fFileFormat < pdf15) fFileFormat = pdf15;
}

// ---------------------------------------------------------------- optional content

TPdfDictionary* TPdfDocument::OptionalContentProperties() const {
  // Null when optional content is off or no document exists; the callers turn this into an
  // exception or simply return.
  return FUseOptionalContent && FRoot ? FRoot->Data()->ValueAs<TPdfDictionary>("OCProperties") : nullptr;
}

TPdfDictionary* TPdfDocument::CreateOptionalContentGroup(TPdfDictionary* ParentContentGroup, const RawUTF8& Title,
                                                         bool Visible) {
  TPdfDictionary* properties = OptionalContentProperties();
  if (properties == nullptr) throw EPdfInvalidOperation("CreateOptionalContentGroup");
  // The parent must have been created by this method before. This also keeps the hierarchy free of
  // loops, since a group cannot be its own ancestor.
  if (ParentContentGroup != nullptr &&
      std::none_of(fOptionalContentGroups.begin(), fOptionalContentGroups.end(),
                   [&](const auto& g) { return g.first == ParentContentGroup; }))
    throw EPdfInvalidValue("CreateOptionalContentGroup: the parent is no group of this document");
  auto* group = new TPdfDictionary(FXref);
  FXref->AddObject(group);
  group->FSaveAtTheEnd = true;
  group->AddItemName("Type", "OCG");
  group->AddItemTextUTF8("Name", Title);
  properties->ValueAs<TPdfArray>("OCGs")->AddItem(group);
  // The base state is ON, so only hidden groups need listing.
  if (!Visible) properties->ValueAs<TPdfDictionary>("D")->ValueAs<TPdfArray>("OFF")->AddItem(group);
  // The pair of group and parent is the only record of the nesting; SaveOptionalContentOrder
  // builds the tree from it.
  fOptionalContentGroups.emplace_back(group, ParentContentGroup);
  return group;
}

// Readers show at most one group of such an array at a time. Null entries are left out, and the
// given order is kept.
void TPdfDocument::CreateOptionalContentRadioGroup(const std::vector<TPdfDictionary*>& ContentGroups) {
  TPdfDictionary* properties = OptionalContentProperties();
  if (properties == nullptr) throw EPdfInvalidOperation("CreateOptionalContentRadioGroup");
  auto* radio = new TPdfArray(FXref);
  for (TPdfDictionary* g : ContentGroups)
    if (g != nullptr) radio->AddItem(g);
  properties->ValueAs<TPdfDictionary>("D")->ValueAs<TPdfArray>("RBGroups")->AddItem(radio);
}

void TPdfDocument::SaveOptionalContentOrder() {
  TPdfDictionary* properties = OptionalContentProperties();
  if (properties == nullptr) return;
  auto* config = properties->ValueAs<TPdfDictionary>("D");
  // Appends the children of one parent in order of creation, and puts an array behind each group
  // that has children of its own. With B and C under A, followed by D at the top, the result is [A
  // [B C] D]. Each level scans the whole list, which is acceptable for a small number of groups.
  std::function<void(TPdfArray*, TPdfDictionary*)> fill = [&](TPdfArray* into, TPdfDictionary* parent) {
    for (const auto& entry : fOptionalContentGroups) {
      TPdfDictionary* group = entry.first;
      if (entry.second != parent) continue;
      into->AddItem(group);
      if (std::any_of(fOptionalContentGroups.begin(), fOptionalContentGroups.end(),
                      [&](const auto& g) { return g.second == group; })) {
        auto* children = new TPdfArray(FXref);
        fill(children, group);
        into->AddItem(children);
      }
    }
  };
  fill(config->ValueAs<TPdfArray>("Order"), nullptr);
}

// ---------------------------------------------------------------- saving

void TPdfDocument::SaveToStream(TStream* AStream, TDateTime ForceModDate) {
  // Checked before the writer is made, so an empty document leaves the stream untouched.
  if (fRawPages.empty()) throw EPdfInvalidOperation("GetPage");
  SaveToStreamDirectBegin(AStream, ForceModDate);
  SaveToStreamDirectEnd();
}

void TPdfDocument::SaveToStreamDirectBegin(TStream* AStream, TDateTime ForceModDate) {
  // An existing writer means a save is still in progress; SaveToStreamDirectEnd must close it
  // before another can begin.
  if (fSaveToStreamWriter) throw EPdfInvalidOperation("SaveToStreamDirectBegin called twice");
  FInfo->SetModDate(ForceModDate != 0 ? ForceModDate : NowUTC());
  FRoot->SaveOpenAction();
  if (FMetaData != nullptr) FMetaData->Writer().Add(XmpMetadata());
  fSaveToStreamWriter = std::make_unique<TPdfWrite>(this, AStream);
  // The version goes out here, and SaveToStreamDirectEnd picks the form of the cross-reference by
  // the same field, so the file format must not change in between.
  fSaveToStreamWriter->Add(PDFHEADER[fFileFormat]);
}

void TPdfDocument::WriteObjectsFrom(int32_t FirstRow, bool SkipSavedAtTheEnd) {
  TPdfWrite& W = *fSaveToStreamWriter;
  // Writing an object may register more: the count is read again on every turn.
  for (int32_t i = FirstRow; i < FXref->ItemCount(); ++i) {
    TPdfXrefEntry* e = FXref->Items(i);
    // Skips objects that already have their place, in the file or in an object stream, which makes
    // repeated passes possible. The cross-reference object is left to the trailer, as it describes
    // all the others.
    if (e->FByteOffset >= 0 || e->FObjectStreamIndex >= 0 || e->FValue == nullptr ||
        e->FValue == FTrailer->CrossReference())
      continue;
    if (SkipSavedAtTheEnd && e->FValue->FSaveAtTheEnd) continue;
    // The offset has to be taken before writing, because it must point at the start of the object.
    e->FByteOffset = W.Position();
    e->FValue->WriteValueTo(W);
  }
}

void TPdfDocument::SaveToStreamDirectPageFlush(bool FlushCurrentPageNow) {
  if (!fSaveToStreamWriter || FCanvas->Page() == nullptr) throw EPdfInvalidOperation("SaveToStreamDirectPageFlush");
  // Once written, the page is not written again, so later changes to its dictionary would not
  // reach the file.
  if (FlushCurrentPageNow) FCanvas->Page()->FSaveAtTheEnd = false;
  // Row 0 is passed over: in a PDF cross-reference table it heads the list of free entries and
  // holds no object. Objects marked for the end stay in memory.
  WriteObjectsFrom(1, true);
}

void TPdfDocument::SaveToStreamDirectEnd() {
  if (!fSaveToStreamWriter) throw EPdfInvalidOperation("SaveToStreamDirectEnd");
  try {
    TPdfWrite& W = *fSaveToStreamWriter;
    // Outlines, group order and fonts are completed first, since the pass below writes what is
    // still held back and an object cannot be changed after that.
    if (FUseOutlines && FOutlineRoot != nullptr) FOutlineRoot->Save();
    SaveOptionalContentOrder();
    for (size_t i = 0; i < FFontList.size(); ++i)
      if (auto* ttf = dynamic_cast<TPdfFontTrueType*>(FFontList[i].get())) ttf->PrepareForSaving();
    // From PDF 1.5 on the cross-reference is itself an object. It must exist before the pass
    // below, which recognises it and leaves it out.
    if (fFileFormat >= pdf15) FTrailer->ToCrossReference(this);
    WriteObjectsFrom(1, false);
    // All objects are out now, so the current position is where the cross-reference starts, in
    // either form.
    FTrailer->FXrefAddress = W.Position();
    if (fFileFormat < pdf15) FXref->WriteTo(W);
    // "Size" stays the first key of the trailer: its value is changed where it stands.
    FTrailer->Attributes()->ValueAs<TPdfNumber>("Size")->SetValue(FXref->ItemCount());
    FTrailer->WriteTo(W);
    W.Save();
  } catch (...) {
    // Dropping the writer ends the failed save, so a later SaveToStreamDirectBegin is not refused;
    // the caller still receives the exception.
    fSaveToStreamWriter.reset();
    throw;
  }
  fSaveToStreamWriter.reset();
}

}  // namespace kes
