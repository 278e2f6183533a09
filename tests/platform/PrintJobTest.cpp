// The print dialog's page range answered by script, and a print job into a PDF file.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <vector>
#include <string>

#include <unistd.h>

#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/PrintJob.h"
#include "platform/PrintSettings.h"

namespace platform {
namespace {

TEST(PrintDialog, ScriptAnswersWithAPageRange) {
  TPrintDialog d(nullptr);
  d.PageNums = true;
  d.MinPage = 1;
  d.MaxPage = 9;
  d.FromPage = 1;
  d.ToPage = 9;
  DialogScript script;
  // Queues two answers in order: the first Execute takes the range, the second the plain
  // confirmation. The script has to stay alive until both dialogs have run.
  script.PrintPages(3, 5).Print();
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.PrintRange, prPageNums);
  EXPECT_EQ(d.FromPage, 3);
  EXPECT_EQ(d.ToPage, 5);
  TPrintDialog all(nullptr);
  all.PageNums = true;
  ASSERT_TRUE(all.Execute());
  // Offering page numbers does not choose them; without a range in the answer the dialog reports
  // all pages.
  EXPECT_EQ(all.PrintRange, prAllPages);
}

TEST(PrintJob, PagesGoIntoTheFileWithTheDeviceGeometry) {
  // The process id keeps test runs at the same time from writing to one file.
  const std::string path = ::testing::TempDir() + "kes_printjob_" + std::to_string(getpid()) + ".pdf";
  SetPrintToFile(path);
  {
    // The inner block destroys the job before the file is read back.
    TPrintJob job("", "test", false);
    EXPECT_EQ(job.PrinterName(), "PDF file");
    EXPECT_EQ(job.PxPerInch(), (TPoint{600, 600}));
    // An A4 sheet, 210 x 297 mm, within Qt's rounding of points to pixels.
    EXPECT_NEAR(job.PhysicalSize().X, 4961, 5);
    // At 600 pixels an inch, 297 / 25.4 * 600 is 7015.7, and the width works out as 4960.6 in the
    // same way.
    EXPECT_NEAR(job.PhysicalSize().Y, 7016, 5);
    TBitmap b(10, 10);
    job.DrawBitmap(b, {0, 0, 100, 100});
    job.NewPage();
    job.End();
  }
  // The print-to-file setting outlives the job, so it is cleared for the tests that follow.
  SetPrintToFile("");
  const std::string bytes = ReadAllBytes(path);
  // Searching backwards from position 0 can match at the very start alone, which makes this a test
  // of the prefix.
  EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
  std::remove(path.c_str());
}

// With 9 as the last page, an open range such as "5-" ends at 9. An empty piece between commas is
// skipped, but a text with no page at all gives no value, as do a reversed range, page 0 and
// words.
TEST(PrintSettings, PageListsAsUsersTypeThem) {
  struct Case {
    const char* text;
    std::optional<std::vector<TPageRange>> ranges;
  };
  const Case cases[] = {
      {"1,3", std::vector<TPageRange>{{1, 1}, {3, 3}}},
      {" 2-4, 7", std::vector<TPageRange>{{2, 4}, {7, 7}}},
      {"5-", std::vector<TPageRange>{{5, 9}}},
      {"1,,3", std::vector<TPageRange>{{1, 1}, {3, 3}}},
      {"3-1", std::nullopt},
      {"0", std::nullopt},
      {"two", std::nullopt},
      {"1-2-3", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParsePageRanges(c.text, 9), c.ranges);
  }
}

// Picks the pages of a five-page document first and multiplies them into copies second. An empty
// list of ranges stands for every page, and ranges are cut at the last page: 4 to 9 gives 4 and 5.
TEST(PrintSettings, PagesChosenAndTheirCopies) {
  struct Case {
    const char* name;
    std::vector<TPageRange> ranges;
    TPageSet set;
    int copies;
    bool collate;
    std::vector<int> sheets;
  };
  const Case cases[] = {
      {"every page", {}, TPageSet::All, 1, true, {1, 2, 3, 4, 5}},
      {"a list, not 1 to 3", {{1, 1}, {3, 3}}, TPageSet::All, 1, true, {1, 3}},
      {"pages past the end", {{4, 9}}, TPageSet::All, 1, true, {4, 5}},
      {"even pages", {}, TPageSet::Even, 1, true, {2, 4}},
      {"odd pages by their own numbers", {{2, 5}}, TPageSet::Odd, 1, true, {3, 5}},
      {"collated copies", {{1, 1}, {3, 3}}, TPageSet::All, 2, true, {1, 3, 1, 3}},
      {"copies page by page", {{1, 1}, {3, 3}}, TPageSet::All, 2, false, {1, 1, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPrintSettings s;
    s.PageRanges = c.ranges;
    s.PageSet = c.set;
    // Odd and even go by the page's own number, not its place in the selection: pages 2 to 5 give
    // 3 and 5, where counting places would give 2 and 4.
    EXPECT_EQ(PagesWithCopies(ChosenPages(s, 5), c.copies, c.collate), c.sheets);
  }
}

TEST(PrintDialog, ScriptAnswersWithEveryChoice) {
  TPrintDialog d(nullptr);
  d.PrinterName = "Office";
  d.PageNums = true;
  d.MinPage = 1;
  d.MaxPage = 9;
  // The printer name is left unset in the answer, so the one set on the dialog has to survive. No
  // job is started, so the output path is just carried along.
  TPrintSettings answer;
  answer.OutputFile = "/tmp/out.pdf";
  answer.Copies = 3;
  answer.Collate = false;
  answer.PageRanges = {{1, 1}, {3, 4}};
  answer.PageSet = TPageSet::Even;
  answer.Duplex = TDuplex::ShortSide;
  answer.PaperName = "A5";
  answer.Landscape = true;
  DialogScript script;
  script.PrintWith(answer);
  ASSERT_TRUE(d.Execute());
  const TPrintSettings s = d.Settings();
  EXPECT_EQ(s.PrinterName, "Office") << "the dialog's printer stays";
  EXPECT_EQ(s.OutputFile, answer.OutputFile);
  EXPECT_EQ(s.Copies, 3);
  EXPECT_FALSE(s.Collate);
  EXPECT_EQ(s.PageRanges, answer.PageRanges);
  EXPECT_EQ(d.PrintRange, prPageNums);
  EXPECT_EQ(d.FromPage, 1);
  // From and to span the whole list, the first page of 1 and the last of 3 to 4, although page 2
  // is not in it. PageRanges keeps the exact choice.
  EXPECT_EQ(d.ToPage, 4);
  EXPECT_EQ(s.PageSet, TPageSet::Even);
  EXPECT_EQ(s.Duplex, TDuplex::ShortSide);
  EXPECT_EQ(s.PaperName, "A5");
  EXPECT_EQ(s.Landscape, std::optional<bool>(true));
}

TEST(PrintJob, FileThatCannotBeWrittenSaysWhy) {
  TPrintSettings s;
  // The folder does not exist, so opening the file fails. The message must name the path and carry
  // the system's reason.
  s.OutputFile = ::testing::TempDir() + "kes_no_such_folder/x.pdf";
  try {
    TPrintJob job(s, "test", false);
    FAIL() << "the job started";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find(s.OutputFile), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
  }
  // Clears the bad path so that the next failure can come from the unknown paper name; the output
  // goes to a writable file instead.
  s.OutputFile.clear();
  s.PaperName = "Napkin";
  SetPrintToFile(::testing::TempDir() + "kes_printjob_paper.pdf");
  EXPECT_THROW(TPrintJob(s, "test", false), Exception);
  SetPrintToFile("");
  // Removes the file in case the refused job had already created it; a missing file is no error
  // here.
  std::remove((::testing::TempDir() + "kes_printjob_paper.pdf").c_str());
}

}  // namespace
}  // namespace platform
