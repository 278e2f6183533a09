// A print job on the system's printer (Qt PrintSupport over CUPS), the desktop's viewer for a
// finished file, and the clipboard's text; each with the seam its tests use.
#pragma once
#include <functional>
#include <string>

#include "platform/Graphics.h"
#include "platform/Metafile.h"
#include "platform/PrintSettings.h"

namespace platform {

// One print job. Coordinates are device px of the printer with the origin at the corner of the
// printable area, as a printer's device context has it: the sheet's corner lies at
// (-PhysicalOffset().X, -PhysicalOffset().Y).
class TPrintJob {
 public:
  // Starts a job titled `title` with every setting of `settings` (a print dialog's answer):
  // the printer or the file, copies, collation, sides, paper and orientation (`landscape` when
  // the settings leave it open). The pages, their odd or even choice and the copies the printer
  // cannot make are the caller's (ChosenPages, PagesWithCopies, CopiesToDraw). Raises
  // Exception saying why when the job cannot start, a printer's queue taking no jobs included.
  TPrintJob(const TPrintSettings& settings, const std::string& title, bool landscape);
  // A job on the printer named `printerName` (the default printer when empty).
  TPrintJob(const std::string& printerName, const std::string& title, bool landscape);
  // A job not ended is aborted.
  ~TPrintJob();
  TPrintJob(const TPrintJob&) = delete;
  TPrintJob& operator=(const TPrintJob&) = delete;

  // The printer's name, or the file's path for "Print to File".
  std::string PrinterName() const;
  // How many copies the caller draws: the settings' copies when the output cannot make copies
  // itself (a PDF file), else 1.
  int CopiesToDraw() const;
  TPoint PxPerInch() const;
  // The sheet and the unprintable margin at left and top, device px.
  TPoint PhysicalSize() const;
  TPoint PhysicalOffset() const;

  // The metafile's bounds stretched into `dest`.
  void DrawMetafile(const TMetafile& mf, const TRect& dest);
  // The bitmap stretched into `dest`.
  void DrawBitmap(const TBitmap& bitmap, const TRect& dest);
  // Turns the sheets that follow, from the next NewPage on; false when the printer keeps one
  // orientation for the whole job (the sheets then stay as they are).
  bool SetPageOrientation(bool landscape);
  // Ends the page and starts the next.
  void NewPage();
  // Ends the job; raises Exception saying why when the printer or its queue refused it.
  void End();

 private:
  struct State;
  State* state_;
};

// Test seam: while set, print jobs go into this PDF file through Qt's PDF output (at 600 dpi,
// A4) instead of a printer, under the printer name "PDF file"; "" restores the printers.
void SetPrintToFile(const std::string& pdfPath);

// What the printing system says of a job for a printer: before the job starts, whether the
// printer's queue takes jobs; once the job is handed over, whether the queue took it. Each
// answers "" for yes, else the reason. A job printed into a file the user chose asks neither.
// For a CUPS queue libcups answers (the queue's accepting state and the status of the request
// that handed the job over); a printer CUPS does not know answers yes.
struct TSpoolerCheck {
  std::function<std::string(const std::string& printer)> Queue;
  std::function<std::string(const std::string& printer)> Job;
};
// Test seam: the printing system's answers come from these functions (an empty one asks CUPS
// again); jobs going into the PDF file of SetPrintToFile stand for printer jobs and ask them too.
void SetSpoolerCheck(TSpoolerCheck check);
// Test seam: while set, jobs refuse to turn their sheets between pages, as a printer that takes
// one orientation per job.
void SetPageTurnRefused(bool refused);

// Opens the file in the desktop's viewer for its type (the shell's "open"); false when no viewer
// took it. While a hook is set, the hook gets the path instead and answers for the viewer (tests).
bool OpenDocument(const std::string& path);
void SetOpenDocumentHook(std::function<bool(const std::string& path)> hook);

// The clipboard's text.
void SetClipboardText(const std::string& text);
std::string ClipboardText();

}  // namespace platform
