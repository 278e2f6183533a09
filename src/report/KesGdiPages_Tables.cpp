// Report tables: columns as shares of the printable width, header rows repeated on every page the
// table runs on, word wrap inside left-aligned cells, row backgrounds and grey rules under rows.
#include <algorithm>
#include <cstdlib>

#include "report/KesGdiPages.h"
#include "report/KesGdiPages_internal.h"

namespace kes {

using platform::TRect;

namespace {

// Tabs and line breaks count here. A cell holding one is sent to WrapText even when it is narrow
// enough, because WrapText is what turns the break into separate lines.
bool HasControlChar(const std::u16string& s) {
  return std::any_of(s.begin(), s.end(), [](char16_t c) { return c < u' '; });
}

// Control characters go along with the blanks, so the line break or space a line was cut at does
// not open the next one. Text made only of blanks gives an empty string, which ends the loop in
// WrapText.
std::u16string Trim(const std::u16string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && s[a] <= u' ') ++a;
  while (b > a && s[b - 1] <= u' ') --b;
  return s.substr(a, b - a);
}

}  // namespace

// The values are weights, which need not add up to 100. With a left margin of 100 px, 1000 px
// printable and {20, -30, 50}, the columns run 100..300, 300..600 (centred, for the minus sign)
// and 600..1100.
void TGDIPages::AddColumns(const std::vector<int>& PercentWidth, TColAlign align) {
  ClearColumns();
  long long sum = 0;
  for (int w : PercentWidth) sum += std::llabs(w);
  // Guards the division below. The old columns and headers are already gone at this point, so an
  // empty or all-zero list leaves no table at all.
  if (sum < 1) return;
  const long long printable = fPhysicalSizePx.X - fPageMarginsPx.Left - fPageMarginsPx.Right;
  int x = fPageMarginsPx.Left;
  for (int w : PercentWidth) {
    TColRec c;
    c.ColLeft = x;
    // Each column truncates on its own; the last may end a few px short of the right margin.
    x += static_cast<int>(printable * std::llabs(w) / sum);
    c.ColRight = x;
    c.ColAlign = w < 0 ? caCenter : align;
    fColumns.push_back(c);
  }
}

// Headers are only stored here; they are drawn when the first row arrives. With flags 0 the format
// in force now is packed with the row, so later font changes do not reach it. The grey line and
// the row height belong to the whole table, and the last call sets them.
void TGDIPages::AddColumnHeaders(const std::vector<std::u16string>& headers, bool WithBottomGrayLine, bool BoldFont,
                                 int RowLineHeight, int flags) {
  if (flags == 0) {
    if (BoldFont) Font.Style = platform::fsBold;
    flags = TextFormatsToFlags();
  }
  fColumnHeaderList.push_back({headers, flags});
  fColumnHeaderPrinted = false;
  fColumnHeaderPrintedAtLeastOnce = false;
  fColumnsWithBottomGrayLine = WithBottomGrayLine;
  fColumnsRowLineHeight = RowLineHeight;
  // Clears the whole style, not just bold, so italic or underline set before the call has to be
  // set again.
  if (BoldFont) Font.Style = platform::TFontStyles::None;
}

// An index outside the columns gives a default record instead of an error.
TColRec TGDIPages::GetColumnRec(int index) const {
  if (index < 0 || index >= ColumnCount()) return {};
  return fColumns[static_cast<std::size_t>(index)];
}

void TGDIPages::SetColumnAlign(int index, TColAlign align) {
  if (index >= 0 && index < ColumnCount()) fColumns[static_cast<std::size_t>(index)].ColAlign = align;
}

void TGDIPages::SetColumnBold(int index) {
  if (index >= 0 && index < ColumnCount()) fColumns[static_cast<std::size_t>(index)].ColBold = true;
}

// Headers go too, since their cells are matched to the columns by index.
void TGDIPages::ClearColumns() {
  fColumns.clear();
  ClearColumnHeaders();
}

void TGDIPages::ClearColumnHeaders() { fColumnHeaderList.clear(); }

void TGDIPages::PrintColumnHeaders() {
  if (fColumnHeaderList.empty() || fColumns.empty()) return;
  CheckYPos();
  // Set before any row is drawn: the header rows go through DrawTextAcrossCols, which would
  // otherwise find the header still due and call back here without end.
  fColumnHeaderPrinted = true;
  const int size = Font.Size;
  const platform::TFontStyles style = Font.Style;
  const TTextAlign align = fAlign;
  const bool wrap = WordWrapLeftCols;
  // A header row takes exactly one line without wrapping, which the space check in
  // DrawTextAcrossCols relies on when it counts header rows as lines.
  WordWrapLeftCols = false;
  const auto restore = [&] {
    Font.Size = size;
    Font.Style = style;
    fAlign = align;
    WordWrapLeftCols = wrap;
    fDrawTextAcrossColsDrawingHeader = false;
  };
  try {
    if (OnStartColumnHeader) OnStartColumnHeader(*this);
    // Read after the callback, so a colour chosen there is what remains once the rows have been
    // drawn in black.
    const platform::TColor color = Font.Color;
    for (const TColumnHeader& row : fColumnHeaderList) {
      SetFontWithFlags(row.flags);
      Font.Color = platform::clBlack;
      fDrawTextAcrossColsDrawingHeader = true;
      DrawTextAcrossCols(row.headers, {}, clNone);
      fDrawTextAcrossColsDrawingHeader = false;
    }
    Font.Color = color;
  } catch (...) {
    restore();
    throw;
  }
  restore();
  // Runs after the restore, so font or alignment changes made by this callback stay in force for
  // the rows that follow.
  if (OnEndColumnHeader) OnEndColumnHeader(*this);
  // From here on, when set, repeated headers are drawn but no longer added to the page text.
  fColumnHeaderPrintedAtLeastOnce = ForceCopyTextAsWholeContent;
}

// Fills each line as far as it goes and returns the line count, which is 1 even for empty text.
// With characters 10 px wide and MaxWidth 50, "ab cdefg" stops at k = 5 with space = 3, giving
// "ab"; the rest, "cdefg", is exactly 50 px and stays whole.
int TGDIPages::WrapText(std::u16string s, int MaxWidth, std::vector<std::u16string>& Lines) {
  Lines.clear();
  do {
    std::size_t brk;  // 1-based position of the first character of the rest
    if (HasControlChar(s) || TextWidth(s) > MaxWidth) {
      const std::vector<std::int32_t> dx = Advances(InternalUnicodeString(s));
      std::size_t lastFit = 0, space = 0;
      long long width = 0;
      for (std::size_t k = 1; k < s.size(); ++k) {
        width += k - 1 < dx.size() ? dx[k - 1] : 0;
        if (width >= MaxWidth) break;
        lastFit = k;
        if (s[k - 1] <= u' ') space = k;
        // A control character ends the line even when more would fit; the line above has already
        // recorded it as the break.
        if (s[k - 1] < u' ') break;
      }
      brk = space != 0 ? space : lastFit;
    } else {
      brk = s.size() + 1;
    }
    // Takes at least one character per pass, otherwise a column narrower than its first character
    // would loop forever.
    if (brk <= 1) brk = 2;
    Lines.push_back(s.substr(0, brk - 1));
    s = brk - 1 < s.size() ? Trim(s.substr(brk - 1)) : std::u16string();
  } while (!s.empty());
  return static_cast<int>(Lines.size());
}

void TGDIPages::DrawTextAcrossCols(const std::vector<std::u16string>& StringArray, platform::TColor BackgroundColor) {
  DrawTextAcrossCols(StringArray, {}, BackgroundColor);
}

// Measures first, then settles page breaks and headers, and only then fixes the row's rectangle,
// because both can move fCurrentYPos. All cells are drawn from that same top, and the position
// advances at the end. Surplus strings or columns are ignored.
void TGDIPages::DrawTextAcrossCols(const std::vector<std::u16string>& StringArray, const std::vector<RawUTF8>& LinkArray,
                                   platform::TColor BackgroundColor) {
  if (fColumns.empty() || StringArray.empty()) return;
  const int max = static_cast<int>(std::min(fColumns.size(), StringArray.size())) - 1;
  const int lh = GetLineHeight();
  CheckYPos();
  int linesCount = 1;
  std::vector<std::u16string> wrapped;
  const auto needsWrap = [&](const TColRec& c, const std::u16string& s) {
    return HasControlChar(s) || TextWidth(s) > c.ColRight - c.ColLeft;
  };
  if (WordWrapLeftCols) {
    for (int i = 0; i <= max; ++i) {
      const TColRec& c = fColumns[static_cast<std::size_t>(i)];
      const std::u16string& s = StringArray[static_cast<std::size_t>(i)];
      if (c.ColAlign == caLeft && c.ColLeft < c.ColRight && needsWrap(c, s))
        linesCount = std::max(linesCount, WrapText(s, c.ColRight - c.ColLeft, wrapped));
    }
    // A row that wraps moves to a new page whole instead of being split across two.
    if (linesCount > 1 && !HasSpaceForLines(linesCount)) {
      NewPageInternal();
      CheckHeaderDone();
    }
  }
  if (!fColumnHeaderList.empty() && !fColumnHeaderPrinted) {
    // The two extra lines keep a header from standing alone at the foot of a page.
    if (!HasSpaceForLines(static_cast<int>(fColumnHeaderList.size()) + 2)) {
      NewPageInternal();
      CheckHeaderDone();
    }
    PrintColumnHeaders();
  }
  // This width is the gap kept at the right edge of right-aligned and currency cells, and the
  // slack left of the clip boxes.
  const int parenthW = TextWidth(u")");
  TRect rowRect{0, fCurrentYPos, fColumns[static_cast<std::size_t>(max)].ColRight, fCurrentYPos + lh * linesCount};
  if (BackgroundColor != clNone) {
    Canvas().FillRect({fColumns[0].ColLeft, rowRect.Top, rowRect.Right, rowRect.Bottom}, BackgroundColor);
    Font.Color = clAlways(BackgroundColor);
  }
  SetBkModeTransparent();
  std::u16string rowText;
  for (int i = 0; i <= max; ++i) {
    const TColRec& c = fColumns[static_cast<std::size_t>(i)];
    std::u16string s = StringArray[static_cast<std::size_t>(i)];
    // Collected before empty cells are skipped, so each column keeps its tab in the page text.
    // Currency values also keep their minus sign there, as the parentheses come later.
    rowText += s;
    rowText += u'\t';
    if (s.empty() || c.ColLeft >= c.ColRight) continue;
    const platform::TFontStyles style = Font.Style;
    if (c.ColBold) Font.Style |= platform::fsBold;
    if (c.ColAlign == caCurrency && NegsToParenthesesInCurrCols && s[0] == u'-') s = u'(' + s.substr(1) + u')';
    const int width = TextWidth(s);
    const bool rtl = fBiDiMode == bdRightToLeft;
    int x = 0;
    switch (c.ColAlign) {
      case caLeft:
        x = rtl ? c.ColRight - width - parenthW : c.ColLeft;
        if (WordWrapLeftCols && needsWrap(c, s)) {
          // Wrapped a second time because the measuring pass shares one buffer, which holds only
          // the last cell it wrapped.
          WrapText(s, c.ColRight - c.ColLeft, wrapped);
          for (std::size_t j = 0; j < wrapped.size(); ++j) {
            const int y = fCurrentYPos + lh * static_cast<int>(j);
            const int lx = rtl ? c.ColRight - TextWidth(wrapped[j]) - parenthW : c.ColLeft;
            const TRect clip{c.ColLeft - parenthW, y, rowRect.Right, rowRect.Bottom};
            TextOut(lx, y, wrapped[j], platform::ETO_CLIPPED, &clip);
          }
          // The continue bypasses the shared drawing and link code below, so the style has to be
          // put back here.
          Font.Style = style;
          continue;
        }
        break;
      case caRight:
        x = rtl ? c.ColLeft : c.ColRight - width - parenthW;
        break;
      case caCenter:
        // Centred text wider than its column is set against the right edge and overhangs to the
        // left.
        x = width > c.ColRight - c.ColLeft ? c.ColRight - width - parenthW
                                           : c.ColLeft + (c.ColRight - c.ColLeft - width) / 2;
        break;
      case caCurrency:
        x = c.ColRight - width - parenthW;
        break;
    }
    const TRect clip{x - parenthW, rowRect.Top, rowRect.Right, rowRect.Bottom};
    TextOut(x, fCurrentYPos, s, platform::ETO_CLIPPED, &clip);
    if (static_cast<std::size_t>(i) < LinkArray.size() && !LinkArray[static_cast<std::size_t>(i)].empty()) {
      const int left = x - parenthW;
      // The link is as wide as an average column, not as its text: three columns over 900 px give
      // 300 px, starting just left of the text.
      const int right = left + (rowRect.Right - fColumns[0].ColLeft) / (max + 1);
      AddLink(LinkArray[static_cast<std::size_t>(i)],
              {PrinterPxToMmX(left), PrinterPxToMmY(rowRect.Top), PrinterPxToMmX(right), PrinterPxToMmY(rowRect.Bottom)},
              PageCount(), false);
    }
    Font.Style = style;
  }
  if (!(fDrawTextAcrossColsDrawingHeader && fColumnHeaderPrintedAtLeastOnce) && !fInHeaderOrFooter) {
    // The last tab becomes the carriage return of the line end. There is always one, as at least
    // one column was visited.
    rowText.back() = u'\r';
    fCanvasText += AnsiOf(rowText);
    fCanvasText += '\n';
  }
  if (BackgroundColor != clNone) Font.Color = platform::clBlack;
  // The minimum row height only adds space below; the background was filled for the wrapped lines
  // alone.
  if (!fDrawTextAcrossColsDrawingHeader) linesCount = std::max(linesCount, fColumnsRowLineHeight);
  for (int i = 1; i < linesCount; ++i) NewLine();
  if (fColumnsWithBottomGrayLine && rowRect.Right != 0) {
    // d is negative, so the position moves down for the rule: for lh = 16 it is 8 - 15 = -7, and
    // LineInternal adds half a line, putting the rule 15 px below the top of the row's last line.
    // The same d is added back afterwards.
    const int d = (lh >> 1) - (lh * 15 >> 4);
    fCurrentYPos -= d;
    const platform::TColor pen = fPenColor;
    fPenColor = platform::clSilver;
    LineInternal(fColumns[0].ColLeft, rowRect.Right, false);
    fPenColor = pen;
    fCurrentYPos += d;
  }
  NewLine();
}

}  // namespace kes
