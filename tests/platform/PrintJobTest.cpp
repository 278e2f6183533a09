// The print dialog's page range answered by script, and a print job into a PDF file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/PrintJob.h"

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
  script.PrintPages(3, 5).Print();
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.PrintRange, prPageNums);
  EXPECT_EQ(d.FromPage, 3);
  EXPECT_EQ(d.ToPage, 5);
  TPrintDialog all(nullptr);
  all.PageNums = true;
  ASSERT_TRUE(all.Execute());
  EXPECT_EQ(all.PrintRange, prAllPages);
}

TEST(PrintJob, PagesGoIntoTheFileWithTheDeviceGeometry) {
  const std::string path = ::testing::TempDir() + "kes_printjob_" + std::to_string(getpid()) + ".pdf";
  SetPrintToFile(path);
  {
    TPrintJob job("", "test", false);
    EXPECT_EQ(job.PrinterName(), "PDF file");
    EXPECT_EQ(job.PxPerInch(), (TPoint{600, 600}));
    // An A4 sheet, 210 x 297 mm, within Qt's rounding of points to pixels.
    EXPECT_NEAR(job.PhysicalSize().X, 4961, 5);
    EXPECT_NEAR(job.PhysicalSize().Y, 7016, 5);
    TBitmap b(10, 10);
    job.DrawBitmap(b, {0, 0, 100, 100});
    job.NewPage();
    job.End();
  }
  SetPrintToFile("");
  const std::string bytes = ReadAllBytes(path);
  EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace platform
