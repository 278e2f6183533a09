// Helpers of the report engine tests: a printer chosen per test, and the texts, rules, pens,
// pictures and comments read back from a page's metafile.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Metafile.h"
#include "platform/ReportDevice.h"
#include "report/KesGdiPages.h"
#include "report/KesGdiPages_internal.h"

namespace kes::testing {

// Installs a printer (or none) for the life of the object.
class ScopedPrinter {
 public:
  ScopedPrinter() { platform::SetPrinterProvider({[] { return false; }, nullptr}); }
  explicit ScopedPrinter(const platform::TPrinterParams& p) {
    platform::SetPrinterProvider({[] { return true; }, [p](bool landscape) {
                                    platform::TPrinterParams q = p;
                                    if (landscape) std::swap(q.PhysicalSize.X, q.PhysicalSize.Y);
                                    return q;
                                  }});
  }
  ~ScopedPrinter() { platform::SetPrinterProvider({}); }
};

// A 600 dpi printer with an A4 sheet and 4 mm offsets.
inline platform::TPrinterParams Printer600() { return {"Test 600", {600, 600}, {4960, 7016}, {94, 94}}; }

// A printer whose two axes differ in resolution and offset (A4 at 300 x 600 dpi), so that a turn
// of the orientation exchanges each of them.
inline platform::TPrinterParams OddAxesPrinter() { return {"Odd axes", {300, 600}, {2480, 7016}, {47, 94}}; }

struct TextOut {
  int x = 0, y = 0;
  std::u16string text;
  std::vector<std::int32_t> dx;
  std::uint32_t options = 0;
};

struct Line {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int penWidth = 0;
  platform::TColor penColor = 0;
};

struct Picture {
  platform::TRect dest;
  int width = 0, height = 0;
};

// What a page's metafile holds, in record order.
struct PageRecords {
  std::vector<TextOut> texts;
  std::vector<Line> lines;
  std::vector<Picture> pictures;
  std::vector<std::string> comments;
  std::vector<platform::TLogFont> fonts;  // fonts in the order they were created
};

inline PageRecords ReadPage(const platform::TMetafile& mf) {
  PageRecords r;
  platform::TEmfReader reader(mf.Bytes);
  std::vector<std::pair<int, platform::TColor>> pens(1024);
  int penW = 1;
  platform::TColor penC = 0;
  platform::TPoint at;
  while (auto rec = reader.Next()) {
    switch (rec->Type()) {
      case platform::emr::EXTTEXTOUTW: {
        TextOut t;
        t.x = rec->I32(36);
        t.y = rec->I32(40);
        const auto chars = rec->U32(44);
        t.text = rec->Utf16(rec->U32(48), chars);
        t.options = rec->U32(52);
        const auto off = rec->U32(72);
        for (std::uint32_t i = 0; i < chars; ++i) t.dx.push_back(rec->I32(off + 4 * i));
        r.texts.push_back(t);
        break;
      }
      case platform::emr::CREATEPEN:
        pens.at(rec->U32(8)) = {rec->I32(16), rec->U32(24)};
        break;
      case platform::emr::SELECTOBJECT: {
        const auto h = rec->U32(8);
        if (h < pens.size() && pens[h].first > 0) penW = pens[h].first, penC = pens[h].second;
        break;
      }
      case platform::emr::EXTCREATEFONTINDIRECTW:
        r.fonts.push_back(rec->LogFont(12));
        break;
      case platform::emr::MOVETOEX:
        at = rec->Point(8);
        break;
      case platform::emr::LINETO: {
        const platform::TPoint to = rec->Point(8);
        r.lines.push_back({at.X, at.Y, to.X, to.Y, penW, penC});
        at = to;
        break;
      }
      case platform::emr::STRETCHDIBITS:
        r.pictures.push_back({{rec->I32(24), rec->I32(28), rec->I32(24) + rec->I32(72), rec->I32(28) + rec->I32(76)},
                              rec->I32(40), rec->I32(44)});
        break;
      case platform::emr::GDICOMMENT: {
        const auto n = rec->U32(8);
        rec->Need(12, n, 1);
        r.comments.emplace_back(reinterpret_cast<const char*>(rec->Data()) + 12, n);
        break;
      }
      default:
        break;
    }
  }
  return r;
}

inline PageRecords ReadPage(TGDIPages& r, int index) { return ReadPage(r.GetMetaFileForPage(index)); }

inline std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }
inline std::string A(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// A report whose page n reads "Chapter n" (a title, so each page has an outline entry too).
inline std::unique_ptr<TGDIPages> ChapterReport(int pages) {
  auto r = std::make_unique<TGDIPages>();
  r->BeginDoc();
  for (int p = 1; p <= pages; ++p) {
    r->DrawTitle(u"Chapter " + U(std::to_string(p)), true);
    if (p < pages) r->NewPage();
  }
  r->EndDoc();
  return r;
}

// A report turned from portrait to landscape after its first page: page 1 reads "portrait" at the
// left margin and "tall" against the right one, page 2 "landscape" and "wide".
inline std::unique_ptr<TGDIPages> TurnedReport() {
  auto r = std::make_unique<TGDIPages>();
  r->BeginDoc();
  auto page = [&](const char16_t* left, const char16_t* right) {
    r->DrawTextW(left);
    r->SetTextAlign(taRight);
    r->DrawTextW(right);
    r->SetTextAlign(taLeft);
  };
  page(u"portrait", u"tall");
  r->SetOrientation(poLandscape);
  r->NewPage();
  page(u"landscape", u"wide");
  r->EndDoc();
  return r;
}

}  // namespace kes::testing
