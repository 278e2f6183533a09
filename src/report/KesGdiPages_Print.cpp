// Printing the stored pages: the print dialog with its page range, the four ways a page goes
// onto the printer, and the print job.
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/PrintJob.h"
#include "report/KesGdiPages.h"
#include "report/KesGdiPages_Preview_internal.h"

namespace kes {

using namespace kes::preview;

bool TGDIPages::PrintPages(int PrintFrom, int PrintTo) {
  using namespace platform;
  if (!fHasPrinterInstalled) throw EGDIPages("No printer driver is currently installed.");
  // The printer the pages were laid out for, unless the user picks another.
  std::string printer = fCurrentPrinter;
  if (PrintFrom < 0) {
    TPrintDialog dialog(nullptr);
    dialog.PageNums = true;
    dialog.MinPage = 1;
    dialog.MaxPage = PageCount();
    dialog.FromPage = 1;
    dialog.ToPage = PageCount();
    dialog.PrintRange = prAllPages;
    if (!dialog.Execute()) return false;
    printer = dialog.PrinterName;
    PrintFrom = dialog.FromPage;
    PrintTo = dialog.ToPage;
  }
  std::string title = Caption;
  if (title.empty()) title = ExportPDFApplication;
  if (title.empty()) title = Application->Title;

  struct CursorGuard {
    ~CursorGuard() { Screen->Cursor = crDefault; }
  } cursor;
  TPrintJob job(printer, title, GetOrientation() == poLandscape);
  Screen->Cursor = crHourGlass;
  // Pages laid out for another printer (or at screen resolution) are stretched onto this one.
  const bool changed = job.PrinterName() != fCurrentPrinter || job.PxPerInch() != fPrinterPxPerInch;
  const TPrintStretch mode = PrintStretchMode(ForcePrintAsBitmap, ForceScreenResolution, changed);
  const auto [first, last] = PrintRange(PrintFrom, PrintTo, PageCount());
  for (int i = first; i <= last; ++i) {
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
    if (i < last) job.NewPage();
  }
  job.End();
  return true;
}

}  // namespace kes
