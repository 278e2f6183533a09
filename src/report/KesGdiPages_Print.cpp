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
  // Each page keeps the sheet and resolution it was recorded at, so a report may turn between
  // pages. The dialog offers the first page's orientation; kept, every sheet is turned like the
  // page printed on it.
  auto pageLandscape = [this](int index) {
    return SheetIsLandscape(fPages[static_cast<std::size_t>(index)].SizePx, PagePxPerInch(index));
  };
  const bool landscape = PageCount() > 0 ? pageLandscape(0) : GetOrientation() == poLandscape;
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
    if (settings.Landscape == landscape) settings.Landscape.reset();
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
  TPrintJob job(settings, title, pageLandscape(pages.front() - 1));
  Screen->Cursor = crHourGlass;
  const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
  const std::vector<int> sheets = PagesWithCopies(pages, job.CopiesToDraw(), settings.Collate);
  for (std::size_t n = 0; n < sheets.size(); ++n) {
    const int i = sheets[n] - 1;
    const TGDIPageContent& page = fPages[static_cast<std::size_t>(i)];
    const TPoint ppi = PagePxPerInch(i);
    const bool wide = pageLandscape(i);
    if (n > 0) {
      // Unless the user chose one orientation for the job; a printer that cannot turn keeps its sheet.
      if (!settings.Landscape && wide != SheetIsLandscape(job.PhysicalSize(), job.PxPerInch()))
        job.SetPageOrientation(wide);
      job.NewPage();
    }
    const TPoint sheet = job.PhysicalSize();
    const TPoint sheetOffset = job.PhysicalOffset();
    // A page laid out for another printer, resolution or paper is stretched onto this sheet.
    const bool otherSheet = !near(sheet.X, page.SizePx.X) || !near(sheet.Y, page.SizePx.Y);
    const bool changed = job.PrinterName() != fCurrentPrinter || job.PxPerInch() != ppi || otherSheet;
    const TPrintStretch mode = PrintStretchMode(ForcePrintAsBitmap, ForceScreenResolution, changed);
    // A page turned the other way than its sheet is scaled to fit it whole.
    const bool across = wide != SheetIsLandscape(sheet, job.PxPerInch());
    TRect dest = PrintDestination(mode, page.OffsetPx, page.SizePx, sheet, sheetOffset);
    const TMetafile& mf = GetMetaFileForPage(i);
    if (mode == TPrintStretch::Bitmap) {
      TBitmap bitmap(sheet.X, sheet.Y);
      TRect into{0, 0, bitmap.Width(), bitmap.Height()};
      if (across) into = FitOnSheet(page.SizePx, ppi, into, job.PxPerInch());
      PlayMetafile(mf, bitmap, into);
      job.DrawBitmap(bitmap, dest);
    } else {
      if (across) {
        const TRect whole{-sheetOffset.X, -sheetOffset.Y, sheet.X - sheetOffset.X, sheet.Y - sheetOffset.Y};
        dest = FitOnSheet(page.SizePx, ppi, whole, job.PxPerInch());
      }
      job.DrawMetafile(mf, dest);
    }
  }
  job.End();
  return true;
}

}  // namespace kes
