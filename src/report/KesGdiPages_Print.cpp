// Printing the stored pages: the print dialog with its page range, the four ways a page goes
// onto the printer, and the print job.
#include <cstdlib>

#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/PrintJob.h"
#include "platform/PrintSettings.h"
#include "report/KesGdiPages.h"
#include "report/KesGdiPages_Preview_internal.h"

namespace kes {

using namespace kes::preview;

std::string TGDIPages::PrintJobTitle() const {
  if (!Caption.empty()) return Caption;
  if (!ExportPDFApplication.empty()) return ExportPDFApplication;
  return platform::Application->Title;
}

bool TGDIPages::PrintPages(int PrintFrom, int PrintTo) {
  using namespace platform;
  if (!fHasPrinterInstalled) throw EGDIPages("No printer driver is currently installed.");
  const bool landscape = GetOrientation() == poLandscape;
  // The printer the pages were laid out for, unless the user picks another; every other
  // choice of the dialog goes to the job as it was made.
  TPrintSettings settings;
  settings.PrinterName = fCurrentPrinter;
  std::vector<int> pages;
  if (PrintFrom < 0) {
    TPrintDialog dialog(nullptr);
    dialog.PrinterName = fCurrentPrinter;
    dialog.PageNums = true;
    dialog.MinPage = 1;
    dialog.MaxPage = PageCount();
    dialog.FromPage = 1;
    dialog.ToPage = PageCount();
    dialog.PrintRange = prAllPages;
    dialog.Landscape = landscape;
    if (!dialog.Execute()) return false;
    settings = dialog.Settings();
    pages = ChosenPages(settings, PageCount());
    if (pages.empty()) throw EGDIPages("None of the pages chosen is in the report.");
  } else {
    const auto [first, last] = PrintRange(PrintFrom, PrintTo, PageCount());
    for (int i = first; i <= last; ++i) pages.push_back(i + 1);
  }
  std::string title = PrintJobTitle();

  if (pages.empty()) return true;

  struct CursorGuard {
    ~CursorGuard() { Screen->Cursor = crDefault; }
  } cursor;
  TPrintJob job(settings, title, landscape);
  Screen->Cursor = crHourGlass;
  // Pages laid out for another printer, resolution or paper are stretched onto this sheet.
  const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
  const bool otherSheet = !near(job.PhysicalSize().X, fPhysicalSizePx.X) || !near(job.PhysicalSize().Y, fPhysicalSizePx.Y);
  const bool changed = job.PrinterName() != fCurrentPrinter || job.PxPerInch() != fPrinterPxPerInch || otherSheet;
  const TPrintStretch mode = PrintStretchMode(ForcePrintAsBitmap, ForceScreenResolution, changed);
  const std::vector<int> sheets = PagesWithCopies(pages, job.CopiesToDraw(), settings.Collate);
  for (std::size_t n = 0; n < sheets.size(); ++n) {
    const int i = sheets[n] - 1;
    const TGDIPageContent& page = fPages[static_cast<std::size_t>(i)];
    const TRect dest = PrintDestination(mode, page.OffsetPx, page.SizePx, job.PhysicalSize(), job.PhysicalOffset());
    const TMetafile& mf = GetMetaFileForPage(i);
    if (mode == TPrintStretch::Bitmap) {
      TBitmap bitmap(job.PhysicalSize().X, job.PhysicalSize().Y);
      PlayMetafile(mf, bitmap, {0, 0, bitmap.Width(), bitmap.Height()});
      job.DrawBitmap(bitmap, dest);
    } else {
      job.DrawMetafile(mf, dest);
    }
    if (n + 1 < sheets.size()) job.NewPage();
  }
  job.End();
  return true;
}

}  // namespace kes
