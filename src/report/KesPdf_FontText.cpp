// PDF text: choosing the font of a face name on the canvas, selecting it on the page, measuring
// UTF-16 text, and writing text as WinAnsi strings and Unicode glyph strings.
#include "report/KesPdf_internal.h"
#include "textlib/KesCommons_Encoding.h"

namespace kes {

namespace {

// The standard families by their PDF and Windows names, and in upper case.
constexpr const char* STAND_FONTS_PDF[3] = {"Times", "Helvetica", "Courier"};
constexpr const char* STAND_FONTS_UPPER[3] = {"TIMES", "HELVETICA", "COURIER"};
constexpr const char* STAND_FONTS_WIN[3] = {"Times New Roman", "Arial", "Courier New"};
// The width a character counts for when no face has it.
constexpr int32_t kMissingCharWidth = 600;
// Weight from which a logical font is bold.
constexpr int32_t kBoldWeight = 600;
// Weights of the logical fonts made here.
constexpr int32_t kFwNormal = 400, kFwBold = 700;

RawUTF8 Upper(RawUTF8 s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// ASCII letters compared without case, every other byte as it is (what comparing Upper of both
// gives, without the copies: every text record asks for its font by name).
bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (up(a[i]) != up(b[i])) return false;
  return true;
}

// The standard font of an entry of STANDARDFONTS, registered once.
TPdfFont* StandardFont(TPdfDocument* doc, int entry) {
  for (const auto& f : doc->FontList())
    if (!f->IsTrueType() && f->Name() == STANDARDFONTS[entry]) return f.get();
  TPdfFont* font = new TPdfFontType1(doc->Xref(), STANDARDFONTS[entry], StandardFontWidthArray(entry));
  doc->RegisterFont(font);
  return font;
}

// Index of Helvetica in STANDARDFONTS, and the size text takes when no size was ever set.
constexpr int kHelvetica = 4;
constexpr double kNoFontSize = 10;

}  // namespace

// ---------------------------------------------------------------- font choice

TPdfFont* TPdfCanvas::SetFont(const RawUTF8& AName, double ASize, TPdfFontStyles AStyle, int32_t ACharSet,
                              int32_t AForceTTF, bool AIsFixedWidth) {
  int32_t index = AForceTTF;
  if (index < 0 && FDoc->CharSet() == 0 && FDoc->FStandardFontsReplace) {
    for (int k = 0; k < 3; ++k) {
      if (!SameNoCase(AName, STAND_FONTS_PDF[k]) && !SameNoCase(AName, STAND_FONTS_WIN[k])) continue;
      const int entry = 4 * k + (Has(AStyle, TPdfFontStyles::pfsBold) ? 1 : 0) +
                        (Has(AStyle, TPdfFontStyles::pfsItalic) ? 2 : 0);
      TPdfFont* font = StandardFont(FDoc, entry);
      SetPDFFont(font, ASize);
      return font;
    }
  }
  if (index < 0) {
    if (!FPreviousRasterFontName.empty() && AName == FPreviousRasterFontName) {
      index = FPreviousRasterFontIndex;
    } else {
      index = FDoc->GetTrueTypeFontIndex(AName);
      if (index < 0 && AIsFixedWidth) index = FDoc->GetTrueTypeFontIndex("Courier New");
      const RawUTF8 upper = Upper(AName);
      for (int k = 0; index < 0 && k < 3; ++k)
        if (upper.starts_with(STAND_FONTS_UPPER[k])) index = FDoc->GetTrueTypeFontIndex(STAND_FONTS_WIN[k]);
      if (index < 0) index = FDoc->fFontFallBackIndex;
      if (index < 0) index = FDoc->GetTrueTypeFontIndex("Arial");
      if (index < 0) return nullptr;
      FPreviousRasterFontName = AName;
      FPreviousRasterFontIndex = index;
    }
  }
  if (ACharSet < 0) ACharSet = FDoc->CharSet();
  TPdfFontTrueType* font = nullptr;
  for (const auto& f : FDoc->FontList()) {
    auto* t = dynamic_cast<TPdfFontTrueType*>(f.get());
    if (t != nullptr && !t->fUnicode && t->fTrueTypeFontsIndex == index + 1 && t->fStyle == AStyle &&
        t->fLogFont.lfCharSet == ACharSet) {
      font = t;
      break;
    }
  }
  if (font == nullptr) {
    TPdfLogFont lf;
    lf.lfWeight = Has(AStyle, TPdfFontStyles::pfsBold) ? kFwBold : kFwNormal;
    lf.lfItalic = Has(AStyle, TPdfFontStyles::pfsItalic);
    lf.lfUnderline = Has(AStyle, TPdfFontStyles::pfsUnderline);
    lf.lfStrikeOut = Has(AStyle, TPdfFontStyles::pfsStrikeOut);
    lf.lfCharSet = static_cast<uint8_t>(ACharSet);
    lf.lfFaceName = FDoc->TrueTypeFonts()[static_cast<size_t>(index)];
    font = new TPdfFontTrueType(FDoc, index, AStyle, lf, nullptr);
  }
  if (AForceTTF < 0) SetPDFFont(font, ASize);
  return font;
}

TPdfFont* TPdfCanvas::SetFont(const platform::TLogFont& ALogFont, double ASize, uint8_t APitchAndFamily) {
  for (const auto& f : FDoc->FontList()) {
    auto* t = dynamic_cast<TPdfFontTrueType*>(f.get());
    if (t != nullptr && !t->fUnicode && t->fLogFont.lfWeight == ALogFont.Weight &&
        t->fLogFont.lfItalic == ALogFont.Italic && SameNoCase(t->fLogFont.lfFaceName, ALogFont.FaceName)) {
      SetPDFFont(t, ASize);
      return t;
    }
  }
  TPdfFontStyles style = TPdfFontStyles::None;
  if (ALogFont.Italic) style = style | TPdfFontStyles::pfsItalic;
  if (ALogFont.Underline) style = style | TPdfFontStyles::pfsUnderline;
  if (ALogFont.StrikeOut) style = style | TPdfFontStyles::pfsStrikeOut;
  if (ALogFont.Weight >= kBoldWeight) style = style | TPdfFontStyles::pfsBold;
  return SetFont(ALogFont.FaceName, ASize, style, ALogFont.CharSet, -1, (APitchAndFamily & 1) == 0);
}

void TPdfCanvas::SetPDFFont(TPdfFont* AFont, double ASize) {
  if (AFont == nullptr || FPage == nullptr) return;
  if (FPage->FFont == AFont && FPage->FFontSize == static_cast<float>(ASize)) return;
  if (ASize < 0 || ASize > PDF_MAX_FONTSIZE) throw EPdfInvalidValue("SetFontSize");
  if (FPageFontList != nullptr && FPageFontList->ValueByName(AFont->ShortCut()) == nullptr)
    FPageFontList->AddItem(AFont->ShortCut(), AFont->Data());
  SetFontAndSize(AFont->ShortCut(), ASize);
  FPage->FFont = AFont;
  FPage->FFontSize = static_cast<float>(ASize);
}

double TPdfCanvas::UnicodeTextWidth(const char16_t* PW) {
  if (FPage == nullptr || FPage->FFont == nullptr || PW == nullptr) return 0;
  double sum = 0;
  if (auto* ttf = dynamic_cast<TPdfFontTrueType*>(FPage->FFont)) {
    TPdfFontTrueType* w = ttf->WinAnsiFont();
    const bool fallBack = FDoc->fUseFontFallBack && FDoc->fFontFallBackIndex >= 0;
    // Summed as integers (exact, as the floating sum of these widths is) to keep the additions
    // off the floating-point latency chain.
    int64_t units = 0;
    for (; *PW != 0; ++PW) {
      int32_t width = w->GetWideCharWidth(*PW);
      if (width == 0 && fallBack) {
        auto* fb = dynamic_cast<TPdfFontTrueType*>(
            SetFont({}, FPage->FFontSize, w->Style(), -1, FDoc->fFontFallBackIndex, false));
        if (fb != nullptr) width = fb->WinAnsiFont()->GetWideCharWidth(*PW);
      }
      units += width != 0 ? width : kMissingCharWidth;
    }
    sum = static_cast<double>(units);
  } else {
    size_t n = 0;
    while (PW[n] != 0) ++n;
    const RawByteString ansi = TKesAnsiConvert::Engine(FDoc->CodePage())->UnicodeBufferToAnsi(PW, n);
    for (size_t i = 0; i < ansi.size(); ++i) sum += FPage->FFont->GetAnsiCharWidth(ansi, i);
  }
  return sum * FPage->FFontSize / 1000;
}

// ---------------------------------------------------------------- text output

TPdfWrite& TPdfWrite::AddUnicodeHexText(const char16_t* PW, bool NextLine, TPdfCanvas& Canvas) {
  // Text shaping (complex scripts, right-to-left) is not available here: the plain path
  // writes every text.
  if (PW != nullptr) AddUnicodeHexTextNoUniScribe(PW, NextLine, Canvas);
  return *this;
}

void TPdfWrite::AddUnicodeHexTextNoUniScribe(const char16_t* PW, bool NextLine, TPdfCanvas& Canvas) {
  TPdfPage* page = Canvas.GetPage();
  // Text on a page that has no font at all (no face, substitute or fall-back was found) is
  // shown in the viewer's Helvetica rather than with no font.
  if (page->FFont == nullptr)
    Canvas.SetPDFFont(StandardFont(Canvas.Doc(), kHelvetica), page->FFontSize > 0 ? page->FFontSize : kNoFontSize);
  auto* ttf = dynamic_cast<TPdfFontTrueType*>(page->FFont);
  TPdfFontTrueType* w = ttf ? ttf->WinAnsiFont() : nullptr;
  const bool symbol = w != nullptr && (w->UnicodeFont() ? w->UnicodeFont() : w)->IsSymbolFont();
  const auto byteOf = [w](char16_t c) {
    return w == nullptr ? -1 : c < 0x80 ? static_cast<int>(c) : WinAnsiConvert->WideCharToAnsiChar(c);
  };
  while (*PW != 0) {
    if (w == nullptr || (!symbol && byteOf(*PW) >= 0)) {
      // A string run: code page 1252 bytes with the WinAnsi font (or "?" without a TrueType font).
      if (w != nullptr && page->FFont != w) Canvas.SetPDFFont(w, page->FFontSize);
      Add('(');
      // Written through a local pointer, which the stores of the bytes cannot alias.
      char* out = B;
      for (; *PW != 0; ++PW) {
        // Code page 1252 keeps ASCII as it is.
        int b = *PW < 0x80 ? static_cast<int>(*PW) : WinAnsiConvert->WideCharToAnsiChar(*PW);
        if (w != nullptr && (b < 0 || symbol)) break;
        if (b < 0) b = '?';
        if (b == 160) b = ' ';
        if (w != nullptr) w->AddUsedWinAnsiChar(static_cast<uint8_t>(b));
        if (BEnd - out <= 2) {  // room for the byte and its escape
          B = out;
          Save();
          out = B;
        }
        if (b == '(' || b == ')' || b == '\\') *out++ = '\\';
        *out++ = static_cast<char>(b);
      }
      B = out;
      Add(')').Add(SHOWTEXTCMD[NextLine ? 1 : 0]);
      NextLine = false;
    } else {
      for (; *PW != 0 && (symbol || byteOf(*PW) < 0); ++PW) AddGlyphFromChar(*PW, Canvas, w, NextLine);
      AddGlyphFlush(NextLine);
    }
  }
}

void TPdfWrite::AddGlyphFromChar(char16_t Char, TPdfCanvas& Canvas, TPdfFontTrueType* TTF, bool& NextLine) {
  TPdfDocument* doc = Canvas.Doc();
  TPdfPage* page = Canvas.GetPage();
  TPdfFontTrueType* font = TTF;
  uint16_t glyph = TTF->fUsedWide[static_cast<size_t>(TTF->FindOrAddUsedWideChar(Char))].Glyph;
  const bool fallBack = doc->fUseFontFallBack && doc->fFontFallBackIndex >= 0;
  if (glyph == 0 && doc->PDFA() != pdfaNone && !fallBack)
    throw EKesException("PDFA expects font fallback to be enabled, and the required font is not available on this system");
  if (glyph != 0 || !fallBack) {
    if (fAddGlyphFont == fFallBack) AddGlyphFlush(NextLine);
  } else {
    if (fAddGlyphFont == fMain) AddGlyphFlush(NextLine);
    auto* fb = dynamic_cast<TPdfFontTrueType*>(
        Canvas.SetFont({}, page->FFontSize, TTF->Style(), -1, doc->fFontFallBackIndex, false));
    if (fb != nullptr) {
      font = fb->WinAnsiFont();
      glyph = font->fUsedWide[static_cast<size_t>(font->FindOrAddUsedWideChar(Char))].Glyph;
    }
  }
  const bool open = fAddGlyphFont == fNone;
  fAddGlyphFont = font == TTF ? fMain : fFallBack;
  if (font->UnicodeFont() == nullptr) font->CreateAssociatedUnicodeFont();
  Canvas.SetPDFFont(font->UnicodeFont(), page->FFontSize);
  if (open) Add('<');
  AddHex4(glyph);
}

void TPdfWrite::AddGlyphFlush(bool& NextLine) {
  if (fAddGlyphFont == fNone) return;
  Add('>').Add(SHOWTEXTCMD[NextLine ? 1 : 0]);
  NextLine = false;
  fAddGlyphFont = fNone;
}

TPdfWrite& TPdfWrite::AddGlyphs(const uint16_t* Glyphs, ptrdiff_t GlyphsCount, TPdfCanvas& Canvas,
                                const TScriptVisAttr* AVisAttrsPtr) {
  TPdfPage* page = Canvas.GetPage();
  auto* ttf = dynamic_cast<TPdfFontTrueType*>(page->FFont);
  if (ttf == nullptr || Glyphs == nullptr) return *this;
  TPdfFontTrueType* w = ttf->WinAnsiFont();
  const auto kept = [AVisAttrsPtr](ptrdiff_t i) {
    return AVisAttrsPtr == nullptr || !AVisAttrsPtr[i].ZeroWidth() || AVisAttrsPtr[i].Diacritic();
  };
  ptrdiff_t first = 0;
  while (first < GlyphsCount && !kept(first)) ++first;
  if (first == GlyphsCount) return *this;
  if (w->UnicodeFont() == nullptr) w->CreateAssociatedUnicodeFont();
  Canvas.SetPDFFont(w->UnicodeFont(), page->FFontSize);
  Add('<');
  for (ptrdiff_t i = first; i < GlyphsCount; ++i)
    if (kept(i)) AddHex4(w->GetAndMarkGlyphAsUsed(Glyphs[i]));
  return Add('>').Add(SHOWTEXTCMD[0]);
}

}  // namespace kes
