// Printing as the print dialog asks: every choice of the dialog reaches the job ("Print to File"
// here, judged by poppler), a failing job says why, and the window's disabled buttons look
// disabled.
#include <charconv>
#include <cstring>
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "GdiPagesTestSupport.h"
#include "PdfTestSupport.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/PrintJob.h"
#include "platform/TestDriver.h"
#include "report/KesGdiPages_Preview.h"

namespace kes {
namespace {

using kes::testing::ChapterReport;
using kes::testing::HaveTool;
using kes::testing::RunTool;
using kes::testing::ScopedPrinter;
using kes::testing::U;


// The prefix differs from that of the preview tests, so the same name used in both gives two files
// even within one process.
std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "kes_print_" + std::to_string(getpid()) + "_" + name;
}

// The text of each page of a PDF file, by poppler.
std::vector<std::string> PageTexts(const std::string& pdf) {
  // The "-" sends the text to the standard output, where each page ends with a form feed. An empty
  // page therefore gives an empty string and keeps its place, so the list's length is the number
  // of pages.
  std::string text = RunTool("pdftotext -layout '" + pdf + "' -").output;
  std::vector<std::string> pages;
  std::size_t start = 0;
  for (std::size_t ff = text.find('\f'); ff != std::string::npos; ff = text.find('\f', start)) {
    std::string page = text.substr(start, ff - start);
    // Cuts the spaces and line ends that -layout puts around the text: "\n   Chapter 1\n\n"
    // becomes "Chapter 1", which the tests can compare whole.
    const auto a = page.find_first_not_of(" \n");
    const auto b = page.find_last_not_of(" \n");
    pages.push_back(a == std::string::npos ? "" : page.substr(a, b - a + 1));
    start = ff + 1;
  }
  return pages;
}

class Printing : public ::testing::Test {
 protected:
  ScopedPrinter printer_{kes::testing::Printer600()};
};

TEST_F(Printing, EveryChoiceOfTheDialogReachesTheFile) {
  if (!HaveTool("pdftotext") || !HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils is not installed";
  struct Case {
    const char* name;
    platform::TPrintSettings choice;  // OutputFile filled in below
    std::vector<std::string> pages;
    const char* size;  // pdfinfo's page size
  };
  // Fills in the settings one case needs. No ranges stands for all pages, and an empty paper name
  // leaves the paper to the report, which is why the case of the even pages still expects A4.
  auto choice = [](int copies, bool collate, std::vector<platform::TPageRange> ranges, platform::TPageSet set,
                   const char* paper, bool landscape) {
    platform::TPrintSettings s;
    s.Copies = copies;
    s.Collate = collate;
    s.PageRanges = std::move(ranges);
    s.PageSet = set;
    s.PaperName = paper;
    s.Landscape = landscape;
    return s;
  };
  // Collated copies repeat the whole choice, 1, 3, 1, 3; uncollated ones repeat each page, 3, 3,
  // 1, 1. The second case also gives its ranges backwards, which shows that they are printed in
  // the order given and not sorted.
  const Case cases[] = {
      {"two collated copies of the pages 1,3",
       choice(2, true, {{1, 1}, {3, 3}}, platform::TPageSet::All, "A4", false),
       {"Chapter 1", "Chapter 3", "Chapter 1", "Chapter 3"},
       "595 x 842 pts (A4)"},
      {"two copies page by page, landscape A5",
       choice(2, false, {{3, 3}, {1, 1}}, platform::TPageSet::All, "A5", true),
       {"Chapter 3", "Chapter 3", "Chapter 1", "Chapter 1"},
       "595 x 420 pts"},
      {"the even pages", choice(1, true, {}, platform::TPageSet::Even, "", false), {"Chapter 2", "Chapter 4"}, "(A4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ChapterReport(4);
    platform::TPrintSettings s = c.choice;
    s.OutputFile = TempPath("file.pdf");
    // A file left by an earlier case must not be able to pass for this one's output.
    std::remove(s.OutputFile.c_str());
    platform::DialogScript script;
    script.PrintWith(s);
    ASSERT_TRUE(r->PrintPages());
    EXPECT_EQ(PageTexts(s.OutputFile), c.pages);
    const std::string info = RunTool("pdfinfo '" + s.OutputFile + "'").output;
    EXPECT_NE(info.find(c.size), std::string::npos) << info;
    std::remove(s.OutputFile.c_str());
  }
}

TEST_F(Printing, WindowsPrintButtonPrintsTheChoiceAndClosesTheWindow) {
  if (!HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  auto r = ChapterReport(3);
  platform::TPrintSettings s;
  s.OutputFile = TempPath("button.pdf");
  // The range leaves the pages 2 and 3, and Odd then keeps 3. The set goes by the page's number in
  // the report and not by its place in the range, which would have kept page 2.
  s.PageRanges = {{2, 3}};
  s.PageSet = platform::TPageSet::Odd;
  bool shown = false;
  platform::ModalHandler handler([&](platform::TForm* f) {
    shown = true;
    for (int i = 0; i < f->ComponentCount(); ++i)
      if (auto* b = dynamic_cast<platform::TButton*>(f->Components(i)); b && b->Caption() == "P&rint") {
        ASSERT_TRUE(b->Enabled());
        platform::DialogScript script;
        script.PrintWith(s);
        platform::TestDriver::Click(b);
      }
    // A modal result other than mrNone is what ends the modal window, so this is checked in the
    // handler, after the click has finished printing.
    EXPECT_NE(f->ModalResult(), platform::mrNone) << "the window closes after printing";
  });
  r->ShowPreviewForm();
  ASSERT_TRUE(shown);
  EXPECT_EQ(PageTexts(s.OutputFile), std::vector<std::string>{"Chapter 3"});
  std::remove(s.OutputFile.c_str());
}

TEST_F(Printing, JobIsNamedAfterTheCaptionTheApplicationSettingOrTheProgram) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils is not installed";
  struct Case {
    const char* caption;
    const char* application;  // ExportPDFApplication
    const char* job;
  };
  // The report's own first title ("Chapter 1") never names the job.
  const Case cases[] = {
      {"Plate report", "Kestrane CAM", "Plate report"},
      {"", "Kestrane CAM", "Kestrane CAM"},
      {"", "", "Printing test program"},
  };
  // The title is shared by the whole test program, so it is kept here and put back at the end.
  const std::string before = platform::Application->Title;
  platform::Application->Title = "Printing test program";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    auto r = ChapterReport(1);
    r->Caption = c.caption;
    r->ExportPDFApplication = c.application;
    EXPECT_EQ(r->PrintJobTitle(), c.job);
    platform::TPrintSettings s;
    s.OutputFile = TempPath("job.pdf");
    platform::DialogScript script;
    script.PrintWith(s);
    ASSERT_TRUE(r->PrintPages());
    // Qt's PDF output carries the job's name as the document's title.
    const std::string info = RunTool("pdfinfo '" + s.OutputFile + "'").output;
    // The line end is part of what is looked for, so a longer title that only begins with the name
    // does not pass.
    EXPECT_NE(info.find("Title:           " + std::string(c.job) + "\n"), std::string::npos) << info;
    std::remove(s.OutputFile.c_str());
  }
  platform::Application->Title = before;
}

// A word's box on a page (pdftotext -bbox), in points from the top left.
struct WordBox {
  // -1 stands for "not found". Positions on a page are not negative, so a missing word fails the
  // position checks.
  double xMin = -1, yMin = -1, xMax = -1, yMax = -1;
};
// Gives the box of the first match on one page, in points; 72 points are an inch. The page is
// chosen with -f and -l, so a word that is also on another page is not taken by mistake.
WordBox FindWord(const std::string& pdf, const std::string& word, int page = 1) {
  const std::string p = std::to_string(page);
  const std::string html = RunTool("pdftotext -bbox -f " + p + " -l " + p + " '" + pdf + "' -").output;
  // The brackets around the word make it match as a whole: "top" is not found inside "stop". From
  // there the search goes back to the start of the same tag, where the coordinates are.
  const auto at = html.find(">" + word + "<");
  WordBox b;
  if (at == std::string::npos) return b;
  const auto start = html.rfind("<word", at);
  // Read without the locale (sscanf's %lf would stop at the "." under a comma-decimal one).
  auto attribute = [&](const char* name, double& v) {
    // An attribute found behind the word belongs to a later tag and is not taken. The 2 added
    // below steps over the equals sign and the quote, and from_chars stops at the closing quote.
    // Without a number the value stays -1.
    const auto p = html.find(std::string(name) + "=\"", start);
    if (p == std::string::npos || p > at) return;
    const char* first = html.c_str() + p + std::strlen(name) + 2;
    std::from_chars(first, html.c_str() + at, v);
  };
  attribute("xMin", b.xMin);
  attribute("yMin", b.yMin);
  attribute("xMax", b.xMax);
  attribute("yMax", b.yMax);
  return b;
}

TEST_F(Printing, PageLaidOutForA4FitsTheSmallerPaperChosen) {
  if (!HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  auto r = std::make_unique<TGDIPages>();
  r->BeginDoc();
  r->DrawTextW(u"top");
  // In millimetres from the top. Unscaled, 250 mm are about 709 points, beyond the 595 of an A5
  // sheet, so the line can only be found there if the page was made smaller.
  r->SetYPos(250);
  r->DrawTextW(u"bottom");
  r->EndDoc();
  platform::TPrintSettings s;
  s.OutputFile = TempPath("a5.pdf");
  s.PaperName = "A5";
  platform::DialogScript script;
  script.PrintWith(s);
  ASSERT_TRUE(r->PrintPages());
  // A5 is 420 x 595 points; the line 250 mm down an A4 page lands as far down the A5 one.
  const WordBox bottom = FindWord(s.OutputFile, "bottom");
  ASSERT_GT(bottom.yMax, 0) << "the bottom line is on the sheet";
  EXPECT_LT(bottom.yMax, 595);
  // 595 * 250 / 297 is about 501. The 25 points of tolerance leave room for the text's own height
  // and for the way the page is placed on the sheet.
  EXPECT_NEAR(bottom.yMin, 595.0 * 250 / 297, 25);
  std::remove(s.OutputFile.c_str());
}

// Each page's size as pdfinfo gives it ("595 x 842").
std::vector<std::string> PageSizes(const std::string& pdf, int pages) {
  // Reads the size line of each page and keeps the whole points only, so "595.28" counts as 595. A
  // page without such a line adds nothing, which makes the list shorter than expected and the
  // comparison fail.
  const std::string info = RunTool("pdfinfo -f 1 -l " + std::to_string(pages) + " '" + pdf + "'").output;
  std::vector<std::string> sizes;
  for (int p = 1; p <= pages; ++p) {
    std::smatch m;
    if (std::regex_search(info, m, std::regex("Page +" + std::to_string(p) + " size: +([0-9]+)[.0-9]* x ([0-9]+)")))
      sizes.push_back(m[1].str() + " x " + m[2].str());
  }
  return sizes;
}

TEST(PrintingTurnedReport, EachPageGoesOntoASheetOfItsOwnSizeAndOrientation) {
  // Regression: every page was printed with the turned sheet's orientation and resolution, the
  // portrait page stretched across a landscape sheet.
  if (!HaveTool("pdftotext") || !HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils is not installed";
  ScopedPrinter printer(kes::testing::OddAxesPrinter());
  // A4 in points, the report's 10 mm margins, and the scale of a page fitted across the sheet.
  const double shortSide = 595.28, longSide = 841.89, m = 28.35, f = shortSide / longSide;
  // The page made smaller is about 421 points high on a sheet of 842, so about 210 points stay
  // free above and below it.
  const double centred = (longSide - shortSide * f) / 2;
  struct Where {
    double left, top, right;  // where the left word begins, its top, where the right word ends
  };
  struct Case {
    const char* caption;
    bool dialog;
    // Without a value the dialog leaves the orientation to each page; with one, it holds for every
    // sheet.
    std::optional<bool> landscape;  // the dialog's answer
    bool turnRefused;
    std::vector<std::string> sizes;
    Where page1, page2;
  };
  // Where page and sheet agree, the words keep the plain margins. Where they do not, the margins
  // shrink to f * m, about 20 points, and the page is centred on the longer side: on the upright
  // sheet the landscape page's top margin ends at about 210 + 20 = 230, and on the landscape sheet
  // the portrait page's left margin does.
  const Case cases[] = {
      {"printed directly", false, std::nullopt, false, {"595 x 842", "842 x 595"},
       {m, m, shortSide - m}, {m, m, longSide - m}},
      {"the dialog's orientation kept", true, std::nullopt, false, {"595 x 842", "842 x 595"},
       {m, m, shortSide - m}, {m, m, longSide - m}},
      {"a printer that cannot turn its sheets", false, std::nullopt, true, {"595 x 842", "595 x 842"},
       {m, m, shortSide - m}, {f * m, centred + f * m, shortSide - f * m}},
      {"landscape chosen in the dialog", true, true, false, {"842 x 595", "842 x 595"},
       {centred + f * m, f * m, centred + shortSide * f - f * m}, {m, m, longSide - m}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    auto r = kes::testing::TurnedReport();
    const std::string out = TempPath("turned.pdf");
    std::remove(out.c_str());
    // This holds for every later job too, so it is taken back right after printing, before the
    // checks.
    platform::SetPageTurnRefused(c.turnRefused);
    if (c.dialog) {
      platform::TPrintSettings s;
      s.OutputFile = out;
      s.PaperName = "A4";
      s.Landscape = c.landscape;
      platform::DialogScript script;
      script.PrintWith(s);
      EXPECT_TRUE(r->PrintPages());
    } else {
      platform::SetPrintToFile(out);
      // 1 and 0 ask for the whole report: both pages are looked for in the file. Here the output
      // path comes from the global setting; in the other branch it is part of the dialog's answer.
      EXPECT_TRUE(r->PrintPages(1, 0));
      platform::SetPrintToFile("");
    }
    platform::SetPageTurnRefused(false);
    EXPECT_EQ(PageSizes(out, 2), c.sizes);
    for (int page : {1, 2}) {
      SCOPED_TRACE(page);
      const Where& want = page == 1 ? c.page1 : c.page2;
      // Each page has its own pair of words, one at the left margin and one at the right. Together
      // they show the page's place and its scale, which one word alone could not.
      const WordBox left = FindWord(out, page == 1 ? "portrait" : "landscape", page);
      const WordBox right = FindWord(out, page == 1 ? "tall" : "wide", page);
      EXPECT_NEAR(left.xMin, want.left, 2);
      EXPECT_NEAR(left.yMin, want.top, 3);
      EXPECT_NEAR(right.xMax, want.right, 2);
      EXPECT_GT(right.yMin, left.yMin) << "the right word on the second line";
    }
    std::remove(out.c_str());
  }
}

TEST(PrintingTurnedReport, PageAsBitmapFitsASheetThatCannotTurn) {
  if (!HaveTool("pdftoppm")) GTEST_SKIP() << "poppler-utils is not installed";
  ScopedPrinter printer(kes::testing::OddAxesPrinter());
  auto r = kes::testing::TurnedReport();
  // The page goes to the printer as a picture, so the PDF holds no words to look up. The test
  // turns the page into pixels instead and looks for the ink.
  r->ForcePrintAsBitmap = true;
  const std::string out = TempPath("bitmaps.pdf");
  platform::SetPageTurnRefused(true);
  platform::SetPrintToFile(out);
  EXPECT_TRUE(r->PrintPages(1, 0));
  platform::SetPrintToFile("");
  platform::SetPageTurnRefused(false);
  // The landscape page's ink, at 72 dpi (1 px a point), lies in the page fitted across the upright sheet.
  ASSERT_EQ(RunTool("pdftoppm -gray -singlefile -f 2 -l 2 -r 72 '" + out + "' '" + out + "'").status, 0);
  const kes::testing::GreyPicture page = kes::testing::ReadPgm(out + ".pgm");
  std::remove((out + ".pgm").c_str());
  std::remove(out.c_str());
  ASSERT_EQ(page.width, 595);
  ASSERT_EQ(page.height, 842);
  // The limits start turned round, so the first dark pixel sets all four. A blank page would leave
  // right and bottom at -1 and fail.
  int left = page.width, right = -1, top = page.height, bottom = -1;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.At(x, y) < 128) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  const double shortSide = 595.28, longSide = 841.89, m = 28.35, f = shortSide / longSide;
  const double centred = (longSide - shortSide * f) / 2;
  // Ink, not the words' advance: a glyph's side bearing may keep it a few points inside.
  EXPECT_NEAR(left, f * m, 4);
  EXPECT_NEAR(right, shortSide - f * m, 4);
  // The same placing as in the test before: the text begins no higher than about 230 points, and
  // its two lines end above 210 + 3 * 20, about 271.
  EXPECT_GE(top, centred + f * m - 1);
  EXPECT_LT(bottom, centred + f * 3 * m) << "two lines below the top margin";
}

TEST_F(Printing, FailureInTheWindowSaysWhyAndKeepsTheWindow) {
  auto r = ChapterReport(2);
  platform::TPrintSettings s;
  s.OutputFile = TempPath("missing-folder") + "/x.pdf";
  platform::DialogScript script;
  // The first answer is for the print dialog, the OK for the message about the failure. That makes
  // the two dialogs counted below.
  script.PrintWith(s).Ok();
  bool closed = false;
  r->Preview().OnCloseRequest = [&] { closed = true; };
  platform::Dispatch([&] { r->PopupMenuItemClick(-7); });
  r->Preview().OnCloseRequest = nullptr;
  ASSERT_EQ(script.Shown().size(), 2u);
  EXPECT_NE(script.Shown()[1].Text.find(s.OutputFile), std::string::npos) << script.Shown()[1].Text;
  EXPECT_NE(script.Shown()[1].Text.find("No such file or directory"), std::string::npos) << script.Shown()[1].Text;
  EXPECT_FALSE(closed);
  // Pages that are not in the report are told too, not printed as a blank sheet.
  platform::TPrintSettings beyond;
  beyond.OutputFile = TempPath("beyond.pdf");
  // The report has two pages, so the range leaves nothing to print. The same script goes on, which
  // is why the count below is 4 and the new message has index 3.
  beyond.PageRanges = {{5, 7}};
  script.PrintWith(beyond).Ok();
  platform::Dispatch([&] { r->PopupMenuItemClick(-7); });
  ASSERT_EQ(script.Shown().size(), 4u);
  EXPECT_EQ(script.Shown()[3].Text, "None of the pages chosen is in the report.");
  EXPECT_FALSE(platform::FileExists(beyond.OutputFile));
}

// A job the printing system refuses, before it starts (the queue takes no jobs) or once handed
// over, is told with the reason it gave, and the window stays open for another try; a job taken
// closes it (issue 56: a queue rejecting jobs was reported as printed).
TEST_F(Printing, RefusalByThePrintingSystemIsToldAndKeepsTheWindow) {
  struct Case {
    const char* caption;
    std::string queue, job;  // the printing system's answers ("" for yes)
    std::string told;        // "" for none
  };
  const Case cases[] = {
      {"queue takes no jobs", "its queue is not accepting jobs (Rejecting Jobs)", "",
       "The printer \"PDF file\" cannot print: its queue is not accepting jobs (Rejecting Jobs)."},
      {"job refused", "", "Destination \"KesPDF\" is not accepting jobs.",
       "The printer \"PDF file\" refused the print job: Destination \"KesPDF\" is not accepting jobs."},
      {"job taken", "", "", ""},
  };
  const std::string out = TempPath("spooled.pdf");
  platform::SetPrintToFile(out);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    std::vector<std::string> asked;
    // The first function is asked before the job starts, the second once it is handed over. Each
    // notes its call, so the test can tell how far the printing went. An empty answer means yes.
    platform::SetSpoolerCheck({[&](const std::string& printer) {
                                 asked.push_back("queue " + printer);
                                 return c.queue;
                               },
                               [&](const std::string& printer) {
                                 asked.push_back("job " + printer);
                                 return c.job;
                               }});
    auto r = ChapterReport(2);
    platform::DialogScript script;
    int result = platform::mrNone;
    platform::ModalHandler handler([&](platform::TForm* f) {
      script.Print();
      // The OK is queued only where a message is expected. The other case must get by with the
      // print dialog alone.
      if (!c.told.empty()) script.Ok();
      for (int i = 0; i < f->ComponentCount(); ++i)
        if (auto* b = dynamic_cast<platform::TButton*>(f->Components(i)); b && b->Caption() == "P&rint")
          platform::TestDriver::Click(b);
      // Read while the window is open. With mrNone the click has left it open for another try.
      result = f->ModalResult();
    });
    r->ShowPreviewForm();
    platform::SetSpoolerCheck({});
    EXPECT_EQ(asked.front(), "queue PDF file");
    // A refusal by the queue ends the matter before the second question. With a willing queue both
    // are asked, also when the job is then refused.
    EXPECT_EQ(asked.size(), c.queue.empty() ? 2u : 1u) << "a queue that takes no jobs gets none";
    if (c.told.empty()) {
      EXPECT_EQ(script.Shown().size(), 1u);
      EXPECT_NE(result, platform::mrNone) << "the window closes after printing";
      continue;
    }
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[1].Text, c.told);
    EXPECT_EQ(result, platform::mrNone) << "the window stays open";
  }
  platform::SetPrintToFile("");
  std::remove(out.c_str());
}

// The picture of a control as drawn now.
QImage Look(platform::TControl* c) { return c->Widget()->grab().toImage(); }

TEST(PrintingWithoutPrinter, DisabledButtonsLookDisabledAndSayWhy) {
  ScopedPrinter none;
  auto r = ChapterReport(2);
  platform::ModalHandler handler([&](platform::TForm* f) {
    platform::TButton* print = nullptr;
    platform::TButton* previous = nullptr;
    platform::TButton* close = nullptr;
    for (int i = 0; i < f->ComponentCount(); ++i)
      if (auto* b = dynamic_cast<platform::TButton*>(f->Components(i))) {
        if (b->Caption() == "P&rint") print = b;
        if (b->Caption() == "&Previous page") previous = b;
        if (b->Caption() == "&Close") close = b;
      }
    ASSERT_TRUE(print && previous && close);
    // The button explains itself with the same words that the message uses when printing is tried
    // without a printer.
    EXPECT_EQ(print->Hint(), "No printer driver is currently installed.");
    EXPECT_TRUE(print->ShowHint());
    // The two buttons are disabled for different reasons: Print for lack of a printer, Previous
    // because the window opens on page 1.
    for (platform::TButton* b : {print, previous}) {
      SCOPED_TRACE(b->Caption());
      ASSERT_FALSE(b->Enabled());
      const QImage disabled = Look(b);
      // The same button is drawn in both states at the same size, so a difference can come only
      // from the state. It is disabled again afterwards, which leaves the window as it was found.
      b->Enabled = true;
      EXPECT_NE(Look(b), disabled) << "a disabled button is drawn like an enabled one";
      b->Enabled = false;
    }
    platform::TestDriver::Click(close);
  });
  r->ShowPreviewForm();
}

}  // namespace
}  // namespace kes
