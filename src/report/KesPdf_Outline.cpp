// Destinations, the outline tree, named bookmarks, links and annotations.
#include "report/KesPdf_internal.h"

namespace kes {

// ---------------------------------------------------------------- destinations

// Coordinates below this are written as null (left unchanged by the viewer).
constexpr int32_t kPdfNullCoordinate = -100;

TPdfDestination::TPdfDestination(TPdfDocument* APdfDoc) : FDoc(APdfDoc), FPage(nullptr) {
  if (APdfDoc == nullptr) throw EPdfInvalidOperation("TPdfDestination");
  // The destination is tied to the page the canvas is on at this moment, so it must be created
  // while that page is current.
  FPage = APdfDoc->Canvas()->Page();
  if (FPage == nullptr) throw EPdfInvalidOperation("GetPage");
}

void TPdfDestination::SetElement(int Index, int32_t Value) {
  FValues[static_cast<size_t>(Index)] = Value < 0 ? -1 : Value;
}

void TPdfDestination::SetZoom(float Value) {
  if (Value < 0) throw EPdfInvalidValue("Zoom<0");
  if (Value > PDF_MAX_ZOOMSIZE) throw EPdfInvalidValue("Zoom>" + std::to_string(PDF_MAX_ZOOMSIZE));
  FZoom = Value;
}

// Builds a new array on each call and hands it to the caller. One bookmark can therefore serve
// several links, with each dictionary owning its own copy.
TPdfArray* TPdfDestination::GetValue() const {
  auto* a = new TPdfArray(FDoc->Xref());
  auto coord = [&](int32_t v) {
    if (v < kPdfNullCoordinate)
      a->AddItem(new TPdfNull());
    else
      a->AddItem(new TPdfNumber(v));
  };
  // A page that has its object number is stored as a reference, not as a copy of its contents.
  a->AddItem(FPage);
  a->AddItem(new TPdfName(PDF_DESTINATION_TYPE_NAMES[FType]));
  const int32_t left = FValues[0], top = FValues[1], right = FValues[2], bottom = FValues[3];
  switch (FType) {
    case dtXYZ:
      coord(left);
      coord(top);
      // A zoom of 0 in an XYZ destination tells the viewer to keep its current zoom. A negative
      // FZoom is written the same way.
      a->AddItem(new TPdfReal(FZoom < 0 ? 0 : FZoom));
      break;
    case dtFitH:
    case dtFitBH: coord(top); break;
    case dtFitV:
    case dtFitBV: coord(left); break;
    // FitR expects left, bottom, right, top, while FValues holds left, top, right, bottom; hence
    // the changed order.
    case dtFitR:
      coord(left);
      coord(bottom);
      coord(right);
      coord(top);
      break;
    case dtFit:
    case dtFitB: break;
  }
  return a;
}

// ---------------------------------------------------------------- outline

TPdfOutlineEntry::TPdfOutlineEntry(TPdfDocument* ADoc) : FDoc(ADoc) {}

TPdfOutlineEntry::TPdfOutlineEntry(TPdfOutlineEntry* AParent, int32_t TopPosition) {
  if (AParent == nullptr) throw EPdfInvalidValue("CreateEntry");
  FParent = AParent;
  FDoc = AParent->FDoc;
  // A negative position makes an entry without a destination, a heading that leads nowhere. Zero
  // is a valid position.
  if (TopPosition >= 0) {
    if (FDoc->Canvas()->Page() == nullptr) throw EPdfInvalidOperation("TPdfDocument.Document is null");
    auto* dest = new TPdfDestination(FDoc);
    FDoc->RegisterAux(dest);
    dest->FType = dtXYZ;
    dest->SetZoom(0);
    dest->SetLeft(0);
    dest->SetTop(TopPosition);
    FDest = dest;
  }
  auto* d = new TPdfDictionary(FDoc->Xref());
  // The dictionary gets its number at creation, so that Save can write Parent, Prev, Next, First
  // and Last as references, including those to entries not yet saved.
  FDoc->Xref()->AddObject(d);
  SetData(d);
}

TPdfOutlineEntry* TPdfOutlineEntry::AddChild(int32_t TopPosition) {
  auto* child = new TPdfOutlineEntry(this, TopPosition);
  FDoc->RegisterAux(child);
  // Count covers all descendants, so the new entry is added to its parent and each ancestor. With
  // A under the root and B then added under A, A counts 1 and the root 2.
  for (TPdfOutlineEntry* e = this; e != nullptr; e = e->FParent) ++e->FCount;
  // The child joins the end of a doubly linked list of siblings. The old last entry must be linked
  // before FLast moves on, or the chain would break.
  if (FLast != nullptr) {
    FLast->FNext = child;
    child->FPrev = FLast;
  } else {
    FFirst = child;
  }
  FLast = child;
  return child;
}

// To be called when the tree is complete, since counts and sibling links still change with
// AddChild. It reads FParent without a check, which is why the root has its own Save.
void TPdfOutlineEntry::Save() {
  FData->AddItem("Parent", FParent->FData);
  // The sign tells the viewer the initial state: 3 descendants are written as 3 when the entry is
  // open and as -3 when it is closed.
  FData->AddItem("Count", FOpened ? FCount : -FCount);
  FData->AddItem("Title", new TPdfTextUTF8(FTitle));
  if (FDest != nullptr) FData->AddItem("Dest", FDest->GetValue());
  if (FFirst != nullptr) {
    FData->AddItem("First", FFirst->FData);
    FData->AddItem("Last", FLast->FData);
  }
  if (FPrev != nullptr) FData->AddItem("Prev", FPrev->FData);
  if (FNext != nullptr) FData->AddItem("Next", FNext->FData);
  // Children one after the other, so a long list of siblings does not nest calls.
  for (TPdfOutlineEntry* c = FFirst; c != nullptr; c = c->FNext) c->Save();
}

TPdfOutlineRoot::TPdfOutlineRoot(TPdfDocument* ADoc) : TPdfOutlineEntry(ADoc) {
  FOpened = true;
  auto* d = new TPdfDictionary(ADoc->Xref());
  ADoc->Xref()->AddObject(d);
  d->AddItemName("Type", "Outlines");
  SetData(d);
  ADoc->RegisterAux(this);
}

void TPdfOutlineRoot::Save() {
  // The root has no parent, title or siblings to write, and its count is positive because it is
  // open.
  FData->AddItem("Count", FCount);
  if (FFirst != nullptr) {
    FData->AddItem("First", FFirst->Data());
    for (TPdfOutlineEntry* c = FFirst; c != nullptr; c = c->Next()) c->Save();
    FData->AddItem("Last", FLast->Data());
  }
}

TPdfOutlineEntry* TPdfDocument::CreateOutline(const RawUTF8& Title, int32_t Level, double TopPosition) {
  // The parent is found by climbing from the last entry until one has a lower level or no parent.
  // After levels 1, 2 and 3, a new level 2 passes the 3 and the old 2 and lands under the 1.
  TPdfOutlineEntry* at = fLastOutline;
  if (at != nullptr) {
    while (at->FLevel >= Level && at->Parent() != nullptr) at = at->Parent();
  } else if (FUseOutlines && FOutlineRoot != nullptr) {
    at = FOutlineRoot;
  } else {
    // Null means the document keeps no outline, so callers must be ready for it.
    return nullptr;
  }
  TPdfOutlineEntry* entry = at->AddChild(static_cast<int32_t>(TopPosition));
  entry->FTitle = Title;
  entry->FLevel = Level;
  // The next call starts its climb here, so entries must be created in document order.
  fLastOutline = entry;
  return entry;
}

// ---------------------------------------------------------------- bookmarks and links

void TPdfDocument::CreateBookMark(int32_t TopPosition, const RawUTF8& aBookmarkName) {
  if (FCanvas->Page() == nullptr) throw EPdfInvalidOperation("TPdfDocument.Document is null");
  // The name is the key by which links find their destination, so it must be neither empty nor
  // already taken.
  if (aBookmarkName.empty() || fBookMarks.IndexOf(aBookmarkName) >= 0)
    throw EPdfInvalidValue("Duplicated or void bookmark name \"" + aBookmarkName + "\"");
  auto* dest = new TPdfDestination(this);
  RegisterAux(dest);
  dest->FType = dtXYZ;
  dest->SetZoom(0);
  dest->SetLeft(0);
  dest->SetTop(TopPosition);
  fBookMarks.AddObject(aBookmarkName, dest);
  // Links made before their bookmark wait in this list and get their destination now, several for
  // one name if need be. The loop runs backwards because Delete shifts the later items down.
  for (int32_t i = fMissingBookmarks.Count() - 1; i >= 0; --i) {
    if (fMissingBookmarks.Strings(i) != aBookmarkName) continue;
    if (auto* annot = dynamic_cast<TPdfDictionary*>(fMissingBookmarks.GetObject(i)))
      annot->AddItem("Dest", dest->GetValue());
    fMissingBookmarks.Delete(i);
  }
}

TPdfDictionary* TPdfDocument::CreateLink(const TPdfRect& ARect, const RawUTF8& aBookmarkName,
                                         TPdfAnnotationBorder BorderStyle, float BorderWidth) {
  // The annotation is made first in either case. If the bookmark exists its destination is added
  // at once; if not, the annotation waits in fMissingBookmarks and has no Dest until
  // CreateBookMark supplies it.
  TPdfDictionary* annot = CreateAnnotation(asLink, ARect, BorderStyle, BorderWidth);
  const int32_t i = fBookMarks.IndexOf(aBookmarkName);
  if (i >= 0)
    annot->AddItem("Dest", static_cast<TPdfDestination*>(fBookMarks.GetObject(i))->GetValue());
  else
    fMissingBookmarks.AddObject(aBookmarkName, annot);
  return annot;
}

TPdfDictionary* TPdfDocument::CreateAnnotation(TPdfAnnotationSubType AType, const TPdfRect& ARect,
                                               TPdfAnnotationBorder BorderStyle, float BorderWidth) {
  TPdfPage* page = FCanvas->Page();
  if (page == nullptr) throw EPdfInvalidOperation("GetPage");
  auto* annot = new TPdfDictionary(FXref);
  FXref->AddObject(annot);
  // A Dest may still be added by a later CreateBookMark, so the dictionary must not be written too
  // early.
  annot->FSaveAtTheEnd = true;
  annot->AddItemName("Type", "Annot");
  annot->AddItemName("Subtype", PDF_ANNOTATION_TYPE_NAMES[AType]);
  annot->AddItem("F", 4);
  // A solid border of width 1 is the PDF default, so BS is written only when one of the two
  // differs, and then just with the entry that does.
  if (BorderStyle != abSolid || BorderWidth != 1) {
    auto* bs = new TPdfDictionary(FXref);
    if (BorderStyle != abSolid) bs->AddItemName("S", RawUTF8(1, PDF_ANNOTATION_BORDER_STYLES[BorderStyle]));
    if (BorderWidth != 1) bs->AddItemReal("W", BorderWidth);
    annot->AddItem("BS", bs);
  }
  annot->AddItem("Rect", TPdfArray::CreateReals(FXref, {ARect.Left, ARect.Top, ARect.Right, ARect.Bottom}));
  // The page gets its Annots array with the first annotation. The array is still direct when
  // added, so the page owns it, and later calls find the same one and append to it.
  auto* annots = page->ValueAs<TPdfArray>("Annots");
  if (annots == nullptr) {
    annots = new TPdfArray(FXref);
    page->AddItem("Annots", annots);
  }
  annots->AddItem(annot);
  return annot;
}

}  // namespace kes
