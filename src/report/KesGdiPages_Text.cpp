// Report text: formatted lines with wrapping, tab stops, alignment and justification, the
// page-number token, titles, positioned text, rules, pictures, bookmarks, outline entries and links.
#include <algorithm>
#include <climits>

#include "platform/ReportDevice.h"
#include "report/KesGdiPages.h"
#include "report/KesGdiPages_internal.h"
#include "report/KesPdf_Render.h"
#include "textlib/KesCommons_Encoding.h"

namespace kes {

using gdipages_internal::MulDiv;
using platform::TRect;


namespace {

// The page-number token, found in any letter case.
constexpr std::u16string_view kPageNumberToken = u"<<pagenumber>>";

// Tabs and line breaks count as blanks, so TrimLine may also break a line at them.
bool IsSpaceOrControl(char16_t c) { return c <= u' '; }

void TrimRight(std::u16string& s) {
  while (!s.empty() && IsSpaceOrControl(s.back())) s.pop_back();
}

std::u16string Utf16Of(int v) {
  const std::string d = std::to_string(v);
  return std::u16string(d.begin(), d.end());
}

RawUTF8 Utf8Of(const std::u16string& s) {
  RawUTF8 r;
  RawUnicodeToUtf8(s.data(), static_cast<ptrdiff_t>(s.size()), r, TCharConversionFlags::ccfNoTrailingZero);
  return r;
}

// Replaces the first page-number token, whatever its letter case, by `page`.
void ReplacePageNumber(std::u16string& s, int page) {
  // Only ASCII letters are folded, one for one, so a position found in the copy is valid in the
  // original string.
  std::u16string folded = s;
  for (char16_t& c : folded)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  const std::size_t at = folded.find(kPageNumberToken);
  if (at != std::u16string::npos) s.replace(at, kPageNumberToken.size(), Utf16Of(page));
}

}  // namespace

// ---------------------------------------------------------------- lines

void TGDIPages::GetTextLimitsPx(int& LeftOffset, int& RightOffset) const {
  // -1 means no forced offset. Otherwise it is the x where the previous text ended, and the next
  // text carries on from there on the same line.
  LeftOffset = fForcedLeftOffset == -1 ? fPageMarginsPx.Left : fForcedLeftOffset;
  RightOffset = fPhysicalSizePx.X - fPageMarginsPx.Right;
  if (RightOffset < LeftOffset) throw EGDIPages("GetTextLimitsPx: wrong margins");
}

// Trailing blanks are trimmed first, so a text of blanks counts as an empty line. The format flags
// are applied before any measuring, since line height and wrapping depend on the font. A rule
// takes precedence over text.
void TGDIPages::PrintFormattedLine(std::u16string s, int flags, const RawUTF8& aBookmark, const RawUTF8& aLink,
                                   bool withNewLine, bool aLinkNoBorder) {
  TrimRight(s);
  ReplacePageNumber(s, fVirtualPageNum);
  if (flags != 0) SetFontWithFlags(flags);
  CheckYPos();
  // Taken after the page check and before drawing. Wrapping may run onto another page, while the
  // bookmark, the link and DrawTitle's outline entry must point to where the text began.
  fCurrentTextTop = fCurrentYPos;
  fCurrentTextPage = PageCount();
  int left, right;
  GetTextLimitsPx(left, right);
  if (flags & FORMAT_LINES) {
    LineInternal(left, right, (flags & FORMAT_DOUBLELINE) != 0);
    NewLine();
  } else if (!s.empty()) {
    // The upper 16 bits hold a position in mm plus 2; 0 means none and 1 the right margin. A value
    // of 42 gives p = 40 and draws at 41 mm. The unsigned cast keeps a set top bit from turning
    // the value negative. Positioned text starts no new line, whatever withNewLine says.
    const int position = static_cast<int>(static_cast<unsigned>(flags) >> 16);
    if (position == 0) {
      if (fAlign == taRight || fAlign == taCenter)
        RightOrCenterWrap(s);
      else
        LeftOrJustifiedWrap(s, withNewLine);
    } else {
      const int p = position - 2;
      // One millimetre right of the registered position.
      DrawTextAt(s, p < 0 ? RightMarginPos() : p + 1, {}, false, false);
    }
  } else if (withNewLine) {
    NewLine();
  }
  if (!aBookmark.empty()) AddBookMark(aBookmark, fCurrentTextTop);
  if (!aLink.empty()) {
    const int lh = SingleLineHeight();
    // The link covers the first line only, from the left to the right limit, however far the text
    // wraps.
    AddLink(aLink, PrinterToMM({left, fCurrentTextTop, right, fCurrentTextTop + lh}), fCurrentTextPage, aLinkNoBorder);
  }
}

// Leaves in ls what fits the width and puts the remainder in rs, dropping the blanks at the break.
// For "one two three" with 9 characters fitting, the scan back finds the blank after "two": ls
// becomes "one two" and rs "three". An empty rs tells the callers that the text is finished.
void TGDIPages::TrimLine(std::u16string& ls, std::u16string& rs, int LineWidthInPxls) {
  rs.clear();
  if (ls.empty()) return;
  // At least one character goes on every line, so that a line narrower than one character
  // cannot stop the paragraph from advancing.
  const std::size_t n = static_cast<std::size_t>(std::max(1, FitCount(ls, LineWidthInPxls)));
  if (n >= ls.size()) return;
  // Back from the fit count to the last space at or before it; without one the word is cut.
  std::size_t brk = n;  // characters kept before the break
  // Without a blank both positions stay at the fit count, so a long word is cut there and no
  // character is lost.
  std::size_t restAt = n;
  for (std::size_t i = n; i > 0; --i)
    if (IsSpaceOrControl(ls[i - 1])) {
      brk = i - 1;
      restAt = i;
      break;
    }
  while (restAt < ls.size() && IsSpaceOrControl(ls[restAt])) ++restAt;
  rs = ls.substr(restAt);
  ls.resize(brk);
  TrimRight(ls);
}

// Prints one line per pass until nothing is left over. A positive fHangIndent moves every line but
// the first to the right, a negative one only the first: -50 px turns left 100 and width 800 into
// 150 and 750. A positive indent as wide as the line or wider is ignored, as it would leave no
// room for text.
void TGDIPages::LeftOrJustifiedWrap(const std::u16string& text, bool withNewLine) {
  const int indent = MmToPrinterPxX(fHangIndent);
  std::u16string s = text, rest;
  for (bool first = true;; first = false) {
    CheckYPos();
    int left, right;
    // Asked again for each line, because printing a line changes fForcedLeftOffset and with it the
    // left limit.
    GetTextLimitsPx(left, right);
    int width = right - left;
    if (indent != 0) {
      if (first && indent < 0) {
        left -= indent;
        width += indent;
      } else if (!first && indent > 0 && indent < width) {
        left += indent;
        width -= indent;
      }
    }
    TrimLine(s, rest, width);
    // May add to rest whatever no longer fits behind a tab stop, so rest can only be tested after
    // this call.
    HandleTabsAndPrint(s, rest, left, right);
    if (rest.empty()) break;
    s = std::move(rest);
    NewLine();
  }
  // Without the new line, fForcedLeftOffset still marks the end of the text, and the next call
  // continues there.
  if (withNewLine) NewLine();
}

// Draws the text before each tab, moves leftOffset to the next stop and fits the remainder into
// the narrower space. With "A", a tab and "B" from 100 px, "A " ending at 130 and a stop at 200,
// "B" is drawn at 200. Text that finds no room goes back to the caller in rightstring.
void TGDIPages::HandleTabsAndPrint(const std::u16string& leftstring, std::u16string& rightstring, int leftOffset,
                                   int rightOffset) {
  SetBkModeTransparent();
  std::u16string line = leftstring, pending;
  for (std::size_t t; (t = line.find(u'\t')) != std::u16string::npos;) {
    const std::u16string after = line.substr(t + 1);
    // What an earlier pass could not fit comes after the text behind this tab, so reading order is
    // kept.
    pending = pending.empty() ? after : after + u' ' + pending;
    line.resize(t);
    // The added blank counts in the measurement, so a stop is used only if at least a blank's
    // width lies between it and the text.
    line += u' ';
    const int tabPos = leftOffset + TextWidth(line);
    int stop = 0;
    // Stops are measured from the edge of the page, like leftOffset, not from the margin. Unused
    // slots hold 0 and are never taken.
    for (int i = 0; i < MAXTABS; ++i)
      if (fTab[i] > tabPos) {
        stop = fTab[i];
        break;
      }
    // With no usable stop, the text behind the tab moves to the next line, and the blank added for
    // measuring is taken off again.
    if (stop == 0 || stop >= rightOffset - MIN_CHAR_WIDTH_PX) {
      line.pop_back();
      break;
    }
    TextOut(leftOffset, fCurrentYPos, line);
    leftOffset = stop;
    line = std::move(pending);
    pending.clear();
    TrimLine(line, pending, rightOffset - leftOffset);
  }
  if (!pending.empty()) rightstring = rightstring.empty() ? pending : pending + u' ' + rightstring;
  const int width = TextWidth(line);
  // Only a line with more text to follow is stretched, so the last line of a paragraph keeps its
  // natural width. A line of 460 px in a space of 500 passes 40 px to TextOut as extra; without a
  // blank to widen, it passes 0.
  if (fAlign == taJustified && !rightstring.empty()) {
    const auto spaces = std::count(line.begin(), line.end(), u' ');
    TextOut(leftOffset, fCurrentYPos, line, 0, nullptr, spaces > 0 ? rightOffset - leftOffset - width : 0);
    fForcedLeftOffset = rightOffset;
    return;
  }
  const int x = fBiDiMode == bdRightToLeft ? rightOffset - width : leftOffset;
  TextOut(x, fCurrentYPos, line);
  // Lets the next text continue on this line when no new line comes between.
  fForcedLeftOffset = x + width;
}

// Tab stops play no part in this alignment, so each tab becomes four blanks before the text is
// measured. A new line follows the last piece in every case.
void TGDIPages::RightOrCenterWrap(std::u16string s) {
  for (std::size_t t; (t = s.find(u'\t')) != std::u16string::npos;) s.replace(t, 1, u"    ");
  SetBkModeTransparent();
  std::u16string rest;
  for (;;) {
    int left, right;
    GetTextLimitsPx(left, right);
    TrimLine(s, rest, right - left);
    const int width = TextWidth(s);
    // Between 100 and 900, a text of 200 px starts at 699 when right-aligned and at 400 when
    // centred.
    const int x = fAlign == taRight ? right - width - 1 : left + (right - left - width) / 2;
    CheckYPos();
    TextOut(x, fCurrentYPos, s);
    if (rest.empty()) break;
    NewLine();
    s = std::move(rest);
  }
  NewLine();
}

void TGDIPages::LineInternal(int start, int finish, bool doubleline) {
  // fCurrentYPos is the top of the text line, so the rule is placed half a line lower.
  LineInternal(fCurrentYPos + (GetLineHeight() >> 1), start, finish, doubleline);
}

void TGDIPages::LineInternal(int aty, int start, int finish, bool doubleline) {
  // fDefaultLineWidth applies to font size 8 and grows with the font: a width of 2 becomes 3 at
  // size 12, and 4 in bold.
  int pen = MulDiv(fDefaultLineWidth, Font.Size, 8);
  if (platform::Contains(Font.Style, platform::fsBold)) ++pen;
  // Never a zero-width pen: it would draw nothing in a PDF viewer.
  pen = std::max(1, pen);
  SelectPen(fPenColor, pen);
  platform::TMetafileCanvas& c = Canvas();
  if (doubleline) {
    // The two strokes lie one pen width above and below the given height, which leaves a gap as
    // thick as a stroke.
    c.MoveTo(start, aty - pen);
    c.LineTo(finish, aty - pen);
    c.MoveTo(start, aty + pen);
    c.LineTo(finish, aty + pen);
  } else {
    c.MoveTo(start, aty - pen / 2);
    c.LineTo(finish, aty - pen / 2);
  }
}

void TGDIPages::DrawLine(bool doubleline) {
  // The current format is passed along because non-zero flags are applied to the font; the empty
  // text leads to the rule branch.
  PrintFormattedLine({}, TextFormatsToFlags() | (doubleline ? FORMAT_DOUBLELINE : FORMAT_SINGLELINE));
}

// Each line of s is printed as its own paragraph. CR, LF and CR LF each count as one break, so
// "a", two CR LF pairs and "b" give "a", an empty line and "b". A break at the very end adds no
// further line.
void TGDIPages::DrawTextW(const std::u16string& s, bool withNewLine) {
  CheckYPos();
  if (s.empty()) {
    if (withNewLine) NewLine();
    return;
  }
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t end = s.find_first_of(u"\r\n", start);
    const std::u16string piece = s.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (!fInHeaderOrFooter) AddCanvasText(piece);
    PrintFormattedLine(piece, 0, {}, {}, withNewLine, false);
    if (end == std::u16string::npos) break;
    start = end + (s[end] == u'\r' && end + 1 < s.size() && s[end + 1] == u'\n' ? 2 : 1);
  }
}

// Titles are a fifth larger than the current font, truncated, so size 12 gives 14. The cap keeps
// the size within eight bits, clear of the format bits.
int TGDIPages::TitleFlags() const { return std::min(Font.Size * 12 / 10, 255) | FORMAT_BOLD; }

void TGDIPages::DrawTitle(const std::u16string& s, bool DrawBottomLine, int OutlineLevel, const RawUTF8& aBookmark,
                          const RawUTF8& aLink, bool aLinkNoBorder) {
  CheckYPos();
  SaveLayout();
  try {
    if (!fInHeaderOrFooter) AddCanvasText(s);
    // The first title outside headers and footers is kept; later ones leave it alone.
    if (fFirstTitle.empty() && !fInHeaderOrFooter) fFirstTitle = Utf8Of(s);
    PrintFormattedLine(s, TitleFlags(), aBookmark, aLink, true, aLinkNoBorder);
    // Uses the recorded top and page, as fCurrentYPos is already below the title by now.
    if (UseOutlines) AddOutline(Utf8Of(s), OutlineLevel, fCurrentTextTop, fCurrentTextPage);
    if (DrawBottomLine) {
      // For a line height of 32, d is 15: stepping back 15 and adding half a line puts the rule 1
      // px below the title's end. The step of 2 x d then leaves the position 15 px below where it
      // was.
      const int d = GetLineHeight() * 15 >> 5;
      fCurrentYPos -= d;
      LineInternal(fCurrentYPos + (GetLineHeight() >> 1), fPageMarginsPx.Left,
                   fPhysicalSizePx.X - fPageMarginsPx.Right, false);
      fCurrentYPos += 2 * d;
    }
  } catch (...) {
    RestoreSavedLayout();
    throw;
  }
  RestoreSavedLayout();
}

// XPos is in mm from the page edge and marks the start, the end or the middle of the text,
// depending on the alignment. The text is not wrapped and fCurrentYPos stays put, so several
// pieces can share a line.
void TGDIPages::DrawTextAt(std::u16string s, int XPos, const RawUTF8& aLink, bool CheckPageNumber,
                           bool aLinkNoBorder) {
  if (s.empty()) return;
  CheckYPos();
  if (CheckPageNumber) ReplacePageNumber(s, fVirtualPageNum);
  SetBkModeTransparent();
  const int width = TextWidth(s);
  int x = MmToPrinterPxX(XPos);
  if (fAlign == taRight)
    x -= width + 1;
  else if (fAlign == taCenter)
    x -= width / 2 + 1;
  TextOut(x, fCurrentYPos, s);
  if (!fInHeaderOrFooter) AddCanvasText(s);
  if (!aLink.empty())
    AddLink(aLink, PrinterToMM({x, fCurrentYPos, x + width, fCurrentYPos + SingleLineHeight()}), PageCount(),
            aLinkNoBorder);
}

// ---------------------------------------------------------------- pictures

void TGDIPages::DrawBMP(const platform::TBitmap* bmp, int bLeft, int bWidth, const std::u16string& Legend) {
  DrawGraphicInternal(bmp, nullptr, bLeft, bWidth, Legend);
}

void TGDIPages::DrawGraphic(const platform::TMetafile* graph, int bLeft, int bWidth, const std::u16string& Legend) {
  DrawGraphicInternal(nullptr, graph, bLeft, bWidth, Legend);
}

// bWidth is in mm and the height follows from the picture's proportions: 100 mm for 800 x 600
// gives 75 mm. The legend is counted in the space check, so it is not parted from its picture. A
// picture without extent draws nothing, not even its legend.
void TGDIPages::DrawGraphicInternal(const platform::TBitmap* bmp, const platform::TMetafile* mf, int bLeft,
                                    int bWidth, const std::u16string& Legend) {
  int w = 0, h = 0;
  if (bmp) w = bmp->Width(), h = bmp->Height();
  if (mf) w = mf->Width(), h = mf->Height();
  if (w <= 0 || h <= 0) return;
  // INT_MAX asks for centring between the margins: on a page of 2100 px with margins of 100, a
  // picture of 900 px starts at 600. Any other value counts from the left margin.
  if (bLeft == INT_MAX)
    bLeft = PrinterPxToMmX(((fPhysicalSizePx.X - fPageMarginsPx.Right - fPageMarginsPx.Left - MmToPrinterPxX(bWidth)) >> 1) +
                           fPageMarginsPx.Left);
  else
    bLeft += LeftMargin();
  const int H = static_cast<int>(static_cast<long long>(bWidth) * h / w);
  const int legend = Legend.empty() ? 0 : GetLineHeightMm();
  if (!HasSpaceFor(legend + H)) {
    NewPage();
    CheckHeaderDone();
    NewHalfLine();
  }
  const int y = GetYPos();
  const TRect rec{bLeft, y, bLeft + bWidth, y + H};
  if (bmp)
    DrawBMP(rec, *bmp);
  else
    DrawMeta(rec, *mf);
  // The picture leaves the text position alone, so it is moved below before the legend is printed
  // as ordinary text.
  SetYPos(rec.Bottom);
  if (!Legend.empty()) {
    SaveLayout();
    try {
      fAlign = taCenter;
      Font.Style = platform::TFontStyles::None;
      // Three quarters of the current size, so 12 becomes 9; the saved layout brings the old size
      // back.
      Font.Size = Font.Size * 3 >> 2;
      DrawTextW(Legend, true);
    } catch (...) {
      RestoreSavedLayout();
      throw;
    }
    RestoreSavedLayout();
  } else {
    NewHalfLine();
  }
}

void TGDIPages::DrawBMP(const TRect& rec, const platform::TBitmap& bmp) {
  CheckHeaderDone();
  if (bmp.Width() <= 0 || bmp.Height() <= 0) return;
  Canvas().StretchDIBits(MmToPrinter(rec), bmp.Width(), bmp.Height(), platform::BitmapPixels(bmp));
}

void TGDIPages::DrawMeta(const TRect& rec, const platform::TMetafile& metafile) {
  CheckHeaderDone();
  const TRect r = MmToPrinter(rec);
  if (metafile.Empty() || r.Width() <= 0 || r.Height() <= 0) return;
  // The picture's records go into the page between a save and a restore of the canvas state,
  // so its lines stay lines on paper and in the PDF.
  Canvas().PlayMetafile(metafile, r);
}

// ---------------------------------------------------------------- tab stops

void TGDIPages::SetTabStops(const std::vector<int>& tabs) {
  // 0 marks an unused slot for HandleTabsAndPrint, so stops from an earlier call must not remain.
  for (int i = 0; i < MAXTABS; ++i) fTab[i] = 0;
  // Values beyond MAXTABS are dropped, and so are trailing zeros, which lets callers pass a padded
  // list.
  int count = static_cast<int>(std::min<std::size_t>(tabs.size(), MAXTABS));
  while (count > 0 && tabs[static_cast<std::size_t>(count - 1)] == 0) --count;
  if (count > 1) {
    fTabCount = count;
    for (int i = 0; i < count; ++i) {
      const int v = tabs[static_cast<std::size_t>(i)];
      if (i == 0 && v <= 0) throw EGDIPages("Tabs stops must be greater than 0.");
      if (i > 0 && v <= tabs[static_cast<std::size_t>(i - 1)]) throw EGDIPages("Tabs stops must be in ascending order");
      fTab[i] = MmToPrinterPxX(v);
    }
    return;
  }
  // A single value is the distance between stops: {15} gives 15, 30, 45 mm and so on. An empty
  // list or one of zeros gives a stop every 20 mm.
  const int step = count == 1 ? tabs[0] : 20;
  for (int i = 0; i < MAXTABS; ++i) fTab[i] = MmToPrinterPxX(step * (i + 1));
  fTabCount = MAXTABS;
}

// ---------------------------------------------------------------- bookmarks, outline, links

bool TGDIPages::AddBookMark(const RawUTF8& aBookmarkName, int aYPosition) {
  // The first bookmark of a name wins; a repeat changes nothing and returns false.
  if (fBookmarks.IndexOf(aBookmarkName) >= 0) return false;
  int y = aYPosition;
  // 0 stands for the current position. The page check comes before PageCount is read below, so
  // page and height belong together.
  if (y == 0) {
    CheckYPos();
    y = fCurrentYPos;
  }
  fBookmarks.Add(aBookmarkName, {PageCount(), {0, y, 0, 0}, {}});
  platform::TMetafileCanvas& c = Canvas();
  // The comment call gets only the name, so the pen is moved to the bookmark's height first.
  c.MoveTo(0, y);
  GDICommentBookmark(c, aBookmarkName);
  return true;
}

void TGDIPages::AddOutline(const RawUTF8& aTitle, int aLevel, int aYPosition, int aPageNumber) {
  const int page = aPageNumber == 0 ? PageCount() : aPageNumber;
  const int y = aYPosition == 0 ? fCurrentYPos : aYPosition;
  // The level travels in the rectangle's last field. The list keeps it as given, while the comment
  // written to the page holds it to 0..255.
  fOutline.Add(aTitle, {page, {0, y, 0, aLevel}, {}});
  platform::TMetafileCanvas& c = Canvas();
  c.MoveTo(0, y);
  GDICommentOutline(c, aTitle, std::clamp(aLevel, 0, 255));
}

// aRect is in mm, and both the list and the page comment receive it in page px. A name may occur
// many times, as several links can lead to one bookmark. Page 0 means the current page.
void TGDIPages::AddLink(const RawUTF8& aBookmarkName, const TRect& aRect, int aPageNumber, bool aNoBorder) {
  const int page = aPageNumber == 0 ? PageCount() : aPageNumber;
  const TRect r = MmToPrinter(aRect);
  fLinks.Add(aBookmarkName, {page, r, {}});
  GDICommentLink(Canvas(), aBookmarkName, r, aNoBorder);
}

}  // namespace kes
