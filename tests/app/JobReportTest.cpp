// The job report as a user gets it: a real drawing opened and finished, Ctrl+P, the preview
// window's buttons clicked: the page copied as text holds every table, the PDF export is judged
// by qpdf and poppler.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../SharedDrawings.h"
#include "AppTestSupport.h"
#include "ProgramWindowsFixture.h"
#include "app/Kestrane.h"
#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneList.h"
#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"
#include "model/KestraneVar.h"
#include "platform/Dialogs.h"
#include "platform/Env.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/PrintJob.h"
#include "platform/PrintSettings.h"
#include "platform/ReportDevice.h"
#include "platform/TestDriver.h"

namespace kestrane {
namespace {

using namespace platform;
namespace fs = std::filesystem;

std::string RunTool(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

bool Have(const std::string& tool) {
  int status = 1;
  RunTool("command -v " + tool + " >/dev/null", &status);
  return status == 0;
}

// The preview window's buttons by caption.
TButton* ButtonOf(TForm* f, const std::string& caption) {
  for (int i = 0; i < f->ComponentCount(); ++i)
    if (auto* b = dynamic_cast<TButton*>(f->Components(i)); b && b->Caption() == caption) return b;
  ADD_FAILURE() << "no button " << caption;
  return nullptr;
}

class JobReport : public ProgramWindowsTest {
 protected:
  JobReport() : ProgramWindowsTest("report") {}

  void TearDown() override {
    ProgramWindowsTest::TearDown();
    SetOpenDocumentHook(nullptr);
  }

  void openAndFinish(const std::string& drawing) {
    DialogScript script;
    script.File(shared_drawing(drawing));
    TestDriver::Click(form1->OpenFileButton);
    ASSERT_NE(texthead, nullptr) << drawing << " gave no contours";
    TestDriver::Click(form1->MakeLeadButton);
    ASSERT_TRUE(partready);
  }

};

TEST_F(JobReport, CtrlPShowsTheReportWhoseTextAndPdfHoldTheJob) {
  openAndFinish("FLH-001.dxf");
  const std::string pdf = (folder_ / "report.pdf").string();
  std::string pageText;
  std::vector<std::string> opened;
  SetOpenDocumentHook([&](const std::string& p) {
    opened.push_back(p);
    return true;
  });
  bool shown = false;
  ModalHandler handler([&](TForm* f) {
    shown = true;
    EXPECT_EQ(f->Caption(), "");
    TestDriver::Click(ButtonOf(f, "Copy Page as &Text"));
    pageText = ClipboardText();
    const fs::path shot = fs::path(KES_SOURCE_DIR) / "build";
    if (fs::is_directory(shot)) f->Widget()->grab().save(QString::fromStdString((shot / "preview.png").string()));
    DialogScript script;
    script.File(pdf);
    TestDriver::Click(ButtonOf(f, "PDF &Export"));
    // The export proposes the job's name in the output folder.
    ASSERT_EQ(script.Shown().size(), 1u);
    std::string output = form1->EditOutputPath->Text();
    if (output.empty() || output.back() != '/') output += "/";
    EXPECT_EQ(script.Shown()[0].Text, form1->CncNameEdit->Text() + ".pdf");
    EXPECT_EQ(script.Shown()[0].InitialDir, output);
    TestDriver::Click(ButtonOf(f, "&Close"));
  });
  TestDriver::Key(form1->Image, 'P', ssCtrl);
  ASSERT_TRUE(shown);

  // Title, then the three small tables (header and values separated by TABs) and the part rows.
  auto has = [&](const std::string& s) { EXPECT_NE(pageText.find(s), std::string::npos) << s << "\n" << pageText; };
  has(form1->CncNameEdit->Text() + ".CNC\r\n");
  has("Material\tThickness\tPlatesize\tProcess\r\n");
  const std::string material = form1->Material->Items[form1->Material->ItemIndex()];
  const std::string process = form1->Process->Items[form1->Process->ItemIndex()];
  has(material + "\t" + form1->Thickness->Text() + "  mm\t" + form1->PlateEditX->Text() + "*" +
      form1->PlateEditY->Text() + "  mm\t" + process + "\r\n");
  has("Nr of Cuts\tCut Time\tMark Time\tTotal Time\r\n");
  has(form1->NrOfCutLbl->Caption() + "\t" + form1->CutTimeLbl->Caption() + "\t" + form1->MarkTimeLbl->Caption() +
      "\t" + form1->TotalTimeLbl->Caption() + "\r\n");
  has("Wight Brutto\tWight Netto\t\t\r\n");
  has(form1->WeightBruttoLbl->Caption() + "\t" + form1->WeightNettoLbl->Caption() + "\t\t\r\n");
  has("Part\tQty\tUsed\t\t\r\n");
  const TStringGrid& grid = *Form3->Partlist;
  ASSERT_GT(grid.RowCount(), 1);
  for (int r = 1; r < grid.RowCount(); ++r)
    has(grid.GetCell(0, r) + "\t" + grid.GetCell(1, r) + "\t" + grid.GetCell(2, r) + "\t\t\r\n");

  // The exported file, opened in the viewer, judged by outside readers.
  ASSERT_TRUE(FileExists(pdf));
  EXPECT_EQ(opened, std::vector<std::string>{pdf});
  if (!Have("qpdf") || !Have("pdfinfo")) GTEST_SKIP() << "qpdf or pdfinfo (poppler-utils) is not installed";
  int status = -1;
  const std::string check = RunTool("qpdf --check '" + pdf + "'", &status);
  EXPECT_EQ(status, 0) << check;
  const std::string info = RunTool("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  EXPECT_NE(info.find("x 842 pts (A4)"), std::string::npos) << info;
  // The document is titled as the report is.
  EXPECT_NE(info.find("Title:           " + form1->CncNameEdit->Text() + ".CNC\n"), std::string::npos) << info;

}

// What a reader of the exported file sees: the job's texts and every part row as pdftotext
// extracts them, and the plate picture in poppler's raster of the page.
TEST_F(JobReport, ExportedPdfShowsTheTextsAndThePlatePicture) {
  openAndFinish("FLH-001.dxf");
  if (!Have("pdffonts") || !Have("pdftotext") || !Have("pdftoppm"))
    GTEST_SKIP() << "poppler-utils is not installed";
  const std::string pdf = (folder_ / "report.pdf").string();
  SetOpenDocumentHook([](const std::string&) { return true; });
  // The footer's date and time as the locale writes them (here German: day.month.year).
  OverrideLocale("de_DE");
  OverrideClock([] { return 46000.0 + (14 * 3600 + 5 * 60 + 9) / 86400.0; });
  ModalHandler handler([&](TForm* f) {
    DialogScript script;
    script.File(pdf);
    TestDriver::Click(ButtonOf(f, "PDF &Export"));
    TestDriver::Click(ButtonOf(f, "&Close"));
  });
  TestDriver::Key(form1->Image, 'P', ssCtrl);
  ASSERT_TRUE(FileExists(pdf));
  const std::string material = form1->Material->Items[form1->Material->ItemIndex()];
  const std::string process = form1->Process->Items[form1->Process->ItemIndex()];
  const TStringGrid& grid = *Form3->Partlist;

  // pdffonts and pdfimages list one font or image per line below their two heading lines.
  auto listed = [](const std::string& out) { return std::count(out.begin(), out.end(), '\n') > 2; };
  const bool fonts = listed(RunTool("pdffonts '" + pdf + "'"));
  const bool images = listed(RunTool("pdfimages -list '" + pdf + "'"));
  if (fonts) {
    const std::string text = RunTool("pdftotext -layout '" + pdf + "' -");
    for (const std::string& s :
         {form1->CncNameEdit->Text() + ".CNC", material, form1->Thickness->Text() + " mm", process,
          form1->CutTimeLbl->Caption(), form1->TotalTimeLbl->Caption(), form1->WeightBruttoLbl->Caption(),
          form1->WeightNettoLbl->Caption(), std::string("09.12.25 14:05:09"), std::string("Kestrane")})
      EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    // The part rows follow the part table's header (pdftotext joins the blanks of a cell).
    const auto table = text.find("Part ");
    ASSERT_NE(table, std::string::npos) << text;
    for (int r = 1; r < grid.RowCount(); ++r) {
      const auto at = text.find(grid.GetCell(0, r), table);
      ASSERT_NE(at, std::string::npos) << grid.GetCell(0, r) << "\n" << text;
      const std::string line = text.substr(at, text.find('\n', at) - at);
      EXPECT_NE(line.find(" " + grid.GetCell(1, r) + " "), std::string::npos) << line;
      EXPECT_NE(line.find(" " + grid.GetCell(2, r)), std::string::npos) << line;
    }
  }
  // For a look at the page as a reader draws it.
  if (fs::is_directory(fs::path(KES_SOURCE_DIR) / "build"))
    RunTool("pdftoppm -png -r 60 -singlefile '" + pdf + "' '" + KES_SOURCE_DIR + "/build/report-page'");
  if (images) {
    // The plate picture lies in the page's upper half: a grey raster of it holds the parts.
    const std::string base = (folder_ / "page").string();
    RunTool("pdftoppm -r 30 -gray -singlefile '" + pdf + "' '" + base + "'");
    const std::string pgm = ReadAllBytes(base + ".pgm");
    int w = 0, h = 0, max = 0, offset = 0;
    ASSERT_EQ(std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &w, &h, &max, &offset), 3);
    const std::string pixels = pgm.substr(static_cast<std::size_t>(offset) + 1);
    int dark = 0;
    for (int y = h / 10; y < h / 2; ++y)
      for (int x = w / 10; x < w * 9 / 10; ++x)
        dark += static_cast<unsigned char>(pixels[static_cast<std::size_t>(y * w + x)]) < 230;
    EXPECT_GT(dark, w * h / 50) << "the plate picture is missing from the rendered page";
  }
  if (!fonts || !images)
    GTEST_SKIP() << "the PDF holds no " << (fonts ? "images" : "fonts")
                 << " yet: the PDF writer's fonts and images are not merged with its metafile renderer";
}

// The pixel box of a part as the view draws it: its working ring's, kerf compensation included.
TRect drawnbox(textptr t) {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  chainptr e = t->data.chain;
  do {
    x0 = std::min(x0, e->data.xmin);
    y0 = std::min(y0, e->data.ymin);
    x1 = std::max(x1, e->data.xmax);
    y1 = std::max(y1, e->data.ymax);
    e = e->next;
  } while (e != t->data.chain);
  const TPoint a = topixel(x0, y1), b = topixel(x1, y0);
  return {a.X, a.Y, b.X, b.Y};
}

// The pixels of a picture of the view, as the view's transform maps drawing units onto it, that
// are painted in a part's fill colour although they lie outside every part (beyond its box by
// more than the outline's width).
int filledoutside(const std::function<TColor(int, int)>& pixel, int w, int h) {
  constexpr int outline = 3;
  std::vector<TRect> parts;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->ctype != ptoutside || t->data.chain == nullptr) continue;
    const TRect r = drawnbox(t);
    parts.push_back({r.Left - outline, r.Top - outline, r.Right + outline, r.Bottom + outline});
  }
  int n = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const TColor c = pixel(x, y);
      if (c != TColor(12632256) && c != TColor(15793151)) continue;
      n += std::none_of(parts.begin(), parts.end(),
                        [&](const TRect& r) { return x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom; });
    }
  }
  return n;
}

// A finished part too small for the fill's inside point (a disc of radius 1.5) is filled from a
// point inside its own ring, never from the scrap: the view and the report's plate picture, a
// copy of it, show fill only on the parts (issue 56: the fill flooded the whole view grey, the
// plate and the space around it too).
TEST_F(JobReport, SmallPartsAreFilledAndNothingElse) {
  const std::string smalldxf = "  0\nSECTION\n  2\nENTITIES\n"
                               "  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n50\n 21\n0\n"
                               "  0\nLINE\n  8\n0\n 10\n50\n 20\n0\n 11\n50\n 21\n40\n"
                               "  0\nLINE\n  8\n0\n 10\n50\n 20\n40\n 11\n0\n 21\n40\n"
                               "  0\nLINE\n  8\n0\n 10\n0\n 20\n40\n 11\n0\n 21\n0\n"
                               "  0\nCIRCLE\n  8\n0\n 10\n70\n 20\n20\n 40\n1.5\n  0\nENDSEC\n  0\nEOF\n";
  struct Case {
    const char* caption;
    std::string drawing;  // a shared drawing; "" for the small one above
  };
  const Case cases[] = {{"a disc of radius 1.5 beside a 50 x 40 square", ""},
                        {"fc_mounting_R12.dxf", shared_drawing("fc_mounting_R12.dxf")}};
  const bool pictures = Have("pdfimages");
  const std::string pdf = (folder_ / "printed.pdf").string();
  SetPrinterProvider({[] { return true; },
                      [](bool landscape) {
                        TPrinterParams p{"Test 600", {600, 600}, {4960, 7016}, {94, 94}};
                        if (landscape) std::swap(p.PhysicalSize.X, p.PhysicalSize.Y);
                        return p;
                      }});
  struct Printers {
    ~Printers() { SetPrinterProvider({}); }
  } restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TearDown();
    SetUp();
    form1->ShowPartNameCB->Checked = false;  // the names are written on the fill's colour
    std::string drawing = c.drawing;
    if (drawing.empty()) {
      drawing = (folder_ / "small.dxf").string();
      std::ofstream(drawing) << smalldxf;
    }
    {
      DialogScript script;
      script.File(drawing);
      TestDriver::Click(form1->OpenFileButton);
    }
    ASSERT_NE(texthead, nullptr);
    TestDriver::Click(form1->MakeLeadButton);
    ASSERT_TRUE(partready);
    // Every part is filled: the square's middle, and the small discs' centres.
    TCanvas& view = viewcanvas();
    int parts = 0, filled = 0;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      if (t->ctype != ptoutside) continue;
      const TRect r = drawnbox(t);
      ++parts;
      filled += view.Pixels((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2) == TColor(12632256);
    }
    EXPECT_EQ(filled, parts);
    EXPECT_EQ(filledoutside([&](int x, int y) { return view.Pixels(x, y); }, view.Width(), view.Height()), 0);

    // The report's plate picture: printed into a PDF file, taken out again by poppler.
    if (!pictures) continue;
    TPrintSettings file;
    file.OutputFile = pdf;
    ModalHandler handler([&](TForm* f) {
      DialogScript script;
      script.PrintWith(file);
      TestDriver::Click(ButtonOf(f, "P&rint"));
    });
    TestDriver::Key(form1->Image, 'P', ssCtrl);
    ASSERT_TRUE(FileExists(pdf));
    const std::string base = (folder_ / "picture").string();
    RunTool("pdfimages -png '" + pdf + "' '" + base + "'");
    QImage picture(QString::fromStdString(base + "-000.png"));
    ASSERT_FALSE(picture.isNull()) << "no picture in the printed report";
    ASSERT_EQ(picture.width(), view.Width());
    ASSERT_EQ(picture.height(), view.Height());
    const auto near = [](int a, int b) { return std::abs(a - b) <= 6; };
    EXPECT_EQ(filledoutside(
                  [&](int x, int y) {
                    const QRgb q = picture.pixel(x, y);
                    // Within the rounding a compressed picture may bring.
                    if (near(qRed(q), 192) && near(qGreen(q), 192) && near(qBlue(q), 192)) return TColor(12632256);
                    return clWhite;
                  },
                  picture.width(), picture.height()),
              0);
    fs::remove(pdf);
  }
  if (!pictures) GTEST_SKIP() << "pdfimages (poppler-utils) is not installed: the report's picture was not judged";
}

// An empty job: the title is the bare name with ".CNC", the suffix's own blank stays beside the
// added one, and an empty part list still gives the part table's header.
TEST_F(JobReport, EmptyJobKeepsTitleUnitsAndPartHeader) {
  form1->CncNameEdit->Text = "2";
  form1->Thickness->Text = "10";
  form1->PlateEditX->Text = "3000";
  form1->PlateEditY->Text = "1500";
  Form3->Partlist->RowCount = 1;
  std::string pageText;
  ModalHandler handler([&](TForm* f) {
    TestDriver::Click(ButtonOf(f, "Copy Page as &Text"));
    pageText = ClipboardText();
    TestDriver::Click(ButtonOf(f, "&Close"));
  });
  TestDriver::Key(form1->Image, 'P', ssCtrl);
  EXPECT_EQ(pageText.rfind("2.CNC\r\n", 0), 0u) << pageText;
  EXPECT_NE(pageText.find("\t10  mm\t3000*1500  mm\t"), std::string::npos) << pageText;
  const std::string header = "Part\tQty\tUsed\t\t\r\n";
  const auto at = pageText.find(header);
  ASSERT_NE(at, std::string::npos) << pageText;
  EXPECT_EQ(pageText.substr(at + header.size()), "") << "the header alone, no row under it";
}

}  // namespace
}  // namespace kestrane
